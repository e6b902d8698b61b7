// The least form of the level calls whose own modules are still to come
// (configuration files, loading and flow, instances, recordings, the
// display and the overlay): enough for the program to start, load a level
// configuration by name, show the command center and quit.
#include "level/level.h"

#include "level/level_local.h"
#include "level/high_scores.h"

#include "console/console_screen.h"
#include "entity/config_slot.h"
#include "platform/input.h"
#include "entity/entity.h"
#include "port/glfw2.h"
#include "raster/raster.h"
#include "sound/sound_layer.h"

#include <cstdio>
#include <cstring>

// Waiting for the block, script and map-block loaders: the names are noted.
void reloadLevelData(LevelManager *level)
{
    snprintf(level->script.loadedScriptName, sizeof(level->script.loadedScriptName), "%s", level->scriptName);
    snprintf(level->blocks.loadedBlocksName, sizeof(level->blocks.loadedBlocksName), "%s", level->blocksName);
    snprintf(level->mapblock.loadedMapblockName, sizeof(level->mapblock.loadedMapblockName), "%s",
             level->mapblockName);
}

static void (*loadingDoneHook)(void);

void setLevelLoadingDoneHook(void (*hook)(void))
{
    loadingDoneHook = hook;
}

void endLevelLoading(void)
{
    if (loadingDoneHook != nullptr)
        loadingDoneHook();
}

void releaseLevelData(LevelManager *)
{
}

// Waiting for loading and flow.
void beginLevelIntro(LevelManager *level, uint32_t show, uint32_t hold)
{
    level->banner.startShow = show;
    level->banner.startHold = hold;
    level->banner.startCounter = 0;
    level->banner.startHoldCounter = 0;
    level->banner.exitFadeCounter = 0;
    level->banner.exitHoldCounter = 0;
    level->banner.bannerHoldCounter = 0;
    level->levelFlags = (level->levelFlags & ~LEVEL_FLAG_EXIT) | LEVEL_FLAG_START;
}

void loadLevel(LevelManager *, const char *)
{
}

void startLevelPlay(LevelManager *level, int mode)
{
    if (level == nullptr)
        return;
    level->flags = (level->flags & ~ENTITY_FLAG_PARENT_MODE) | (((uint32_t)mode << 1) & ENTITY_FLAG_PARENT_MODE);
}

void startLevelSwitch(uint32_t move, uint32_t hold)
{
    if (currentLevel == nullptr)
        return;
    currentLevel->levelFlags |= LEVEL_FLAG_EXIT;
    currentLevel->banner.exitHold = hold;
    currentLevel->banner.exitFadeLength = move;
    insertGameOverScores(currentLevel);
}

void setLevelFade(const float colour[4])
{
    if (currentLevel == nullptr || colour == nullptr)
        return;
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
    if (device->ops && device->ops->initDevice)
        device->ops->initDevice(device);
    if (port == 1) {
        uint32_t n = device->flags & 0xF;
        level->quitButtonMask = n > 4 ? (1ull << (n + 5)) : 0x8000;
    }
    Entity **list = getEntityList();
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
    level->viewAspect = mode->width != 0 ? level->viewHeight / level->viewWidth : 0.0f;
}

void stopLevelMusic(LevelManager *)
{
}

// Waiting for the scroll kind.
void setScrollText(Entity *, const char *)
{
}

// The console keys; with no menu to do it, the first key that edits a line
// opens the command center.
void levelConsoleKeys(void)
{
    if (!consoleIsShown() && (isKeyPressed(GLFW_KEY_TAB) || isKeyPressed(GLFW_KEY_ENTER)))
        consoleShow();
    consoleHandleKeys();
}

// Waiting for the level display.
int levelDisplay(LevelManager *)
{
    return 0;
}

// Waiting for the overlay: a hint for reaching the command center.
void drawGameOverlay(void)
{
    VideoModeInfo mode;
    znGetVideoModeInfo(&mode);
    if (mode.width <= 0 || mode.height <= 0)
        return;
    static const char hint[] = "TAB: command center";
    setTextColor(0, 0.7f, 0.7f, 0.7f);
    drawText((mode.width - getTextWidth(hint)) / 2, mode.height / 2, 0, "%s", hint);
}
