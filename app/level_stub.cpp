// A stand-in for the level manager until the level library exists: the
// root level object with the fields the program frame reads, its counts,
// its input devices and a per-frame operation that runs the console keys.
// It plays nothing: a loaded level only records its name, and the stand-in
// overlay tells the player how to reach the command center.
#include "app/neighbours.h"

#include "app/loading_screen.h"
#include "console/console_screen.h"
#include "entity/config_slot.h"
#include "entity/entity_lib.h"
#include "fs/filesystem.h"
#include "platform/input.h"
#include "port/glfw2.h"

#include <cstring>
#include <new>

LevelManager *currentLevel;

namespace {

constexpr int LEVEL_CONFIGS = 4;

struct LevelConfig {
    char name[16];
};

struct LevelStubState {
    alignas(LevelManager) uint8_t pool[sizeof(LevelManager)];
    LevelConfig configs[LEVEL_CONFIGS];
    LevelConfig loaded;
};

LevelStubState levelStub;

void *levelPool()
{
    // The pool entries must carry the level's operations.
    new (levelStub.pool) LevelManager();
    return levelStub.pool;
}

void *levelConfigArray()
{
    return levelStub.configs;
}

void *loadLevelConfig(const char *name)
{
    memset(&levelStub.loaded, 0, sizeof(levelStub.loaded));
    strncpy(levelStub.loaded.name, name, sizeof(levelStub.loaded.name) - 1);
    return &levelStub.loaded;
}

void *defaultLevelConfig()
{
    return loadLevelConfig("defaultConfig");
}

} // namespace

int LevelManager::spawn()
{
    ConfigSlot slot;
    if (configSlot >= 0 && getConfigSlotInfo(configSlot, KIND_LEVEL, &slot)) {
        strncpy(levelName, slot.name, sizeof(levelName) - 1);
        levelName[sizeof(levelName) - 1] = '\0';
    }
    endLoadingScreen();
    return 0;
}

int LevelManager::preFrame()
{
    updateKeyboard();
    // With no menu to do it, the first key that edits a line opens the
    // command center.
    if (!consoleIsShown() && (isKeyPressed(GLFW_KEY_TAB) || isKeyPressed(GLFW_KEY_ENTER)))
        consoleShow();
    consoleHandleKeys();
    return 0;
}

int LevelManager::remove()
{
    return 0;
}

void registerLevelKind(void)
{
    EntityKindDesc desc = {};
    desc.id = KIND_LEVEL;
    strncpy(desc.name, "level", sizeof(desc.name) - 1);
    strncpy(desc.folder, "", sizeof(desc.folder) - 1);
    strncpy(desc.extension, "level", sizeof(desc.extension) - 1);
    desc.poolSize = 1;
    desc.entitySize = sizeof(LevelManager);
    desc.getPool = levelPool;
    desc.configCount = LEVEL_CONFIGS;
    desc.configSize = sizeof(LevelConfig);
    desc.getConfigArray = levelConfigArray;
    desc.loadConfig = loadLevelConfig;
    desc.defaultConfig = defaultLevelConfig;
    registerEntityKind(&desc);
}

void setLevelManagerCounts(LevelManager *level, LevelManagerCounts *counts)
{
    if (level && counts)
        level->counts = *counts;
}

void computeLevelManagerArena(LevelManagerCounts *counts)
{
    if (counts)
        counts->size = 0;
}

void createLevelManager(LevelManager *level, LevelManagerCounts *counts)
{
    if (level && counts)
        level->counts = *counts;
}

void setLevelDefaults(LevelManager *level)
{
    if (!level)
        return;
    level->gamma = 100;
    level->gameType = 0;
    level->muted = 0;
    level->recording = 0;
    level->levelFlags = 0;
    level->configSlot = 0;
    setLevelInputDevice(level, INPUT_KEYBOARD, 1);
    setLevelInputDevice(level, INPUT_MOUSE, 2);
}

void destroyLevelManager(LevelManager *)
{
}

void loadHighScores(LevelManager *)
{
}

void startLevelPlay(LevelManager *, int)
{
}

void setLevelInputDevice(LevelManager *level, int type, int port)
{
    if (!level || port < 1 || port > 2)
        return;
    InputDevice *device = getInputDevice(type, port);
    if (!device)
        return;
    if (device->ops && device->ops->initDevice)
        device->ops->initDevice(device);
    level->deviceType[port - 1] = (uint32_t)type;
    if (port == 1)
        level->input1 = device;
    else
        level->input2 = device;
}

void setLevelViewSize(LevelManager *, const VideoModeInfo *)
{
}

void getLevelManagerCounts(LevelManager *level, LevelManagerCounts *out)
{
    if (level && out)
        *out = level->counts;
}

int finishLevelRecording(void)
{
    return 0;
}

void drawGameOverlay(void)
{
    int width, height;
    VideoModeInfo mode;
    znGetVideoModeInfo(&mode);
    width = mode.width;
    height = mode.height;
    if (width <= 0 || height <= 0)
        return;
    static const char hint[] = "TAB: command center";
    setTextColor(0, 0.7f, 0.7f, 0.7f);
    drawText((width - getTextWidth(hint)) / 2, height / 2, 0, "%s", hint);
}
