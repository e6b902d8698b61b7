// Input devices: the keyboard, the mouse and the joysticks turned into the
// per-frame pad record of the 16 actions, and the keyboard state of all 320
// key codes for text entry, the console and debug keys.
//
// Key codes are the window library's key space (port/glfw2.h): printable
// keys by their character, Esc 257 ... keypad Enter 318.
#pragma once

#include <cstdint>

enum {
    INPUT_ACTION_COUNT = 16,
    INPUT_KEY_COUNT = 320,
    INPUT_JOYSTICK_COUNT = 15,
    INPUT_JOYSTICK_SOURCES = 22,
    INPUT_MOUSE_SOURCES = 10,
    INPUT_NAME_SIZE = 24,
};

// Actions: index i is bit 1 << i of a PadState.
enum InputAction {
    ACTION_RIGHT = 0,
    ACTION_LEFT = 1,
    ACTION_UP = 2,
    ACTION_DOWN = 3,
    ACTION_FORWARD = 4,
    ACTION_BACKWARD = 5,
    ACTION_THROW = 6,
    ACTION_EDITOR_MODE = 7,
    ACTION_JUMP = 8,
    ACTION_FIRE = 9,
    ACTION_EDITOR_INC = 10,
    ACTION_EDITOR_UP = 11,
    ACTION_EDITOR_DEC = 12,
    ACTION_EDITOR_DOWN = 13,
};

// The action bits of a PadState word.
constexpr uint16_t PAD_RIGHT = 1u << ACTION_RIGHT;
constexpr uint16_t PAD_LEFT = 1u << ACTION_LEFT;
constexpr uint16_t PAD_UP = 1u << ACTION_UP;
constexpr uint16_t PAD_DOWN = 1u << ACTION_DOWN;
constexpr uint16_t PAD_THROW = 1u << ACTION_THROW;
constexpr uint16_t PAD_JUMP = 1u << ACTION_JUMP;
constexpr uint16_t PAD_FIRE = 1u << ACTION_FIRE;

// Device types.
enum InputDeviceType {
    INPUT_KEYBOARD = 1,
    INPUT_JOYSTICK = 4,
    INPUT_MOUSE = 5,
};

// A player port's pad for one frame (26 bytes). current = (raw AND the three
// AND masks) OR the three OR masks; pressed and released come from the raw
// device state, unmasked.
struct PadState {
    uint16_t current;
    uint16_t previous;
    uint16_t pressed;
    uint16_t released;
    uint16_t andMask1, orMask1;
    uint16_t andMask2, orMask2;
    uint16_t andMask3, orMask3;
    int16_t axisX, axisY, axisZ;
};
static_assert(sizeof(PadState) == 26, "PadState is 13 16-bit fields");

// Clears a pad: no bits, no axes, AND masks all ones, OR masks zero.
void clearPadState(PadState *pad);
// The start of a step of a pad that a mind fills: previous = current,
// current = 0.
void latchPadState(PadState *pad);
// current = (current AND the three AND masks) OR the three OR masks, then
// pressed and released from current against previous (previous is kept).
void updatePadEdges(PadState *pad);

// A bindable source or key: its code and the name the console shows.
struct InputSource {
    uint16_t code;
    char name[INPUT_NAME_SIZE];
};

typedef void (*InputSourceCallback)(const InputSource *source, void *user);

struct InputDevice;

// The nine operations of every device class, in slot order.
struct InputDeviceOps {
    void (*initDevice)(InputDevice *device);
    void (*listSources)(InputDevice *device, InputSourceCallback callback, void *user);
    // 1 when stored; out-of-range codes, sources and actions are refused.
    int (*setBinding)(InputDevice *device, int source, int action);
    // 1 with the source bound to action; 0 for an action out of range
    // (the joystick answers source 15 "undefined" instead).
    int (*getBinding)(InputDevice *device, int action, InputSource *out);
    void (*pollDevice)(InputDevice *device);
    void (*readPad)(InputDevice *device, PadState *pad);
    // Recorded input: keyboard a uint16_t of action bits, joystick two
    // bytes, mouse a PadState.
    void (*injectInput)(InputDevice *device, const void *recorded);
    void (*clearInput)(InputDevice *device);
    void (*endInputFrame)(InputDevice *device);
};

struct InputDevice {
    const InputDeviceOps *ops;
    uint32_t type;  // InputDeviceType
    uint32_t flags; // bits 4..7 port - 1; joystick bits 0..3 its button count
    char name[INPUT_NAME_SIZE];
};

struct KeyboardDevice {
    InputDevice base;
    uint16_t bindings[INPUT_ACTION_COUNT]; // key codes, 0 = unbound
    uint8_t keys[INPUT_ACTION_COUNT];      // bound key down this frame
    uint8_t previousKeys[INPUT_ACTION_COUNT];
};

struct JoystickDevice {
    InputDevice base;
    uint16_t bindings[INPUT_ACTION_COUNT]; // action -> source
    float axes[3];
    uint8_t buttons[16];
    uint8_t previousButtons[16];
    int16_t directions[3]; // X, Y, Z: -1, 0 or +1 (full deflection only)
    int16_t previousDirections[3];
};

struct MouseSample {
    int32_t x, y, wheel;
    int32_t dx, dy, dwheel;
    uint8_t buttons[3];
};

struct MouseDevice {
    InputDevice base;
    uint8_t bindings[INPUT_ACTION_COUNT]; // action -> source
    MouseSample current;
    MouseSample previous;
    int32_t injectedAxes[3];
    int injected;
};

// Installs the operation tables and the shared source tables (start-up).
void initKeyboardDevice(void);
void initMouseDevice(void);
void initJoystickDevices(void);

// Type 1 keyboard, 4 the joystick of port - 1 (ports 1..15), 5 mouse; NULL
// for anything else. Stores port - 1 in flag bits 4..7, the name and type.
InputDevice *getInputDevice(int type, int port);
// Stores the device in out and returns 1, or returns 0 leaving out alone.
int fetchInputDevice(InputDevice **out, int type, int port);
KeyboardDevice *getKeyboardDevice(void);
MouseDevice *getMouseDevice(void);
// Joystick objects 0..14; NULL outside.
JoystickDevice *getJoystickDevice(int index);

void enableKeyRepeat(void);
void disableKeyRepeat(void);

// Names of actions, joystick and mouse sources (NULL out of range).
const char *getActionName(int action);
const char *getJoystickSourceName(int source);
const char *getMouseSourceName(int source);

// Keyboard state of codes 0..319 (out-of-range codes are never down).
void sampleKeyboard(void);
void updateKeyboard(void);
void endKeyboardFrame(void);
void clearKeyboardState(void);
void setKeyDown(int code);
int isKeyDown(int code);
int isKeyPressed(int code);
int isKeyReleased(int code);
// A press another reader (the console) has taken: the game sees the key
// neither pressed nor down until it is released.
void swallowKeyPress(int code);
// Characters (shifted while either Shift is down; 0 for keys without one)
// of the keys in the asked state, in code order; count values are cleared
// first. Returns how many were stored.
int listKeysDown(uint16_t *values, int count);
int listKeysPressed(uint16_t *values, int count);
int listKeysReleased(uint16_t *values, int count);
// The same over codes 256..319, storing the codes.
int listSpecialKeysDown(uint16_t *values, int count);
int listSpecialKeysPressed(uint16_t *values, int count);
int listSpecialKeysReleased(uint16_t *values, int count);
int listKeyCodesDown(uint16_t *values, int count);
// The key table's name of a code (NULL for 319 and out of range).
const char *getKeyName(int code);
// The key table's plain and shifted characters (0 when none).
int getKeyChar(int code, int shifted);
