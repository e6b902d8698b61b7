// The GLFW 2 adapter without a display: key-code translation and the
// scripted input of the test fake, fed through the adapter's event path.
#include "port/glfw2.h"
#include "port/glfw2_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct KeyRow {
    int game;
    int host; // GLFW 3's code for the same key
};

// Every special key of the game's key space beside the code GLFW 3 gives it.
const KeyRow specialRows[] = {
    {GLFW_KEY_ESC, 256},       {GLFW_KEY_F1, 290},        {GLFW_KEY_F2, 291},       {GLFW_KEY_F3, 292},
    {GLFW_KEY_F4, 293},        {GLFW_KEY_F5, 294},        {GLFW_KEY_F6, 295},       {GLFW_KEY_F7, 296},
    {GLFW_KEY_F8, 297},        {GLFW_KEY_F9, 298},        {GLFW_KEY_F10, 299},      {GLFW_KEY_F11, 300},
    {GLFW_KEY_F12, 301},       {GLFW_KEY_F13, 302},       {GLFW_KEY_F14, 303},      {GLFW_KEY_F15, 304},
    {GLFW_KEY_F16, 305},       {GLFW_KEY_F17, 306},       {GLFW_KEY_F18, 307},      {GLFW_KEY_F19, 308},
    {GLFW_KEY_F20, 309},       {GLFW_KEY_F21, 310},       {GLFW_KEY_F22, 311},      {GLFW_KEY_F23, 312},
    {GLFW_KEY_F24, 313},       {GLFW_KEY_F25, 314},       {GLFW_KEY_UP, 265},       {GLFW_KEY_DOWN, 264},
    {GLFW_KEY_LEFT, 263},      {GLFW_KEY_RIGHT, 262},     {GLFW_KEY_LSHIFT, 340},   {GLFW_KEY_RSHIFT, 344},
    {GLFW_KEY_LCTRL, 341},     {GLFW_KEY_RCTRL, 345},     {GLFW_KEY_LALT, 342},     {GLFW_KEY_RALT, 346},
    {GLFW_KEY_TAB, 258},       {GLFW_KEY_ENTER, 257},     {GLFW_KEY_BACKSPACE, 259}, {GLFW_KEY_INSERT, 260},
    {GLFW_KEY_DEL, 261},       {GLFW_KEY_PAGEUP, 266},    {GLFW_KEY_PAGEDOWN, 267}, {GLFW_KEY_HOME, 268},
    {GLFW_KEY_END, 269},       {GLFW_KEY_KP_0, 320},      {GLFW_KEY_KP_1, 321},     {GLFW_KEY_KP_2, 322},
    {GLFW_KEY_KP_3, 323},      {GLFW_KEY_KP_4, 324},      {GLFW_KEY_KP_5, 325},     {GLFW_KEY_KP_6, 326},
    {GLFW_KEY_KP_7, 327},      {GLFW_KEY_KP_8, 328},      {GLFW_KEY_KP_9, 329},     {GLFW_KEY_KP_DIVIDE, 331},
    {GLFW_KEY_KP_MULTIPLY, 332}, {GLFW_KEY_KP_SUBTRACT, 333}, {GLFW_KEY_KP_ADD, 334}, {GLFW_KEY_KP_DECIMAL, 330},
    {GLFW_KEY_KP_EQUAL, 336},  {GLFW_KEY_KP_ENTER, 335},
};

TEST(Glfw2Keys, SpecialKeysTranslateBothWays)
{
    // The block is dense: 257 .. 318 in order, nothing missing.
    int expected = 257;
    // Each row must hold a game code one past the last, starting at 257, and must map to and from
    // its host code.
    for (const KeyRow &row : specialRows) {
        EXPECT_EQ(row.game, expected++);
        EXPECT_EQ(glfw2KeyFromHost(row.host), row.game) << "host " << row.host;
        EXPECT_EQ(glfw2KeyToHost(row.game), row.host) << "game " << row.game;
    }
    EXPECT_EQ(expected, 319);
    // Spot checks pin absolute values at both ends and in the middle of the block.
    EXPECT_EQ(GLFW_KEY_ESC, 257);
    EXPECT_EQ(GLFW_KEY_ENTER, 294);
    EXPECT_EQ(GLFW_KEY_RSHIFT, 288);
    EXPECT_EQ(GLFW_KEY_KP_1, 303);
    EXPECT_EQ(GLFW_KEY_KP_ENTER, 318);
}

TEST(Glfw2Keys, PrintableKeysKeepTheirCode)
{
    // Space, punctuation, digits and capitals use the same code on both sides.
    std::vector<int> keys = {' ', '\'', ',', '-', '.', '/', ';', '=', '[', '\\', ']', '`'};
    for (int c = '0'; c <= '9'; c++)
        keys.push_back(c);
    for (int c = 'A'; c <= 'Z'; c++)
        keys.push_back(c);
    for (int key : keys) {
        EXPECT_EQ(glfw2KeyFromHost(key), key);
        EXPECT_EQ(glfw2KeyToHost(key), key);
    }
    // Lower-case letters name the capitals' keys; events report capitals.
    EXPECT_EQ(glfw2KeyToHost('q'), 'Q');
}

TEST(Glfw2Keys, CodesWithoutCounterpartAreUnknown)
{
    // Host codes outside the table, including negative, zero and very large ones, map to
    // GLFW_KEY_UNKNOWN.
    const int hostOnly[] = {-1, 0, 161, 162, 280 /* caps lock */, 343 /* super */, 348 /* menu */, 1000};
    for (int host : hostOnly)
        EXPECT_EQ(glfw2KeyFromHost(host), GLFW_KEY_UNKNOWN) << host;
    // Likewise game codes with no host key, among them control characters, 127, 256 just below the
    // special block and 320 past its end.
    const int gameOnly[] = {-5, 0, 31, 33, 127, 200, 256, 320, 4096};
    for (int key : gameOnly)
        EXPECT_EQ(glfw2KeyToHost(key), GLFW_KEY_UNKNOWN) << key;
}

struct Recorded {
    std::vector<std::pair<int, int>> keys;
    std::vector<int> chars;
    std::vector<int> wheel;
};
// One global record serves all tests, since the callbacks are plain functions with no user
// pointer; the fixture empties it before each test.
Recorded recorded;

void recordKey(int key, int action)
{
    recorded.keys.push_back({key, action});
}
void recordChar(int character, int action)
{
    // Every character event must carry GLFW_PRESS.
    EXPECT_EQ(action, GLFW_PRESS);
    recorded.chars.push_back(character);
}
void recordWheel(int position)
{
    recorded.wheel.push_back(position);
}

class Glfw2Fake : public testing::Test {
protected:
    void SetUp() override
    {
        glfw2FakeEnable(1);
        recorded = Recorded();
        glfwSetKeyCallback(recordKey);
        glfwSetCharCallback(recordChar);
        glfwSetMouseWheelCallback(recordWheel);
        // Key repeat is adapter state that outlives a test, so it is reset to off here.
        glfwDisable(GLFW_KEY_REPEAT);
    }
    void TearDown() override
    {
        // Clearing every callback keeps later tests, including those without the fake, from
        // calling into the recorders.
        glfwSetKeyCallback(nullptr);
        glfwSetCharCallback(nullptr);
        glfwSetMouseWheelCallback(nullptr);
        glfwSetWindowCloseCallback(nullptr);
        glfw2FakeEnable(0);
    }
};

TEST_F(Glfw2Fake, HostKeyEventsArriveInTheGameKeySpace)
{
    // Host code 257 is GLFW 3's Enter; the adapter tracks its state and reports it under
    // GLFW_KEY_ENTER.
    glfw2FakeHostKey(257 /* GLFW 3 Enter */, 1);
    EXPECT_EQ(glfwGetKey(GLFW_KEY_ENTER), GLFW_PRESS);
    glfw2FakeHostKey(257, 0);
    EXPECT_EQ(glfwGetKey(GLFW_KEY_ENTER), GLFW_RELEASE);
    // A host key with no game code reaches no callback, so only the Enter press and release are
    // recorded.
    glfw2FakeHostKey(343 /* super: no counterpart */, 1);
    ASSERT_EQ(recorded.keys.size(), 2u);
    EXPECT_EQ(recorded.keys[0], std::make_pair(GLFW_KEY_ENTER, GLFW_PRESS));
    EXPECT_EQ(recorded.keys[1], std::make_pair(GLFW_KEY_ENTER, GLFW_RELEASE));
}

TEST_F(Glfw2Fake, KeyRepeatSwitchGatesRepeatedKeysAndCharacters)
{
    // Off: a held key gives one press and one character.
    glfw2FakeHostKey('A', 1);
    glfw2FakeHostChar('a');
    // Action 2 is a host repeat. With repeat off it is dropped, and so is the character that comes
    // with it, leaving only press and release.
    glfw2FakeHostKey('A', 2);
    glfw2FakeHostChar('a');
    glfw2FakeHostKey('A', 0);
    EXPECT_EQ(recorded.keys.size(), 2u);
    EXPECT_EQ(recorded.chars, std::vector<int>({'a'}));

    // On: repeats arrive as presses, and their characters too.
    recorded = Recorded();
    // With repeat on, the repeat reaches the key callback as a second GLFW_PRESS, not as an action
    // of its own.
    glfwEnable(GLFW_KEY_REPEAT);
    glfw2FakeHostKey('A', 1);
    glfw2FakeHostChar('a');
    glfw2FakeHostKey('A', 2);
    glfw2FakeHostChar('a');
    ASSERT_EQ(recorded.keys.size(), 2u);
    EXPECT_EQ(recorded.keys[1], std::make_pair(int('A'), GLFW_PRESS));
    EXPECT_EQ(recorded.chars, std::vector<int>({'a', 'a'}));
}

TEST_F(Glfw2Fake, ScriptedMouseAndWheel)
{
    glfw2FakeSetMousePos(-12, 40);
    glfw2FakeSetMouseButton(GLFW_MOUSE_BUTTON_RIGHT, 1);
    int x = 0, y = 0;
    glfwGetMousePos(&x, &y);
    EXPECT_EQ(x, -12);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_RIGHT), GLFW_PRESS);
    EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT), GLFW_RELEASE);
    // Button numbers out of range read as released.
    EXPECT_EQ(glfwGetMouseButton(99), GLFW_RELEASE);

    // The wheel callback and glfwGetMouseWheel both give the running total of scroll offsets: 1,
    // then 1+1 = 2, then 2-3 = -1.
    glfw2FakeHostScroll(1.0);
    glfw2FakeHostScroll(1.0);
    glfw2FakeHostScroll(-3.0);
    EXPECT_EQ(recorded.wheel, std::vector<int>({1, 2, -1}));
    EXPECT_EQ(glfwGetMouseWheel(), -1);
}

TEST_F(Glfw2Fake, JoysticksFillAndZeroTheCallersArrays)
{
    const float axes[3] = {1.0f, -0.5f, 0.25f};
    const unsigned char buttons[4] = {1, 0, 1, 0};
    glfw2FakeSetJoystick(2, 1, axes, 3, buttons, 4);
    EXPECT_EQ(glfwGetJoystickParam(2, GLFW_PRESENT), 1);
    EXPECT_EQ(glfwGetJoystickParam(2, GLFW_AXES), 3);
    EXPECT_EQ(glfwGetJoystickParam(2, GLFW_BUTTONS), 4);
    // An absent joystick and numbers out of range, 16 or negative, all report not present.
    EXPECT_EQ(glfwGetJoystickParam(3, GLFW_PRESENT), 0);
    EXPECT_EQ(glfwGetJoystickParam(16, GLFW_PRESENT), 0);
    EXPECT_EQ(glfwGetJoystickParam(-1, GLFW_PRESENT), 0);

    float pos[5] = {9, 9, 9, 9, 9};
    // The call returns the 3 axes the stick has, though 5 were asked for, and zeroes the slots
    // past them, overwriting the 9s.
    EXPECT_EQ(glfwGetJoystickPos(2, pos, 5), 3);
    EXPECT_FLOAT_EQ(pos[0], 1.0f);
    EXPECT_FLOAT_EQ(pos[1], -0.5f);
    EXPECT_FLOAT_EQ(pos[3], 0.0f);
    EXPECT_FLOAT_EQ(pos[4], 0.0f);

    unsigned char state[16];
    memset(state, 7, sizeof(state));
    // Buttons work the same way. The 4 buttons are copied as press or release and the other 12
    // slots are set to release rather than left at 7, while an absent stick returns 0.
    EXPECT_EQ(glfwGetJoystickButtons(2, state, 16), 4);
    EXPECT_EQ(state[0], GLFW_PRESS);
    EXPECT_EQ(state[1], GLFW_RELEASE);
    EXPECT_EQ(state[15], GLFW_RELEASE);
    EXPECT_EQ(glfwGetJoystickButtons(5, state, 16), 0);
}

TEST_F(Glfw2Fake, ClockAndKeyRangeChecks)
{
    glfw2FakeSetTime(12.5);
    EXPECT_DOUBLE_EQ(glfwGetTime(), 12.5);
    // glfwSetTime replaces the time the fake was given.
    glfwSetTime(0.0);
    EXPECT_DOUBLE_EQ(glfwGetTime(), 0.0);

    glfw2FakeSetKey(GLFW_KEY_KP_ENTER, 1);
    EXPECT_EQ(glfwGetKey(GLFW_KEY_KP_ENTER), GLFW_PRESS);
    // Key codes outside the adapter's range are ignored when set and read as released, as is -1.
    glfw2FakeSetKey(5000, 1);
    EXPECT_EQ(glfwGetKey(5000), GLFW_RELEASE);
    EXPECT_EQ(glfwGetKey(-1), GLFW_RELEASE);
}

// A close callback returning 0 refuses the close.
int refuseClose()
{
    return 0;
}

TEST_F(Glfw2Fake, CloseCallbackDecides)
{
    // With no close callback set, a host close request is accepted and returns 1.
    EXPECT_EQ(glfw2FakeHostCloseRequest(), 1);
    glfwSetWindowCloseCallback(refuseClose);
    EXPECT_EQ(glfw2FakeHostCloseRequest(), 0);
}

TEST(Glfw2NoWindow, WindowCallsAreHarmlessWithoutAWindow)
{
    // Without glfwInit or a window, queries give fixed answers. The window reads as not opened
    // with a refresh rate of 60, and there are no extensions or procedure addresses, whether the
    // name is empty, contains a space or is null.
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
    EXPECT_EQ(glfwGetWindowParam(GLFW_REFRESH_RATE), 60);
    EXPECT_EQ(glfwExtensionSupported(""), 0);
    EXPECT_EQ(glfwExtensionSupported("GL_EXT two"), 0);
    EXPECT_EQ(glfwExtensionSupported(nullptr), 0);
    EXPECT_EQ(glfwGetProcAddress("glBegin"), nullptr);
    EXPECT_EQ(glfwOpenWindow(64, 64, 8, 8, 8, 8, 24, 0, GLFW_WINDOW), 0); // not initialised
    GLFWvidmode mode = {1, 1, 1, 1, 1};
    // The desktop mode's width is set to 0 rather than left at 1, and swapping and polling simply
    // return.
    glfwGetDesktopMode(&mode);
    EXPECT_EQ(mode.Width, 0);
    glfwSwapBuffers();
    glfwPollEvents();
}

} // namespace
