// Scripted input and time for tests: while the fake is on, the GLFW 2 input
// calls (keys, mouse, wheel, joysticks) and the clock read the state set here
// instead of the display, so device code runs without a window. Events can be
// fed in as GLFW 3 would deliver them, through the adapter's own translation.
#pragma once

struct GLFWvidmode;

// Turns the fake on (state cleared) or off.
void glfw2FakeEnable(int on);
int glfw2FakeEnabled(void);
// Clears every key, button, position, wheel, joystick and the clock.
void glfw2FakeReset(void);

// State read by glfwGetKey, glfwGetMouseButton, glfwGetMousePos,
// glfwGetMouseWheel (key codes in the game's key space).
void glfw2FakeSetKey(int key, int down);
void glfw2FakeSetMouseButton(int button, int down);
void glfw2FakeSetMousePos(int x, int y);
void glfw2FakeSetMouseWheel(int position);

// A joystick as glfwGetJoystick* report it (axes already in GLFW 2 sense:
// Y positive upward). present = 0 unplugs it.
void glfw2FakeSetJoystick(int joy, int present, const float *axes, int axisCount, const unsigned char *buttons,
                          int buttonCount);

// The clock glfwGetTime reads while the fake is on.
void glfw2FakeSetTime(double seconds);

// Host events as GLFW 3 delivers them (host key codes and actions 0 release,
// 1 press, 2 repeat); they go through translation, key repeat and the
// callbacks exactly as real events do, and update the fake key state.
void glfw2FakeHostKey(int hostKey, int action);
void glfw2FakeHostChar(unsigned int codepoint);
void glfw2FakeHostScroll(double yoffset);
// A close request from the window manager; returns whether the window
// would close (the close callback allowed it).
int glfw2FakeHostCloseRequest(void);

// The modes glfwGetVideoModes reports, whether the input fake is on or not:
// the first count of modes (count 0: none); a negative count reports the
// display's own again.
void glfw2FakeSetVideoModes(const GLFWvidmode *modes, int count);
