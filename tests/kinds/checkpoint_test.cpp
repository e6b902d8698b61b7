// The checkpoint kind: the settings a reached checkpoint hands to the
// camera, the level and the mixer, the way back, the exit, the ramps and
// follows toward the next checkpoint, the music jump and the touch test.
#include "kinds/figure_fixture.h"

#include <cmath>
#include <cstring>

#include <mikmod.h>

#include "engine/engine.h"
#include "entity/config_slot.h"
#include "kinds/camera.h"
#include "kinds/checkpoint.h"
#include "port/sound_device.h"
#include "sound/sound_layer.h"

namespace {

using namespace kindstest;

// Instance numbers. HERE is the checkpoint under test, NEXT and BEFORE are its neighbours, and
// RUNNER is the entity moving between them.
constexpr int HERE = 30;
constexpr int NEXT = 31;
constexpr int BEFORE = 32;
constexpr int RUNNER = 33;

// A checkpoint record with the built-in default's values.
CheckpointConfig defaultRecord()
{
    // Every instance link is -1, the follow factors are 10 and every ramp step is 1, so each test
    // sets only the fields it checks.
    CheckpointConfig c{};
    fillKindRecordDefaults(CHECKPOINT_FORMAT, &c.common);
    c.previous = c.next = c.respawn = c.cameraAttach = c.focusInstance = c.cameraTarget = -1;
    for (int i = 0; i < 3; i++)
        c.followFactors[i] = 10;
    int8_t *steps[] = {&c.volumeStep[0], &c.volumeStep[1], &c.volumeStep[2], &c.reverbStep, &c.separationStep,
                       &c.fovStep, &c.fogStep, &c.ambientStep, &c.targetOffsetStep, &c.viewAnglesStep, &c.clearStep,
                       &c.forcedViewStep, &c.focusOffsetStep};
    for (int8_t *step : steps)
        *step = 1;
    return c;
}

// Moves a selector value (1, 2 or 3) into the bit field that starts at shift in settingsA or
// settingsB.
uint32_t selector(uint32_t value, uint32_t shift)
{
    return value << shift;
}

// A four-channel module of three orders of one silent pattern.
std::vector<char> silentModule()
{
    // A ProTracker-style module: a 1084-byte header and one 1024-byte pattern of 64 rows by four
    // channels of four bytes. All notes are zero, and every order entry is zero, so all three
    // orders play pattern 0.
    std::vector<char> mod(1084 + 1024, 0);
    std::memcpy(mod.data(), "checkpoint", 10);
    mod[950] = 3;   // song length
    mod[951] = 127; // restart byte
    // The "M.K." tag at offset 1080 marks four channels.
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    return mod;
}

class CheckpointTest : public FigureLibs {
protected:
    void SetUp() override
    {
        // The camera lives inside the fixture as the level's focus, so the checkpoint's camera
        // settings can be read straight from it. With no edit camera, the render settings are not
        // held back.
        FigureLibs::SetUp();
        camera = CameraEntity{};
        camera.kind = KIND_CAMERA;
        camera.instance = 50;
        // The camera has neither nodes nor objects, only the fields a checkpoint writes into.
        camera.nodeChain = -1;
        camera.objectChain = -1;
        camera.level = level;
        level->focusEntity = &camera;
        level->editCamera = nullptr;
        // The runner stands at x 500, halfway between HERE at the origin and NEXT at x 1000.
        define(RUNNER, KIND_EXPLOSION, 500, 0, 0);
    }

    // Writes a named checkpoint configuration and defines an instance of it.
    CheckpointEntity *place(int instance, const char *name, const CheckpointConfig &record, float x, float y)
    {
        // The record goes into a named file. The instance's config handle comes from loading that
        // file, and the spawn then reads the record through that handle.
        std::vector<uint8_t> file = writeKindConfigFile(CHECKPOINT_FORMAT, &record, objectChunk({}), {});
        EXPECT_TRUE(writeBytes(kindFile("checkpoint", std::string(name) + ".checkpoint"), file));
        InstanceRecord &r = define(instance, KIND_CHECKPOINT, x, y, 0);
        r.configHandle = (int16_t)acquireConfig(name, KIND_CHECKPOINT);
        EXPECT_GE(r.configHandle, 0);
        return asCheckpoint(spawn(instance));
    }

    // The checkpoint at the origin bound to the runner, with a next one at
    // x 1000 and a previous one at x -1000.
    CheckpointEntity *boundCheckpoint(CheckpointConfig record)
    {
        // NEXT is only defined, never spawned, since the tests read just its position. BEFORE is
        // only linked unless a test places it.
        record.next = NEXT;
        record.previous = BEFORE;
        define(NEXT, KIND_CHECKPOINT, 1000, 0, 0);
        CheckpointEntity *cp = place(HERE, "cphere", record, 0, 0);
        runner = spawn(RUNNER);
        EXPECT_NE(runner, nullptr);
        // The checkpoint's target is the runner it follows.
        if (cp != nullptr)
            cp->target = RUNNER;
        return cp;
    }

    // The runner on its way from this checkpoint to the next, at x.
    void runnerAt(float x)
    {
        runner->position = Vec4{x, 0, 0, 1};
        // targetAux HERE and target NEXT put the runner on the leg from this checkpoint to the
        // next.
        runner->targetAux = HERE;
        runner->target = NEXT;
    }

    CameraEntity camera;
    Entity *runner = nullptr;
};

// An entity's values go back into its record, but for the view angles, the
// song position and the level name.
TEST_F(CheckpointTest, ValuesGoBackIntoTheRecordButViewSongAndLevel)
{
    // Ambient byte 200 becomes 200/255 in the settings, and reverbLevel starts from the second
    // reverb value. The kill stores ambient 100/255 back as 100 but leaves view angle 99 and song
    // position 4, ignoring the changed 5 and 9.
    CheckpointConfig record = defaultRecord();
    record.viewAngles[0][1] = 99;
    record.songPosition = 4;
    std::snprintf(record.levelName, sizeof record.levelName, "%s", "level007");
    record.ambient[0][2] = 200;
    CheckpointEntity *cp = place(HERE, "cphere", record, 0, 0);
    ASSERT_NE(cp, nullptr);
    EXPECT_NEAR(cp->settings.ambient[0][2], 200.0f / 255.0f, 1e-6f);
    EXPECT_EQ(cp->reverbLevel, cp->settings.reverb[1]);
    EXPECT_NE(cp->status & 0xC, 0u);
    cp->settings.ambient[0][2] = 100.0f / 255.0f;
    cp->settings.viewAngles[0][1] = 5;
    cp->settings.songPosition = 9;
    killEntity(cp);
    const CheckpointConfig *stored = static_cast<const CheckpointConfig *>(cp->config);
    EXPECT_EQ(stored->ambient[0][2], 100);
    EXPECT_EQ(stored->viewAngles[0][1], 99);
    EXPECT_EQ(stored->songPosition, 4);
}

TEST_F(CheckpointTest, RefusedFilesAndHandlesSaySo)
{
    // Flipping the first byte makes the loader refuse the file with a negative handle. Deleting
    // handle 3, which was never handed out, prints its own error.
    CheckpointConfig record = defaultRecord();
    std::vector<uint8_t> file = writeKindConfigFile(CHECKPOINT_FORMAT, &record, objectChunk({}), {});
    ASSERT_GE(file.size(), 8u);
    file[0] ^= 0xFF;
    ASSERT_TRUE(writeBytes(kindFile("checkpoint", "bad.checkpoint"), file));
    EXPECT_LT(acquireConfig("bad", KIND_CHECKPOINT), 0);
    EXPECT_NE(printed.find("(loadCheckpointConfig) Error! Invalid config file!!\n"), std::string::npos);
    EntityKindDesc desc{};
    getKindDescriptor(KIND_CHECKPOINT, &desc);
    desc.deleteConfig(3);
    EXPECT_NE(printed.find("(deleteCheckpointConfig) Error! Invalid config handle!!\n"), std::string::npos);
}

TEST_F(CheckpointTest, ReachedCheckpointHandsItsValuesToLevelMixerAndCamera)
{
    // Every setting is chosen with selector 1 or 2, or with a single bit, and the camera mode is 5
    // in the bits from 23. The three calls below then hand the whole record to the level, the
    // mixer and the camera.
    CheckpointConfig r = defaultRecord();
    r.settingsA = selector(1, CHECKPOINT_A_FOG) | selector(2, CHECKPOINT_A_AMBIENT) |
                  selector(1, CHECKPOINT_A_CLEAR) | selector(1, CHECKPOINT_A_FORCED_VIEW) |
                  selector(1, CHECKPOINT_A_TARGET_OFFSET) | CHECKPOINT_A_VIEW_DEPTH | CHECKPOINT_A_FAR |
                  CHECKPOINT_A_NEAR | CHECKPOINT_A_REACH | CHECKPOINT_A_CAMERA_MODE | (5u << 23);
    r.settingsB = selector(1, CHECKPOINT_B_MASTER) | selector(2, CHECKPOINT_B_MUSIC) |
                  selector(1, CHECKPOINT_B_REVERB) | selector(1, CHECKPOINT_B_SEPARATION) |
                  selector(2, CHECKPOINT_B_VIEW_ANGLES) | selector(1, CHECKPOINT_B_JITTER) |
                  CHECKPOINT_B_FOLLOW_BOX | CHECKPOINT_B_BOX_OFFSET;
    const uint8_t fog[4] = {51, 102, 153, 204};
    std::memcpy(r.fogColour[0], fog, 4);
    r.fogStart[0] = 10.0f;
    r.fogEnd[0] = 900.0f;
    std::memset(r.ambient[1], 255, 4);
    std::memset(r.clearColour[0], 0, 4);
    const uint8_t forced[4] = {255, 0, 0, 255};
    std::memcpy(r.forcedView, forced, 4);
    r.volume[0][0] = 200;   // master, beyond the mixer's range
    r.volume[1][1] = 90;    // music, value 2 ramps
    r.reverb[0] = 40;       // beyond 15
    r.separation[0] = 300;  // beyond 128
    r.viewAngles[1][0] = 1024;
    r.targetOffset[0][1] = packFloatSM(250.0f);
    r.boxOffset[2] = packFloatSM(3.0f);
    r.followFactors[0] = 4;
    r.viewDepth = 64;
    r.nearDistance = 12.0f;
    r.farDistance = 3000.0f;
    r.reach = 77.0f;
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);
    // The preset jitter scales are replaced under jitter selector 1, here by 0.
    level->mapblock.jitterScale[0] = 0.5f;
    level->mapblock.jitterScale[1] = 0.25f;

    checkpointApply(cp);
    checkpointApplyRenderSettings(cp);
    checkpointStorePlayerState(cp);
    const LevelMapblockDesc &view = level->mapblock;
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(view.fogColour[i], fog[i] / 255.0f) << i;
    EXPECT_FLOAT_EQ(view.fogEnd, 900.0f);
    EXPECT_FLOAT_EQ(view.ambientColour[0], 1.0f);
    EXPECT_FLOAT_EQ(view.clearColour[3], 0.0f);
    EXPECT_FLOAT_EQ(view.jitterScale[0], 0.0f);
    EXPECT_FLOAT_EQ(view.jitterScale[1], 0.0f);
    EXPECT_EQ(view.viewCells, 64);
    // The forced view raises the level's fade with its colour, so the red channel is 1.0, and
    // leaves no override blending.
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_FADE, 0u);
    EXPECT_FLOAT_EQ(level->fadeColour[0], 1.0f);
    EXPECT_EQ(cp->viewOverrideBlending, 0u);
    // The mixer, held to its ranges.
    EXPECT_EQ(getMasterVolume(), 127);
    EXPECT_EQ(getReverb(), 15);
    EXPECT_EQ(getPanSeparation(), 128);
    EXPECT_EQ(cp->volumeLevels[1], 90);
    // The camera.
    EXPECT_FLOAT_EQ(camera.targetOffset[1], 250.0f);
    EXPECT_EQ(camera.viewAngles[0], 1024);
    EXPECT_FLOAT_EQ(camera.boxOffset[2], 3.0f);
    EXPECT_FLOAT_EQ(camera.nearDistance, 12.0f);
    EXPECT_FLOAT_EQ(camera.farDistance, 3000.0f);
    EXPECT_FLOAT_EQ(camera.reach, 77.0f);
    EXPECT_EQ(camera.modeWord & CAMERA_MODE_MASK, 5u);
    // The applied mark stops the mode from being handed over again until it is cleared.
    EXPECT_EQ(cp->cameraModeApplied, 1u);

    // The camera mode is handed over once per visit: a touch test that
    // finds the runner away allows it again.
    camera.modeWord &= ~CAMERA_MODE_MASK;
    // A second store with the mark still set leaves the cleared mode at 0.
    checkpointStorePlayerState(cp);
    EXPECT_EQ(camera.modeWord & CAMERA_MODE_MASK, 0u);
    runner->bodyVolume.shape = SHAPE_BOX;
    cp->attackVolume.shape = SHAPE_BOX;
    // The runner's body now ends at x 5000, far outside the checkpoint. The touch test misses,
    // clears the mark, and the next store hands over mode 5 again.
    runner->bodyVolume.endPoint = Vec4{5000, 0, 0, 1};
    EXPECT_EQ(cp->testAttack(runner), 0);
    EXPECT_EQ(cp->cameraModeApplied, 0u);
    checkpointStorePlayerState(cp);
    EXPECT_EQ(camera.modeWord & CAMERA_MODE_MASK, 5u);
}

TEST_F(CheckpointTest, PassedTheOtherWayThePreviousCheckpointsValuesApply)
{
    CheckpointConfig back = defaultRecord();
    back.settingsA = selector(1, CHECKPOINT_A_FOG);
    back.fogEnd[0] = 1234.0f;
    back.settingsB = selector(2, CHECKPOINT_B_REVERB);
    back.reverb[1] = 9;
    // BEFORE is placed with its own record, fog end 1234 and reverb selector 2 with value 9.
    CheckpointEntity *previous = place(BEFORE, "cpback", back, -1000, 0);
    ASSERT_NE(previous, nullptr);
    CheckpointConfig r = defaultRecord();
    r.settingsA = selector(1, CHECKPOINT_A_FOG);
    r.fogEnd[0] = 4321.0f;
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);

    // When the runner's behaviour bit 0x80 differs from the checkpoint's, the checkpoint counts as
    // passed backwards. The previous record applies, so fog end is 1234 and the previous
    // checkpoint's reverb level is 9. With matching bits, its own fog end 4321 applies.
    runner->behaviour = (uint8_t)(cp->behaviour ^ 0x80);
    checkpointApply(cp);
    EXPECT_FLOAT_EQ(level->mapblock.fogEnd, 1234.0f);
    // Selector 2 of the previous record sets the previous checkpoint's level.
    EXPECT_EQ(previous->reverbLevel, 9);
    runner->behaviour = cp->behaviour;
    checkpointApply(cp);
    EXPECT_FLOAT_EQ(level->mapblock.fogEnd, 4321.0f);
}

TEST_F(CheckpointTest, ExitNamesTheNextLevelOutsideEditModeOnly)
{
    // Each case gives a level name, whether edit mode is on, and whether the exit must be taken.
    // Names with a ".." path part are refused, while "a..b" is an ordinary name.
    struct Case {
        const char *name;
        bool editMode;
        bool switches;
    } cases[] = {
        {"level007", false, true},
        {"level007", true, false},
        {"../level007", false, false},
        {"sub/../level", false, false},
        {"sub/level", false, true},
        {"a..b", false, true},
    };
    CheckpointConfig r = defaultRecord();
    r.settingsB = CHECKPOINT_B_EXIT;
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);
    // The test rewrites the name in the spawned entity's own record, so every case goes through a
    // single checkpoint.
    CheckpointConfig *record = static_cast<CheckpointConfig *>(cp->config);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(record->levelName, 0, sizeof record->levelName);
        std::memcpy(record->levelName, c.name, std::strlen(c.name));
        // A preset name shows whether a refused case leaves the next level untouched.
        std::snprintf(level->nextLevelName, sizeof level->nextLevelName, "%s", "unchanged");
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        level->flags = (level->flags & ~ENTITY_FLAG_PARENT_MODE) | (c.editMode ? 2u : 0u);
        checkpointApply(cp);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, c.switches);
        EXPECT_STREQ(level->nextLevelName, c.switches ? c.name : "unchanged");
        if (c.switches) {
            // A checkpoint exit fades for 20 steps and holds for 70.
            EXPECT_EQ(level->banner.exitFadeLength, 20u);
            EXPECT_EQ(level->banner.exitHold, 70u);
        }
    }
    // A name filling its whole field is cut to a terminated name.
    std::memcpy(record->levelName, "abcdefghijklmno", 15);
    // Edit mode is left so the over-long name is applied.
    level->flags &= ~ENTITY_FLAG_PARENT_MODE;
    checkpointApply(cp);
    EXPECT_STREQ(level->nextLevelName, "abcdefghijklmn");
}

TEST_F(CheckpointTest, FollowingTheRunnerBlendsByTheRatioOfSquaredDistances)
{
    CheckpointConfig r = defaultRecord();
    // Clear selector 3 follows the runner. At the next checkpoint the runner gets value 1, black;
    // at this one value 2, white.
    r.settingsA = selector(3, CHECKPOINT_A_CLEAR);
    std::memset(r.clearColour[0], 0, 4);   // value 1: at the next checkpoint
    std::memset(r.clearColour[1], 255, 4); // value 2: at this one
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);
    const struct {
        float x;
        float clear;
    } cases[] = {{0, 1.0f}, {500, 0.25f}, {1000, 0.0f}, {-500, 1.0f}, {2500, 1.0f}};
    for (const auto &c : cases) {
        runnerAt(c.x);
        level->mapblock.clearColour[0] = -1.0f;
        cp->think();
        EXPECT_NEAR(level->mapblock.clearColour[0], c.clear, 1e-5f) << c.x;
    }
    // Going the other way between the same two checkpoints blends too; a
    // runner bound elsewhere does not.
    runner->target = HERE;
    runner->targetAux = NEXT;
    runner->position.x = 500;
    level->mapblock.clearColour[0] = -1.0f;
    cp->think();
    EXPECT_NEAR(level->mapblock.clearColour[0], 0.25f, 1e-5f);
    runner->targetAux = -1;
    level->mapblock.clearColour[0] = -1.0f;
    cp->think();
    EXPECT_EQ(level->mapblock.clearColour[0], -1.0f);

    // Two checkpoints at one place: the ratio is 0, never a division by 0.
    runner->targetAux = HERE;
    runner->target = NEXT;
    // Moving NEXT onto HERE makes the checkpoint distance 0.
    instanceRecordAt(NEXT)->position[0] = 0.0f;
    cp->think();
    EXPECT_EQ(level->mapblock.clearColour[0], 0.0f);
}

TEST_F(CheckpointTest, RampsMoveByTheirStepsAndStopAtValueOne)
{
    CheckpointConfig r = defaultRecord();
    r.settingsA = selector(2, CHECKPOINT_A_FOG);
    // Master selector 2 ramps volume from 120 toward value 1, 127, by steps of 2. Effects ramp
    // from 50 with step -3, away from 100, so they do not move. Fog selector 2 ramps fog end from
    // 1990 toward 2000 by 4.
    r.settingsB = selector(2, CHECKPOINT_B_MASTER) | selector(2, CHECKPOINT_B_EFFECTS);
    r.volume[0][0] = 127;
    r.volume[0][1] = 120;
    r.volumeStep[0] = 2;
    r.volume[2][0] = 100; // a step pointing away from value 1 changes nothing
    r.volume[2][1] = 50;
    r.volumeStep[2] = -3;
    r.fogStep = 4;
    r.fogStart[0] = 100.0f;
    r.fogEnd[0] = 2000.0f;
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);
    runnerAt(500);
    level->mapblock.fogStart = 100.0f;
    level->mapblock.fogEnd = 1990.0f;
    // The preset effects volume shows that the effects ramp never reaches the mixer.
    setEffectsVolume(33);
    // Master goes 120, 122, 124, 126, then 128, past 127, and stops there, while the mixer holds
    // 127. Fog end likewise goes past 2000 to 2002 and stops.
    const int master[] = {122, 124, 126, 128, 128};
    const int mixer[] = {122, 124, 126, 127, 127};
    const float fogEnd[] = {1994.0f, 1998.0f, 2002.0f, 2002.0f, 2002.0f};
    for (int step = 0; step < 5; step++) {
        cp->think();
        EXPECT_EQ(cp->volumeLevels[0], master[step]) << step;
        EXPECT_EQ(getMasterVolume(), mixer[step]) << step;
        EXPECT_FLOAT_EQ(level->mapblock.fogEnd, fogEnd[step]) << step;
    }
    // Only the fog end was short of its value: the start stays.
    EXPECT_FLOAT_EQ(level->mapblock.fogStart, 100.0f);
    EXPECT_EQ(cp->volumeLevels[2], 50);
    EXPECT_EQ(getEffectsVolume(), 33);
}

TEST_F(CheckpointTest, RenderSettingsSetTheEnginesDetailLevels)
{
    CheckpointConfig r = defaultRecord();
    // LOD setup and distances are both selected, with 2 in the bits from 29. The engine gets one
    // LOD level, channel 2 for the first slot and 3 for the rest, and the four distances as
    // stored.
    r.settingsA = CHECKPOINT_A_LOD_SETUP | CHECKPOINT_A_LOD_DISTANCES | (2u << 29);
    for (int i = 0; i < 4; i++)
        r.lodDistance[i] = packFloatSM(-100.0f * (float)(i + 1));
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);
    checkpointApplyRenderSettings(cp);
    int count = 0, channel = 0;
    znGetLodCount(&count);
    EXPECT_EQ(count, 1);
    const int channels[4] = {2, 3, 3, 3};
    for (int i = 0; i < 4; i++) {
        znGetLodChannel(i, &channel);
        EXPECT_EQ(channel, channels[i]) << i;
        float distance = 0;
        znGetLodDistance(i, &distance);
        EXPECT_FLOAT_EQ(distance, -100.0f * (float)(i + 1)) << i;
    }
    // Nothing while the edit camera has the focus.
    level->editCamera = &camera;
    level->mapblock.viewCells = 7;
    static_cast<CheckpointConfig *>(cp->config)->settingsA |= CHECKPOINT_A_VIEW_DEPTH;
    cp->settings.settingsA |= CHECKPOINT_A_VIEW_DEPTH;
    checkpointApplyRenderSettings(cp);
    EXPECT_EQ(level->mapblock.viewCells, 7);
}

// Adds a started, silent four-channel module as level music on a fake sound backend, so the
// checkpoint's channel and jump settings act on a real mikmod player.
class CheckpointMusicTest : public CheckpointTest {
protected:
    void SetUp() override
    {
        CheckpointTest::SetUp();
        soundFakeReset();
        soundSelectBackend(SOUND_BACKEND_FAKE);
        ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 4, 8, 16), 1);
        // The MOD loader must be registered before Player_LoadMem can read the module built by
        // silentModule.
        MikMod_RegisterLoader(&load_mod);
        std::vector<char> bytes = silentModule();
        module = Player_LoadMem(bytes.data(), (int)bytes.size(), 4, 0);
        ASSERT_NE(module, nullptr);
        Player_Start(module);
        level->levelMusic = module;
    }
    void TearDown() override
    {
        // The level lets go of the module before it is stopped and freed. The auto backend is
        // restored for later tests.
        level->levelMusic = nullptr;
        if (module != nullptr) {
            Player_Stop();
            Player_Free(module);
        }
        shutdownSoundSystem();
        soundSelectBackend(SOUND_BACKEND_AUTO);
        CheckpointTest::TearDown();
    }

    MODULE *module = nullptr;
};

TEST_F(CheckpointMusicTest, ChannelsAreMutedAndTheJumpWaitsForItsRowToEnd)
{
    CheckpointConfig r = defaultRecord();
    // Channels 1 and 2 are muted beforehand so that the unmute on channel 1 and the keep on
    // channel 2 can be seen.
    r.channels[0] = 0x0 | (0x1 << 2) | (0x2 << 4); // channel 0 mute, 1 unmute, 2 keep
    r.settingsB = CHECKPOINT_B_MUSIC_JUMP;
    r.songPosition = 2;
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);
    Player_Mute(1);
    Player_Mute(2);
    module->sngpos = 0;
    module->patpos = 10;
    // The jump to song position 2 is not made at once. It waits on the row playing when applied,
    // here row 10.
    checkpointApply(cp);
    EXPECT_TRUE(Player_Muted(0));
    EXPECT_FALSE(Player_Muted(1));
    EXPECT_TRUE(Player_Muted(2));
    EXPECT_EQ(cp->musicWait, 1u);
    EXPECT_EQ(cp->musicWaitRow, 10);

    runner->targetAux = -1; // no blends
    // Row 20 is still past row 10, so the wait goes on. Row 0 shows the pattern wrapped, and the
    // jump is made.
    module->patpos = 20;
    cp->think();
    EXPECT_EQ(cp->musicWait, 1u);
    EXPECT_EQ(module->sngpos, 0);
    module->patpos = 0; // the pattern wrapped round: the row has ended
    cp->think();
    EXPECT_EQ(cp->musicWait, 0u);
    EXPECT_EQ(module->sngpos, 2);

    // Without a module the jump is dropped.
    cp->musicWait = 1;
    // With the wait pending and no level music, the think drops the wait.
    level->levelMusic = nullptr;
    cp->think();
    EXPECT_EQ(cp->musicWait, 0u);
}

TEST_F(CheckpointTest, TouchNeedsACheckpointTargetAndAnEntityNotYetPast)
{
    CheckpointConfig r = defaultRecord();
    CheckpointEntity *cp = boundCheckpoint(r);
    ASSERT_NE(cp, nullptr);
    // The checkpoint's box spans ±100 on each axis. The runner's body matches it so that the
    // runner stays inside.
    cp->attackVolume = CollisionVolume{};
    cp->attackVolume.shape = SHAPE_BOX;
    for (int i = 0; i < 3; i++) {
        cp->attackVolume.boxMin[i] = (int16_t)packFloatSM(-100.0f);
        cp->attackVolume.boxMax[i] = (int16_t)packFloatSM(100.0f);
    }
    runner->bodyVolume = cp->attackVolume;
    // Instance 40 is an explosion, so a target of 40 is not a checkpoint.
    define(40, KIND_EXPLOSION, 0, 0, 0);
    // Each case gives the other entity's target and targetAux, its flags and position, and the
    // expected result. Its body volume always equals the checkpoint's box, so the result comes
    // from the way-points and the position, not from overlap.
    struct Case {
        const char *name;
        int16_t target, targetAux;
        uint32_t flags;
        Vec4 at;
        int touch;
    } cases[] = {
        {"no way-point", -1, -1, 0, {0, 0, 0, 1}, 1},
        {"heading here, not there yet", HERE, NEXT, 0, {900, 0, 0, 1}, 0},
        {"heading here, just past it", HERE, NEXT, 0, {-50, 0, 0, 1}, 1},
        {"heading to a non-checkpoint", 40, -1, ENTITY_FLAG_PLAYER, {0, 0, 0, 1}, 0},
        {"player heading elsewhere", NEXT, HERE, ENTITY_FLAG_PLAYER, {0, 0, 0, 1}, 1},
    };
    // One entity is reset and reused for every case.
    Entity other;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        other = Entity{};
        other.kind = KIND_SETTING;
        other.level = level;
        other.instance = 45;
        other.target = c.target;
        other.targetAux = c.targetAux;
        other.flags = c.flags;
        other.position = c.at;
        other.bodyVolume = cp->attackVolume;
        EXPECT_EQ(cp->testAttack(&other), c.touch);
    }
}

} // namespace
