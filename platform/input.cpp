// The keyboard, joystick and mouse devices and the keyboard state.
#include "platform/input.h"
#include "platform/input_local.h"

#include "port/glfw2.h"

#include <cstdio>
#include <cstring>

// Display names indexed by action number. The readPad methods give action i the bit 1 << i in a
// pad's bit masks, so each name's position is also its bit.
static const char *const actionNames[INPUT_ACTION_COUNT] = {
    "RIGHT",     "LEFT",       "UP",        "DOWN",       "FORWARD",     "BACKWARD",       "THROW",          "EDITOR MODE",
    "JUMP",      "FIRE",       "EDITOR INC", "EDITOR UP", "EDITOR DEC", "EDITOR DOWN", "UNDEFINED_000", "UNDEFINED_001",
};

// Joystick sources 0-5 are the two sides of three axes, in the order joystickReadPad's axisSources
// pairs them. Sources 6 onward are buttons 0-15, read as source 6 + i.
static const char *const joystickSourceNames[INPUT_JOYSTICK_SOURCES] = {
    "RIGHT",   "LEFT",    "UP",      "DOWN",    "FORWARD", "BACKWARD", "BUTTON0",  "BUTTON1",
    "BUTTON2", "BUTTON3", "BUTTON4", "BUTTON5", "BUTTON6", "BUTTON7",  "BUTTON8",  "BUTTON9",
    "BUTTON10", "BUTTON11", "BUTTON12", "BUTTON13", "BUTTON14", "BUTTON15",
};

// Mouse sources 0-5 are the two sides of x, y and wheel motion, and 6-8 are the three buttons, as
// mouseSampleBits reads them.
static const char *const mouseSourceNames[INPUT_MOUSE_SOURCES] = {
    "RIGHT", "LEFT", "UP", "DOWN", "FORWARD", "BACKWARD", "LBUTTON", "RBUTTON", "MBUTTON", "UNDEFINED",
};

// Each key bitmap holds eight codes per byte: code c lives in byte c >> 3 at bit c & 7.
enum { KEY_BITMAP_BYTES = INPUT_KEY_COUNT / 8 };

// Every device object and table lives in the single static inputState. Each getter hands out
// pointers into it, and all joysticks read the one joystickTable.
struct InputState {
    KeyboardDevice keyboard;
    MouseDevice mouse;
    JoystickDevice joysticks[INPUT_JOYSTICK_COUNT];
    // Shared by all joysticks: source -> action.
    uint8_t joystickTable[INPUT_JOYSTICK_SOURCES];
    // source -> action.
    uint8_t mouseTable[INPUT_MOUSE_SOURCES];
    // Keys held at the latest sample, minus swallowed ones; setKeyDown can add more.
    uint8_t keysDown[KEY_BITMAP_BYTES];
    // keysDown as it stood before the latest update or frame end; the press and release tests
    // compare against it.
    uint8_t keysBefore[KEY_BITMAP_BYTES];
    uint8_t keysSwallowed[KEY_BITMAP_BYTES]; // taken presses, until released
};

// Static storage starts zeroed, so every ops pointer is null until installed, which is how
// ensureDevicesInstalled detects an uninstalled device.
static InputState inputState;

// snprintf truncates to INPUT_NAME_SIZE bytes and terminates the copy, so a long name is cut
// rather than written past the buffer.
static void copyName(char *to, const char *from)
{
    snprintf(to, INPUT_NAME_SIZE, "%s", from);
}

// A bit survives only if every and-mask keeps it, and any or-mask forces it on. For example, raw
// 0x0005 with andMask1 0xFFFE and orMask2 0x0100 gives 0x0104.
static uint16_t applyMasks(const PadState *pad, uint16_t raw)
{
    return (uint16_t)((raw & pad->andMask1 & pad->andMask2 & pad->andMask3) | pad->orMask1 | pad->orMask2 |
                      pad->orMask3);
}

// After the zeroing the and-masks are set to all ones, so applyMasks passes raw bits through
// unchanged; left at zero they would block every bit.
void clearPadState(PadState *pad)
{
    memset(pad, 0, sizeof(*pad));
    pad->andMask1 = pad->andMask2 = pad->andMask3 = 0xFFFF;
}

// Saves current as the comparison point and empties current, so bits gathered afterwards are
// compared against it by updatePadEdges.
void latchPadState(PadState *pad)
{
    pad->previous = pad->current;
    pad->current = 0;
}

// Masks current in place exactly as applyMasks does, then derives edges. For example, previous
// 0x03 and masked current 0x06 give pressed 0x04 and released 0x01.
void updatePadEdges(PadState *pad)
{
    uint16_t current = (uint16_t)((pad->current & pad->andMask1 & pad->andMask2 & pad->andMask3) | pad->orMask1 |
                                  pad->orMask2 | pad->orMask3);
    pad->current = current;
    pad->pressed = (uint16_t)(current & ~pad->previous);
    pad->released = (uint16_t)(pad->previous & ~current);
}

// The unsigned cast folds negative actions into the range check, so -1 yields nullptr instead of
// reading before the array.
const char *getActionName(int action)
{
    return (unsigned)action < INPUT_ACTION_COUNT ? actionNames[action] : nullptr;
}

const char *getJoystickSourceName(int source)
{
    return (unsigned)source < INPUT_JOYSTICK_SOURCES ? joystickSourceNames[source] : nullptr;
}

const char *getMouseSourceName(int source)
{
    return (unsigned)source < INPUT_MOUSE_SOURCES ? mouseSourceNames[source] : nullptr;
}

void enableKeyRepeat(void)
{
    glfwEnable(GLFW_KEY_REPEAT);
}

void disableKeyRepeat(void)
{
    glfwDisable(GLFW_KEY_REPEAT);
}

// Keyboard device

static const uint16_t defaultKeyBindings[INPUT_ACTION_COUNT] = {
    GLFW_KEY_RIGHT, GLFW_KEY_LEFT, GLFW_KEY_UP,        GLFW_KEY_DOWN,         0,
    0,              GLFW_KEY_LALT, GLFW_KEY_RALT,      GLFW_KEY_SPACE,        GLFW_KEY_RCTRL,
    GLFW_KEY_KP_ADD, GLFW_KEY_LSHIFT, GLFW_KEY_KP_SUBTRACT, GLFW_KEY_LCTRL, 0,
    0,
};

// The ops receive &inputState.keyboard.base from getInputDevice, and this cast turns that pointer
// back into the keyboard.
static KeyboardDevice *asKeyboard(InputDevice *device)
{
    return reinterpret_cast<KeyboardDevice *>(device);
}

// Loads the default bindings, where code 0 means unbound and keyboardPoll never reports it. Both
// key snapshots are cleared so the first read shows no edges.
static void keyboardInit(InputDevice *device)
{
    KeyboardDevice *keyboard = asKeyboard(device);
    memcpy(keyboard->bindings, defaultKeyBindings, sizeof(keyboard->bindings));
    memset(keyboard->keys, 0, sizeof(keyboard->keys));
    memset(keyboard->previousKeys, 0, sizeof(keyboard->previousKeys));
    enableKeyRepeat();
}

// Name of a key as bindings show it.
static void keyBindingName(int code, char *name)
{
    // Code 0 shows as UNDEFINED and 256 as empty. Codes 257 and up take getBindingKeyName's text,
    // or empty when it returns null. Any other code becomes the single character with that value,
    // e.g. 81 gives "Q".
    if (code == 0)
        copyName(name, "UNDEFINED");
    else if (code == GLFW_KEY_SPACE)
        copyName(name, "SPACE");
    else if (code >= 257)
        copyName(name, getBindingKeyName(code) ? getBindingKeyName(code) : "");
    else if (code == 256)
        copyName(name, "");
    else {
        name[0] = (char)code;
        name[1] = '\0';
    }
}

// Only space, '0'-'9', 'A'-'Z' and codes 257 up to INPUT_KEY_COUNT - 1 are offered. The same
// source struct is rewritten before each callback, so a callback must copy anything it keeps.
static void keyboardListSources(InputDevice *, InputSourceCallback callback, void *user)
{
    if (!callback)
        return;
    InputSource source;
    source.code = GLFW_KEY_SPACE;
    copyName(source.name, "SPACE");
    callback(&source, user);
    for (int c = '0'; c <= '9'; c++) {
        source.code = (uint16_t)c;
        keyBindingName(c, source.name);
        callback(&source, user);
    }
    for (int c = 'A'; c <= 'Z'; c++) {
        source.code = (uint16_t)c;
        keyBindingName(c, source.name);
        callback(&source, user);
    }
    for (int code = 257; code < INPUT_KEY_COUNT; code++) {
        source.code = (uint16_t)code;
        keyBindingName(code, source.name);
        callback(&source, user);
    }
}

static int keyboardSetBinding(InputDevice *device, int code, int action)
{
    // Codes and actions come from drovek.cfg: both index tables later.
    if ((unsigned)action >= INPUT_ACTION_COUNT || code < 0 || code >= INPUT_KEY_COUNT)
        return 0;
    // Several actions may end up with the same code; each reports that key independently.
    asKeyboard(device)->bindings[action] = (uint16_t)code;
    return 1;
}

// An unbound action comes back as code 0 named UNDEFINED.
static int keyboardGetBinding(InputDevice *device, int action, InputSource *out)
{
    if ((unsigned)action >= INPUT_ACTION_COUNT || !out)
        return 0;
    int code = asKeyboard(device)->bindings[action];
    out->code = (uint16_t)code;
    keyBindingName(code, out->name);
    return 1;
}

// keys is indexed by action, not by key code. Copying it to previousKeys first makes the last poll
// the baseline for keyboardReadPad's edges.
static void keyboardPoll(InputDevice *device)
{
    KeyboardDevice *keyboard = asKeyboard(device);
    memcpy(keyboard->previousKeys, keyboard->keys, sizeof(keyboard->keys));
    for (int i = 0; i < INPUT_ACTION_COUNT; i++) {
        int code = keyboard->bindings[i];
        keyboard->keys[i] = code != 0 && glfwGetKey(code) == GLFW_PRESS;
    }
}

// Action i sets bit 1 << i. pressed and released are built from raw key changes and skip the
// masks, while current passes through applyMasks. Axes take -1, 0 or 1, with up as -1 on Y.
static void keyboardReadPad(InputDevice *device, PadState *pad)
{
    if (!pad)
        return;
    KeyboardDevice *keyboard = asKeyboard(device);
    // Keeps the masked result of the last read, not the raw keys.
    pad->previous = pad->current;
    pad->axisX = pad->axisY = pad->axisZ = 0;
    uint16_t raw = 0, pressed = 0, released = 0;
    for (int i = 0; i < INPUT_ACTION_COUNT; i++) {
        // Forward and backward are never reported by the keyboard.
        if (i == ACTION_FORWARD || i == ACTION_BACKWARD)
            continue;
        uint16_t bit = (uint16_t)(1u << i);
        if (keyboard->keys[i])
            raw |= bit;
        if (keyboard->keys[i] && !keyboard->previousKeys[i])
            pressed |= bit;
        if (!keyboard->keys[i] && keyboard->previousKeys[i])
            released |= bit;
    }
    // In this order, so that with both keys held LEFT and DOWN win the axes.
    if (keyboard->keys[ACTION_RIGHT])
        pad->axisX = 1;
    if (keyboard->keys[ACTION_LEFT])
        pad->axisX = -1;
    if (keyboard->keys[ACTION_UP])
        pad->axisY = -1;
    if (keyboard->keys[ACTION_DOWN])
        pad->axisY = 1;
    pad->pressed = pressed;
    pad->released = released;
    pad->current = applyMasks(pad, raw);
}

// The recorded buffer is a 16-bit action mask, with bit i meaning action i, copied by memcpy so it
// need not be aligned. Bits only set keys, so injected input adds to what was polled.
static void keyboardInject(InputDevice *device, const void *recorded)
{
    if (!recorded)
        return;
    uint16_t bits;
    memcpy(&bits, recorded, sizeof(bits));
    KeyboardDevice *keyboard = asKeyboard(device);
    for (int i = 0; i < INPUT_ACTION_COUNT; i++) {
        if (bits & (1u << i))
            keyboard->keys[i] = 1;
    }
}

// Only the current keys are cleared; previousKeys stays, so the next read reports releases for
// keys held before.
static void keyboardClear(InputDevice *device)
{
    memset(asKeyboard(device)->keys, 0, sizeof(asKeyboard(device)->keys));
}

// Current keys become the baseline and are then emptied.
static void keyboardEndFrame(InputDevice *device)
{
    KeyboardDevice *keyboard = asKeyboard(device);
    memcpy(keyboard->previousKeys, keyboard->keys, sizeof(keyboard->keys));
    memset(keyboard->keys, 0, sizeof(keyboard->keys));
}

// The initializer is positional, so the entries must stay in InputDeviceOps' field order.
static const InputDeviceOps keyboardOps = {
    keyboardInit,  keyboardListSources, keyboardSetBinding, keyboardGetBinding, keyboardPoll,
    keyboardReadPad, keyboardInject,    keyboardClear,      keyboardEndFrame,
};

// Only installs the ops table; default bindings arrive when keyboardInit runs through it.
void initKeyboardDevice(void)
{
    inputState.keyboard.base.ops = &keyboardOps;
}

// Joystick devices

static JoystickDevice *asJoystick(InputDevice *device)
{
    return reinterpret_cast<JoystickDevice *>(device);
}

// getInputDevice stores port minus one in bits 4-7 of flags, so port 2 yields joystick index 1.
static int joystickIndex(const InputDevice *device)
{
    return (int)((device->flags >> 4) & 15);
}

// Sources below the action count map to the action of the same number, and the rest map to action
// 15. With 16 actions, sources 16-21 (BUTTON10-BUTTON15) fire action 15. Every joystickInit and
// initJoystickDevices resets this shared table, discarding rebinds for all joysticks.
static void resetJoystickTable(void)
{
    for (int source = 0; source < INPUT_JOYSTICK_SOURCES; source++)
        inputState.joystickTable[source] = (uint8_t)(source < INPUT_ACTION_COUNT ? source : 15);
}

// Clears only the live readings; the previous copies stay, so the next read can report releases.
static void joystickClearState(JoystickDevice *joystick)
{
    memset(joystick->axes, 0, sizeof(joystick->axes));
    memset(joystick->buttons, 0, sizeof(joystick->buttons));
    memset(joystick->directions, 0, sizeof(joystick->directions));
}

// Each device's action-to-source list starts as the identity.
static void joystickInit(InputDevice *device)
{
    JoystickDevice *joystick = asJoystick(device);
    for (int i = 0; i < INPUT_ACTION_COUNT; i++)
        joystick->bindings[i] = (uint16_t)i;
    resetJoystickTable();
    joystickClearState(joystick);
    memset(joystick->previousButtons, 0, sizeof(joystick->previousButtons));
    memset(joystick->previousDirections, 0, sizeof(joystick->previousDirections));
}

static void joystickListSources(InputDevice *, InputSourceCallback callback, void *user)
{
    if (!callback)
        return;
    InputSource source;
    for (int i = 0; i < INPUT_JOYSTICK_SOURCES; i++) {
        source.code = (uint16_t)i;
        copyName(source.name, joystickSourceNames[i]);
        callback(&source, user);
    }
}

// Writes two tables: this device's action-to-source list, used for display, and the shared
// source-to-action table, which joystickReadPad uses for every joystick. The source formerly bound
// to the action keeps its own table entry.
static int joystickSetBinding(InputDevice *device, int source, int action)
{
    if ((unsigned)source >= INPUT_JOYSTICK_SOURCES || (unsigned)action >= INPUT_ACTION_COUNT)
        return 0;
    asJoystick(device)->bindings[action] = (uint16_t)source;
    inputState.joystickTable[source] = (uint8_t)action;
    return 1;
}

// Unlike the keyboard, an out-of-range action still succeeds, with code 15 named "undefined".
static int joystickGetBinding(InputDevice *device, int action, InputSource *out)
{
    if (!out)
        return 0;
    if ((unsigned)action >= INPUT_ACTION_COUNT) {
        out->code = 15;
        copyName(out->name, "undefined");
        return 1;
    }
    int source = asJoystick(device)->bindings[action];
    out->code = (uint16_t)source;
    copyName(out->name, (unsigned)source < INPUT_JOYSTICK_SOURCES ? joystickSourceNames[source] : "undefined");
    return 1;
}

// Full deflection only: -1 at exactly -1.0, +1 at exactly +1.0.
static int16_t fullDeflection(float axis)
{
    if (axis == -1.0f)
        return -1;
    if (axis == 1.0f)
        return 1;
    // Partial deflection, e.g. 0.99, counts as centred.
    return 0;
}

// The port index comes from flags. The previous copies are taken before the new reading overwrites
// the arrays, and the calls fill up to 3 axes and 16 buttons.
static void joystickPoll(InputDevice *device)
{
    JoystickDevice *joystick = asJoystick(device);
    int joy = joystickIndex(device);
    memcpy(joystick->previousButtons, joystick->buttons, sizeof(joystick->buttons));
    glfwGetJoystickPos(joy, joystick->axes, 3);
    glfwGetJoystickButtons(joy, joystick->buttons, 16);
    memcpy(joystick->previousDirections, joystick->directions, sizeof(joystick->directions));
    joystick->directions[0] = fullDeflection(joystick->axes[0]);
    // The window library's Y axis is positive upward; the pad's downward.
    joystick->directions[1] = (int16_t)-fullDeflection(joystick->axes[1]);
    joystick->directions[2] = fullDeflection(joystick->axes[2]);
}

// Maps a source through the shared table to its action bit. For example, source 7 (BUTTON1) bound
// to action 8 gives 0x0100.
static uint16_t joystickBit(int source)
{
    return (uint16_t)(1u << inputState.joystickTable[source]);
}

// Axis values copy the directions as they are, while bits go through the source-to-action table.
// Several sources bound to one action OR into the same bit. As with the keyboard, current is
// masked but pressed and released are not.
static void joystickReadPad(InputDevice *device, PadState *pad)
{
    if (!pad)
        return;
    JoystickDevice *joystick = asJoystick(device);
    pad->axisX = joystick->directions[0];
    pad->axisY = joystick->directions[1];
    pad->axisZ = joystick->directions[2];
    pad->previous = pad->current;
    uint16_t raw = 0, pressed = 0, released = 0;
    // Sources of each axis: positive side, negative side.
    static const int axisSources[3][2] = {{0, 1}, {3, 2}, {5, 4}};
    // Positive Y is DOWN (source 3), because joystickPoll already flipped Y. Positive Z is
    // BACKWARD (source 5).
    for (int axis = 0; axis < 3; axis++) {
        int now = joystick->directions[axis];
        int before = joystick->previousDirections[axis];
        for (int side = 0; side < 2; side++) {
            int sign = side == 0 ? 1 : -1;
            uint16_t bit = joystickBit(axisSources[axis][side]);
            if (now == sign)
                raw |= bit;
            // A direct flip from one side to the other is neither.
            if (now == sign && before == 0)
                pressed |= bit;
            if (before == sign && now == 0)
                released |= bit;
        }
    }
    // Buttons 0-15 are sources 6-21.
    for (int i = 0; i < 16; i++) {
        uint16_t bit = joystickBit(6 + i);
        if (joystick->buttons[i])
            raw |= bit;
        if (joystick->buttons[i] && !joystick->previousButtons[i])
            pressed |= bit;
        if (!joystick->buttons[i] && joystick->previousButtons[i])
            released |= bit;
    }
    pad->pressed = pressed;
    pad->released = released;
    pad->current = applyMasks(pad, raw);
}

// Byte 0: bits 0-3 give right, left, up and down, and 0x40 and 0x80 give buttons 0 and 1. Byte 1
// gives buttons 2-9, so the buffer needs two bytes. Values are written straight into the readings,
// and nothing here ever clears one.
static void joystickInject(InputDevice *device, const void *recorded)
{
    if (!recorded)
        return;
    JoystickDevice *joystick = asJoystick(device);
    const uint8_t *bytes = static_cast<const uint8_t *>(recorded);
    if (bytes[0] & 0x01)
        joystick->directions[0] = 1;
    if (bytes[0] & 0x02)
        joystick->directions[0] = -1;
    if (bytes[0] & 0x04)
        joystick->directions[1] = -1;
    if (bytes[0] & 0x08)
        joystick->directions[1] = 1;
    if (bytes[0] & 0x40)
        joystick->buttons[0] = 1;
    if (bytes[0] & 0x80)
        joystick->buttons[1] = 1;
    for (int i = 0; i < 8; i++) {
        if (bytes[1] & (1u << i))
            joystick->buttons[2 + i] = 1;
    }
}

static void joystickClear(InputDevice *device)
{
    joystickClearState(asJoystick(device));
}

// The live readings become the baseline and are then cleared.
static void joystickEndFrame(InputDevice *device)
{
    JoystickDevice *joystick = asJoystick(device);
    memcpy(joystick->previousButtons, joystick->buttons, sizeof(joystick->buttons));
    memcpy(joystick->previousDirections, joystick->directions, sizeof(joystick->directions));
    joystickClearState(joystick);
}

static const InputDeviceOps joystickOps = {
    joystickInit,    joystickListSources, joystickSetBinding, joystickGetBinding, joystickPoll,
    joystickReadPad, joystickInject,      joystickClear,      joystickEndFrame,
};

// Installs the ops on every joystick and resets the shared source table once.
void initJoystickDevices(void)
{
    for (int i = 0; i < INPUT_JOYSTICK_COUNT; i++)
        inputState.joysticks[i].base.ops = &joystickOps;
    resetJoystickTable();
}

// Mouse device

static MouseDevice *asMouse(InputDevice *device)
{
    return reinterpret_cast<MouseDevice *>(device);
}

// Actions 0-8 show sources 0-8, actions 9-13 show source 9 (UNDEFINED), and later ones show source
// 0. For example, action 10 shows 9. These entries serve only mouseGetBinding; reading goes
// through mouseTable.
static void mouseInit(InputDevice *device)
{
    MouseDevice *mouse = asMouse(device);
    for (int i = 0; i < INPUT_ACTION_COUNT; i++)
        mouse->bindings[i] = (uint8_t)(i <= 8 ? i : (i <= 13 ? 9 : 0));
    memset(&mouse->current, 0, sizeof(mouse->current));
    memset(&mouse->previous, 0, sizeof(mouse->previous));
    memset(mouse->injectedAxes, 0, sizeof(mouse->injectedAxes));
    mouse->injected = 0;
}

static void mouseListSources(InputDevice *, InputSourceCallback callback, void *user)
{
    if (!callback)
        return;
    InputSource source;
    for (int i = 0; i < INPUT_MOUSE_SOURCES; i++) {
        source.code = (uint16_t)i;
        copyName(source.name, mouseSourceNames[i]);
        callback(&source, user);
    }
}

// Mouse bindings cannot be changed.
static int mouseSetBinding(InputDevice *, int, int)
{
    return 0;
}

static int mouseGetBinding(InputDevice *device, int action, InputSource *out)
{
    if ((unsigned)action >= INPUT_ACTION_COUNT || !out)
        return 0;
    int source = asMouse(device)->bindings[action];
    out->code = (uint16_t)source;
    copyName(out->name, (unsigned)source < INPUT_MOUSE_SOURCES ? mouseSourceNames[source] : "UNDEFINED");
    return 1;
}

// Each delta is measured against the position stored by the previous poll, then the stored
// position is replaced.
static void mousePoll(InputDevice *device)
{
    MouseDevice *mouse = asMouse(device);
    mouse->previous = mouse->current;
    int x = 0, y = 0;
    glfwGetMousePos(&x, &y);
    int wheel = glfwGetMouseWheel();
    MouseSample *now = &mouse->current;
    // Deltas wrap like the 32-bit arithmetic they stand for.
    now->dx = (int32_t)((uint32_t)x - (uint32_t)now->x);
    now->dy = (int32_t)((uint32_t)y - (uint32_t)now->y);
    now->dwheel = (int32_t)((uint32_t)wheel - (uint32_t)now->wheel);
    now->x = x;
    now->y = y;
    now->wheel = wheel;
    for (int i = 0; i < 3; i++)
        now->buttons[i] = glfwGetMouseButton(i) == GLFW_PRESS;
    // A real poll ends any injection, so mouseReadPad goes back to averaging deltas.
    mouse->injected = 0;
}

// initMouseDevice fills mouseTable as the identity, so then RBUTTON (source 7) gives 0x0080.
static uint16_t mouseBit(int source)
{
    return (uint16_t)(1u << inputState.mouseTable[source]);
}

// Action bits of one sample, and the bits of its three source pairs.
static uint16_t mouseSampleBits(const MouseSample *sample)
{
    uint16_t bits = 0;
    if (sample->dx > 0)
        bits |= mouseBit(0);
    if (sample->dx < 0)
        bits |= mouseBit(1);
    // Positive dy maps to DOWN (3) and positive wheel to BACKWARD (5), the same pairing as
    // joystick axes.
    if (sample->dy > 0)
        bits |= mouseBit(3);
    if (sample->dy < 0)
        bits |= mouseBit(2);
    if (sample->dwheel > 0)
        bits |= mouseBit(5);
    if (sample->dwheel < 0)
        bits |= mouseBit(4);
    for (int i = 0; i < 3; i++) {
        if (sample->buttons[i])
            bits |= mouseBit(6 + i);
    }
    return bits;
}

// Edges from `from` to `to`: per pair the first member, else the second;
// buttons each.
static uint16_t mouseEdges(uint16_t to, uint16_t from)
{
    static const int pairs[3][2] = {{0, 1}, {3, 2}, {5, 4}};
    uint16_t edges = 0;
    for (int p = 0; p < 3; p++) {
        uint16_t first = mouseBit(pairs[p][0]);
        uint16_t second = mouseBit(pairs[p][1]);
        // Only one side of a pair can report an edge. For example, to 0x03 from 0 gives 0x01 when
        // these bits are sources 0 and 1.
        if ((to & first) && !(from & first))
            edges |= first;
        else if ((to & second) && !(from & second))
            edges |= second;
    }
    for (int i = 0; i < 3; i++) {
        uint16_t bit = mouseBit(6 + i);
        if ((to & bit) && !(from & bit))
            edges |= bit;
    }
    return edges;
}

// Recorded axes are used while an injection is active; otherwise each axis is the mean of the last
// two deltas, cut toward zero. For example, dx 5 and -2 give 1, and -3 and 0 give -1. The int64
// sum cannot overflow.
static void mouseReadPad(InputDevice *device, PadState *pad)
{
    if (!pad)
        return;
    MouseDevice *mouse = asMouse(device);
    if (mouse->injected) {
        pad->axisX = (int16_t)mouse->injectedAxes[0];
        pad->axisY = (int16_t)mouse->injectedAxes[1];
        pad->axisZ = (int16_t)mouse->injectedAxes[2];
    } else {
        // The mean of this and the previous poll's movement, cut toward zero.
        pad->axisX = (int16_t)(((int64_t)mouse->current.dx + mouse->previous.dx) / 2);
        pad->axisY = (int16_t)(((int64_t)mouse->current.dy + mouse->previous.dy) / 2);
        pad->axisZ = (int16_t)(((int64_t)mouse->current.dwheel + mouse->previous.dwheel) / 2);
    }
    pad->previous = pad->current;
    uint16_t raw = mouseSampleBits(&mouse->current);
    // A direction seen in either of the last two polls counts as held before, so pressed needs a
    // bit absent from both. Released lists bits held before but gone now.
    pad->previous |= mouseSampleBits(&mouse->previous);
    pad->pressed = mouseEdges(raw, pad->previous);
    pad->released = mouseEdges(pad->previous, raw);
    pad->current = applyMasks(pad, raw);
}

// The recorded data is a whole PadState. Its current bits are turned back into unit deltas and
// buttons, and its axes are kept for mouseReadPad. Where both sides of a pair are set, the later
// test wins, so RIGHT plus LEFT gives dx -1. Clearing previous leaves edges to depend on the pad's
// own previous bits.
static void mouseInject(InputDevice *device, const void *recorded)
{
    if (!recorded)
        return;
    PadState pad;
    memcpy(&pad, recorded, sizeof(pad));
    MouseDevice *mouse = asMouse(device);
    memset(&mouse->current, 0, sizeof(mouse->current));
    memset(&mouse->previous, 0, sizeof(mouse->previous));
    mouse->injectedAxes[0] = pad.axisX;
    mouse->injectedAxes[1] = pad.axisY;
    mouse->injectedAxes[2] = pad.axisZ;
    MouseSample *now = &mouse->current;
    if (pad.current & mouseBit(0))
        now->dx = 1;
    if (pad.current & mouseBit(1))
        now->dx = -1;
    if (pad.current & mouseBit(3))
        now->dy = 1;
    if (pad.current & mouseBit(2))
        now->dy = -1;
    if (pad.current & mouseBit(5))
        now->dwheel = 1;
    if (pad.current & mouseBit(4))
        now->dwheel = -1;
    for (int i = 0; i < 3; i++)
        now->buttons[i] = (pad.current & mouseBit(6 + i)) != 0;
    mouse->injected = 1;
}

// Clears only the current sample; previous and the injection flag stay.
static void mouseClear(InputDevice *device)
{
    memset(&asMouse(device)->current, 0, sizeof(MouseSample));
}

static void mouseEndFrame(InputDevice *device)
{
    MouseDevice *mouse = asMouse(device);
    memset(&mouse->current, 0, sizeof(mouse->current));
    memset(&mouse->previous, 0, sizeof(mouse->previous));
}

static const InputDeviceOps mouseOps = {
    mouseInit,    mouseListSources, mouseSetBinding, mouseGetBinding, mousePoll,
    mouseReadPad, mouseInject,      mouseClear,      mouseEndFrame,
};

// Installs the ops and an identity source-to-action table.
void initMouseDevice(void)
{
    inputState.mouse.base.ops = &mouseOps;
    for (int i = 0; i < INPUT_MOUSE_SOURCES; i++)
        inputState.mouseTable[i] = (uint8_t)i;
}

// Fetching devices

static void ensureDevicesInstalled(void)
{
    // Each getter calls this, so devices gain ops lazily on first fetch. Joystick 0 stands for all
    // joysticks because initJoystickDevices installs them together. Only the ops are set here; no
    // init method runs.
    if (!inputState.keyboard.base.ops)
        initKeyboardDevice();
    if (!inputState.mouse.base.ops)
        initMouseDevice();
    if (!inputState.joysticks[0].base.ops)
        initJoystickDevices();
}

// Keyboard and mouse accept any port number, but it still lands in flags bits 4-7 as (port - 1) &
// 15. Joysticks need port 1 to INPUT_JOYSTICK_COUNT. Flags, name and type are rewritten on every
// call.
InputDevice *getInputDevice(int type, int port)
{
    ensureDevicesInstalled();
    InputDevice *device;
    const char *name;
    switch (type) {
    case INPUT_KEYBOARD:
        device = &inputState.keyboard.base;
        name = "GLFW Keyboard";
        break;
    case INPUT_JOYSTICK:
        if (port < 1 || port > INPUT_JOYSTICK_COUNT)
            return nullptr;
        device = &inputState.joysticks[port - 1].base;
        name = "GLFW Joystick";
        break;
    case INPUT_MOUSE:
        device = &inputState.mouse.base;
        name = "GLFW Mouse";
        break;
    default:
        return nullptr;
    }
    device->flags = (device->flags & ~0xF0u) | ((uint32_t)((port - 1) & 15) << 4);
    if (type == INPUT_JOYSTICK) {
        int buttons = glfwGetJoystickParam(port - 1, GLFW_BUTTONS);
        if (buttons > 15)
            buttons = 15;
        if (buttons < 0)
            buttons = 0;
        // The low four bits hold the button count, clamped to 0-15. For example, port 2 with 12
        // buttons gives a low flags byte of 0x1C.
        device->flags = (device->flags & ~0x0Fu) | (uint32_t)buttons;
    }
    copyName(device->name, name);
    device->type = (uint32_t)type;
    return device;
}

// Returns 0 and leaves *out untouched on a bad type or port or a null out. getInputDevice still
// runs first, rewriting the device's fields.
int fetchInputDevice(InputDevice **out, int type, int port)
{
    InputDevice *device = getInputDevice(type, port);
    if (!device || !out)
        return 0;
    *out = device;
    return 1;
}

KeyboardDevice *getKeyboardDevice(void)
{
    ensureDevicesInstalled();
    return &inputState.keyboard;
}

MouseDevice *getMouseDevice(void)
{
    ensureDevicesInstalled();
    return &inputState.mouse;
}

// Takes a zero-based index, unlike getInputDevice's one-based port, and leaves flags as they are.
JoystickDevice *getJoystickDevice(int index)
{
    ensureDevicesInstalled();
    if ((unsigned)index >= INPUT_JOYSTICK_COUNT)
        return nullptr;
    return &inputState.joysticks[index];
}

// Keyboard state

static int bitOf(const uint8_t *bitmap, int code)
{
    // No bounds check; every caller checks code first.
    return (bitmap[code >> 3] >> (code & 7)) & 1;
}

// Polls every code afresh. A swallowed key whose code is still held stays swallowed and reads as
// up. Once it is seen released, the swallow bit clears and the next press shows normally.
void sampleKeyboard(void)
{
    memset(inputState.keysDown, 0, sizeof(inputState.keysDown));
    for (int code = 0; code < INPUT_KEY_COUNT; code++) {
        if (glfwGetKey(code) == GLFW_PRESS)
            inputState.keysDown[code >> 3] |= (uint8_t)(1u << (code & 7));
    }
    // A taken key stays out of the game while it is held; its release
    // ends the swallowing.
    for (int i = 0; i < KEY_BITMAP_BYTES; i++) {
        inputState.keysSwallowed[i] &= inputState.keysDown[i];
        inputState.keysDown[i] &= (uint8_t)~inputState.keysSwallowed[i];
    }
}

void updateKeyboard(void)
{
    // keysBefore must take the old reading before sampleKeyboard replaces it; the other order
    // would make press and release tests compare a sample with itself.
    memcpy(inputState.keysBefore, inputState.keysDown, sizeof(inputState.keysDown));
    sampleKeyboard();
}

void swallowKeyPress(int code)
{
    // The key stays swallowed until sampleKeyboard sees it up.
    if ((unsigned)code >= INPUT_KEY_COUNT)
        return;
    const uint8_t bit = (uint8_t)(1u << (code & 7));
    inputState.keysSwallowed[code >> 3] |= bit;
    // Taken in this frame's reading: gone for the rest of the frame too.
    inputState.keysDown[code >> 3] &= (uint8_t)~bit;
}

// keysDown is emptied after being saved, so only setKeyDown can add keys before the next sample.
void endKeyboardFrame(void)
{
    memcpy(inputState.keysBefore, inputState.keysDown, sizeof(inputState.keysDown));
    memset(inputState.keysDown, 0, sizeof(inputState.keysDown));
}

// keysBefore is left alone, so keys held before now read as released.
void clearKeyboardState(void)
{
    memset(inputState.keysDown, 0, sizeof(inputState.keysDown));
}

void setKeyDown(int code)
{
    // Marks the key down even if it is swallowed, until the next sample.
    if ((unsigned)code < INPUT_KEY_COUNT)
        inputState.keysDown[code >> 3] |= (uint8_t)(1u << (code & 7));
}

int isKeyDown(int code)
{
    return (unsigned)code < INPUT_KEY_COUNT && bitOf(inputState.keysDown, code);
}

int isKeyPressed(int code)
{
    // A press is a key down now that was not down in keysBefore.
    return (unsigned)code < INPUT_KEY_COUNT && bitOf(inputState.keysDown, code) &&
           !bitOf(inputState.keysBefore, code);
}

int isKeyReleased(int code)
{
    return (unsigned)code < INPUT_KEY_COUNT && !bitOf(inputState.keysDown, code) &&
           bitOf(inputState.keysBefore, code);
}

typedef int (*KeyTest)(int code);

// Walks codes first..319 in the asked state, storing characters or codes.
static int listKeys(uint16_t *values, int count, KeyTest test, int first, int storeCodes)
{
    if (!values || count <= 0)
        return 0;
    // The whole buffer is zeroed first, so slots past the returned count read 0.
    memset(values, 0, sizeof(uint16_t) * (size_t)count);
    // Shift is read once from keysDown, so a swallowed shift key counts as unshifted.
    int shifted = isKeyDown(GLFW_KEY_LSHIFT) || isKeyDown(GLFW_KEY_RSHIFT);
    int stored = 0;
    // Stops once count values are stored; later matches are dropped.
    for (int code = first; code < INPUT_KEY_COUNT && stored < count; code++) {
        if (!test(code))
            continue;
        values[stored++] = (uint16_t)(storeCodes ? code : getKeyChar(code, shifted));
    }
    return stored;
}

int listKeysDown(uint16_t *values, int count)
{
    return listKeys(values, count, isKeyDown, 0, 0);
}

int listKeysPressed(uint16_t *values, int count)
{
    return listKeys(values, count, isKeyPressed, 0, 0);
}

int listKeysReleased(uint16_t *values, int count)
{
    return listKeys(values, count, isKeyReleased, 0, 0);
}

// Returns raw codes starting at 256 rather than characters.
int listSpecialKeysDown(uint16_t *values, int count)
{
    return listKeys(values, count, isKeyDown, 256, 1);
}

int listSpecialKeysPressed(uint16_t *values, int count)
{
    return listKeys(values, count, isKeyPressed, 256, 1);
}

int listSpecialKeysReleased(uint16_t *values, int count)
{
    return listKeys(values, count, isKeyReleased, 256, 1);
}

// Returns raw codes for every held key, with no character translation.
int listKeyCodesDown(uint16_t *values, int count)
{
    return listKeys(values, count, isKeyDown, 0, 1);
}
