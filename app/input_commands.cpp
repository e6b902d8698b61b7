// The input commands: the device of each port ("g_inputDevice") and its
// key bindings ("g_inputEntries", with its chain of prompts).
#include "app/game_commands_local.h"
#include "app/neighbours.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "platform/input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gamecommands {

namespace {

// An action name holds 15 characters plus the terminator, and at most 320 key names are collected
// per device.
enum { ACTION_NAME_SIZE = 16, KEY_NAME_ENTRIES = 320 };

// The device types index this table for the saved lines. TAB cycles through all seven names, the
// empty one at index 6 included.
const char *const DEVICE_NAMES[7] = {"DINPUT_KEYBOARD", "GLFW_KEYBOARD", "DINPUT_JOYSTICK", "DINPUT_PADDLE",
                                     "GLFW_JOYSTICK",   "GLFW_MOUSE",    ""};

// A key of a device, as the binding prompts cycle through them.
struct KeyNameEntry {
    uint16_t code;
    char name[30];
};

// One static state serves the prompt chain. portSubmit fills keyNames and sets bindPort, then each
// prompt's submit advances bindAction until every action has been asked.
struct InputCommandState {
    char actionNames[INPUT_ACTION_COUNT][ACTION_NAME_SIZE];
    int deviceCycle;

    // The key-binding prompts.
    KeyNameEntry keyNames[KEY_NAME_ENTRIES];
    int keyNameCount;
    int keyNameIndex;
    int bindAction;
    int bindPort;
    char bindPrompt[CONSOLE_LINE_SIZE];
};

InputCommandState commands;

} // namespace

// An action the device layer leaves unnamed gets its index minus 14 in three digits, so action 20
// is UNDEFINED_006. Longer names are cut to 15 characters.
void nameInputActions(void)
{
    for (int i = 0; i < INPUT_ACTION_COUNT; i++) {
        const char *name = getActionName(i);
        if (name && name[0])
            snprintf(commands.actionNames[i], ACTION_NAME_SIZE, "%s", name);
        else
            snprintf(commands.actionNames[i], ACTION_NAME_SIZE, "UNDEFINED_%03u", (unsigned)(i - 14));
    }
}

// Only ports whose type yields a device are replaced; a null device keeps the port's previous one.
void recreateInputDevices(void)
{
    if (!currentLevel)
        return;
    for (int port = 1; port <= 2; port++) {
        InputDevice *device = getInputDevice((int)currentLevel->inputType[port - 1], port);
        if (!device)
            continue;
        if (port == 1)
            currentLevel->input1 = device;
        else
            currentLevel->input2 = device;
    }
}

// ---- g_inputDevice ----

void inputDeviceCommand(void)
{
    consoleResetPage();
    const char *name = arg(1);
    // A port other than 1 and 2 installs nothing (the level has those two).
    int port = arg(2) ? intArg(arg(2)) : 1;
    static const struct {
        const char *name;
        int type;
    } devices[] = {{"GLFW_KEYBOARD", INPUT_KEYBOARD}, {"GLFW_JOYSTICK", INPUT_JOYSTICK}, {"GLFW_MOUSE", INPUT_MOUSE}};
    // Names are compared upper-cased, so "glfw_mouse" matches. Without a level the message still
    // prints. A missing or unknown name falls through to the list.
    for (const auto &device : devices) {
        if (upperEquals(name, device.name)) {
            if (currentLevel)
                setLevelInputDevice(currentLevel, device.type, port);
            consolePrintf("Installing %s..\n", device.name);
            return;
        }
    }
    consoleShow();
    consolePrintf("List of common devices:\n");
    consolePrintf("GLFW_KEYBOARD\n\nGLFW_JOYSTICK\nGLFW_MOUSE\n");
}

void inputDeviceList(void)
{
    // TAB on argument 1 steps through the seven names, wrapping to the first. On argument 2 it
    // toggles the port, anything but "2" becoming "2". Cursors -1 and -2 set the first device name
    // and port 1.
    int cursor = getConsoleCursorToken();
    if (cursor == 1) {
        commands.deviceCycle = (commands.deviceCycle + 1) % 7;
        setConsoleArg(1, DEVICE_NAMES[commands.deviceCycle]);
    } else if (cursor == 2) {
        const char *port = arg(2);
        setConsoleArg(2, port && !strcmp(port, "2") ? "1" : "2");
    } else if (cursor == -2) {
        setConsoleArg(2, "1");
    } else if (cursor == -1) {
        commands.deviceCycle = 0;
        setConsoleArg(1, DEVICE_NAMES[0]);
    }
}

static const char *deviceName(uint32_t type)
{
    return type < 7 ? DEVICE_NAMES[type] : "";
}

void inputDeviceSave(void)
{
    // Writes one line per port, with the port's type named through the table. Without a level both
    // lines name type 0.
    for (int port = 1; port <= 2; port++)
        configPrintf("%s %s %d\n", arg(0), deviceName(currentLevel ? currentLevel->inputType[port - 1] : 0), port);
}

// ---- g_inputEntries ----

static InputDevice *portDevice(int port)
{
    if (!currentLevel)
        return nullptr;
    return port == 1 ? currentLevel->input1 : port == 2 ? currentLevel->input2 : nullptr;
}

static void collectKeyName(const InputSource *source, void *)
{
    // Key names past 320 are dropped; the list keeps the device's own order.
    if (commands.keyNameCount >= KEY_NAME_ENTRIES)
        return;
    KeyNameEntry &entry = commands.keyNames[commands.keyNameCount++];
    entry.code = source->code;
    snprintf(entry.name, sizeof(entry.name), "%s", source->name);
}

static void openBindingPrompt(void);

// The typed text is not read. The key bound is the one TAB last showed, or, without TAB, the key
// matching the current binding or else the first listed key. Each submit moves to the next action,
// and the chain ends after the last one.
static void bindingSubmit(int, const char *)
{
    InputDevice *device = portDevice(commands.bindPort);
    if (device && device->ops && device->ops->setBinding && commands.keyNameCount > 0) {
        int index = commands.keyNameIndex % commands.keyNameCount;
        device->ops->setBinding(device, commands.keyNames[index].code, commands.bindAction);
    }
    commands.bindAction++;
    if (commands.bindAction < INPUT_ACTION_COUNT)
        openBindingPrompt();
}

static void bindingComplete(int, const char *)
{
    if (commands.keyNameCount == 0)
        return;
    // TAB steps through the collected keys, wrapping after the last, and writes the name into the
    // prompt.
    commands.keyNameIndex = (commands.keyNameIndex + 1) % commands.keyNameCount;
    setConsoleArg(0, commands.keyNames[commands.keyNameIndex].name);
}

static void openBindingPrompt(void)
{
    InputDevice *device = portDevice(commands.bindPort);
    const char *current = "";
    InputSource source;
    if (device && device->ops && device->ops->getBinding && device->ops->getBinding(device, commands.bindAction, &source))
        current = source.name;
    // The index starts at the key whose name matches the current binding (the last match if names
    // repeat), else at 0.
    commands.keyNameIndex = 0;
    for (int i = 0; i < commands.keyNameCount; i++)
        if (!strcmp(commands.keyNames[i].name, current))
            commands.keyNameIndex = i;
    // Only the first action's prompt has no space after the colon.
    snprintf(commands.bindPrompt, sizeof(commands.bindPrompt),
             commands.bindAction == 0 ? "input %s :" : "input %s : ", commands.actionNames[commands.bindAction]);
    consolePrompt(commands.bindPrompt, commands.bindAction, bindingSubmit, bindingComplete, current);
}

static void portSubmit(int, const char *text)
{
    // Empty text means port 1, and any number but 2 is taken as 1. The key list is built afresh
    // from that port's device before the first action is asked.
    int port = text && text[0] ? intArg(text) : 1;
    commands.bindPort = port == 2 ? 2 : 1;
    commands.keyNameCount = 0;
    InputDevice *device = portDevice(commands.bindPort);
    if (device && device->ops && device->ops->listSources)
        device->ops->listSources(device, collectKeyName, nullptr);
    commands.bindAction = 0;
    openBindingPrompt();
}

static void portComplete(int, const char *)
{
    const char *now = getConsoleArg(0);
    setConsoleArg(0, now && !strcmp(now, "1") ? "2" : "1");
}

void inputEntriesCommand(void)
{
    if (!arg(1)) {
        consolePrompt("port:", 0, portSubmit, portComplete, "1");
        return;
    }
    // With a port given, the line must carry one code per action after it. A port other than 1 or
    // 2 does nothing.
    int port = intArg(arg(1));
    InputDevice *device = portDevice(port);
    if (port != 1 && port != 2)
        return;
    // Read every code before binding: binding runs no command, but the
    // arguments are the console's own tokens.
    int codes[INPUT_ACTION_COUNT];
    int given = 0;
    while (given < INPUT_ACTION_COUNT && arg(given + 2)) {
        codes[given] = intArg(arg(given + 2));
        given++;
    }
    // Actions are bound in order, so a line short of codes binds the ones it has before reporting.
    // For example, 3 codes bind actions 0 to 2, then print the message.
    for (int i = 0; i < INPUT_ACTION_COUNT; i++) {
        if (i >= given) {
            consoleShow();
            consolePrintf("Invalid input entry for port%d!\n", port);
            return;
        }
        if (device && device->ops && device->ops->setBinding)
            device->ops->setBinding(device, codes[i], i);
    }
}

void inputEntriesSave(void)
{
    // Each line is the command, the port and one code per action, with 0 for an unbound action or
    // a missing device. inputEntriesCommand reads this same form back.
    for (int port = 1; port <= 2; port++) {
        InputDevice *device = portDevice(port);
        configPrintf("%s %d", arg(0), port);
        for (int action = 0; action < INPUT_ACTION_COUNT; action++) {
            InputSource source;
            int code = 0;
            if (device && device->ops && device->ops->getBinding && device->ops->getBinding(device, action, &source))
                code = source.code;
            configPrintf(" %d", code);
        }
        configPrintf("\n");
    }
}

} // namespace gamecommands
