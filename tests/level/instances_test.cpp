// The instance table's services: lookup, definition and clearing, storing
// entities into records and restoring them, and the level's mixer volumes.
#include <gtest/gtest.h>

#include <cstring>

#include "instance_fixture.h"
#include "level/instance_runtime.h"
#include "entity/entity_seams.h"
#include "entity/targeting.h"
#include "sound/sound_layer.h"

namespace {

// Tests the instance table through the fixture's level: records are defined, spawned into
// entities, stored back, restored and cleared, and the level's volumes and positional mix are
// checked. SetUp installs recording callbacks that count restarts and note released recording
// indices, so a test can see when a restore restarts an entity's recording or a clear releases it.
// The tests that install sound or engine seams remove them before returning.
int restarts;
// Restart callback: ignores both arguments and only counts calls, so a test compares the count
// before and after a restore.
void countRestart(Entity *, int) { ++restarts; }
std::vector<int> released;
// Release callback: appends each released recording index in call order, so a test can compare the
// whole sequence.
void noteRelease(int index) { released.push_back(index); }

class InstancesTest : public leveltest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        restarts = 0;
        released.clear();
        // Value-initialised, so every callback not assigned below stays null.
        InstanceRecordingOps ops{};
        ops.restartInputRecording = countRestart;
        ops.releaseInputRecording = noteRelease;
        setInstanceRecordingOps(&ops);
    }
};

// Lookup accepts an index only from 0 below both the script's instance count and CAPACITY, and
// never without a current level.
TEST_F(InstancesTest, LookupStopsAtTheScriptCount)
{
    define(0, KIND_SETTING);
    define(1, KIND_SETTING);
    EXPECT_NE(getInstanceRecord(1), nullptr);
    EXPECT_EQ(getInstanceRecord(2), nullptr); // instancesInUse
    EXPECT_EQ(getInstanceRecord(-1), nullptr);
    // The script claims more records than the table holds, yet lookup must still stop at CAPACITY.
    level->script.instancesInUse = CAPACITY + 10;
    EXPECT_NE(getInstanceRecord(CAPACITY - 1), nullptr);
    EXPECT_EQ(getInstanceRecord(CAPACITY), nullptr);
    currentLevel = nullptr;
    EXPECT_EQ(getInstanceRecord(0), nullptr);
}

TEST_F(InstancesTest, DefineAndClearRecords)
{
    // Defining with a position gives a record that is both used and dormant.
    InstanceRecord &r = define(2, KIND_LIGHT, 1, 2, 3);
    EXPECT_EQ(r.state, INSTANCE_DORMANT | INSTANCE_USED);
    EXPECT_EQ(r.kind, KIND_LIGHT);
    // The config slot is read after the acquire, so the later clear can be measured against it.
    int handle = acquireConfig("defaultConfig", KIND_LIGHT);
    r.configHandle = (int16_t)handle;
    ConfigSlot before{};
    ASSERT_TRUE(getConfigSlotInfo(r.configHandle, KIND_LIGHT, &before));
    // Recording index 5 must reach the release callback when the record is cleared.
    r.recording = 5;
    Entity *e = spawnInstance(2, nullptr);
    ASSERT_NE(e, nullptr);

    // Clearing deactivates the spawned entity, releases the config and the recording, and resets
    // the record: links -1, position zero, orientations identity.
    clearInstance(2);
    EXPECT_FALSE(isEntityActive(e));
    ConfigSlot after{};
    ASSERT_TRUE(getConfigSlotInfo(handle, KIND_LIGHT, &after));
    // The slot's flags value ends 2 below what it was right after the acquire.
    EXPECT_EQ(after.flags, before.flags - 2);
    EXPECT_EQ(released, std::vector<int>{5});
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.entity, nullptr);
    EXPECT_EQ(r.configHandle, -1);
    EXPECT_EQ(r.recording, -1);
    EXPECT_EQ(r.position[0], 0.0f);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(r.links[k], -1);
        EXPECT_EQ(r.startLinks[k], -1);
    }
    // Identity quaternion stored x, y, z, then w; memcmp demands the exact bits.
    const float identity[4] = {0, 0, 0, 1};
    for (const float *q : {r.startOrientation, r.orientation, r.startLocalOrientation, r.localOrientation})
        EXPECT_EQ(std::memcmp(q, identity, sizeof identity), 0);

    // Redefining a used record clears it first.
    define(2, KIND_SETTING).flags = 0x40;
    // The record already holds a setting with flags 0x40; its flags reading 0 after this define
    // shows the clear came first.
    define(2, KIND_CAMERA);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.kind, KIND_CAMERA);
    // Records 0 and 1 were never defined, so the first free index is 0.
    EXPECT_EQ(findFreeInstance(), 0);
}

// Word bit 1 (0x2) becomes byte bit 2 (0x4), word bit 2 (0x4) and the high byte are dropped, and
// bits 0 and 3 to 7 pass unchanged; e.g. 0x00FB has bits 0, 1, 3-7, giving 0x01 | 0x04 | 0xF8 =
// 0xFD.
TEST_F(InstancesTest, BehaviourByteAndFlagWordMapBitForBit)
{
    struct Case {
        uint16_t word;
        uint8_t byte;
    } cases[] = {{0x0001, 0x01}, {0x0002, 0x04}, {0x0004, 0x00}, {0x0008, 0x08}, {0x0010, 0x10},
                 {0x0020, 0x20}, {0x0040, 0x40}, {0x0080, 0x80}, {0xFF00, 0x00}, {0x00FB, 0xFD}};
    for (const Case &c : cases) {
        EXPECT_EQ(behaviourFromFlags(c.word), c.byte) << c.word;
        // Going back can only restore what survived, so the expected word is masked with 0xFB to
        // drop bit 2 and the high byte.
        EXPECT_EQ(flagsFromBehaviour(c.byte), c.word & 0xFB) << (int)c.byte;
    }
    EXPECT_EQ(flagsFromBehaviour(0x02), 0); // byte bit 1 is not carried
}

// An entity that has a recording and the restart flag stores its record's start values rather than
// its live ones.
TEST_F(InstancesTest, StoringKeepsTheStartOfRecordedInstancesThatRestart)
{
    InstanceRecord &r = define(0, KIND_CHARACTER, 1, 2, 3);
    r.startLinks[0] = 9;
    r.startFlags = 0x11;
    r.recording = 0;
    Entity *e = spawnInstance(0, nullptr);
    ASSERT_NE(e, nullptr);
    // Spawning a record that has a recording sets the restart flag on the entity.
    EXPECT_TRUE(e->flags & ENTITY_FLAG_RESTART);
    e->position = {7, 8, 9, 1};
    e->target = 4;
    e->behaviour = 0x80;
    e->flags |= ENTITY_FLAG_INSTANCE_MARKER;
    r.links[0] = 5;
    r.flags = 0x22;
    storeEntityInInstance(e);
    // The position is the defined start (1, 2, 3), not the entity's 7, 8, 9; links and flags
    // likewise come from the start fields.
    EXPECT_EQ(r.position[0], 1.0f);
    EXPECT_EQ(r.links[0], 9);
    EXPECT_EQ(r.flags, 0x11);
    EXPECT_TRUE(r.state & INSTANCE_MARKER);

    // Without a recording the entity's state is written back.
    r.recording = -1;
    // With neither flag, store takes the entity's live state.
    e->flags &= ~(ENTITY_FLAG_RESTART | ENTITY_FLAG_INSTANCE_MARKER);
    // Store must leave the fourth position component alone, so this value should survive.
    r.position[3] = 0.25f;
    storeEntityInInstance(e);
    EXPECT_EQ(r.position[0], 7.0f);
    EXPECT_EQ(r.position[2], 9.0f);
    EXPECT_EQ(r.position[3], 0.25f);
    // Link 0 takes the entity's target, and the flags take the behaviour byte 0x80 mapped back
    // through the bit table, which is again 0x80.
    EXPECT_EQ(r.links[0], 4);
    EXPECT_EQ(r.flags, 0x80);
    EXPECT_TRUE(r.state & INSTANCE_KEEPS_STATE);
    EXPECT_FALSE(r.state & INSTANCE_MARKER);
    // A null entity must be tolerated.
    storeEntityInInstance(nullptr);
}

TEST_F(InstancesTest, OrientationsSurviveStoreAndRestore)
{
    InstanceRecord &r = define(0, KIND_CHARACTER);
    // The live and start orientations both end up holding q, so restore yields q whichever one it
    // reads.
    r.state |= INSTANCE_KEEPS_STATE;
    Entity *e = spawnInstance(0, nullptr);
    ASSERT_NE(e, nullptr);
    const float q[4] = {-0.5f, 0.5f, 0.0f, -0.5f};
    packQuatFloats(e->orientation, q);
    storeEntityInInstance(e);
    EXPECT_EQ(std::memcmp(r.orientation, q, sizeof q), 0);
    saveInstanceStart(e);
    EXPECT_EQ(std::memcmp(r.startOrientation, q, sizeof q), 0);
    // The orientation is wiped so only restoreInstance can bring q back.
    e->orientation = PackedQuat{};
    restoreInstance(0);
    float back[4];
    unpackQuatFloats(back, e->orientation);
    EXPECT_EQ(std::memcmp(back, q, sizeof q), 0);
}

// Restoring everything resets recorded entities to their start and copies dormant records' start
// fields over their live ones.
TEST_F(InstancesTest, RestoreResetsEntitiesAndDormantRecords)
{
    InstanceRecord &a = define(0, KIND_CHARACTER, 1, 2, 3);
    a.startLinks[2] = 6;
    a.startFlags = 0x2;
    a.recording = 1;
    Entity *e = spawnInstance(0, nullptr);
    ASSERT_NE(e, nullptr);
    e->position = {50, 50, 50, 1};
    e->checkpoint = 3;
    e->stateBits = 0xFF;
    e->attachTarget = 1;
    e->behaviour = 0;
    e->recording = 1;
    // Taken after the spawn so only a restart caused by the restore is counted.
    int before = restarts;

    InstanceRecord &b = define(1, KIND_SETTING, 4, 5, 6);
    b.startLinks[1] = 8;
    b.startFlags = 0x30;
    b.position[0] = 99;
    b.links[1] = 2;
    // Live values differ from the start ones so the copy is visible.
    b.flags = 0;

    restoreAllInstances(level.get());
    EXPECT_EQ(e->position.x, 1.0f);
    EXPECT_EQ(e->checkpoint, -1);
    EXPECT_EQ(e->stateBits, 0u);
    // Link 2 of the start links feeds the attach target.
    EXPECT_EQ(e->attachTarget, 6);
    // Start flags 0x2 map through the bit table to behaviour 0x04.
    EXPECT_EQ(e->behaviour, 0x04);
    // Exactly one restart: only record a has a recording.
    EXPECT_EQ(restarts, before + 1);
    // Record b had no entity, and its position returns to the defined 4.
    EXPECT_EQ(b.position[0], 4.0f);
    EXPECT_EQ(b.links[1], 8);
    EXPECT_EQ(b.flags, 0x30);
    // Indices outside the table must be ignored.
    restoreInstance(-1);
    restoreInstance(CAPACITY);
}

// The first pair save takes target and targetAux into start links 0-1, the second the attach pair
// into 2-3, and the flag save maps the behaviour byte back to a word.
TEST_F(InstancesTest, SavesTakeTheEntitysLinksAndFlags)
{
    define(0, KIND_CHARACTER);
    Entity *e = spawnInstance(0, nullptr);
    ASSERT_NE(e, nullptr);
    e->target = 1;
    e->targetAux = 2;
    e->attachTarget = 3;
    e->attachAux = 4;
    e->behaviour = 0xFF;
    saveInstancePair1(e);
    saveInstancePair2(e);
    saveInstanceFlags(e);
    const int16_t links[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(table[0].startLinks, links, sizeof links), 0);
    // Byte 0xFF maps to 0xFB: byte bit 1 has no word bit and word bit 2 is never produced.
    EXPECT_EQ(table[0].startFlags, 0xFB);
}

// Clearing the table empties the script name, deactivates instance and loose entities, zeroes
// every record's state and forgets named configs while defaultConfig stays.
TEST_F(InstancesTest, ClearingTheTableDropsEverything)
{
    define(0, KIND_SETTING);
    define(1, KIND_CHARACTER);
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "x");
    for (int i = 0; i < 3; i++)
        make(KIND_BACKGROUND, level.get()); // list positions 0 to 2 stay
    Entity *e = spawnInstance(1, nullptr);
    Entity *loose = make(KIND_SMOKE, level.get());
    int slot = acquireConfig("defaultConfig", KIND_SETTING);
    EXPECT_GE(slot, 0);
    // Making the name known lets the acquire succeed, so the clear has a named config to forget.
    entitytest::knownConfigNames = {"bexplos"};
    int bexplos = acquireConfig("bexplos", KIND_SETTING);
    ASSERT_GE(bexplos, 1);
    clearAllInstances();
    EXPECT_STREQ(level->script.loadedScriptName, "");
    EXPECT_FALSE(isEntityActive(e));
    EXPECT_FALSE(isEntityActive(loose));
    EXPECT_EQ(table[0].state, 0);
    EXPECT_EQ(table[1].state, 0);
    EXPECT_EQ(findConfig("bexplos", KIND_SETTING), -1);
    EXPECT_GE(findConfig("defaultConfig", KIND_SETTING), 0);
}

// setSoundVolume masks the value to 7 bits, then scales it by the channel's factor: 200 & 0x7F =
// 72 at scale 1, 100 at 0.5 gives 50, 60 at 2 gives 120; channel 3 changes nothing.
TEST_F(InstancesTest, VolumesAreMaskedAndScaled)
{
    level->volumeScale[0] = 1.0f;
    level->volumeScale[1] = 0.5f;
    level->volumeScale[2] = 2.0f;
    setSoundVolume(200, 0);
    EXPECT_EQ(getMasterVolume(), 72);
    setSoundVolume(100, 1);
    EXPECT_EQ(getMusicVolume(), 50);
    setSoundVolume(60, 2);
    EXPECT_EQ(getEffectsVolume(), 120);
    setSoundVolume(10, 3);
    EXPECT_EQ(getMasterVolume(), 72);
    // No focus camera: nothing plays.
    EXPECT_EQ(playPositionalSample(level.get(), 0, 0, 0), -1);
}

// Follow-range seam stub: range 10 with its inverse and inverse square; returning 1 says a range
// exists.
int followRange(Entity *, float *r, float *inverse, float *inverseSquared)
{
    *r = 10.0f;
    *inverse = 0.1f;
    *inverseSquared = 0.01f;
    return 1;
}

// Volume falls as 1 minus distance squared times the inverse-square range, floored at 0: distance
// 5 gives 1 - 25 x 0.01 = 0.75, distance 10 gives 0, and distance 38 would be negative and so
// gives 0.
TEST_F(InstancesTest, PositionalSoundFadesWithDistanceFromTheFocus)
{
    Entity *cameraEntity = make(KIND_CAMERA, level.get());
    cameraEntity->position = {1, 2, 3, 1};
    // The focus entity is the point distances are measured from.
    level->focusEntity = cameraEntity;
    Entity *e = make(KIND_SMOKE, level.get());
    float volume = -1, pan = -1;
    EXPECT_EQ(positionalMix(e, 0, &volume, &pan), 0); // no follow range yet
    LevelSoundSeams seams{followRange};
    setLevelSoundSeams(&seams);
    struct Case {
        Vec4 at;
        float volume;
    } cases[] = {{{1, 2, 3, 1}, 1.0f}, {{6, 2, 3, 1}, 0.75f}, {{1, 2, 13, 1}, 0.0f}, {{1, 40, 3, 1}, 0.0f}};
    for (const Case &c : cases) {
        e->position = c.at;
        ASSERT_EQ(positionalMix(e, 0, &volume, &pan), 1);
        EXPECT_NEAR(volume, c.volume, 1e-6f);
        EXPECT_EQ(pan, 0.5f); // no node: centred
        // Channel 1 must give the same volume as channel 0.
        ASSERT_EQ(positionalMix(e, 1, &volume, &pan), 1);
        EXPECT_NEAR(volume, c.volume, 1e-6f);
    }
    // Removing the seam keeps later tests free of the stub.
    setLevelSoundSeams(nullptr);
}

// Registering the instance seams lets the entity code query records, spawn them, find their
// entities and save their state through function tables.
TEST_F(InstancesTest, TheEngineSeamsReachTheTable)
{
    define(0, KIND_CHECKPOINT, 4, 5, 6);
    registerInstanceSeams();
    const EntityTargetSeams &t = targetSeams();
    ASSERT_NE(t.isInstanceUsed, nullptr);
    EXPECT_EQ(t.isInstanceUsed(level.get(), 0), 1);
    EXPECT_EQ(t.recordKind(level.get(), 0), KIND_CHECKPOINT);
    EXPECT_EQ(t.recordPosition(level.get(), 0)->z, 6.0f);
    EXPECT_EQ(t.isRecordDormant(level.get(), 0), 1);
    // Record 1 was never defined, so it has no position.
    EXPECT_EQ(t.recordPosition(level.get(), 1), nullptr);
    Entity *e = t.spawnInstance(level.get(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(levelSeams().getInstanceEntity(0), e);
    EXPECT_EQ(levelSeams().updateEntityInLevel, updateEntityInLevel);
    level->playerInstance[1] = 0;
    // With the level kind set, the player-instance seam answers from the level's playerInstance
    // table.
    level->kind = KIND_LEVEL;
    EXPECT_EQ(levelSeams().playerInstance(level.get(), 1), 0);
    e->position = {7, 8, 9, 1};
    // Saving through the seam writes the entity's position into the record's start position.
    levelSeams().saveInstanceState(e);
    EXPECT_EQ(table[0].startPosition[0], 7.0f);
    // Both seam tables are reset so later tests start without them.
    setEntityTargetSeams(nullptr);
    setEntityLevelSeams(nullptr);
}

} // namespace
