// Instances at run time: spawning and detaching, the activation pass
// around the focus view, bulk clearing, the queries, the level hook and
// the players' scores.
#include <gtest/gtest.h>

#include <cstring>

#include "instance_fixture.h"
#include "level/instance_runtime.h"

namespace {

// Counters for the recording hooks that SetUp routes here. SetUp zeroes them, so each test sees
// how often spawning and the level hook reached the restart, step and pad-edge updates.
int restarts, steps, edges;
void countRestart(Entity *, int) { ++restarts; }
void countStep(Entity *) { ++steps; }
void countEdges(Entity *) { ++edges; }

// Box factors 2 and a cell size of 2: the box reaches 2 from the camera on
// every axis; the look-ahead offset moves it along x.
float lookAheadX;
int followBox(Entity *, float f[3], float o[3])
{
    f[0] = f[1] = f[2] = 2.0f;
    // The offset is counted in cells: lookAheadX 1 with the cell size 2 gives the look-ahead of 2
    // that the light test works from.
    o[0] = lookAheadX;
    o[1] = o[2] = 0.0f;
    return 1;
}
// The camera mode word handed to the runtime. SetUp sets it to 0xFF so that a cleared bit shows:
// keeping the views leaves 0xBF, which is 0xFF with 0x40 taken out.
uint32_t cameraMode;
uint32_t *modeWord(Entity *) { return &cameraMode; }

class RuntimeTest : public leveltest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        restarts = steps = edges = 0;
        lookAheadX = 0;
        cameraMode = 0xFF;
        // Zero-initialised, so the hooks not named here stay null.
        InstanceRecordingOps ops{};
        ops.restartInputRecording = countRestart;
        ops.stepInputRecording = countStep;
        ops.updatePadEdgesAndMasks = countEdges;
        setInstanceRecordingOps(&ops);
        // The box factors come from followBox and the mode word from modeWord. TearDown clears the
        // seams before the fixture tears the level down.
        InstanceViewSeams seams{followBox, modeWord};
        setInstanceViewSeams(&seams);
        for (int i = 0; i < 3; i++)
            make(KIND_BACKGROUND, level.get()); // the list's first three places
    }
    void TearDown() override
    {
        setInstanceViewSeams(nullptr);
        InstanceFixture::TearDown();
    }

    // Makes a camera entity at x on the x axis and sets it as the focus. The activation pass needs
    // this, because with no focus entity it changes nothing.
    Entity *camera(float x = 0)
    {
        Entity *c = make(KIND_CAMERA, level.get());
        c->position = {x, 0, 0, 1};
        level->focusEntity = c;
        return c;
    }
};

// Records 1044, 1035 and 2500 are refused while no script name is loaded, but 1043 is not. Once
// "test.script" is loaded, 1044 and 2500 spawn. Index -1 and CAPACITY lie outside the table, and
// record 5 was never defined, so all three give null.
TEST_F(RuntimeTest, OnlyTheTestScriptSpawnsTheReservedInstances)
{
    for (int i : {1043, 1044, 1035, 2500})
        define(i, KIND_SETTING);
    EXPECT_NE(spawnInstance(1043, nullptr), nullptr);
    EXPECT_EQ(spawnInstance(1044, nullptr), nullptr);
    EXPECT_EQ(spawnInstance(1035, nullptr), nullptr);
    EXPECT_EQ(spawnInstance(2500, nullptr), nullptr);
    // A refused spawn leaves the record dormant.
    EXPECT_TRUE(table[1044].state & INSTANCE_DORMANT);
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "test.script");
    EXPECT_NE(spawnInstance(1044, nullptr), nullptr);
    EXPECT_NE(spawnInstance(2500, nullptr), nullptr);
    EXPECT_EQ(spawnInstance(-1, nullptr), nullptr);
    EXPECT_EQ(spawnInstance(CAPACITY, nullptr), nullptr);
    EXPECT_EQ(spawnInstance(5, nullptr), nullptr); // not used
}

TEST_F(RuntimeTest, SpawnCopiesTheRecordIntoTheEntity)
{
    InstanceRecord &r = define(7, KIND_CHARACTER, 1, 2, 3);
    // Each value has zero low 16 bits, and packing keeps the high half of each float (the query
    // test reads -0.5 as 0xBF00). So the round trip is exact and memcmp can compare it.
    const float q[4] = {0.5f, -0.25f, 0.0f, 0.75f};
    std::memcpy(r.orientation, q, sizeof q);
    // links[0] becomes the entity's target and links[3] its attachAux.
    r.links[0] = 3;
    r.links[3] = 4;
    // Flag bit 0x02 reaches the behaviour as 0x04 while bits 0 and 7 stay, so 0x83 becomes 0x85.
    r.flags = 0x83;
    // The record's INSTANCE_MARKER carries over as ENTITY_FLAG_INSTANCE_MARKER.
    r.state |= INSTANCE_MARKER | INSTANCE_KEEPS_STATE;
    r.recording = 2;
    // Being player 1's instance gives the entity ENTITY_FLAG_PLAYER.
    level->playerInstance[0] = 7;
    Entity *e = spawnInstance(7, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(r.entity, e);
    EXPECT_FALSE(r.state & INSTANCE_DORMANT);
    EXPECT_EQ(getInstanceEntity(7), e);
    EXPECT_EQ(e->instance, 7);
    EXPECT_EQ(e->level, level.get());
    EXPECT_EQ(e->recording, 2);
    // Spawning restarted the recording once through the hook.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(e->position.y, 2.0f);
    float back[4];
    unpackQuatFloats(back, e->orientation);
    EXPECT_EQ(std::memcmp(back, q, sizeof q), 0);
    EXPECT_EQ(e->target, 3);
    EXPECT_EQ(e->attachAux, 4);
    EXPECT_EQ(e->behaviour, 0x85);
    // No transform was given, so the restart flag stays clear; the transform case below sets it.
    EXPECT_FALSE(e->flags & ENTITY_FLAG_RESTART);
    EXPECT_TRUE(e->flags & ENTITY_FLAG_PLAYER);
    EXPECT_TRUE(e->flags & ENTITY_FLAG_INSTANCE_MARKER);

    // Player 2 does not get the player bit; a transform replaces the place.
    define(8, KIND_CHARACTER, 1, 2, 3).position[3] = 0.5f;
    level->playerInstance[1] = 8;
    // The transform gives the entity all four values but gives the record only x, y and z, so the
    // record keeps its own w of 0.5.
    const float at[4] = {10, 20, 30, 40};
    Entity *f = spawnInstance(8, at);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->flags & ENTITY_FLAG_PLAYER);
    EXPECT_TRUE(f->flags & ENTITY_FLAG_RESTART);
    EXPECT_EQ(f->position.w, 40.0f);
    EXPECT_EQ(table[8].position[2], 30.0f);
    EXPECT_EQ(table[8].position[3], 0.5f);
    EXPECT_EQ(table[8].orientation[3], 1.0f);

    // Detaching deactivates the entity, drops the record's link and makes the record dormant
    // again. A null entity is accepted.
    detachInstanceEntity(f);
    EXPECT_FALSE(isEntityActive(f));
    EXPECT_EQ(table[8].entity, nullptr);
    EXPECT_TRUE(table[8].state & INSTANCE_DORMANT);
    EXPECT_EQ(getInstanceEntity(8), nullptr);
    detachInstanceEntity(nullptr);
}

// With the camera at the origin the box reaches 2 on each axis, and a dormant record must lie
// strictly inside it: -1.99 on z enters and 2.5 does not.
TEST_F(RuntimeTest, ActivationStreamsAroundTheFocusView)
{
    camera();
    define(0, KIND_SETTING, 1, 1, 1);           // inside
    define(1, KIND_SETTING, 2, 0, 0);           // on a face: stays out
    define(2, KIND_SETTING, 1, 0, 0).flags = 2; // never by the pass
    define(3, KIND_SETTING, 0, 0, -1.99f);
    define(4, KIND_SETTING, 0, 0, 2.5f);
    updateActiveInstances(level.get(), 256);
    EXPECT_NE(getInstanceEntity(0), nullptr);
    EXPECT_EQ(getInstanceEntity(1), nullptr);
    EXPECT_EQ(getInstanceEntity(2), nullptr);
    EXPECT_NE(getInstanceEntity(3), nullptr);
    EXPECT_EQ(getInstanceEntity(4), nullptr);
    EXPECT_NE(spawnInstance(2, nullptr), nullptr); // asked directly

    // An entity on a face stays; one beyond goes.
    Entity *e0 = getInstanceEntity(0);
    Entity *e3 = getInstanceEntity(3);
    // (2, -2, 2) lies on three faces at once, while 2.01 is just past the x face.
    e0->position = {2, -2, 2, 1};
    e3->position = {2.01f, 0, 0, 1};
    // A smoke entity with no instance, far out on z, is removed by the same pass; the focus camera
    // is kept.
    Entity *loose = make(KIND_SMOKE, level.get());
    loose->position = {0, 0, 5, 1};
    updateActiveInstances(level.get(), 256);
    EXPECT_TRUE(isEntityActive(e0));
    EXPECT_FALSE(isEntityActive(e3));
    // Its record still lies inside, so the same pass brings it in anew.
    EXPECT_NE(getInstanceEntity(3), nullptr);
    EXPECT_NE(getInstanceEntity(3), e3);
    EXPECT_FALSE(isEntityActive(loose));
    EXPECT_TRUE(isEntityActive(level->focusEntity));

    // Without a focus view nothing happens.
    level->focusEntity = nullptr;
    e0->position = {50, 0, 0, 1};
    updateActiveInstances(level.get(), 256);
    EXPECT_TRUE(isEntityActive(e0));
}

TEST_F(RuntimeTest, LightsUseTheBoxMovedFurtherAhead)
{
    lookAheadX = 1; // look-ahead 2 in x: box x in (0, 4), lights (2.4, 6.4)
    camera();
    // On x the box spans (0, 4) and the light box spans (2.4, 6.4). So x 5 is inside only for the
    // light and x 1 only for the setting, which shows each kind is tested against its own box.
    define(0, KIND_LIGHT, 5, 0, 0);
    define(1, KIND_SETTING, 5, 0, 0);
    define(2, KIND_LIGHT, 1, 0, 0);
    define(3, KIND_SETTING, 1, 0, 0);
    updateActiveInstances(level.get(), 256);
    EXPECT_NE(getInstanceEntity(0), nullptr);
    EXPECT_EQ(getInstanceEntity(1), nullptr);
    EXPECT_EQ(getInstanceEntity(2), nullptr);
    EXPECT_NE(getInstanceEntity(3), nullptr);
}

TEST_F(RuntimeTest, TheCursorWrapsAtTheScriptCount)
{
    camera();
    // All five records lie at x 100, far outside, so only the cursor moves.
    for (int i = 0; i < 5; i++)
        define(i, KIND_SETTING, 100, 0, 0); // all outside
    // A window of 256 covers all five and stops at the script count 5. The next call ends at 5
    // again rather than passing it.
    updateActiveInstances(level.get(), 256);
    EXPECT_EQ(level->instanceWindowCursor, 5);
    updateActiveInstances(level.get(), 256);
    EXPECT_EQ(level->instanceWindowCursor, 5);
    level->instanceWindowCursor = 0;
    // With a window of 2 the cursor goes 2, 4 and then 2. A window from 4 would pass 5, so it
    // starts from 0 instead, as the entry check below shows by visiting records 0 and 1.
    int seen[] = {2, 4, 2, 4};
    for (int expected : seen) {
        updateActiveInstances(level.get(), 2);
        EXPECT_EQ(level->instanceWindowCursor, expected);
    }
    // Records enter when the cursor reaches them.
    table[0].position[0] = 0;
    table[1].position[0] = 0;
    level->instanceWindowCursor = 4;
    updateActiveInstances(level.get(), 2); // wraps: visits 0 and 1
    EXPECT_NE(getInstanceEntity(0), nullptr);
    EXPECT_NE(getInstanceEntity(1), nullptr);
}

TEST_F(RuntimeTest, BulkClearingKeepsTheViewsWhenAsked)
{
    // A camera, a character and a setting are each spawned, plus a smoke entity that belongs to no
    // record.
    define(0, KIND_CAMERA);
    define(1, KIND_CHARACTER);
    define(2, KIND_SETTING);
    Entity *view = spawnInstance(0, nullptr);
    Entity *followed = spawnInstance(1, nullptr);
    Entity *other = spawnInstance(2, nullptr);
    Entity *loose = make(KIND_SMOKE, level.get());
    // The view is player 1's slot entity and its attachTarget names instance 1. So with the keep
    // argument 1 both survive, while the other instance entity and the loose smoke go. The first
    // argument 3 equals the number of background places SetUp fills.
    level->playerSlotEntity[0] = view;
    view->attachTarget = 1;
    detachLevelEntities(3, 1);
    EXPECT_TRUE(isEntityActive(view));
    EXPECT_TRUE(isEntityActive(followed));
    EXPECT_FALSE(isEntityActive(other));
    EXPECT_FALSE(isEntityActive(loose));

    level->focusEntity = view;
    // Keeping the focus view also rewrites the camera mode word from 0xFF to 0xBF. With 0 nothing
    // is kept, and the view's record turns dormant.
    removeLevelEntities(level.get(), 3, 1);
    EXPECT_TRUE(isEntityActive(view));
    EXPECT_EQ(cameraMode, 0xBFu);
    removeLevelEntities(level.get(), 3, 0);
    EXPECT_FALSE(isEntityActive(view));
    EXPECT_FALSE(isEntityActive(followed));
    EXPECT_TRUE(table[0].state & INSTANCE_DORMANT);
}

TEST_F(RuntimeTest, QueriesAnswerFromTheEntityOrTheRecord)
{
    // The record stays dormant until the spawn below, so these first queries read the table.
    InstanceRecord &r = define(0, KIND_SETTING, 1, 2, 3);
    r.flags = 0x0A;
    r.orientation[0] = -0.5f;
    r.configHandle = (int16_t)findConfig("defaultConfig", KIND_SETTING);
    uint8_t flags = 0;
    // Flags report 0x0A as 0x0C, the same move of 0x02 to 0x04 that spawning makes. A null
    // destination or an unused record gives 0.
    EXPECT_EQ(isInstanceUsed(0), 1);
    EXPECT_EQ(isInstanceUsed(1), 0);
    ASSERT_EQ(getInstanceFlags(&flags, 0), 1);
    EXPECT_EQ(flags, 0x0C);
    EXPECT_EQ(getInstanceFlags(nullptr, 0), 0);
    EXPECT_EQ(getInstanceFlags(&flags, 1), 0);
    EXPECT_EQ(getInstancePositionPtr(0), r.position);
    EXPECT_EQ(getInstancePositionPtr(1), nullptr);
    int16_t pair[4];
    // The pair holds the high 16 bits of each float. -0.5 is 0xBF000000, giving 0xBF00, and w
    // reads as 1.0 (0x3F800000) here, giving 0x3F80.
    ASSERT_EQ(getInstanceOrientationPair(pair, 0), 1);
    EXPECT_EQ((uint16_t)pair[0], 0xBF00);
    EXPECT_EQ((uint16_t)pair[3], 0x3F80);
    float q[4];
    ASSERT_EQ(getInstanceOrientationFloats(q, 0), 1);
    EXPECT_EQ(q[0], -0.5f);
    EXPECT_EQ(getInstanceConfigRecord(0), getConfigRecord(r.configHandle, KIND_SETTING));
    EXPECT_NE(getInstanceConfigRecord(0), nullptr);

    // Once spawned, the queries read the entity: its behaviour 0x41 comes back unchanged, as do
    // its x and its config pointer.
    Entity *e = spawnInstance(0, nullptr);
    ASSERT_NE(e, nullptr);
    e->behaviour = 0x41;
    e->position.x = 9;
    e->config = &flags;
    ASSERT_EQ(getInstanceFlags(&flags, 0), 1);
    EXPECT_EQ(flags, 0x41);
    EXPECT_EQ(getInstancePositionPtr(0)[0], 9.0f);
    EXPECT_EQ(getInstanceConfigRecord(0), &flags);
    EXPECT_EQ(getEntityWorldPositionPtr(e), &e->position.x);
    EXPECT_EQ(getEntityWorldPositionPtr(nullptr), nullptr);
    // 4096 is CAPACITY, one past the last record.
    EXPECT_EQ(getInstanceEntity(4096), nullptr);
    EXPECT_EQ(getInstanceEntity(-1), nullptr);
}

// Both craft instances are players, and asking for player 2 alternates between them.
TEST_F(RuntimeTest, PlayersAlternateWhenEitherIsAsked)
{
    define(0, KIND_CRAFT);
    define(1, KIND_CRAFT);
    level->playerInstance[0] = 0;
    level->playerInstance[1] = 1;
    Entity *p1 = spawnInstance(0, nullptr);
    Entity *p2 = spawnInstance(1, nullptr);
    EXPECT_EQ(getPlayerEntity(0), p1);
    EXPECT_EQ(getPlayerEntity(1), p2);
    EXPECT_EQ(getPlayerEntity(2), p1);
    EXPECT_EQ(getPlayerEntity(2), p2);
    EXPECT_EQ(getPlayerEntity(2), p1);
    detachInstanceEntity(p2);
    EXPECT_EQ(getPlayerEntity(2), p1); // preferred player 2 missing: byte kept
    EXPECT_EQ(level->playerAlternation, 1);
}

TEST_F(RuntimeTest, ScoresStopAtTheMaximum)
{
    // 99999980 + 50 is capped at 99999999, and the best score follows it because it is above the
    // score to beat of 5000.
    level->playerScore[0] = 99999980;
    level->scoreToBeat = 5000;
    addPlayerScore(50);
    EXPECT_EQ(level->playerScore[0], 99999999u);
    EXPECT_EQ(level->bestScore, 99999999u);
    // Player 2 takes the points. The best score does not keep the earlier 99999999; it reads 5000,
    // the score to beat, which is above player 2's 20.
    level->currentPlayer = 1;
    level->playerScore[0] = 10;
    addPlayerScore(20);
    EXPECT_EQ(level->playerScore[1], 20u);
    EXPECT_EQ(level->bestScore, 5000u);
    // In 32 bits, 20 + 0xFFFFFFFF would wrap to 19; the result of 99999999 shows the sum is capped
    // instead.
    addPlayerScore(0xFFFFFFFFu);
    EXPECT_EQ(level->playerScore[1], 99999999u);
}

TEST_F(RuntimeTest, TheMarkerIsExclusive)
{
    // Only one instance holds the marker. Setting it on instance 1 clears it from instance 0's
    // entity and record, and calling with 0 takes it off instance 1 again.
    define(0, KIND_SETTING).state |= INSTANCE_MARKER;
    define(1, KIND_SETTING);
    Entity *a = spawnInstance(0, nullptr);
    Entity *b = spawnInstance(1, nullptr);
    EXPECT_TRUE(a->flags & ENTITY_FLAG_INSTANCE_MARKER);
    setExclusiveInstanceFlag(1, 1);
    EXPECT_FALSE(a->flags & ENTITY_FLAG_INSTANCE_MARKER);
    EXPECT_FALSE(table[0].state & INSTANCE_MARKER);
    EXPECT_TRUE(b->flags & ENTITY_FLAG_INSTANCE_MARKER);
    setExclusiveInstanceFlag(1, 0);
    EXPECT_FALSE(b->flags & ENTITY_FLAG_INSTANCE_MARKER);
}

TEST_F(RuntimeTest, TheLevelHookStepsRecordings)
{
    // With two recording sets, recording 2 and recording -1 are both out of range, so the hook
    // returns 0 without stepping.
    level->recordingSetCount = 2;
    InstanceRecord &r = define(0, KIND_CHARACTER, 1, 1, 1);
    Entity *e = spawnInstance(0, nullptr);
    ASSERT_NE(e, nullptr);
    e->recording = 2;
    EXPECT_EQ(updateEntityInLevel(e), 0);
    e->recording = -1;
    EXPECT_EQ(updateEntityInLevel(e), 0);
    EXPECT_EQ(steps, 0);
    // A running recording in range is stepped once and the pad edges are updated once, while the
    // entity's position is left as it is.
    e->recording = 1;
    e->flags |= ENTITY_FLAG_RECORDING_RUNNING;
    e->position.x = 40;
    EXPECT_EQ(updateEntityInLevel(e), 1);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(edges, 1);
    EXPECT_EQ(e->position.x, 40.0f);
    // Ended and restarting: back to the instance's start.
    e->flags &= ~ENTITY_FLAG_RECORDING_RUNNING;
    EXPECT_EQ(updateEntityInLevel(e), 1);
    EXPECT_EQ(e->position.x, r.startPosition[0]);
    EXPECT_EQ(updateEntityInLevel(nullptr), 0);
}

TEST_F(RuntimeTest, BrickPassRunsEachOtherInstanceOnce)
{
    // Instance 1 carries flag 4 and 1100 lies far along the table. The pass resets brickCount from
    // 9 to 0 and clears LEVEL_FLAG_UPDATING_BRICKS when done.
    define(0, KIND_SETTING);
    define(1, KIND_SETTING).flags = 4;
    define(1100, KIND_SETTING);
    level->brickCount = 9;
    updateBricks();
    EXPECT_EQ(level->brickCount, 0);
    EXPECT_FALSE(level->levelFlags & LEVEL_FLAG_UPDATING_BRICKS);
    // Entities of the test kinds are view-culled: spawned and detached again.
    EXPECT_TRUE(table[0].state & INSTANCE_DORMANT);
    EXPECT_EQ(countEntitiesOfKind(KIND_SETTING, level.get()), 0);
    EXPECT_EQ(getInstanceEntity(1100), nullptr);
}

} // namespace
