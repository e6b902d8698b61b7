// The level editor's cursor (kind 18): a 16-byte configuration, seven
// cursor scenes, and a post-think that reads the pads while the level is in
// edit mode and keeps the cursor on the position of its grid cell. The
// cell and the placement mode are written from outside (the level's map
// block load).
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// The configuration record (16 bytes in the file, no template head).
struct CursorConfig {
    KindConfig common;   // object-slot count and chain
    uint16_t cursorWord; // bits 0-7 repeatPeriod, 8-12 entity flag bits 5-9
};

extern const KindFormat CURSOR_FORMAT;
void registerCursorKind(void);

// Placement modes: 2 selects entities, 3 edits one grid layer and keeps
// the cursor's position off its cell.
enum : int32_t { CURSOR_PLACE_SELECT = 2, CURSOR_PLACE_LAYER = 3 };

struct CursorEntity : KindEntity {
    int spawn() override;
    int think() override;
    int testAttack(Entity *other) override;
    int testBody(Entity *other) override;
    int onAttack(Entity *other) override;
    int onBody(Entity *other) override;
    int collideEntity(Entity *other) override;
    int display() override;
    int postThink() override;
    int remove() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    int repeatPeriod() const { return cursorWord & 0xFF; }

    uint16_t cursorWord;
    uint16_t repeatCounter;
    float cursorCell[4];         // the grid cell (x, y, z) and 0
    float previousCursorCell[4];
    int32_t placementMode;       // 0..3
    float cursorVectors[2][3];   // cleared at spawn
};

// The cursor of an entity, nullptr when it is none.
CursorEntity *asCursor(Entity *entity);
// The cursor's placement mode; 0 for an entity that is no cursor.
int cursorPlacementMode(Entity *cursor);
