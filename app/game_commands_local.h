// What the files of the game's console commands share: reading a line's
// arguments, and the handlers each topic file gives the one registration
// list in game_commands.cpp.
#pragma once

#include "console/console.h"

namespace gamecommands {

// Argument i of the line being run; nullptr past its last.
inline const char *arg(int i)
{
    return getConsoleArg(i);
}

// Whether the text, each letter upper-cased, is the name exactly; 0 for none.
int upperEquals(const char *text, const char *name);

// The number a whole argument reads as; false when it is not one.
bool numberArg(const char *text, double *value);
// The whole number (within an int) a whole argument reads as; false when it
// is not one.
bool flagArg(const char *text, int *value);

// ---- video_commands.cpp: the video mode, full screen, monitor, gamma,
// the rasteriser's list mode and the engine states, the OpenGL extensions,
// the fonts ----

void videoModeCommand(void);
void videoModeList(void);
void videoModeSave(void);
void fullScreenCommand(void);
void fullScreenSave(void);
void minimiseCommand(void);
void extensionsCommand(void);
void extensionsList(void);
void monitorCommand(void);
void monitorList(void);
void monitorSave(void);
void gammaCommand(void);
void gammaList(void);
void gammaSave(void);
void listModeCommand(void);
void listModeList(void);
void listModeSave(void);
void enableStateCommand(void);
void disableStateCommand(void);
void stateList(void);
void enableStateSave(void);
void disableStateSave(void);
void fontCommand(void);
void fontListFiles(void);
void fontSave(void);

// The next TAB on "g_videomode" collects the mode list afresh.
void restartVideoModeCycle(void);

// The rasteriser's list mode by its name in the "znEnable" table.
const char *currentListModeName(void);

// ---- input_commands.cpp: the input devices and the key bindings ----

void inputDeviceCommand(void);
void inputDeviceList(void);
void inputDeviceSave(void);
void inputEntriesCommand(void);
void inputEntriesSave(void);

// Names the actions the binding prompts ask for, "UNDEFINED_%03u" where
// the device layer has no name.
void nameInputActions(void);

// The level's devices of ports 1 and 2 made again with their types (after
// the window changed).
void recreateInputDevices(void);

// ---- level_commands.cpp: g_loadLevel and its completion ----

void loadLevelCommand(void);
void loadLevelList(void);

} // namespace gamecommands
