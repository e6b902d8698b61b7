// Level loading and flow: loads that cannot happen, play and edit starts,
// the sequence starts, the game-over switch, device bindings and the
// reload of a level's data.
#include <gtest/gtest.h>

#include <cstring>

#include "instance_fixture.h"
#include "level/instance_runtime.h"
#include "level/level_flow.h"
#include "level/level_local.h"
#include "platform/input.h"
#include "raster/raster.h"
#include "port/sound_device.h"
#include "sound/sound_layer.h"
#include "entity/slot_pool.h"

#include <mikmod.h>
#include "level/level_file_writer.h"
#include "support/temp_dir.h"
#include "entity/config_slot.h"
#include "entity/entity_fixture.h"
#include "entity/entity_lib.h"

#include <vector>

namespace {

using leveltest::InstanceFixture;

// Gives every test the same starting level: it holds no configuration slot and no edit camera,
// every player slot is unbound and every level flag is cleared, so each test sets only the state
// it checks.
class LevelFlow : public InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        // A configSlot of -1 means no level configuration is held, and the failed-load test
        // expects it to stay at -1.
        level->configSlot = -1;
        level->editCamera = nullptr;
        // The value -1 marks a player slot with no instance, and startLevelPlay skips any slot
        // marked this way.
        for (int s = 0; s < LEVEL_PLAYER_SLOTS; s++)
            level->playerSlotInstance[s] = -1;
        level->levelFlags = 0;
    }
};

// Tries four names that cannot load: one with no file, an empty name, one that climbs out through
// "..", and a file whose bytes are not a level. After each one the configuration slot, the script
// name and the start flag must be unchanged.
TEST_F(LevelFlow, LoadOfALevelThatCannotBeLoadedChangesNothing)
{
    mkdir((dir.path() + "/entities/level").c_str(), 0755);
    testsupport::writeFile(dir.path() + "/entities/level/broken.level", std::string("not a level"));
    level->configSlot = -1;
    level->flags = LEVEL_MODE_PLAY << 1;
    level->highScoresSaved = 1;
    level->levelFlags = LEVEL_FLAG_GAME_WON | LEVEL_FLAG_FADE;
    snprintf(level->scriptName, sizeof(level->scriptName), "%s", "kept");
    for (const char *name : {"nosuch", "", "../escape", "broken"}) {
        loadLevel(level.get(), name);
        EXPECT_EQ(level->configSlot, -1) << name;
        EXPECT_STREQ(level->scriptName, "kept") << name;
        // Masking with START and FADE and expecting FADE alone checks two things: the fade flag
        // set above survives, and no failed load raises the start flag.
        EXPECT_EQ(level->levelFlags & (LEVEL_FLAG_START | LEVEL_FLAG_FADE), LEVEL_FLAG_FADE) << name;
    }
    // The load clears the saved mark and the won flag before it looks.
    EXPECT_EQ(level->highScoresSaved, 0u);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_GAME_WON, 0u);
    // A null level and a null name must both return, and the test only needs neither call to
    // crash.
    loadLevel(nullptr, "nosuch");
    loadLevel(level.get(), nullptr);
}

// Mode 1 is edit. It zeroes both players' lives and scores and sets playerSlotsPresent to 1, even
// from 0. Mode 2 is only written into the flags, so lives stay and no intro starts.
TEST_F(LevelFlow, EditModeClearsThePlayersAndOtherModesAreOnlyStored)
{
    level->playerLives[0] = 3;
    level->playerLives[1] = 2;
    level->playerScore[0] = 500;
    level->playerScore[1] = 7;
    level->playerSlotsPresent = 0;
    startLevelPlay(level.get(), 1);
    EXPECT_EQ(levelModeOf(level.get()), LEVEL_MODE_EDIT);
    EXPECT_EQ(level->playerLives[0] + level->playerLives[1], 0);
    EXPECT_EQ(level->playerScore[0] + level->playerScore[1], 0u);
    EXPECT_EQ(level->playerSlotsPresent, 1);

    level->playerLives[0] = 3;
    startLevelPlay(level.get(), 2);
    // The mode is read back by masking the flags and shifting down one bit, so mode 2 sits in the
    // flags as 4.
    EXPECT_EQ((level->flags & ENTITY_FLAG_PARENT_MODE) >> 1, 2u);
    EXPECT_EQ(level->playerLives[0], 3);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_START, 0u);
    // A null level must be ignored without crashing.
    startLevelPlay(nullptr, 0);
}

// Binds slot s to instance 10 + s, placed at x = s. Starting play then resolves an entity for
// every bound slot but still counts only one slot as present.
TEST_F(LevelFlow, PlayCountsAtMostOnePlayerSlotAndNeedsANodeForFocus)
{
    for (int s = 0; s < LEVEL_PLAYER_SLOTS; s++) {
        define(10 + s, KIND_CRAFT, (float)s, 0, 0);
        level->playerSlotInstance[s] = (int16_t)(10 + s);
    }
    level->playerSlot = 0;
    level->levelFlags = LEVEL_FLAG_FADE;
    // Edit mode is set first so that the change to play mode is visible in the assertion below.
    level->flags |= LEVEL_MODE_EDIT << 1;
    startLevelPlay(level.get(), 0);
    EXPECT_EQ(levelModeOf(level.get()), LEVEL_MODE_PLAY);
    EXPECT_EQ(level->playerSlotsPresent, 1);
    for (int s = 0; s < LEVEL_PLAYER_SLOTS; s++) {
        ASSERT_NE(level->playerSlotEntity[s], nullptr) << s;
        // Each slot's entity is the live entity of its own instance; for example, slot 2 resolves
        // to instance 12.
        EXPECT_EQ(level->playerSlotEntity[s], getInstanceEntity(10 + s)) << s;
    }
    // Starting play clears a fade that was pending from before.
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_FADE, 0u);
    // The test kinds carry no nodes: no focus, no intro.
    EXPECT_EQ(level->focusEntity, nullptr);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_START, 0u);

    // A slot without an instance is skipped; an active slot without one ends there.
    level->playerSlotInstance[1] = -1;
    level->playerSlotInstance[2] = -1;
    level->playerSlot = 1;
    startLevelPlay(level.get(), 0);
    // Even with slots 1 and 2 unbound, the present count stays at 1 and slot 1 keeps no entity.
    EXPECT_EQ(level->playerSlotsPresent, 1);
    EXPECT_EQ(level->playerSlotEntity[1], nullptr);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_START, 0u);
}

// Play turns sample output off while every instance goes back to its
// start; only a level with a module turns it on again at once (any other
// level gets it back from the main loop's next frame).
TEST_F(LevelFlow, PlayTurnsOutputBackOnOnlyWithAModule)
{
    // The fake backend is chosen before the sound system starts, so MikMod's output state can be
    // watched without a device, and initialisation must report 1.
    soundFakeReset();
    soundSelectBackend(SOUND_BACKEND_FAKE);
    ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 4, 8, 16), 1);
    define(10, KIND_CRAFT);
    Entity *player = spawnInstance(10, nullptr);
    ASSERT_NE(player, nullptr);
    player->nodeChain = (int16_t)createNodeSlots(1, -1);
    ASSERT_GE(player->nodeChain, 0);
    level->playerSlotInstance[0] = 10;
    level->playerSlot = 0;
    level->musicMuted = 0;
    level->levelMusic = nullptr;
    // Output is on before the call, so its being off afterwards is caused by startLevelPlay while
    // levelMusic is null.
    ASSERT_TRUE(MikMod_Active());
    startLevelPlay(level.get(), 0);
    EXPECT_EQ(level->focusEntity, player);
    EXPECT_FALSE(MikMod_Active());

    // A four-channel module of one silent pattern.
    std::vector<char> bytes(1084 + 1024, 0);
    bytes[950] = 1; // song length
    std::memcpy(bytes.data() + 1080, "M.K.", 4);
    // The MOD loader must be registered before Player_LoadMem, or the buffer is not recognised.
    // The channel limit of 4 matches the module.
    MikMod_RegisterLoader(&load_mod);
    MODULE *module = Player_LoadMem(bytes.data(), (int)bytes.size(), 4, 0);
    ASSERT_NE(module, nullptr);
    level->levelMusic = module;
    // With levelMusic set, startLevelPlay turns output back on and starts the module player in the
    // same call.
    startLevelPlay(level.get(), 0);
    EXPECT_TRUE(MikMod_Active());
    EXPECT_TRUE(Player_Active());
    // The player is stopped and levelMusic cleared before the module is freed, so neither the
    // player nor the level keeps a pointer to freed memory.
    Player_Stop();
    level->levelMusic = nullptr;
    Player_Free(module);
    shutdownSoundSystem();
    // The automatic backend is restored so that later tests get the normal backend choice.
    soundSelectBackend(SOUND_BACKEND_AUTO);
}

// beginLevelIntro stores its show and hold lengths and zeroes the five banner counters. It also
// resets both count-up factors to 1, the countdown to 10, and the pending and call counts to 0.
// Finally it replaces levelFlags with START alone. The banner and table starts set their own flag
// and zero their own counters.
TEST_F(LevelFlow, IntroAndSequenceStartsResetTheirCounters)
{
    LevelBannerTiming &t = level->banner;
    // Each counter is seeded with a nonzero value, so a zero sum shows that every one of them was
    // reset.
    t.startCounter = t.startHoldCounter = t.exitFadeCounter = t.exitHoldCounter = t.bannerHoldCounter = 9;
    level->countUpFactors[0] = level->countUpFactors[1] = 3.0f;
    level->countUpCountdown = 2;
    level->countUpPending = 5;
    level->countUpCalls = 4;
    level->levelFlags = LEVEL_FLAG_EXIT;
    beginLevelIntro(level.get(), 30, 60);
    EXPECT_EQ(t.startShow, 30u);
    EXPECT_EQ(t.startHold, 60u);
    EXPECT_EQ(t.startCounter + t.startHoldCounter + t.exitFadeCounter + t.exitHoldCounter + t.bannerHoldCounter, 0u);
    EXPECT_EQ(level->countUpFactors[0], 1.0f);
    EXPECT_EQ(level->countUpFactors[1], 1.0f);
    EXPECT_EQ(level->countUpCountdown, 10u);
    EXPECT_EQ(level->countUpPending + level->countUpCalls, 0u);
    // This is an exact comparison, so the EXIT flag set before the call must be gone.
    EXPECT_EQ(level->levelFlags, LEVEL_FLAG_START);

    t.bannerCounter = t.bannerHoldCounter = 7;
    // startLevelBanner takes no level argument, yet its effects appear on the fixture's level.
    startLevelBanner(50, 20);
    EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_BANNER);
    EXPECT_EQ(t.bannerShow, 50u);
    EXPECT_EQ(t.bannerHold, 20u);
    EXPECT_EQ(t.bannerCounter + t.bannerHoldCounter, 0u);

    t.tableCounter = t.tableHoldCounter = 7;
    startHighScoreTable(400, 100);
    EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_TABLE);
    EXPECT_EQ(t.tableShow, 400u);
    EXPECT_EQ(t.tableHold, 100u);
    EXPECT_EQ(t.tableCounter + t.tableHoldCounter, 0u);
}

// The switch always sets EXIT and stores its fade length and hold. A score is entered only when
// the game is not a demo and the player has no lives left.
TEST_F(LevelFlow, SwitchEntersScoresOnlyInAGameThatIsOver)
{
    HighScoreTable before;
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
        // Rows are filled in falling order (1000, 900, 800 and so on), so 5000 beats all of them
        // and must land in row 0.
        level->highScores.rows[i].score = (uint32_t)(1000 - 100 * i);
        snprintf(level->highScores.rows[i].name, sizeof(level->highScores.rows[i].name), "r%d", i);
    }
    before = level->highScores;
    level->playerScore[0] = 5000;
    level->playerLives[0] = 0;
    level->gameType = GAME_DEMO; // a demo
    startLevelSwitch(80, 280);
    EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_EXIT);
    EXPECT_EQ(level->banner.exitFadeLength, 80u);
    EXPECT_EQ(level->banner.exitHold, 280u);
    // The whole table is compared byte for byte, so a demo must not touch even a name.
    EXPECT_EQ(memcmp(&before, &level->highScores, sizeof(before)), 0);

    level->gameType = GAME_ONE_PLAYER;
    level->playerLives[0] = 2; // still playing
    startLevelSwitch(10, 10);
    EXPECT_EQ(memcmp(&before, &level->highScores, sizeof(before)), 0);

    level->playerLives[0] = 0;
    startLevelSwitch(80, 280);
    EXPECT_EQ(level->highScores.rows[0].score, 5000u);
    // The new score's row, 0, is recorded as player 1's name-entry row.
    EXPECT_EQ(level->nameEntryRow[0], 0);
}

TEST_F(LevelFlow, FadeAndViewSize)
{
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // A null colour leaves the fade off rather than setting it.
    setLevelFade(nullptr);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_FADE, 0u);
    setLevelFade(colour);
    EXPECT_EQ(memcmp(level->fadeColour, colour, sizeof(colour)), 0);
    EXPECT_TRUE(level->levelFlags & LEVEL_FLAG_FADE);
    clearLevelFade();
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_FADE, 0u);

    VideoModeInfo mode{};
    mode.width = 640;
    mode.height = 480;
    setLevelViewSize(level.get(), &mode);
    EXPECT_EQ(level->viewWidth, 640.0f);
    EXPECT_EQ(level->viewHeight, 480.0f);
    // The aspect is height over width: 480 / 640 = 0.75.
    EXPECT_FLOAT_EQ(level->viewAspect, 0.75f);
}

// The quit mask is picked from the low four bits of the device's flags. The table asserts the
// pairs: 0 and 4 give 0x8000, 5 gives 0x400, 6 gives 0x800, and 15 gives bit 20.
TEST_F(LevelFlow, QuitButtonFollowsTheDevicesButtonBits)
{
    InputDevice *keyboard = getInputDevice(INPUT_KEYBOARD, 1);
    ASSERT_NE(keyboard, nullptr);
    uint32_t saved = keyboard->flags;
    struct {
        uint32_t low;
        uint64_t mask;
    } cases[] = {{0, 0x8000}, {4, 0x8000}, {5, 0x400}, {6, 0x800}, {15, 1ull << 20}};
    for (const auto &c : cases) {
        // Only the low four bits are replaced, and the device's other flag bits are kept.
        keyboard->flags = (keyboard->flags & ~0xFu) | c.low;
        // The mask is cleared on each pass, so each expected value must come from this call alone.
        level->quitButtonMask = 0;
        setLevelInputDevice(level.get(), INPUT_KEYBOARD, 1);
        EXPECT_EQ(level->quitButtonMask, c.mask) << c.low;
        EXPECT_EQ(level->input1, keyboard);
        EXPECT_EQ(level->inputType[0], (uint32_t)INPUT_KEYBOARD);
    }
    keyboard->flags = saved;

    // Player 2 takes no quit mask; other players and unknown devices change nothing.
    level->quitButtonMask = 0x1234;
    setLevelInputDevice(level.get(), INPUT_MOUSE, 2);
    EXPECT_EQ(level->input2, getInputDevice(INPUT_MOUSE, 2));
    EXPECT_EQ(level->quitButtonMask, 0x1234u);
    InputDevice *before = level->input1;
    // Player 3 and device type 99 are both rejected, so player 1's device and its recorded type
    // stay as they were.
    setLevelInputDevice(level.get(), INPUT_MOUSE, 3);
    setLevelInputDevice(level.get(), 99, 1);
    EXPECT_EQ(level->input1, before);
    EXPECT_EQ(level->inputType[0], (uint32_t)INPUT_KEYBOARD);
}

// The reload compares the configured scriptName with the loaded one. Equal names keep instance 5.
// A changed name with no file empties the loaded name and clears the instances. An empty
// configured name keeps instance 6.
TEST_F(LevelFlow, ReloadReleasesOnlyWhatChanged)
{
    // Same names: nothing is released.
    snprintf(level->scriptName, sizeof(level->scriptName), "%s", "one");
    snprintf(level->script.loadedScriptName, sizeof(level->script.loadedScriptName), "%s", "one");
    define(5, KIND_SETTING);
    reloadLevelData(level.get());
    EXPECT_STREQ(level->script.loadedScriptName, "one");
    // The INSTANCE_USED bit of a table entry marks an instance as still defined.
    EXPECT_TRUE(table[5].state & INSTANCE_USED);

    // A script name that changed to one without a file clears the instances.
    snprintf(level->scriptName, sizeof(level->scriptName), "%s", "missing");
    reloadLevelData(level.get());
    EXPECT_STREQ(level->script.loadedScriptName, "");
    EXPECT_FALSE(table[5].state & INSTANCE_USED);

    // An empty configured name releases and loads nothing.
    level->scriptName[0] = '\0';
    define(6, KIND_SETTING);
    reloadLevelData(level.get());
    EXPECT_TRUE(table[6].state & INSTANCE_USED);
    // A null level must return without a crash.
    reloadLevelData(nullptr);
}

// A real level object over its own arena, its kind registered, with
// level files in a temporary data folder.
class LevelLoad : public entitytest::EntityLibTest {
protected:
    // The order matters. Kinds are registered before runStage2. Data folders are pointed into the
    // temp directory. The level entity is made its own level and parent and set as currentLevel.
    // Finally its arena is sized, allocated and handed to createLevelManager.
    void SetUp() override
    {
        EntityLibTest::SetUp();
        // Kinds 0 through 16 are registered, which includes child kind 4, the kind used by
        // writeLevel's entity.
        for (uint32_t id = 0; id <= 16; id++)
            registerTestKind(id);
        registerLevelKind();
        runStage2();
        setStartDirectory((dir.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        // entities/level is where writeLevel puts its .level files.
        for (const char *sub : {"levels", "entities", "entities/level"})
            mkdir((dir.path() + "/" + sub).c_str(), 0755);
        setDataFolder("levels/", 0);
        setDataFolder("entities/", DATA_FOLDER_ENTITIES);
        level = static_cast<LevelManager *>(createEntity(KIND_LEVEL, nullptr, 0));
        ASSERT_NE(level, nullptr);
        level->level = level;
        level->parent = level;
        level->configSlot = -1;
        currentLevel = level;
        LevelManagerCounts c{};
        c.maxInstances = 64;
        c.maxBlocks = 16;
        c.blockDescCount = 4;
        c.gridCells = 64;
        c.recordingSets = 1;
        c.scratchBytes = 1024;
        // computeLevelManagerArena fills c.size from the counts. The arena vector is allocated to
        // that size and its base is set before createLevelManager, which must return 1. The vector
        // is a member, so the memory outlives the level.
        computeLevelManagerArena(&c);
        arena.assign(c.size, 0);
        c.base = arena.data();
        ASSERT_EQ(createLevelManager(level, &c), 1);
        setLevelDefaults(level);
    }

    void TearDown() override
    {
        // currentLevel is cleared first, so the global no longer points at the level while the
        // library is torn down.
        currentLevel = nullptr;
        EntityLibTest::TearDown();
        leveltest::parkEntityLibrary();
    }

    // Writes entities/level/<name>.level holding next as its next level, one scene object, one
    // entity of child kind 4, and a script named name + "script". A name with a folder needs that
    // folder to exist already.
    void writeLevel(const std::string &name, const std::string &next)
    {
        writers::LevelConfigDesc d;
        d.nextLevelName = next;
        d.objectCount = 1;
        d.objects.resize(1);
        d.objects[0].sceneName = "hero";
        d.entityCount = 1;
        d.entities.resize(1);
        d.entities[0].childKind = 4;
        d.scriptName = name + "script"; // no such files: released, nothing loaded
        writers::Bytes bytes = writers::writeLevelConfigFile(d);
        ASSERT_TRUE(testsupport::writeFile(dir.path() + "/entities/level/" + name + ".level", bytes.data(),
                                           bytes.size()));
    }

    testsupport::TempDir dir;
    LevelManager *level = nullptr;
    std::vector<uint8_t> arena;
};

TEST_F(LevelLoad, LoadTakesTheConfigurationAndStartsPlayUnlessEditing)
{
    writeLevel("first", "second");
    writeLevel("second", "menu");
    level->highScoresSaved = 1;
    // highScoresSaved is set to 1 beforehand, so the 0 seen after the load shows that loading
    // clears it.
    loadLevel(level, "first");
    ASSERT_GE(level->configSlot, 0);
    EXPECT_STREQ(level->nextLevelName, "second");
    EXPECT_STREQ(level->scriptName, "firstscript");
    EXPECT_EQ(level->highScoresSaved, 0u);
    EXPECT_EQ(levelModeOf(level), LEVEL_MODE_PLAY);

    // The exit's load of the next level, and a missing one after it.
    loadLevel(level, level->nextLevelName);
    ASSERT_GE(level->configSlot, 0);
    EXPECT_STREQ(level->nextLevelName, "menu");
    EXPECT_STREQ(level->scriptName, "secondscript");
    // The second level's slot is kept to show that the failed load of "menu", which has no file,
    // leaves both the slot and nextLevelName unchanged.
    int second = level->configSlot;
    loadLevel(level, "menu");
    EXPECT_EQ(level->configSlot, second);
    EXPECT_STREQ(level->nextLevelName, "menu");

    // Editing: the load keeps the mode and does not start play.
    startLevelPlay(level, 1);
    level->levelFlags &= ~LEVEL_FLAG_START;
    loadLevel(level, "first");
    EXPECT_EQ(levelModeOf(level), LEVEL_MODE_EDIT);
    EXPECT_STREQ(level->nextLevelName, "second");
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_START, 0u);
}

// A level loaded again takes its configuration from its file, not the
// running state its removal stored (the next level a turn change named),
// and holds it once however often it is loaded.
TEST_F(LevelLoad, ALevelLoadedAgainReadsItsFile)
{
    writeLevel("first", "high");
    loadLevel(level, "first");
    ASSERT_GE(level->configSlot, 0);
    for (int again = 1; again <= 3; again++) {
        snprintf(level->nextLevelName, sizeof(level->nextLevelName), "%s", "first");
        loadLevel(level, "first");
        ASSERT_GE(level->configSlot, 0);
        EXPECT_STREQ(level->nextLevelName, "high") << again;
        ConfigSlot slot{};
        ASSERT_EQ(getConfigSlotInfo(level->configSlot, KIND_LEVEL, &slot), 1);
        EXPECT_EQ(slot.flags >> 1, 1) << "users after load " << again;
    }
}

// A level in a folder of the level folder loads as itself, named with its
// folder (the level folder's "sub/first" is not its "first"); a name with
// a ".." component loads nothing.
TEST_F(LevelLoad, ALevelInAFolderLoadsUnderItsWholeName)
{
    // The mkdir must succeed, because writeLevel writes "sub/first" into this folder.
    ASSERT_EQ(mkdir((dir.path() + "/entities/level/sub").c_str(), 0755), 0);
    writeLevel("first", "high");
    writeLevel("sub/first", "menu");
    loadLevel(level, "sub/first");
    ASSERT_GE(level->configSlot, 0);
    EXPECT_STREQ(level->scriptName, "sub/firstscript");
    EXPECT_STREQ(level->nextLevelName, "menu");
    ConfigSlot slot{};
    ASSERT_EQ(getConfigSlotInfo(level->configSlot, KIND_LEVEL, &slot), 1);
    // The slot is named with its folder, so "sub/first" is held apart from the top-level "first".
    EXPECT_STREQ(slot.name, "sub/first");
    int held = level->configSlot;
    // Both names would reach a real file, but each contains a ".." component. The slot and script
    // name must therefore stay those of "sub/first".
    for (const char *climb : {"sub/../first", "../level/first"}) {
        loadLevel(level, climb);
        EXPECT_EQ(level->configSlot, held) << climb;
        EXPECT_STREQ(level->scriptName, "sub/firstscript") << climb;
    }
    // The plain name still loads the top-level file, whose script name differs from the one in the
    // folder.
    loadLevel(level, "first");
    EXPECT_STREQ(level->scriptName, "firstscript");
}

} // namespace
