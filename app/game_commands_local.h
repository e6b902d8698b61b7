// What the files of the game's console commands share: reading a line's
// arguments, and the handlers each topic file gives the one registration
// list in game_commands.cpp.
#pragma once

#include "console/console.h"

#include <cstdint>

namespace gamecommands {

// Argument i of the line being run; nullptr past its last.
inline const char *arg(int i)
{
    return getConsoleArg(i);
}

// Whether the text, each letter upper-cased, is the name exactly; 0 for none.
int upperEquals(const char *text, const char *name);

// The number an argument begins with, read as the C library reads numbers
// (blanks, a sign, digits; what follows them is ignored): 0 for text that
// is no number. intArg takes the nearer bound beyond an int; unsignedArg
// reads into 32 bits as strtoul does ("-1" is 4294967295, beyond it the
// largest).
int intArg(const char *text);
uint32_t unsignedArg(const char *text);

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
