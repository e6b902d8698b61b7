// The level kind: its registration, pool and configuration array, and the
// thirteen operations of the root level object (spawn, the per-step
// Escape handling and banner sequences, the per-frame input).
#include "level/level.h"

#include "level/attract.h"
#include "level/level_local.h"
#include "level/overlay.h"

#include "console/console_screen.h"
#include "entity/config_slot.h"
#include "entity/entity_lib.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "platform/input.h"
#include "port/glfw2.h"
#include "raster/raster.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"

#include <cstdio>
#include <cstring>
#include <new>

// The level in play. escapeKey, exitSequence and preFrame read it next to the level they are
// handed, so it has to point at a level before those run.
LevelManager *currentLevel;
// Twelve records of five values. LevelKindInit fills every record with the same values during
// static initialisation.
uint16_t defaultMotionTable[12][5];

namespace {

// Storage for the level kind. It holds the pool of one LevelManager built in place, the
// configuration records handed to the kind registry, and the two hooks that the loading code and
// the high-score rows call through.
struct LevelKindState {
    // Raw bytes holding the one LevelManager, which LevelKindInit constructs with placement new.
    // getLevelPool hands out this address and the descriptor gives the pool size as 1.
    alignas(LevelManager) uint8_t pool[sizeof(LevelManager)];
    // Record 0 is the fallback: reapplyLevelConfig takes it when the level has no slot or its slot
    // has no record.
    alignas(8) uint8_t configs[LEVEL_CONFIG_COUNT][LEVEL_CONFIG_SIZE];
    // Called by endLevelLoading at the end of spawn. While it is null, the end of loading does
    // nothing more.
    void (*loadingDone)(void);
    void (*scrollText)(Entity *scroll, const char *text);
};

LevelKindState levelKind;

// Adapts getDefaultLevelConfig to the signature of the kind descriptor's defaultConfig field.
void *defaultLevelConfigRecord()
{
    return getDefaultLevelConfig();
}

// Fills the motion table and gives the pool entry its operations.
struct LevelKindInit {
    // Runs during static initialisation, before main. The pool therefore already holds a
    // constructed LevelManager when registerLevelKind hands its address to the registry.
    LevelKindInit()
    {
        for (auto &record : defaultMotionTable) {
            record[0] = 0x4100;
            record[1] = 0x3D4C;
            record[2] = 0x4000;
            record[3] = 0;
            record[4] = 0;
        }
        // Constructed in place and never destroyed here; the bytes stay the level entity for the
        // program's life.
        new (levelKind.pool) LevelManager();
    }
};
LevelKindInit levelKindInit;

// The slot is set to nullptr even when it held no entity. The banner sequences test for nullptr
// before creating a banner, so a killed banner can be made again.
void killBanner(LevelManager *level, int index)
{
    if (level->bannerEntity[index] != nullptr)
        killEntity(level->bannerEntity[index]);
    level->bannerEntity[index] = nullptr;
}

// The banner entity of a chain slot, placed and given its track rate on
// `axis`; nullptr when the chain has no such slot or no entity is left.
Entity *createBanner(LevelManager *level, int chainSlot, int entitySlot, const Vec4 &at, int axis, float rate)
{
    // A negative chain means the level has no entity chain, so no banner can be made.
    if (level->entityChain < 0)
        return nullptr;
    EntitySlot *slot = getEntitySlot(level->entityChain, chainSlot);
    if (slot == nullptr)
        return nullptr;
    Entity *banner = createEntity(slot->childKind, level, 0);
    if (banner == nullptr)
        return nullptr;
    // Level and parent are set before spawn so that the banner's spawn sees them. The position is
    // written after spawn and replaces whatever spawn placed.
    banner->level = level;
    banner->parent = level;
    banner->entitySlot = (int8_t)entitySlot;
    banner->spawn();
    banner->position = at;
    // An axis of -1, used for the score rows, leaves every track rate as spawn set it.
    if (axis >= 0)
        banner->speedTracks[axis].turnRate = (int16_t)packFloatSM(rate);
    return banner;
}

// Reads back the rate that setBannerRate packed. The sequences compare the result with exactly
// 0.0f to decide when a leaving banner can be killed.
float bannerRate(const Entity *banner, int axis)
{
    return unpackFloatSM((uint16_t)banner->speedTracks[axis].turnRate);
}

void setBannerRate(Entity *banner, int axis, float rate)
{
    banner->speedTracks[axis].turnRate = (int16_t)packFloatSM(rate);
}

// Sets bits 0 and 1 of the state word of an instance's entity. A negative instance, or an instance
// with no entity, changes nothing.
void setEntityStateBits01(LevelManager *level, int instance)
{
    Entity *player = instance >= 0 ? levelInstanceEntity(level, instance) : nullptr;
    if (player != nullptr)
        player->stateBits |= 0x3;
}

// Whether this frame's keys went to the console: it was open when they were
// handled. The Escape that closes it is then not also the game's Escape,
// which would leave the game (in the menu) or end it (in a level).
bool keysWentToConsole = false;

// Nothing happens while editing, during input setup, or while the console has the keys. Otherwise
// a demo is ended by a game-over switch and the checks below still run. A next level of "menu"
// stops there; an empty next-level name quits the program; else, unless the level is already
// switching, the current player's game ends.
void escapeKey(LevelManager *level)
{
    if (levelModeOf(level) == LEVEL_MODE_EDIT || level->inputSetupMode != 0 || consoleIsShown() ||
        keysWentToConsole)
        return;
    // Either the keyboard's Escape or any pad-1 button in quitButtonMask counts.
    bool quit = isKeyPressed(GLFW_KEY_ESC) || (level->pad1.current & level->quitButtonMask) != 0;
    if (!quit)
        return;
    // Nobody plays while the level switches (between turns, after a game
    // over): there Escape ends no game.
    bool switching = (level->levelFlags & LEVEL_FLAG_EXIT) != 0;
    if (level->gameType == GAME_DEMO)
        startLevelSwitch(LEVEL_SWITCH_GAME_OVER);
    if (strcmp(level->nextLevelName, "menu") == 0)
        return;
    // An empty next-level name quits the program: music is muted, sound output and CD audio are
    // shut, and closing the window ends the run.
    if (level->nextLevelName[0] == '\0') {
        currentLevel->musicMuted = 1;
        disableSoundOutput();
        cdAudioClose();
        glfwCloseWindow();
        return;
    }
    // The game of the player whose turn it is ends: he loses his last life.
    if (switching)
        return;
    // currentPlayer & 1 picks entry 0 or 1. Both player entities get state bits 0 and 1, whichever
    // player is current.
    level->playerLives[level->currentPlayer & 1] = 1;
    setEntityStateBits01(level, level->playerInstance[0]);
    setEntityStateBits01(level, level->playerInstance[1]);
}

// Runs once a step while LEVEL_FLAG_EXIT is set. Banner 0 appears on the first step, then the
// sequence holds for exitHold steps and fades over exitFadeLength steps. In the same call as the
// last fade step it tears the level down and either replays the intro (edit mode) or loads
// nextLevelName.
void exitSequence(LevelManager *level)
{
    LevelBannerTiming &t = level->banner;
    // Only the very first step, with both counters at 0, may create the banner, and only if none
    // is there.
    if (t.exitHoldCounter == 0 && t.exitFadeCounter == 0 && level->bannerEntity[0] == nullptr)
        level->bannerEntity[0] = createBanner(level, 0, 0, Vec4{-7, -10, -7, 0}, 0, 2.666f);
    if (t.exitHoldCounter < t.exitHold) {
        t.exitHoldCounter++;
        return;
    }
    if (t.exitFadeCounter < t.exitFadeLength) {
        t.exitFadeCounter++;
        // Past move - 10 steps the alpha runs on beyond the exit alpha.
        float span = (float)((int)t.exitFadeLength - 10);
        float alpha = 1.0f;
        // With exitFadeLength 40, span is 30. At step 15 alpha is halfway between 1 and the exit
        // alpha, it reaches the exit alpha at step 30, and it reaches 1 + (a - 1) × 40/30 at step
        // 40. A fade length of 10 gives span 0 and a constant alpha of 1.
        if (span != 0.0f)
            alpha = 1.0f + (level->exitFadeColour[3] - 1.0f) * (float)t.exitFadeCounter / span;
        level->workingFadeColour[0] = level->exitFadeColour[0];
        level->workingFadeColour[1] = level->exitFadeColour[1];
        level->workingFadeColour[2] = level->exitFadeColour[2];
        level->workingFadeColour[3] = alpha;
        setLevelFade(level->workingFadeColour);
    }
    if (t.exitFadeCounter < t.exitFadeLength)
        return;
    // The teardown order kills the banner, applies the last fade and then clears it, removes the
    // entities from 3 on, restores the instances, and drops the flag. The counters are reset so
    // that the next exit starts from its first step.
    killBanner(level, 0);
    setLevelFade(level->workingFadeColour);
    clearLevelFade();
    removeLevelEntities(level, 3, 1);
    restoreAllInstances(level);
    level->levelFlags &= ~LEVEL_FLAG_EXIT;
    t.exitHoldCounter = 0;
    t.exitFadeCounter = 0;
    // The mode is taken from currentLevel, not from the level passed in.
    if (levelModeOf(currentLevel) == LEVEL_MODE_EDIT) {
        beginLevelIntro(level, 30, 60);
    } else {
        disableSoundOutput();
        loadLevel(level, level->nextLevelName);
    }
}

// While LEVEL_FLAG_START is set, banner 1 is created on the first step and a fade in the start
// colour runs its alpha from 1/startShow up to 1. When the count reaches startShow, the fade is
// cleared and the flag dropped. After that, startHoldCounter counts; at startHold the banner turns
// on axis 1, and it is killed on a later step once that rate reads 0.
void startSequence(LevelManager *level)
{
    LevelBannerTiming &t = level->banner;
    if (level->levelFlags & LEVEL_FLAG_START) {
        if (t.startCounter == 0 && level->bannerEntity[1] == nullptr)
            level->bannerEntity[1] = createBanner(level, 1, 1, Vec4{0, 7, -9, 0}, 1, -2.666f);
        level->startFadeColour[3] = 1.0f;
        if (t.startCounter < t.startShow)
            t.startCounter++;
        // With startShow 30, alpha is 1/30 at step 1, 0.5 at step 15, and 1 at step 30, when the
        // flag goes. With startShow 0, alpha is 1 and the flag is dropped on the first call,
        // because 0 >= 0.
        float alpha = t.startShow != 0 ? (float)t.startCounter / (float)t.startShow : 1.0f;
        level->workingFadeColour[0] = level->startFadeColour[0];
        level->workingFadeColour[1] = level->startFadeColour[1];
        level->workingFadeColour[2] = level->startFadeColour[2];
        level->workingFadeColour[3] = alpha;
        setLevelFade(level->workingFadeColour);
        if (t.startCounter >= t.startShow) {
            clearLevelFade();
            level->levelFlags &= ~LEVEL_FLAG_START;
        }
        return;
    }
    Entity *banner = level->bannerEntity[1];
    if (banner == nullptr)
        return;
    t.startHoldCounter++;
    if (t.startHoldCounter == t.startHold)
        setBannerRate(banner, 1, 3.1416f);
    else if (t.startHoldCounter > t.startHold && bannerRate(banner, 1) == 0.0f)
        killBanner(level, 1);
}

// Follows the same pattern as startSequence for banner 2 on axis 0, without a fade: it is shown
// for bannerShow steps, and after bannerHold further steps it is sent off and then killed once its
// rate reads 0.
void secondBanner(LevelManager *level)
{
    LevelBannerTiming &t = level->banner;
    if (level->levelFlags & LEVEL_FLAG_BANNER) {
        if (t.bannerCounter == 0 && level->bannerEntity[2] == nullptr)
            level->bannerEntity[2] = createBanner(level, 2, 2, Vec4{-9, -9, -9, 0}, 0, 2.0f);
        if (++t.bannerCounter >= t.bannerShow)
            level->levelFlags &= ~LEVEL_FLAG_BANNER;
        return;
    }
    Entity *banner = level->bannerEntity[2];
    if (banner == nullptr)
        return;
    t.bannerHoldCounter++;
    if (t.bannerHoldCounter == t.bannerHold)
        setBannerRate(banner, 0, -2.65f);
    else if (t.bannerHoldCounter > t.bannerHold && bannerRate(banner, 0) == 0.0f)
        killBanner(level, 2);
}

// Drives the high-score table: a title (banner 3, built from entity slot 2 like banner 2) and
// HIGH_SCORE_ROWS row entities in bannerEntity[4] onward. All of them are created only on the
// table's first step. The title leaves like the other banners, and once it stops, the rows and
// their letters are killed.
void tableSequence(LevelManager *level)
{
    LevelBannerTiming &t = level->banner;
    if (level->levelFlags & LEVEL_FLAG_TABLE) {
        if (t.tableCounter == 0) {
            if (level->bannerEntity[3] == nullptr)
                level->bannerEntity[3] = createBanner(level, 3, 2, Vec4{-9, 4, -9, 0}, 0, 2.0f);
            for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
                if (level->bannerEntity[4 + i] != nullptr)
                    continue;
                // Rows are put far out at (-500, 500, -500) with no track rate. A row that cannot
                // be created stays nullptr and is tried again only if the table restarts at count
                // 0.
                Entity *row = createBanner(level, 4 + i, 4 + i, Vec4{-500, 500, -500, 0}, -1, 0.0f);
                level->bannerEntity[4 + i] = row;
                if (row != nullptr) {
                    const HighScoreRow &score = level->highScores.rows[i];
                    char text[32];
                    // A score of 1234 with the name "ABCDEFGH" gives "000001234 ABCDEF ". The name
                    // is cut to six characters, the score is padded to nine digits, and the text
                    // is cut at 31 characters.
                    snprintf(text, sizeof(text), "%09u %.6s ", score.score, score.name);
                    setScrollText(row, text);
                }
            }
        }
        if (++t.tableCounter >= t.tableShow)
            level->levelFlags &= ~LEVEL_FLAG_TABLE;
        return;
    }
    Entity *title = level->bannerEntity[3];
    if (title == nullptr)
        return;
    t.tableHoldCounter++;
    if (t.tableHoldCounter == t.tableHold) {
        setBannerRate(title, 0, -2.65f);
        return;
    }
    // The title is killed only after the hold has passed and its rate on axis 0 has run back to 0.
    if (t.tableHoldCounter < t.tableHold || bannerRate(title, 0) != 0.0f)
        return;
    killBanner(level, 3);
    // The letters of the rows go first, then the rows.
    Entity **list = getEntityList();
    // Only active scroll entities with no instance whose parent is one of the row banners are
    // killed. Other scroll entities are left alone.
    for (int i = 0; i < getEntityCount(); i++) {
        Entity *e = list[i];
        if (e == nullptr || e->kind != KIND_SCROLL || e->instance >= 0 || !isEntityActive(e))
            continue;
        for (int r = 0; r < HIGH_SCORE_ROWS; r++)
            if (level->bannerEntity[4 + r] != nullptr && e->parent == level->bannerEntity[4 + r]) {
                killEntity(e);
                break;
            }
    }
    for (int r = 0; r < HIGH_SCORE_ROWS; r++)
        killBanner(level, 4 + r);
}

} // namespace

// The mode field is the ENTITY_FLAG_PARENT_MODE bits of the entity flags, moved down one place.
uint32_t levelModeOf(const LevelManager *level)
{
    return (level->flags & ENTITY_FLAG_PARENT_MODE) >> 1;
}

// The level's row of the kind collision table, installed by spawn. Only the listed kinds answer 1;
// any other kind, or a null kind, answers 0.
uint8_t levelCollidesWithKind(const EntityKindDesc *kind)
{
    if (kind == nullptr)
        return 0;
    switch (kind->id) {
    case KIND_CHARACTER:
    case KIND_SETTING:
    case KIND_BONUS:
    case KIND_PROJECTILE:
    case KIND_SMOKE:
    case KIND_GRENADE:
    case KIND_HIT:
    case KIND_MISSILE:
    case KIND_SCROLL:
        return 1;
    default:
        return 0;
    }
}

void *getLevelPool(void)
{
    return levelKind.pool;
}

void *getLevelConfigArray(void)
{
    return levelKind.configs;
}

// The descriptor is zero-filled first, so every field not set here is 0 or null. snprintf cuts
// each name to its field's size.
void registerLevelKind(void)
{
    EntityKindDesc desc = {};
    desc.id = KIND_LEVEL;
    snprintf(desc.name, sizeof(desc.name), "%s", "level");
    snprintf(desc.folder, sizeof(desc.folder), "%s", "level/");
    snprintf(desc.extension, sizeof(desc.extension), "%s", ".level");
    desc.poolSize = 1;
    desc.entitySize = sizeof(LevelManager);
    desc.getPool = getLevelPool;
    desc.configCount = LEVEL_CONFIG_COUNT;
    desc.configSize = LEVEL_CONFIG_SIZE;
    desc.getConfigArray = getLevelConfigArray;
    desc.loadConfig = loadLevelConfig;
    desc.defaultConfig = defaultLevelConfigRecord;
    desc.deleteConfig = deleteLevelConfig;
    registerEntityKind(&desc);
}

// A negative slot, or a slot with no record, falls back to configs[0]. applyConfig then adjusts
// the status bits before applyLevelConfig runs.
void reapplyLevelConfig(LevelManager *level)
{
    void *record = level->configSlot >= 0 ? getConfigRecord(level->configSlot, KIND_LEVEL) : nullptr;
    level->config = record != nullptr ? record : levelKind.configs[0];
    level->applyConfig(level->config);
}

int finishLevelRecording(void)
{
    return 0;
}

void setLevelLoadingDoneHook(LevelLoadingDoneHook hook)
{
    levelKind.loadingDone = hook;
}

LevelLoadingDoneHook getLevelLoadingDoneHook(void)
{
    return levelKind.loadingDone;
}

void endLevelLoading(void)
{
    if (levelKind.loadingDone != nullptr)
        levelKind.loadingDone();
}

void setLevelScrollTextHook(LevelScrollTextHook hook)
{
    levelKind.scrollText = hook;
}

LevelScrollTextHook getLevelScrollTextHook(void)
{
    return levelKind.scrollText;
}

void setScrollText(Entity *scroll, const char *text)
{
    if (levelKind.scrollText != nullptr)
        levelKind.scrollText(scroll, text);
}

// The keys of the frame go to the console. The command center has no menu
// entry, so Insert (the key the attract pages name) opens it while it is
// hidden. The key that opens it does nothing more: the next key typed goes
// to the line.
void levelConsoleKeys(void)
{
    // Recorded before Insert can open the console, so it tells whether the console was already
    // open when this frame's keys arrived.
    keysWentToConsole = consoleIsShown() != 0;
    if (!consoleIsShown() && isKeyPressed(GLFW_KEY_INSERT)) {
        consoleShow();
        swallowKeyPress(GLFW_KEY_INSERT);
    }
    consoleHandleKeys();
}

// Each spawn installs the collision row and resets the pads, the previous position and flag bits
// 5, 6, 8 and 9 (setting bit 7). It then reapplies the configuration, creates the level's
// instance, removes the entities from 1 on and reloads the level data, before calling the
// loading-done hook.
int LevelManager::spawn()
{
    setKindCollisionRow(KIND_LEVEL, levelCollidesWithKind);
    resetEntityPadState(this);
    prevPosition.x = prevPosition.y = prevPosition.z = 0.0f;
    flags &= ~((1u << 5) | (1u << 6) | (1u << 8) | (1u << 9));
    flags |= 1u << 7;
    reapplyLevelConfig(this);
    createEntityInstance(this);
    // LEVEL_FLAG_RELEASING is held only around the removal of entities from 1 on.
    levelFlags |= LEVEL_FLAG_RELEASING;
    removeLevelEntities(this, 1, 0);
    levelFlags &= ~LEVEL_FLAG_RELEASING;
    reloadLevelData(this);
    endLevelLoading();
    // A level load leaves no caption of the level before it.
    resetAttractSequence(getOverlayState());
    for (int i = 0; i < 4; i++) {
        startFadeColour[i] = 0.0f;
        exitFadeColour[i] = 0.0f;
    }
    // The banner pointers are dropped without killEntity, right after the entity removal above.
    for (auto &banner : bannerEntity)
        banner = nullptr;
    instanceWindowCursor = 0;
    return 0;
}

// Escape is handled before the exit sequence, and the instances are updated, with a budget of 256,
// before the three banner sequences take their step.
int LevelManager::think()
{
    escapeKey(this);
    if (levelFlags & LEVEL_FLAG_EXIT)
        exitSequence(this);
    updateActiveInstances(this, 256);
    startSequence(this);
    secondBanner(this);
    tableSequence(this);
    return 0;
}

int LevelManager::preFrame()
{
    // During playback, recorded frames replace the live input, and the caption is drawn centred at
    // 8 pixels a character. For a width of 640, a 20-character caption starts at x 320 - 80 = 240.
    // printLevelMessage sets the timer to 180 frames.
    if (flags & LEVEL_ENTITY_PLAYBACK) {
        VideoModeInfo mode;
        znGetVideoModeInfo(&mode);
        drawText(mode.width / 2 - 80, 0, 0, "%s", "..you're watching..");
        if (demoCaptionTimer != 0 && (currentLevel->flags & LEVEL_ENTITY_PLAYBACK)) {
            demoCaptionTimer--;
            int length = (int)strnlen(demoCaption, sizeof(demoCaption));
            drawText(mode.width / 2 - (length / 2) * 8, 16, 0, "%.*s", (int)sizeof(demoCaption), demoCaption);
        }
        // Playback runs faster while the console is open.
        int steps = consoleIsShown() ? 4 : 1;
        for (int i = 0; i < steps; i++)
            playbackFrame(this);
    } else {
        if (inputFreeze != 0) {
            // Any non-zero freeze is pinned at 1. No device is polled, so the pads keep their last
            // state until something sets it back to 0.
            inputFreeze = 1;
        } else {
            if (input1 && input1->ops && input1->ops->pollDevice)
                input1->ops->pollDevice(input1);
            if (input2 && input2->ops && input2->ops->pollDevice)
                input2->ops->pollDevice(input2);
            // In edit mode the devices are still polled, but pad1 and pad2 are not read.
            if (levelModeOf(this) != LEVEL_MODE_EDIT) {
                if (input1 && input1->ops && input1->ops->readPad)
                    input1->ops->readPad(input1, &pad1);
                if (input2 && input2->ops && input2->ops->readPad)
                    input2->ops->readPad(input2, &pad2);
            }
        }
        updateKeyboard();
        Entity *player = playerInstance[0] >= 0 ? levelInstanceEntity(this, playerInstance[0]) : nullptr;
        // Pausing needs player 0's entity to be a craft and no exit under way. The flag flips on
        // every frame the test holds, whether from P or from the window being iconified.
        if (player != nullptr && !(levelFlags & LEVEL_FLAG_EXIT) && player->kind == KIND_CRAFT &&
            (isKeyPressed('P') || glfwGetWindowParam(GLFW_ICONIFIED)))
            currentLevel->levelFlags ^= LEVEL_FLAG_PAUSE;
        levelConsoleKeys();
    }
    return 0;
}

int LevelManager::testAttack(Entity *)
{
    return 0;
}

// The only one of the four tests that answers 1.
int LevelManager::testBody(Entity *)
{
    return 1;
}

int LevelManager::onAttack(Entity *)
{
    return 0;
}

int LevelManager::onBody(Entity *)
{
    return 0;
}

// The other entity goes to the map collision controller; a null entity is skipped.
int LevelManager::collideEntity(Entity *other)
{
    if (other != nullptr)
        runMapCollisionController(other);
    return 0;
}

int LevelManager::display()
{
    return levelDisplay(this);
}

int LevelManager::postThink()
{
    return 0;
}

// Teardown runs in this order: the instance is destroyed, every voice and the level music are
// stopped, and the level's state is stored back into its configuration record if it has one.
int LevelManager::remove()
{
    destroyEntityInstance(this);
    stopAllVoices();
    stopLevelMusic(this);
    if (config != nullptr)
        storeConfig(config);
    return 0;
}

// Status bit 3 is cleared and bit 2 is set before the record is applied.
int LevelManager::applyConfig(void *record)
{
    status &= ~0x8u;
    status |= 0x4u;
    return applyLevelConfig(this, record);
}

int LevelManager::storeConfig(void *record)
{
    return storeLevelConfig(this, record);
}
