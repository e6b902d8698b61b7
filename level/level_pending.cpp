// The least form of the level calls whose own modules are still to come
// (configuration files, loading and flow, instances, recordings, the
// display and the overlay): enough for the program to start, load a level
// configuration by name, show the command center and quit.
#include "level/level.h"

#include "level/level_local.h"
#include "level/high_scores.h"
#include "level/overlay.h"

#include "console/console_screen.h"
#include "entity/config_slot.h"
#include "platform/input.h"
#include "entity/entity.h"
#include "port/glfw2.h"
#include "raster/raster.h"
#include "sound/sound_layer.h"

#include <cstdio>
#include <cstring>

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

static void (*scrollTextHook)(Entity *scroll, const char *text);

void setLevelScrollTextHook(void (*hook)(Entity *scroll, const char *text))
{
    scrollTextHook = hook;
}

void setScrollText(Entity *scroll, const char *text)
{
    if (scrollTextHook != nullptr)
        scrollTextHook(scroll, text);
}

// The console keys; with no menu to do it, the first key that edits a line
// opens the command center.
void levelConsoleKeys(void)
{
    if (!consoleIsShown() && (isKeyPressed(GLFW_KEY_TAB) || (isKeyPressed(GLFW_KEY_ENTER) && !overlayNameEntryActive())))
        consoleShow();
    consoleHandleKeys();
}

