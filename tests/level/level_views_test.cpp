// The focus camera, its look-up and the camera modes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "entity/entity_lib.h"
#include "entity/slot_pool.h"
#include "level/level.h"
#include "platform/math_tables.h"

namespace {

// A camera or cursor entity with the kind fields the views use.
struct ViewEntity : Entity {
    // modeWord is the word the mode seam hands to setCameraMode, which keeps the mode in its low
    // three bits. The cursor seam reads the same word as the cursor's mode. The tests check only
    // bit 0 of cursorFlags.
    uint32_t modeWord = 0;
    uint32_t cursorFlags = 0;
    int followBoxes = 0;
};

// Each seam casts back to ViewEntity, so the casts hold only for ViewEntity objects, which is what
// the tests give the level code as cameras and cursor.
uint32_t *modeWordOf(Entity *e) { return &static_cast<ViewEntity *>(e)->modeWord; }
uint32_t cursorModeOf(Entity *e) { return static_cast<ViewEntity *>(e)->modeWord; }
uint32_t *cursorFlagsOf(Entity *e) { return &static_cast<ViewEntity *>(e)->cursorFlags; }
// Counts calls, so a test can check that setFocusEntity applied the follow box exactly once.
void followBoxOf(Entity *e) { static_cast<ViewEntity *>(e)->followBoxes++; }

class LevelViews : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: default settings, then sizing, then a zeroed arena of stage1Size
        // bytes, then pool set-up in that arena. The arena is a fixture member, so it outlives the
        // pools for the test.
        initMathTables();
        setEntityLibDefaults(&config);
        ASSERT_TRUE(sizeEntityLibStage1(&config));
        arena.assign(config.stage1Size, 0);
        config.arena = arena.data();
        ASSERT_TRUE(initEntityLibPools(&config));

        level.reset(new LevelManager());
        currentLevel = level.get();
        // -1 means no focus node, and every player slot starts with no instance.
        level->focusNode = -1;
        level->playerSlotsPresent = 1;
        for (int16_t &i : level->playerSlotInstance)
            i = -1;
        LevelCameraSeams seams{};
        seams.cameraModeWord = modeWordOf;
        seams.applyFollowBox = followBoxOf;
        seams.cursorMode = cursorModeOf;
        seams.cursorFlagWord = cursorFlagsOf;
        setLevelCameraSeams(&seams);
        for (ViewEntity &c : cameras) {
            c.kind = KIND_CAMERA;
            c.nodeChain = -1;
            c.instance = -1;
            // 7 serves as a marker, so CameraModes can see the target change to -1 or 42.
            c.attachTarget = 7;
        }
    }
    void TearDown() override
    {
        // Removing the seams keeps their casts from being applied to entities of later tests.
        setLevelCameraSeams(nullptr);
        currentLevel = nullptr;
    }
    // Gives a camera a first node slot showing object.
    void giveNode(ViewEntity &camera, int object)
    {
        // One node slot is created; getFocusNode reports the object of its slot 0, which is 12 in
        // FocusNeedsANode.
        int handle = createNodeSlots(1, -1);
        ASSERT_GE(handle, 0);
        camera.nodeChain = (int16_t)handle;
        getNodeSlot(handle, 0)->object = (int16_t)object;
    }

    EntityLibConfig config{};
    std::vector<uint8_t> arena;
    std::unique_ptr<LevelManager> level;
    ViewEntity cameras[4];
};

TEST_F(LevelViews, FocusNeedsANode)
{
    // Without a node chain the camera is refused: the focus stays null and the start flag is not
    // set.
    setFocusEntity(&cameras[0]);
    EXPECT_EQ(level->focusEntity, nullptr);
    EXPECT_EQ(getFocusNode(), -1);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_START, 0u);

    giveNode(cameras[0], 12);
    setFocusEntity(&cameras[0]);
    EXPECT_EQ(level->focusEntity, &cameras[0]);
    EXPECT_EQ(getFocusNode(), 12);
    EXPECT_EQ(cameras[0].followBoxes, 1);

    giveNode(cameras[1], 13);
    setFocusEntity(&cameras[1]);
    // The replaced focus becomes the previous focus.
    EXPECT_EQ(level->previousFocusEntity, &cameras[0]);

    setFocusEntity(nullptr);
    EXPECT_EQ(getFocusNode(), -1);
    EXPECT_EQ(level->focusEntity, nullptr);
}

TEST_F(LevelViews, ANewFocusRestartsTheStartUnlessItIsTheEditCamera)
{
    giveNode(cameras[0], 3);
    giveNode(cameras[1], 4);
    level->editCamera = &cameras[0];
    level->levelFlags = LEVEL_FLAG_EXIT;
    level->banner.exitHoldCounter = 9;
    // Focusing the edit camera leaves the flags and the exit hold counter untouched.
    setFocusEntity(&cameras[0]);
    EXPECT_EQ(level->levelFlags, LEVEL_FLAG_EXIT);
    EXPECT_EQ(level->banner.exitHoldCounter, 9u);

    level->banner.exitFadeCounter = 5;
    level->banner.startCounter = 2;
    // Any other camera sets the flags to exactly START, sets startShow to 30 and clears the three
    // banner counters.
    setFocusEntity(&cameras[1]);
    EXPECT_EQ(level->levelFlags, LEVEL_FLAG_START);
    EXPECT_EQ(level->banner.startShow, 30u);
    EXPECT_EQ(level->banner.exitHoldCounter, 0u);
    EXPECT_EQ(level->banner.exitFadeCounter, 0u);
    EXPECT_EQ(level->banner.startCounter, 0u);
}

TEST_F(LevelViews, FocusLookUpFallsBackInOrder)
{
    giveNode(cameras[0], 3);
    level->editCamera = &cameras[0];
    // Not the edit camera: the focus itself, even when null.
    EXPECT_EQ(getFocusEntity(-1), nullptr);
    setFocusEntity(&cameras[0]);
    level->previousFocusEntity = &cameras[2];
    // When the focus is the edit camera, the look-up returns the previous focus instead.
    EXPECT_EQ(getFocusEntity(-1), &cameras[2]);
    level->previousFocusEntity = nullptr;
    // No previous focus: the first camera of the list from position 3.
    EXPECT_EQ(getFocusEntity(-1), nullptr);
    // Three non-camera entities come first, so the camera lands at position 3 of the list.
    Entity others[3];
    for (Entity &e : others)
        ASSERT_TRUE(appendEntity(&e));
    cameras[3].kind = KIND_CAMERA;
    ASSERT_TRUE(appendEntity(&cameras[3]));
    EXPECT_EQ(getFocusEntity(-1), &cameras[3]);
}

TEST_F(LevelViews, CameraModes)
{
    giveNode(cameras[0], 3);
    setFocusEntity(&cameras[0]);
    ViewEntity &cursor = cameras[1];
    level->editCursor = &cursor;
    level->selectedInstance = 42;

    // Mode 1 clears attachTarget to -1, and with cursor mode 0 sets the cursor's bit 0.
    setCameraMode(1);
    EXPECT_EQ(cameras[0].modeWord & 7, 1u);
    EXPECT_EQ(cameras[0].attachTarget, -1);
    EXPECT_EQ(cursor.cursorFlags & 1, 1u); // cursor mode 0
    cursor.modeWord = 2;
    setCameraMode(7);
    EXPECT_EQ(cameras[0].modeWord & 7, 7u);
    EXPECT_EQ(cursor.cursorFlags & 1, 0u);

    // Mode 4 attaches the camera to selectedInstance, here 42.
    setCameraMode(4);
    EXPECT_EQ(cameras[0].modeWord & 7, 4u);
    EXPECT_EQ(cameras[0].attachTarget, 42);
    EXPECT_EQ(cursor.cursorFlags & 1, 1u);

    setCameraMode(0);
    EXPECT_EQ(cameras[0].modeWord & 7, 0u);
    EXPECT_EQ(cursor.cursorFlags & 1, 0u);

    // A camera of an instance keeps its mode and target; the cursor's bit
    // is still set.
    cameras[0].instance = 5;
    cameras[0].attachTarget = 9;
    setCameraMode(3);
    EXPECT_EQ(cameras[0].modeWord & 7, 0u);
    EXPECT_EQ(cameras[0].attachTarget, 9);
    EXPECT_EQ(cursor.cursorFlags & 1, 1u);

    // Mode 8 does not fit in three bits; the cursor's bit 0 is still set.
    setCameraMode(8);
    EXPECT_EQ(cursor.cursorFlags & 1, 1u);
}

TEST_F(LevelViews, PlayerViewPositionAndNodesByMode)
{
    giveNode(cameras[0], -1);
    setFocusEntity(&cameras[0]);
    level->playerSlot = 0;
    // Slot 0 resolves to the focus camera; other slots resolve through playerSlotEntity, and slot
    // 3 gives null.
    EXPECT_EQ(getPlayerViewPosition(0), &cameras[0].position);
    EXPECT_EQ(getPlayerViewPosition(1), nullptr);
    level->playerSlotEntity[1] = &cameras[2];
    EXPECT_EQ(getPlayerViewPosition(1), &cameras[2].position);
    EXPECT_EQ(getPlayerViewPosition(3), nullptr);
    // No focus node object: no transform and no field of view.
    EXPECT_EQ(getPlayerNode(0), nullptr);
    EXPECT_EQ(getViewFov(0), 0.0f);
    // Sets both bits 1 and 2 of flags.
    level->flags |= 3u << 1; // neither play nor edit
    EXPECT_EQ(getPlayerNode(0), nullptr);
}

} // namespace
