// Level loading and flow: the level load, play and edit starts, the intro,
// exit, banner and table starts, the fade, device and view bindings, and
// the reload of a level's blocks, script and map block.
#include "level/level_flow.h"

#include "level/block_sets.h"
#include "level/high_scores.h"
#include "level/instance_runtime.h"
#include "level/instance_script.h"
#include "level/instances.h"
#include "level/level_config.h"
#include "level/level_grid.h"
#include "level/level_local.h"

#include "console/console.h"
#include "entity/config_slot.h"
#include "entity/entity_lib.h"
#include "entity/mask.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "platform/input.h"
#include "raster/raster.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"

#include <mikmod.h>

#include <cstdio>
#include <cstring>

// From the instance scripts (its header and the block sets' both define
// the level-data magic words).

namespace {

// The progress callback setLevelLoadProgress stores and loadLevel hands to the loader. As a
// zero-initialised global it is nullptr until set.
struct LevelFlowState {
    LoadProgressFn loadProgress;
};

LevelFlowState levelFlowState;

constexpr size_t FLOW_PATH_BYTES = 1024;

// The level's music handle as a libmikmod module; nullptr means the level has no music, and every
// caller tests for that before touching the player.
MODULE *levelModule(const LevelManager *level)
{
    return static_cast<MODULE *>(level->levelMusic);
}

// startLevelPlay needs this before focusing a player: it is true only for an entity with a node
// chain whose slot 0 exists.
bool hasFirstNode(const Entity *entity)
{
    return entity != nullptr && entity->nodeChain >= 0 && getNodeSlot(entity->nodeChain, 0) != nullptr;
}

// The entity of an instance, spawned when it has none yet; nullptr for no
// instance.
Entity *instanceEntityOrSpawn(LevelManager *level, int instance)
{
    // A negative instance marks an empty slot; the configuration's slot fields default to -1.
    if (instance < 0)
        return nullptr;
    Entity *entity = levelInstanceEntity(level, instance);
    return entity != nullptr ? entity : spawnInstance(instance, nullptr);
}

// Bounded by the field width, so names that fill their field without a terminator still compare
// safely.
bool namesDiffer(const char *configured, const char *loaded, size_t size)
{
    return strncmp(configured, loaded, size) != 0;
}

} // namespace

const char *const MENU_LEVEL_NAME = "menu";

void setLevelLoadProgress(void (*progress)(int bytes))
{
    levelFlowState.loadProgress = progress;
}

LoadProgressFn getLevelLoadProgress(void)
{
    return levelFlowState.loadProgress;
}

void loadLevel(LevelManager *level, const char *name)
{
    if (level == nullptr || name == nullptr)
        return;
    // These two resets happen before any early return, so even an empty or missing name clears the
    // saved-scores mark and the won flag.
    level->highScoresSaved = 0;
    level->levelFlags &= ~LEVEL_FLAG_GAME_WON;
    if (name[0] == '\0')
        return;
    char path[FLOW_PATH_BYTES];
    if (!levelConfigPath(path, sizeof(path), name) || !znFileExists(path))
        return;
    // The configuration is the name without its extension, its folder
    // part kept: the level folder's "sub/x" is not its "x".
    char configName[sizeof(level->nextLevelName) + 32];
    // snprintf cuts a name longer than the buffer; the folder part stays in the copy.
    snprintf(configName, sizeof(configName), "%s", name);
    stripFileExtension(configName);
    // Removed again on failure. After a successful load the callback stays installed.
    setLoadProgressCallback(levelFlowState.loadProgress);
    if (!respawnLevelChecked(level, configName)) {
        setLoadProgressCallback(nullptr);
        // The recursion stops at the menu itself. A missing menu file also ends it at the path
        // check, with nothing changed.
        if (strcmp(configName, MENU_LEVEL_NAME) != 0)
            loadLevel(level, MENU_LEVEL_NAME);
        return;
    }
    if (levelModeOf(level) == LEVEL_MODE_PLAY)
        startLevelPlay(level, 0);
}

int respawnLevelChecked(LevelManager *level, const char *configName)
{
    if (level == nullptr || configName == nullptr)
        return 0;
    // A reader that lets a failed read pass would leave a level half
    // loaded: the failures the load met are counted by the file system.
    int failures = znFileReadFailures();
    // A respawn that succeeded still fails here when any file read during it failed, counted from
    // the snapshot taken just before.
    if (respawnLevelAs(level, configName) && znFileUnreadableSince(failures) == nullptr)
        return 1;
    const char *unreadable = znFileUnreadableSince(failures);
    char file[FLOW_PATH_BYTES];
    // With no failed read, the configuration itself is blamed: configuring "sub/x" reports
    // "sub/x.level cannot be read". Otherwise the failed file's name is reported with "is
    // damaged".
    snprintf(file, sizeof(file), "%s%s", unreadable != nullptr ? getFileName(unreadable) : configName,
             unreadable != nullptr ? "" : ".level");
    const char *problem = unreadable != nullptr ? "is damaged" : "cannot be read";
    if (strcmp(configName, MENU_LEVEL_NAME) == 0)
        consolePrintf("\ncannot load level %s: %s %s\n", configName, file, problem);
    else
        consoleReport("\ncannot load level %s: %s %s; back to the menu\n", configName, file, problem);
    return 0;
}

int respawnLevelAs(LevelManager *level, const char *configName)
{
    if (level == nullptr || configName == nullptr)
        return 0;
    int held = level->configSlot;
    int slot;
    // The same configuration is held again: the level is removed and its slot released before
    // acquiring, so the file is read anew. If that acquire fails, configSlot is left at -1 with
    // the level removed.
    if (held >= 0 && findConfig(configName, KIND_LEVEL) == held) {
        // The level loaded again reads its file afresh: at its removal the
        // record it holds takes back the level's running state, such as the
        // next level a turn change named, which must not outlive the load.
        level->remove();
        releaseConfig(held, KIND_LEVEL);
        level->configSlot = -1;
        slot = acquireConfig(configName, KIND_LEVEL);
        if (slot < 0)
            return 0;
    } else {
        // The new configuration is taken before the current level goes, so
        // one that cannot be read leaves the level as it was.
        slot = acquireConfig(configName, KIND_LEVEL);
        if (slot < 0)
            return 0;
        // Only after the new slot is secured are the level removed and the old slot released,
        // which may be -1 when none was held.
        level->remove();
        releaseConfig(held, KIND_LEVEL);
    }
    level->configSlot = slot;
    // Scratch is reset between taking the slot and spawning, so the spawn starts from empty
    // scratch.
    resetEntityScratch();
    level->spawn();
    return 1;
}

void startLevelPlay(LevelManager *level, int mode)
{
    if (level == nullptr)
        return;
    // The mode is shifted left one bit into the parent-mode bits and masked. Every mode is stored
    // this way, even those the branches below ignore.
    level->flags = (level->flags & ~ENTITY_FLAG_PARENT_MODE) | (((uint32_t)mode << 1) & ENTITY_FLAG_PARENT_MODE);
    if (mode == (int)LEVEL_MODE_EDIT) {
        // Edit mode zeroes both players' lives and scores, counts one slot present, and focuses
        // and respawns the edit camera; it touches no music or instances.
        level->playerLives[0] = level->playerLives[1] = 0;
        level->playerScore[0] = level->playerScore[1] = 0;
        level->playerSlotsPresent = 1;
        setFocusEntity(level->editCamera);
        if (level->editCamera != nullptr)
            respawnEntity(level->editCamera);
        return;
    }
    if (mode != (int)LEVEL_MODE_PLAY)
        return;

    level->playerSlotsPresent = 0;
    setExclusiveInstanceFlag(level->selectedInstance, 0);
    level->levelFlags &= ~LEVEL_FLAG_FADE;
    removeLevelEntities(level, 3, 0);
    // Each configured slot gets its entity, spawned when missing. The count is then capped at 1.
    for (int s = 0; s < LEVEL_PLAYER_SLOTS; s++) {
        level->playerSlotEntity[s] = instanceEntityOrSpawn(level, level->playerSlotInstance[s]);
        if (level->playerSlotEntity[s] != nullptr)
            level->playerSlotsPresent++;
    }
    if (level->playerSlotsPresent > 1)
        level->playerSlotsPresent = 1;

    int active = level->playerSlot;
    // An out-of-range active slot returns after the slots were spawned, leaving no focus, intro or
    // music change.
    if (active >= LEVEL_PLAYER_SLOTS)
        return;
    Entity *player = instanceEntityOrSpawn(level, level->playerSlotInstance[active]);
    if (!hasFirstNode(player))
        return;
    // Output is off while instances are restored. The block below turns it back on only for a
    // level with music.
    disableSoundOutput();
    restoreAllInstances(level);
    setFocusEntity(player);
    detachLevelEntities(3, 1);
    setCameraMode(level->playerSlotCameraMode[active]);
    beginLevelIntro(level, 30, 60);

    // Sample output went off for the restore; a level with music turns it
    // back on with its module, any other level at the main loop's next frame.
    if (MODULE *module = levelModule(level)) {
        // Restarted from position 0 and set to loop. beginLevelIntro has just started the module
        // too, so this restart overrides that one.
        Player_Stop();
        module->loop = 1;
        Player_Start(module);
        Player_SetPosition(0);
        if (level->musicMuted == 0 && soundSystemStarted())
            enableSoundOutput();
    }
    if (level->cdTrack != 0 && level->musicMuted == 0) {
        cdAudioRewind();
        cdAudioPlayTrack(level->cdTrack);
    }
}

void beginLevelIntro(LevelManager *level, uint32_t show, uint32_t hold)
{
    if (level == nullptr)
        return;
    LevelBannerTiming &t = level->banner;
    t.startShow = show;
    t.startHold = hold;
    // The count-up starts again with both factors at 1 and a countdown of 10. Together with the
    // zeroed counters, a repeated intro replays from its first step.
    level->countUpFactors[0] = level->countUpFactors[1] = 1.0f;
    level->countUpCountdown = 10;
    level->countUpPending = 0;
    level->countUpCalls = 0;
    t.startCounter = 0;
    t.startHoldCounter = 0;
    t.exitFadeCounter = 0;
    t.exitHoldCounter = 0;
    t.bannerHoldCounter = 0;
    // Sets START and clears EXIT, so an exit sequence in progress is cancelled.
    level->levelFlags = (level->levelFlags & ~LEVEL_FLAG_EXIT) | LEVEL_FLAG_START;
    updateActiveInstances(level, level->script.instancesInUse);
    // A muted level keeps the reset counters and flags but gets no music restart, from module or
    // CD.
    if (level->musicMuted != 0)
        return;
    if (MODULE *module = levelModule(level)) {
        Player_Stop();
        disableSoundOutput();
        stopAllVoices();
        // Voices are stopped with output off. Output comes back only once the sound system has
        // started, before the module plays.
        if (soundSystemStarted())
            enableSoundOutput();
        Player_Start(module);
    }
    if (level->cdTrack != 0) {
        cdAudioOpen();
        cdAudioPlayTrack(level->cdTrack);
    }
}

void startLevelSwitch(uint32_t move, uint32_t hold)
{
    // Acts on currentLevel, not on a passed level, like the banner, table and fade setters below.
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    level->levelFlags |= LEVEL_FLAG_EXIT;
    level->banner.exitHold = hold;
    level->banner.exitFadeLength = move;
    // Every game type except the demo enters its scores as the exit begins.
    if (level->gameType != GAME_DEMO)
        insertGameOverScores(level);
}

void startLevelBanner(uint32_t show, uint32_t hold)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    level->levelFlags |= LEVEL_FLAG_BANNER;
    level->banner.bannerShow = show;
    level->banner.bannerHold = hold;
    // Both counters restart at zero, so a second call replays the banner from the start.
    level->banner.bannerCounter = 0;
    level->banner.bannerHoldCounter = 0;
}

void startHighScoreTable(uint32_t show, uint32_t hold)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    level->levelFlags |= LEVEL_FLAG_TABLE;
    level->banner.tableShow = show;
    level->banner.tableHold = hold;
    level->banner.tableCounter = 0;
    level->banner.tableHoldCounter = 0;
}

void setLevelFade(const float colour[4])
{
    if (currentLevel == nullptr || colour == nullptr)
        return;
    // Copies exactly the size of fadeColour; the caller's array must be at least that long.
    memcpy(currentLevel->fadeColour, colour, sizeof(currentLevel->fadeColour));
    currentLevel->levelFlags |= LEVEL_FLAG_FADE;
}

void clearLevelFade(void)
{
    if (currentLevel != nullptr)
        currentLevel->levelFlags &= ~LEVEL_FLAG_FADE;
}

void setLevelInputDevice(LevelManager *level, int type, int port)
{
    // Only ports 1 and 2 are accepted. Port n fills inputType[n - 1].
    if (level == nullptr || port < 1 || port > 2)
        return;
    InputDevice *device = getInputDevice(type, port);
    if (device == nullptr)
        return;
    if (port == 1)
        level->input1 = device;
    else
        level->input2 = device;
    level->inputType[port - 1] = (uint32_t)type;
    if (device->ops != nullptr && device->ops->initDevice != nullptr)
        device->ops->initDevice(device);
    if (port == 1) {
        uint32_t n = device->flags & 0xF;
        // The low four bits of the device flags pick the quit button. With n = 6 the mask is bit
        // 11 (0x800); any n of 4 or less gives 0x8000.
        level->quitButtonMask = n > 4 ? (1ull << (n + 5)) : 0x8000;
    }
    Entity **list = getEntityList();
    // The loop starts at index 1, so entry 0 is skipped. Every other non-null entry gets the
    // device for the port.
    for (int i = 1; i < getEntityCount(); i++) {
        if (list[i] == nullptr)
            continue;
        if (port == 1)
            list[i]->input1 = device;
        else
            list[i]->input2 = device;
    }
}

void setLevelViewSize(LevelManager *level, const VideoModeInfo *mode)
{
    if (level == nullptr || mode == nullptr)
        return;
    level->viewWidth = (float)mode->width;
    level->viewHeight = (float)mode->height;
    // The aspect is height over width: 640 by 480 gives 0.75. A zero width gives 0 rather than a
    // division by zero.
    level->viewAspect = mode->width != 0 ? level->viewHeight / level->viewWidth : 0.0f;
}

void reloadLevelData(LevelManager *level)
{
    if (level == nullptr)
        return;
    // The loaders fill the current level's arena.
    LevelManager *saved = currentLevel;
    // The loaders work on currentLevel, so it is pointed at this level for the reloads and put
    // back afterwards.
    currentLevel = level;
    if (namesDiffer(level->blocksName, level->blocks.loadedBlocksName, sizeof(level->blocksName))) {
        resetBlocks();
        if (level->blocksName[0] != '\0')
            loadBlocks(level->blocksName);
    }
    if (namesDiffer(level->scriptName, level->script.loadedScriptName, sizeof(level->scriptName))) {
        clearAllInstances();
        // Emptied before the load, so an empty script name leaves loaded and configured names
        // equal and the next call skips the script.
        level->script.loadedScriptName[0] = '\0';
        if (level->scriptName[0] != '\0')
            loadScript(level->scriptName);
    }
    if (namesDiffer(level->mapblockName, level->mapblock.loadedMapblockName, sizeof(level->mapblockName))) {
        clearGrid();
        if (level->mapblockName[0] != '\0')
            loadMapBlock(level->mapblockName);
    }
    currentLevel = saved;
}

void stopLevelMusic(LevelManager *level)
{
    // Player_Stop acts on the one shared player. A level without music leaves whatever is playing
    // alone.
    if (level != nullptr && level->levelMusic != nullptr)
        Player_Stop();
}
