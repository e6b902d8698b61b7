// The editor's cursor (its record, spawn in the middle of the grid,
// repeat period, moves from cell to cell and placement modes) and the
// background kind (no configuration of its own, kind word options).
#include "view_fixture.h"

#include <cstring>

#include "entity/entity_step.h"
#include "kinds/background.h"
#include "level/level_grid.h"

namespace {

using viewtest::ViewLibs;

class Cursor : public ViewLibs {
protected:
    void SetUp() override
    {
        ViewLibs::SetUp();
        level->gridSize[0] = 256;
        level->gridSize[1] = 32;
        level->gridSize[2] = 16;
        cursor = asCursor(createEntity(KIND_CURSOR, level, 0));
        ASSERT_NE(cursor, nullptr);
        cursor->spawn();
        level->editCursor = cursor;
    }

    CursorEntity *cursor = nullptr;
};

// cursorWord bits 8-12 are entity flag bits 5-9 both ways; the cursor has
// neither a map nor an entity collision controller.
TEST_F(Cursor, RecordWordAndFlags)
{
    CursorConfig record{};
    record.cursorWord = (uint16_t)(0x15 << 8 | 0x0A | 0xE000);
    cursor->applyConfig(&record);
    EXPECT_EQ(cursor->repeatPeriod(), 10);
    EXPECT_EQ((cursor->flags >> 5) & 0x1F, 0x15u);
    EXPECT_EQ(cursor->status & 0xC, 0xCu);
    cursor->flags = (cursor->flags & ~(0x1Fu << 5)) | (0x03u << 5);
    CursorConfig out = record;
    cursor->storeConfig(&out);
    EXPECT_EQ(out.cursorWord, (uint16_t)(0x03 << 8 | 0x0A | 0xE000));
}

// Spawned in the middle of a 256 x 32 x 16 grid of 400-unit cells.
TEST_F(Cursor, SpawnsInTheMiddleOfTheGrid)
{
    EXPECT_EQ(cursor->cursorCell[0], 128.0f);
    EXPECT_EQ(cursor->cursorCell[1], 16.0f);
    EXPECT_EQ(cursor->cursorCell[2], 8.0f);
    EXPECT_EQ(cursor->position.x, 51400.0f);
    EXPECT_EQ(cursor->position.y, 6600.0f);
    EXPECT_EQ(cursor->position.z, 3400.0f);
    EXPECT_EQ(std::memcmp(cursor->previousCursorCell, cursor->cursorCell, sizeof cursor->cursorCell), 0);
    EXPECT_EQ((cursor->flags >> 5) & 0x1F, 0x4u);
    EXPECT_GE(cursor->nodeChain, 0);
}

// With a period of 10 a held first pad restarts the counter from 0 at each
// due step and moves one cell; the second pad restarts it from 5.
TEST_F(Cursor, RepeatPeriodAndCellMoves)
{
    setEditMode(true);
    cursor->cursorWord = 10;
    device1.pad.current = 1u << ACTION_RIGHT;
    for (int i = 1; i <= 10; i++) {
        cursor->postThink();
        EXPECT_EQ(cursor->repeatCounter, i);
    }
    EXPECT_EQ(cursor->cursorCell[0], 128.0f);
    cursor->postThink();
    EXPECT_EQ(cursor->repeatCounter, 0);
    EXPECT_EQ(cursor->cursorCell[0], 129.0f);
    EXPECT_EQ(cursor->previousCursorCell[0], 128.0f);
    EXPECT_EQ(cursor->position.x, 129 * 400.0f + 200.0f);

    device1.pad.current = 0;
    device2.pad.current = (1u << ACTION_DOWN) | (1u << ACTION_EDITOR_UP);
    for (int i = 0; i < 11; i++)
        cursor->postThink();
    EXPECT_EQ(cursor->repeatCounter, 5);
    EXPECT_EQ(cursor->cursorCell[1], 15.0f);
    EXPECT_EQ(cursor->cursorCell[2], 9.0f);
    EXPECT_EQ(cursor->position.y, 15 * 400.0f + 200.0f);
    EXPECT_EQ(cursor->position.z, 9 * 400.0f + 200.0f);
    for (int i = 0; i < 6; i++)
        cursor->postThink();
    EXPECT_EQ(cursor->repeatCounter, 5);
    EXPECT_EQ(cursor->cursorCell[1], 14.0f);
}

// The grid bounds the moves; in play mode the pads are not read.
TEST_F(Cursor, StaysInTheGridAndStillInPlay)
{
    setEditMode(true);
    cursor->cursorWord = 0;
    cursor->cursorCell[0] = 255.0f;
    cursor->cursorCell[2] = 0.0f;
    device1.pad.current = (1u << ACTION_RIGHT) | (1u << ACTION_EDITOR_DOWN);
    cursor->postThink();
    cursor->postThink();
    EXPECT_EQ(cursor->cursorCell[0], 255.0f);
    EXPECT_EQ(cursor->cursorCell[2], 0.0f);

    setEditMode(false);
    device1.pad.current = 1u << ACTION_LEFT;
    cursor->pad1.current = 0;
    int reads = device1.reads;
    for (int i = 0; i < 3; i++)
        cursor->postThink();
    EXPECT_EQ(device1.reads, reads);
    EXPECT_EQ(cursor->cursorCell[0], 255.0f);
}

// Placement mode 3 keeps the cursor where it is; the level's map-block load
// sets the cell and the mode through its seams; the entity step reads the
// placement mode.
TEST_F(Cursor, PlacementModeAndTheLevelsSeams)
{
    const int32_t cell[4] = {3, 4, 5, 0};
    ASSERT_NE(gridEntitySeams().setCursorCell, nullptr);
    gridEntitySeams().setCursorCell(cursor, cell);
    gridEntitySeams().setCursorPlacement(cursor, 3);
    EXPECT_EQ(cursor->placementMode, 3);
    EXPECT_EQ(stepSeams().cursorPointerMode(cursor), 3);
    cursor->position = Vec4{1, 2, 3, 1};
    cursor->postThink();
    EXPECT_EQ(cursor->position.x, 1.0f);
    gridEntitySeams().setCursorPlacement(cursor, 2);
    cursor->postThink();
    EXPECT_EQ(cursor->position.x, 3 * 400.0f + 200.0f);
    EXPECT_EQ(cursor->position.z, 5 * 400.0f + 200.0f);
    EXPECT_EQ(cursorPlacementMode(level), 0);
}

class Background : public ViewLibs {};

// Spawned from an instance a background keeps no configuration, so its
// remove writes nothing into one; its kind word picks the drawing options.
TEST_F(Background, KeepsNoConfigurationAndDrawsByItsKindWord)
{
    const BackgroundConfig &record =
        *static_cast<const BackgroundConfig *>(kindConfigRecord(*findKindModule(KIND_BACKGROUND), 0));
    BackgroundConfig before = record;
    Entity *e = spawnTarget(4, 10, 20, 30);
    ASSERT_NE(e, nullptr);
    BackgroundEntity *b = static_cast<BackgroundEntity *>(e);
    EXPECT_EQ(b->config, nullptr);
    EXPECT_EQ(b->nodeChain, -1);
    b->speedTracks[0].maxSpeed = 0x1234;
    b->position.x = 99.0f;
    killEntity(b);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(instanceRecordAt(4)->position[0], 99.0f);

    int options[10];
    for (uint16_t word : {0, 1, 2, 3}) {
        b->kindWord = word;
        b->displayOptions(options);
        EXPECT_EQ(options[2], (word & 2) ? 0 : 1) << word;
        EXPECT_EQ(options[3], word & 1) << word;
    }

    BackgroundConfig c = before;
    c.common.tail.kindFlags = (0x5A5u << 17) | 0x14;
    b->applyConfig(&c);
    EXPECT_EQ(b->kindWord, 0x5A5);
    b->kindWord = 0x123;
    b->storeConfig(&c);
    EXPECT_EQ(c.common.tail.kindFlags >> 17, 0x123u);
    EXPECT_EQ(c.common.tail.kindFlags & 0x1FFFF, 0x14u);
}

} // namespace
