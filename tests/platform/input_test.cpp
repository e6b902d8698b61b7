// Input devices driven by scripted window-library input.
#include "platform/input.h"
#include "port/glfw2.h"
#include "port/glfw2_fake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test starts with the fake window library on, every device kind initialised and an empty
// pad. The clear, end-frame, clear sequence also leaves an empty frame behind the current one, so
// no key reads as released on a test's first update.
class Input : public testing::Test {
protected:
    void SetUp() override
    {
        glfw2FakeEnable(1);
        initKeyboardDevice();
        initMouseDevice();
        initJoystickDevices();
        clearPadState(&pad);
        clearKeyboardState();
        endKeyboardFrame();
        clearKeyboardState();
    }
    // Scripted input ends with the test, so it cannot reach code run after it.
    void TearDown() override { glfw2FakeEnable(0); }

    // One frame of a device: poll, then read the pad.
    void frame(InputDevice *device)
    {
        // Poll must come first, because readPad reports what the latest poll gathered. readPad
        // moves the pad's last current into previous and derives pressed and released from the
        // two: current R|L followed by R|D|J gives pressed D|J and released L.
        device->ops->pollDevice(device);
        device->ops->readPad(device, &pad);
    }
    // Every frame writes into this one pad, so edge bits compare each read with the pad's own last
    // read. Because SetUp clears it, a test's first read reports every held action as pressed.
    PadState pad;
};

// Maps an action index to its bit in the pad's 16-bit masks, for actions 0 to 15; bit(15) is
// 0x8000.
constexpr uint16_t bit(int action)
{
    return (uint16_t)(1u << action);
}

TEST_F(Input, KeyboardPadFromScriptedKeys)
{
    InputDevice *keyboard = getInputDevice(INPUT_KEYBOARD, 1);
    ASSERT_NE(keyboard, nullptr);
    keyboard->ops->initDevice(keyboard);

    // RIGHT and LEFT held: both bits, LEFT wins the axis.
    glfw2FakeSetKey(GLFW_KEY_RIGHT, 1);
    glfw2FakeSetKey(GLFW_KEY_LEFT, 1);
    frame(keyboard);
    EXPECT_EQ(pad.current, bit(ACTION_RIGHT) | bit(ACTION_LEFT));
    EXPECT_EQ(pad.pressed, bit(ACTION_RIGHT) | bit(ACTION_LEFT));
    EXPECT_EQ(pad.axisX, -1);
    EXPECT_EQ(pad.axisY, 0);

    // Next frame: LEFT released, DOWN and space (JUMP) pressed.
    glfw2FakeSetKey(GLFW_KEY_LEFT, 0);
    glfw2FakeSetKey(GLFW_KEY_DOWN, 1);
    glfw2FakeSetKey(GLFW_KEY_SPACE, 1);
    frame(keyboard);
    EXPECT_EQ(pad.previous, bit(ACTION_RIGHT) | bit(ACTION_LEFT));
    EXPECT_EQ(pad.current, bit(ACTION_RIGHT) | bit(ACTION_DOWN) | bit(ACTION_JUMP));
    EXPECT_EQ(pad.pressed, bit(ACTION_DOWN) | bit(ACTION_JUMP));
    EXPECT_EQ(pad.released, bit(ACTION_LEFT));
    // DOWN makes axisY +1, so the pad's Y grows downward. axisZ stays 0 because no forward or
    // backward key is held.
    EXPECT_EQ(pad.axisX, 1);
    EXPECT_EQ(pad.axisY, 1);
    EXPECT_EQ(pad.axisZ, 0);
}

// Masks change only what current reports. FIRE is held and counts as pressed on the first frame
// although andMask1 strips it from current. THROW is forced on by orMask2 and never counts as
// pressed. On the held second frame, pressed is 0.
TEST_F(Input, MasksApplyToCurrentButNotToPressed)
{
    InputDevice *keyboard = getInputDevice(INPUT_KEYBOARD, 1);
    keyboard->ops->initDevice(keyboard);
    pad.andMask1 = (uint16_t)~bit(ACTION_FIRE);
    pad.orMask2 = bit(ACTION_THROW);
    glfw2FakeSetKey(GLFW_KEY_RCTRL, 1); // FIRE
    frame(keyboard);
    EXPECT_EQ(pad.current, bit(ACTION_THROW));
    EXPECT_EQ(pad.pressed, bit(ACTION_FIRE));
    frame(keyboard);
    EXPECT_EQ(pad.current, bit(ACTION_THROW));
    EXPECT_EQ(pad.pressed, 0);
}

// The keyboard's injectInput takes a 16-bit action mask, which readPad reports as current and
// derives the axes from, so UP gives axisY -1. endInputFrame drops the injected actions, so the
// next read reports them as released.
TEST_F(Input, KeyboardInjectionAddsActions)
{
    KeyboardDevice *keyboard = getKeyboardDevice();
    InputDevice *device = &keyboard->base;
    device->ops->initDevice(device);
    uint16_t recorded = bit(ACTION_UP) | bit(ACTION_FIRE) | bit(ACTION_FORWARD);
    device->ops->clearInput(device);
    device->ops->injectInput(device, &recorded);
    device->ops->readPad(device, &pad);
    // Forward is never reported by the keyboard.
    EXPECT_EQ(pad.current, bit(ACTION_UP) | bit(ACTION_FIRE));
    EXPECT_EQ(pad.axisY, -1);
    device->ops->endInputFrame(device);
    device->ops->readPad(device, &pad);
    EXPECT_EQ(pad.current, 0);
    EXPECT_EQ(pad.released, bit(ACTION_UP) | bit(ACTION_FIRE));
}

// Joystick port 2 reads the window library's joystick 1, one below the port. An axis only counts
// at exactly ±1.0: at 0.99 neither a bit nor the axis value is set.
TEST_F(Input, JoystickNeedsFullDeflection)
{
    InputDevice *joystick = getInputDevice(INPUT_JOYSTICK, 2);
    ASSERT_NE(joystick, nullptr);
    joystick->ops->initDevice(joystick);
    const unsigned char noButtons[4] = {};
    float axes[3] = {0.99f, 0.0f, 0.0f};
    glfw2FakeSetJoystick(1, 1, axes, 3, noButtons, 4);
    frame(joystick);
    EXPECT_EQ(pad.current, 0);
    EXPECT_EQ(pad.axisX, 0);

    axes[0] = 1.0f;
    glfw2FakeSetJoystick(1, 1, axes, 3, noButtons, 4);
    frame(joystick);
    EXPECT_EQ(pad.current, bit(ACTION_RIGHT));
    EXPECT_EQ(pad.pressed, bit(ACTION_RIGHT));
    EXPECT_EQ(pad.axisX, 1);

    // Full left to full right in one frame: neither a press nor a release.
    axes[0] = -1.0f;
    glfw2FakeSetJoystick(1, 1, axes, 3, noButtons, 4);
    frame(joystick);
    EXPECT_EQ(pad.current, bit(ACTION_LEFT));
    axes[0] = 1.0f;
    glfw2FakeSetJoystick(1, 1, axes, 3, noButtons, 4);
    frame(joystick);
    EXPECT_EQ(pad.current, bit(ACTION_RIGHT));
    EXPECT_EQ(pad.pressed, 0);
    EXPECT_EQ(pad.released, 0);

    // Stick up (Y positive upward in the window library) is UP; back to rest
    // releases it.
    float up[3] = {0.0f, 1.0f, -1.0f};
    glfw2FakeSetJoystick(1, 1, up, 3, noButtons, 4);
    frame(joystick);
    // The third axis at -1 gives FORWARD and axisZ -1. The pad's Y runs opposite to the window
    // library's, so UP reports axisY -1.
    EXPECT_EQ(pad.current, bit(ACTION_UP) | bit(ACTION_FORWARD));
    EXPECT_EQ(pad.axisY, -1);
    EXPECT_EQ(pad.axisZ, -1);
    float rest[3] = {};
    glfw2FakeSetJoystick(1, 1, rest, 3, noButtons, 4);
    frame(joystick);
    EXPECT_EQ(pad.released, bit(ACTION_UP) | bit(ACTION_FORWARD));
}

// Button i of a joystick is source i + 6 in one table shared by all joysticks, so one setBinding
// changes every joystick's mapping.
TEST_F(Input, JoystickButtonsGoThroughTheSharedTable)
{
    InputDevice *joystick = getInputDevice(INPUT_JOYSTICK, 1);
    joystick->ops->initDevice(joystick);
    unsigned char buttons[16] = {};
    buttons[0] = 1;  // source 6 -> THROW
    buttons[12] = 1; // source 18 -> action 15
    glfw2FakeSetJoystick(0, 1, nullptr, 0, buttons, 16);
    // flags holds the joystick index from bit 4 up and the button count in bits 0 to 3, capped at
    // 15. Port 1 is index 0 and 16 buttons cap to 15, so flags is 15.
    EXPECT_EQ(getInputDevice(INPUT_JOYSTICK, 1)->flags, 15u); // port 1, button count 16 kept to 4 bits
    frame(joystick);
    EXPECT_EQ(pad.current, bit(ACTION_THROW) | bit(15));

    // Binding source BUTTON0 to FIRE moves it for every joystick.
    EXPECT_EQ(joystick->ops->setBinding(joystick, 6, ACTION_FIRE), 1);
    frame(joystick);
    EXPECT_EQ(pad.current, bit(ACTION_FIRE) | bit(15));
    InputSource source;
    ASSERT_EQ(joystick->ops->getBinding(joystick, ACTION_FIRE, &source), 1);
    EXPECT_EQ(source.code, 6);
    EXPECT_STREQ(source.name, "BUTTON0");
}

TEST_F(Input, JoystickInjectionFromTwoBytes)
{
    // Port 3 has no scripted joystick. The joystick's injectInput takes a byte array rather than
    // the keyboard's 16-bit mask, and readPad reports from it without a poll.
    InputDevice *joystick = getInputDevice(INPUT_JOYSTICK, 3);
    joystick->ops->initDevice(joystick);
    const uint8_t recorded[2] = {0x01 | 0x08 | 0x30 | 0x80, 0x01};
    joystick->ops->clearInput(joystick);
    joystick->ops->injectInput(joystick, recorded);
    joystick->ops->readPad(joystick, &pad);
    // X +1, Y +1 (down), button 1 (THROW's neighbour EDITOR MODE), button 2.
    EXPECT_EQ(pad.axisX, 1);
    EXPECT_EQ(pad.axisY, 1);
    EXPECT_EQ(pad.current, bit(ACTION_RIGHT) | bit(ACTION_DOWN) | bit(7) | bit(8));
}

TEST_F(Input, MouseAveragesMovementOverTwoPolls)
{
    InputDevice *mouse = getInputDevice(INPUT_MOUSE, 2);
    ASSERT_NE(mouse, nullptr);
    mouse->ops->initDevice(mouse);
    // Two polls at one spot leave both movements the average uses at zero. A 10-pixel step then
    // gives axisX (10 + 0) / 2 = 5, with RIGHT set from the raw step. The next poll gives (0 + 10)
    // / 2 = 5 again but no RIGHT, since that poll itself moved nothing.
    glfw2FakeSetMousePos(100, 50);
    frame(mouse);
    frame(mouse);
    glfw2FakeSetMousePos(110, 50);
    frame(mouse);
    EXPECT_EQ(pad.axisX, 5);
    EXPECT_EQ(pad.current, bit(ACTION_RIGHT));
    EXPECT_EQ(pad.pressed, bit(ACTION_RIGHT));
    frame(mouse);
    EXPECT_EQ(pad.axisX, 5);
    EXPECT_EQ(pad.current, 0);
    EXPECT_EQ(pad.pressed, 0);
    EXPECT_EQ(pad.released, bit(ACTION_RIGHT));

    // Negative movement cuts toward zero; the wheel drives FORWARD/BACKWARD.
    glfw2FakeSetMousePos(107, 45);
    glfw2FakeSetMouseWheel(-1);
    glfw2FakeSetMouseButton(GLFW_MOUSE_BUTTON_LEFT, 1);
    frame(mouse);
    // The step of -3, -5 averaged with the last poll's zero is -1.5 and -2.5, cut to -1 and -2.
    // Falling y gives UP, the wheel's -1 gives FORWARD while axisZ stays 0, and the left button
    // gives bit 6.
    EXPECT_EQ(pad.axisX, -1);
    EXPECT_EQ(pad.axisY, -2);
    EXPECT_EQ(pad.axisZ, 0);
    EXPECT_EQ(pad.current, bit(ACTION_LEFT) | bit(ACTION_UP) | bit(ACTION_FORWARD) | bit(6));
}

TEST_F(Input, MouseInjectionAndFixedBindings)
{
    MouseDevice *mouse = getMouseDevice();
    InputDevice *device = &mouse->base;
    device->ops->initDevice(device);
    PadState recorded;
    clearPadState(&recorded);
    recorded.current = bit(ACTION_LEFT) | bit(ACTION_DOWN) | bit(7);
    recorded.axisX = -3;
    recorded.axisY = 4;
    // The mouse's injectInput takes a whole PadState, whose axes and current readPad returns
    // unchanged.
    device->ops->injectInput(device, &recorded);
    device->ops->readPad(device, &pad);
    EXPECT_EQ(pad.axisX, -3);
    EXPECT_EQ(pad.axisY, 4);
    EXPECT_EQ(pad.current, bit(ACTION_LEFT) | bit(ACTION_DOWN) | bit(7));

    // Mouse bindings are fixed, so setBinding returns 0. getBinding still answers, with code 9 for
    // FIRE and code 0 for action 15.
    EXPECT_EQ(device->ops->setBinding(device, 0, ACTION_FIRE), 0);
    InputSource source;
    ASSERT_EQ(device->ops->getBinding(device, ACTION_FIRE, &source), 1);
    EXPECT_EQ(source.code, 9);
    EXPECT_STREQ(source.name, "UNDEFINED");
    ASSERT_EQ(device->ops->getBinding(device, 15, &source), 1);
    EXPECT_EQ(source.code, 0);
}

TEST_F(Input, OutOfRangeBindingsAreRefused)
{
    InputDevice *keyboard = getInputDevice(INPUT_KEYBOARD, 1);
    InputDevice *joystick = getInputDevice(INPUT_JOYSTICK, 1);
    keyboard->ops->initDevice(keyboard);
    joystick->ops->initDevice(joystick);
    // Keyboard sources run 0 to 319 and actions 0 to 15, while joystick sources run 0 to 21. Each
    // case falls outside one of these ranges, so setBinding must return 0.
    struct Case {
        InputDevice *device;
        int source, action;
    } refused[] = {
        {keyboard, 5000, 0}, {keyboard, 320, 0},  {keyboard, -1, 0},   {keyboard, 32, 16},
        {keyboard, 32, -1},  {keyboard, 32, 999}, {joystick, 22, 0},   {joystick, -1, 0},
        {joystick, 0, 16},   {joystick, 0, -5},   {joystick, 65535, 3},
    };
    for (const Case &c : refused)
        EXPECT_EQ(c.device->ops->setBinding(c.device, c.source, c.action), 0) << c.source << " " << c.action;
    InputSource source;
    EXPECT_EQ(keyboard->ops->getBinding(keyboard, 16, &source), 0);
    EXPECT_EQ(keyboard->ops->getBinding(keyboard, -1, &source), 0);
    ASSERT_EQ(joystick->ops->getBinding(joystick, 16, &source), 1);
    EXPECT_EQ(source.code, 15);
    EXPECT_STREQ(source.name, "undefined");
    // The defaults are untouched and still work.
    glfw2FakeSetKey(GLFW_KEY_KP_ADD, 1);
    frame(keyboard);
    EXPECT_EQ(pad.current, bit(ACTION_EDITOR_INC));
    // 319, the top keyboard source, is still accepted after the refusals.
    EXPECT_EQ(keyboard->ops->setBinding(keyboard, 319, ACTION_FIRE), 1);
}

TEST_F(Input, KeyboardBindingNames)
{
    InputDevice *keyboard = getInputDevice(INPUT_KEYBOARD, 1);
    keyboard->ops->initDevice(keyboard);
    struct NameCase {
        int code;
        const char *name;
    } cases[] = {
        {0, "UNDEFINED"}, {32, "SPACE"},  {'Q', "Q"},        {'7', "7"},        {257, "ESC"},
        {288, "RSHIFT"},  {294, "ENTER"}, {317, "KP_EQU"},   {318, "KP_ENTER"}, {319, ""},
        {256, ""},
    };
    // Each code is bound to JUMP and read back. Codes with no name, such as 256 and 319, come back
    // with an empty string.
    for (const NameCase &c : cases) {
        ASSERT_EQ(keyboard->ops->setBinding(keyboard, c.code, ACTION_JUMP), 1);
        InputSource source;
        ASSERT_EQ(keyboard->ops->getBinding(keyboard, ACTION_JUMP, &source), 1);
        EXPECT_EQ(source.code, c.code);
        EXPECT_STREQ(source.name, c.name) << c.code;
    }
    std::vector<std::string> names;
    // listSources calls the callback once per named source and passes the vector through the user
    // pointer. The lambda captures nothing, so it converts to a plain function pointer.
    keyboard->ops->listSources(
        keyboard, [](const InputSource *s, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(s->name); },
        &names);
    ASSERT_EQ(names.size(), 1u + 10u + 26u + 63u);
    EXPECT_EQ(names[0], "SPACE");
    EXPECT_EQ(names[1], "0");
    EXPECT_EQ(names[11], "A");
    // ESC (code 257) comes right after the letters at index 37, and KP_ENTER (code 318) is at
    // index 98.
    EXPECT_EQ(names[37], "ESC");
    EXPECT_EQ(names[98], "KP_ENTER");
}

TEST_F(Input, DeviceFetching)
{
    // Type 2 gives no device. Joystick ports run 1 to 15, so ports 0 and 16 give none.
    EXPECT_EQ(getInputDevice(2, 1), nullptr);
    EXPECT_EQ(getInputDevice(INPUT_JOYSTICK, 0), nullptr);
    EXPECT_EQ(getInputDevice(INPUT_JOYSTICK, 16), nullptr);
    InputDevice *mouse = getInputDevice(INPUT_MOUSE, 2);
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->type, (uint32_t)INPUT_MOUSE);
    // Bits 4 to 7 of a mouse's flags hold the port minus one, which is 1 for port 2.
    EXPECT_EQ((mouse->flags >> 4) & 15, 1u);
    EXPECT_STREQ(mouse->name, "GLFW Mouse");
    EXPECT_STREQ(getInputDevice(INPUT_KEYBOARD, 1)->name, "GLFW Keyboard");
    const unsigned char buttons[6] = {};
    glfw2FakeSetJoystick(14, 1, nullptr, 0, buttons, 6);
    InputDevice *joystick = nullptr;
    // fetchInputDevice stores the device and returns 1. Port 15 is joystick index 14, so its flags
    // are (14 << 4) | 6 for the 6 scripted buttons.
    ASSERT_EQ(fetchInputDevice(&joystick, INPUT_JOYSTICK, 15), 1);
    EXPECT_EQ(joystick, &getJoystickDevice(14)->base);
    EXPECT_EQ(joystick->flags, (14u << 4) | 6u);
    EXPECT_STREQ(joystick->name, "GLFW Joystick");
    InputDevice *unchanged = joystick;
    // For an unknown type, fetchInputDevice returns 0 and leaves the pointer as it was.
    EXPECT_EQ(fetchInputDevice(&unchanged, 3, 1), 0);
    EXPECT_EQ(unchanged, joystick);
    EXPECT_EQ(getJoystickDevice(15), nullptr);
}

TEST_F(Input, KeyboardStateAndCharacterLists)
{
    // With Shift and key 38 held, listKeysDown counts both keys, writes 0 for Shift and zeroes the
    // unused slots, as values[2], set to 9 beforehand, shows.
    glfw2FakeSetKey(GLFW_KEY_LSHIFT, 1);
    glfw2FakeSetKey(38, 1);
    updateKeyboard();
    uint16_t values[4] = {9, 9, 9, 9};
    // '&' row shifted gives '1'; the Shift row has no character.
    ASSERT_EQ(listKeysDown(values, 4), 2);
    EXPECT_EQ(values[0], '1');
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 0);
    // Only Shift is listed among the special keys pressed; key 38, though pressed, is not counted.
    EXPECT_EQ(listSpecialKeysPressed(values, 4), 1);
    EXPECT_EQ(values[0], GLFW_KEY_LSHIFT);
    EXPECT_TRUE(isKeyPressed(38));

    glfw2FakeSetKey(GLFW_KEY_LSHIFT, 0);
    glfw2FakeSetKey('A', 1);
    // With Shift up and 'A' newly down, key 38 is held but no longer pressed and Shift reads as
    // released. Characters now come unshifted: 'a' for A and '&' for 38.
    updateKeyboard();
    EXPECT_TRUE(isKeyDown(38));
    EXPECT_FALSE(isKeyPressed(38));
    EXPECT_TRUE(isKeyReleased(GLFW_KEY_LSHIFT));
    ASSERT_EQ(listKeysPressed(values, 4), 1);
    EXPECT_EQ(values[0], 'a');
    ASSERT_EQ(listKeysDown(values, 1), 1); // stops at the count
    EXPECT_EQ(values[0], '&');
    // listKeyCodesDown gives raw codes rather than characters, here in ascending order: 38, then
    // 65 for 'A'.
    ASSERT_EQ(listKeyCodesDown(values, 4), 2);
    EXPECT_EQ(values[0], 38);
    EXPECT_EQ(values[1], 'A');

    // 320 and -1 change nothing; isKeyDown(320) stays false.
    setKeyDown(320);
    setKeyDown(-1);
    setKeyDown(GLFW_KEY_KP_ENTER);
    EXPECT_TRUE(isKeyDown(GLFW_KEY_KP_ENTER));
    EXPECT_FALSE(isKeyDown(320));
    EXPECT_FALSE(isKeyPressed(-7));
    // endKeyboardFrame rolls the frame over with nothing down, so key 38, held until now, reads as
    // released.
    endKeyboardFrame();
    EXPECT_FALSE(isKeyDown(38));
    EXPECT_TRUE(isKeyReleased(38));
}

// A press the console took (its closing Escape) reaches the game neither as
// a press nor as held, until the key is released and pressed again.
TEST_F(Input, SwallowedPressStaysOutOfTheGameUntilReleased)
{
    // Taken after the frame's reading: gone for the rest of that frame.
    glfw2FakeSetKey(GLFW_KEY_ESC, 1);
    updateKeyboard();
    ASSERT_TRUE(isKeyPressed(GLFW_KEY_ESC));
    swallowKeyPress(GLFW_KEY_ESC);
    EXPECT_FALSE(isKeyPressed(GLFW_KEY_ESC));
    EXPECT_FALSE(isKeyDown(GLFW_KEY_ESC));
    // Held on: still not the game's.
    updateKeyboard();
    EXPECT_FALSE(isKeyPressed(GLFW_KEY_ESC));
    updateKeyboard();
    EXPECT_FALSE(isKeyDown(GLFW_KEY_ESC));

    glfw2FakeSetKey(GLFW_KEY_ESC, 0);
    updateKeyboard();
    // The release of the swallowed press is hidden from the game too; only the next fresh press
    // counts.
    EXPECT_FALSE(isKeyReleased(GLFW_KEY_ESC));
    glfw2FakeSetKey(GLFW_KEY_ESC, 1);
    updateKeyboard();
    EXPECT_TRUE(isKeyPressed(GLFW_KEY_ESC));
    glfw2FakeSetKey(GLFW_KEY_ESC, 0);
    updateKeyboard();
}

TEST_F(Input, KeyTableRows)
{
    struct Row {
        int code;
        const char *name;
        int plain, shifted;
    } rows[] = {
        {0, "NUL", 0, 0},
        {27, "ESC", 0, 0},
        {32, "space or blank", ' ', ' '},
        {33, "exclamation mark", '!', 0},
        {34, "double quote", '"', '3'},
        {35, "hash mark", '"', '3'},
        {52, "four", '\'', '4'},
        {56, "eight", '7', '8'},
        {65, "A", 'a', 'A'},
        {122, "z", 'z', 'Z'},
        {127, "rub out", 127, 0},
        {150, "", 0, 0},
        {176, "176", 0, 0},
        {199, "nine", 0, '9'},
        {257, "escape", 0, 0},
        {282, "f25", 0, 0},
        {288, "right-shift", 0, 0},
        {302, "keypad-0", '0', '0'},
        {315, "keypad-add", '+', '+'},
        {316, "keypad-dot", '.', '.'},
        {317, "keypad-equal", 0, 0},
        {318, "keypad-enter", 0, 0},
    };
    for (const Row &r : rows) {
        ASSERT_NE(getKeyName(r.code), nullptr) << r.code;
        EXPECT_STREQ(getKeyName(r.code), r.name) << r.code;
        EXPECT_EQ(getKeyChar(r.code, 0), r.plain) << r.code;
        EXPECT_EQ(getKeyChar(r.code, 1), r.shifted) << r.code;
    }
    // Codes 0 to 318 each have a row with a name, which may be empty, plus a plain and a shifted
    // character. getKeyName returns null for 319, 320 and -1.
    EXPECT_EQ(getKeyName(319), nullptr);
    EXPECT_EQ(getKeyName(320), nullptr);
    EXPECT_EQ(getKeyName(-1), nullptr);
    EXPECT_STREQ(getActionName(14), "UNDEFINED_000");
    EXPECT_EQ(getActionName(16), nullptr);
    EXPECT_STREQ(getJoystickSourceName(21), "BUTTON15");
    EXPECT_STREQ(getMouseSourceName(9), "UNDEFINED");
}

} // namespace
