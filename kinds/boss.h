// The boss kind: one large three-part figure built like the character. It
// has no blink, lives or counters at work; its mind, its collision
// controllers and its animations' controllers decide what it does beyond
// looking: at the player's entity when that is ahead of it, or, when a
// player drives the boss, at the nearest explosion in its sight box. Its
// attack only hits player-controlled entities.
#pragma once

#include <cstdint>

#include "kinds/figure.h"
#include "kinds/kind_template.h"

// The record (176 bytes in the file) beyond the common fields.
struct BossConfig {
    KindConfig common;
    uint16_t sightBox[3]; // sign-magnitude PackedFloats
    uint16_t ammo;
    uint8_t grenades;
};

extern const KindFormat BOSS_FORMAT;
void registerBossKind(void);

struct BossEntity : KindEntity {
    int spawn() override;
    int think() override;
    int testAttack(Entity *other) override;
    int display() override;
    int postThink() override;
    int remove() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    float sightBox[3]; // the look-target search box; the billboard's size
    FigureHead head;
    uint16_t startAmmo;
    uint16_t ammo;
    uint8_t bossFlags; // FIGURE_* bits
    uint8_t startGrenades;
    uint8_t grenades;
};

// The boss behind an entity, nullptr for another kind.
BossEntity *asBoss(Entity *entity);
