// The window library as the game knows it: the GLFW 2 calls, names and
// semantics, carried out over GLFW 3.
//
// Everything outside port/ includes this header and never GLFW 3's own; the
// two must not meet in one file, since their constants share names with other
// values. Key codes are the game's key space (printable keys by their
// character, Esc 257, F1 258 ... F25 282, arrows 283..286, Shift 287/288,
// Ctrl 289/290, Alt 291/292, Tab 293, Enter 294 ... keypad 0 302 ... keypad
// Enter 318); the adapter translates GLFW 3 key codes into it.
#pragma once

#include <cstddef>

// Key and button actions.
#define GLFW_RELEASE 0
#define GLFW_PRESS 1

// Key codes of the game's key space.
#define GLFW_KEY_UNKNOWN -1
#define GLFW_KEY_SPACE 32
#define GLFW_KEY_SPECIAL 256
#define GLFW_KEY_ESC (GLFW_KEY_SPECIAL + 1)
#define GLFW_KEY_F1 (GLFW_KEY_SPECIAL + 2)
#define GLFW_KEY_F2 (GLFW_KEY_SPECIAL + 3)
#define GLFW_KEY_F3 (GLFW_KEY_SPECIAL + 4)
#define GLFW_KEY_F4 (GLFW_KEY_SPECIAL + 5)
#define GLFW_KEY_F5 (GLFW_KEY_SPECIAL + 6)
#define GLFW_KEY_F6 (GLFW_KEY_SPECIAL + 7)
#define GLFW_KEY_F7 (GLFW_KEY_SPECIAL + 8)
#define GLFW_KEY_F8 (GLFW_KEY_SPECIAL + 9)
#define GLFW_KEY_F9 (GLFW_KEY_SPECIAL + 10)
#define GLFW_KEY_F10 (GLFW_KEY_SPECIAL + 11)
#define GLFW_KEY_F11 (GLFW_KEY_SPECIAL + 12)
#define GLFW_KEY_F12 (GLFW_KEY_SPECIAL + 13)
#define GLFW_KEY_F13 (GLFW_KEY_SPECIAL + 14)
#define GLFW_KEY_F14 (GLFW_KEY_SPECIAL + 15)
#define GLFW_KEY_F15 (GLFW_KEY_SPECIAL + 16)
#define GLFW_KEY_F16 (GLFW_KEY_SPECIAL + 17)
#define GLFW_KEY_F17 (GLFW_KEY_SPECIAL + 18)
#define GLFW_KEY_F18 (GLFW_KEY_SPECIAL + 19)
#define GLFW_KEY_F19 (GLFW_KEY_SPECIAL + 20)
#define GLFW_KEY_F20 (GLFW_KEY_SPECIAL + 21)
#define GLFW_KEY_F21 (GLFW_KEY_SPECIAL + 22)
#define GLFW_KEY_F22 (GLFW_KEY_SPECIAL + 23)
#define GLFW_KEY_F23 (GLFW_KEY_SPECIAL + 24)
#define GLFW_KEY_F24 (GLFW_KEY_SPECIAL + 25)
#define GLFW_KEY_F25 (GLFW_KEY_SPECIAL + 26)
#define GLFW_KEY_UP (GLFW_KEY_SPECIAL + 27)
#define GLFW_KEY_DOWN (GLFW_KEY_SPECIAL + 28)
#define GLFW_KEY_LEFT (GLFW_KEY_SPECIAL + 29)
#define GLFW_KEY_RIGHT (GLFW_KEY_SPECIAL + 30)
#define GLFW_KEY_LSHIFT (GLFW_KEY_SPECIAL + 31)
#define GLFW_KEY_RSHIFT (GLFW_KEY_SPECIAL + 32)
#define GLFW_KEY_LCTRL (GLFW_KEY_SPECIAL + 33)
#define GLFW_KEY_RCTRL (GLFW_KEY_SPECIAL + 34)
#define GLFW_KEY_LALT (GLFW_KEY_SPECIAL + 35)
#define GLFW_KEY_RALT (GLFW_KEY_SPECIAL + 36)
#define GLFW_KEY_TAB (GLFW_KEY_SPECIAL + 37)
#define GLFW_KEY_ENTER (GLFW_KEY_SPECIAL + 38)
#define GLFW_KEY_BACKSPACE (GLFW_KEY_SPECIAL + 39)
#define GLFW_KEY_INSERT (GLFW_KEY_SPECIAL + 40)
#define GLFW_KEY_DEL (GLFW_KEY_SPECIAL + 41)
#define GLFW_KEY_PAGEUP (GLFW_KEY_SPECIAL + 42)
#define GLFW_KEY_PAGEDOWN (GLFW_KEY_SPECIAL + 43)
#define GLFW_KEY_HOME (GLFW_KEY_SPECIAL + 44)
#define GLFW_KEY_END (GLFW_KEY_SPECIAL + 45)
#define GLFW_KEY_KP_0 (GLFW_KEY_SPECIAL + 46)
#define GLFW_KEY_KP_1 (GLFW_KEY_SPECIAL + 47)
#define GLFW_KEY_KP_2 (GLFW_KEY_SPECIAL + 48)
#define GLFW_KEY_KP_3 (GLFW_KEY_SPECIAL + 49)
#define GLFW_KEY_KP_4 (GLFW_KEY_SPECIAL + 50)
#define GLFW_KEY_KP_5 (GLFW_KEY_SPECIAL + 51)
#define GLFW_KEY_KP_6 (GLFW_KEY_SPECIAL + 52)
#define GLFW_KEY_KP_7 (GLFW_KEY_SPECIAL + 53)
#define GLFW_KEY_KP_8 (GLFW_KEY_SPECIAL + 54)
#define GLFW_KEY_KP_9 (GLFW_KEY_SPECIAL + 55)
#define GLFW_KEY_KP_DIVIDE (GLFW_KEY_SPECIAL + 56)
#define GLFW_KEY_KP_MULTIPLY (GLFW_KEY_SPECIAL + 57)
#define GLFW_KEY_KP_SUBTRACT (GLFW_KEY_SPECIAL + 58)
#define GLFW_KEY_KP_ADD (GLFW_KEY_SPECIAL + 59)
#define GLFW_KEY_KP_DECIMAL (GLFW_KEY_SPECIAL + 60)
#define GLFW_KEY_KP_EQUAL (GLFW_KEY_SPECIAL + 61)
#define GLFW_KEY_KP_ENTER (GLFW_KEY_SPECIAL + 62)
#define GLFW_KEY_KP_NUM_LOCK (GLFW_KEY_SPECIAL + 63)
// Key codes 0 .. GLFW_KEY_LAST; the game's key bitmaps hold 320 codes.
#define GLFW_KEY_LAST GLFW_KEY_KP_NUM_LOCK

// Mouse buttons.
#define GLFW_MOUSE_BUTTON_1 0
#define GLFW_MOUSE_BUTTON_2 1
#define GLFW_MOUSE_BUTTON_3 2
#define GLFW_MOUSE_BUTTON_LAST 7
#define GLFW_MOUSE_BUTTON_LEFT GLFW_MOUSE_BUTTON_1
#define GLFW_MOUSE_BUTTON_RIGHT GLFW_MOUSE_BUTTON_2
#define GLFW_MOUSE_BUTTON_MIDDLE GLFW_MOUSE_BUTTON_3

// Joysticks 0..15.
#define GLFW_JOYSTICK_1 0
#define GLFW_JOYSTICK_LAST 15

// glfwOpenWindow modes.
#define GLFW_WINDOW 0x00010001
#define GLFW_FULLSCREEN 0x00010002

// glfwGetWindowParam and glfwOpenWindowHint tokens.
#define GLFW_OPENED 0x00020001
#define GLFW_ACTIVE 0x00020002
#define GLFW_ICONIFIED 0x00020003
#define GLFW_ACCELERATED 0x00020004
#define GLFW_RED_BITS 0x00020005
#define GLFW_GREEN_BITS 0x00020006
#define GLFW_BLUE_BITS 0x00020007
#define GLFW_ALPHA_BITS 0x00020008
#define GLFW_DEPTH_BITS 0x00020009
#define GLFW_STENCIL_BITS 0x0002000A
#define GLFW_REFRESH_RATE 0x0002000B
#define GLFW_ACCUM_RED_BITS 0x0002000C
#define GLFW_ACCUM_GREEN_BITS 0x0002000D
#define GLFW_ACCUM_BLUE_BITS 0x0002000E
#define GLFW_ACCUM_ALPHA_BITS 0x0002000F
#define GLFW_AUX_BUFFERS 0x00020010
#define GLFW_STEREO 0x00020011
#define GLFW_WINDOW_NO_RESIZE 0x00020012
#define GLFW_FSAA_SAMPLES 0x00020013
#define GLFW_OPENGL_VERSION_MAJOR 0x00020014
#define GLFW_OPENGL_VERSION_MINOR 0x00020015

// glfwEnable / glfwDisable tokens.
#define GLFW_MOUSE_CURSOR 0x00030001
#define GLFW_STICKY_KEYS 0x00030002
#define GLFW_STICKY_MOUSE_BUTTONS 0x00030003
#define GLFW_SYSTEM_KEYS 0x00030004
#define GLFW_KEY_REPEAT 0x00030005
#define GLFW_AUTO_POLL_EVENTS 0x00030006

// glfwGetJoystickParam tokens.
#define GLFW_PRESENT 0x00050001
#define GLFW_AXES 0x00050002
#define GLFW_BUTTONS 0x00050003

// A video mode: size and colour bits.
struct GLFWvidmode {
    int Width, Height;
    int RedBits, GreenBits, BlueBits;
};

typedef void (*GLFWwindowsizefun)(int width, int height);
typedef int (*GLFWwindowclosefun)(void);
typedef void (*GLFWwindowrefreshfun)(void);
typedef void (*GLFWmousebuttonfun)(int button, int action);
typedef void (*GLFWmouseposfun)(int x, int y);
typedef void (*GLFWmousewheelfun)(int position);
typedef void (*GLFWkeyfun)(int key, int action);
typedef void (*GLFWcharfun)(int character, int action);

// Library. glfwInit returns 1 on success, 0 when no display can be used.
int glfwInit(void);
// Not in GLFW 2: starts loading the OpenGL driver in the background, so that
// the first window opens sooner while the caller starts its other work. The
// next glfwOpenWindow (or glfwTerminate) waits for it. Nothing happens
// before glfwInit or while a window is open.
void glfwPreloadDriver(void);
// 1 while that driver is still loading: the time the next glfwOpenWindow
// would spend waiting.
int glfwDriverLoading(void);
void glfwTerminate(void);
void glfwGetVersion(int *major, int *minor, int *rev);
// Not in GLFW 2: what happens when the connection to the display is lost
// (its server ended, or another client killed the game's connection or its
// window). The callback runs once, on the thread that found the loss,
// then the process ends with status 1; it must not use the display (no
// window, GL or input call). Without a callback a line on standard error
// says what ended it. Set before or after glfwInit.
typedef void (*GLFWdisplaylostfun)(void);
void glfwSetDisplayLostCallback(GLFWdisplaylostfun cbfun);

// Window. Hints hold until the next glfwOpenWindow, which resets them.
// Colour bits of 0 take the desktop's; width and height of 0 give 640x480.
int glfwOpenWindow(int width, int height, int redbits, int greenbits, int bluebits, int alphabits,
                   int depthbits, int stencilbits, int mode);
void glfwOpenWindowHint(int target, int hint);
void glfwCloseWindow(void);
void glfwSetWindowTitle(const char *title);
// Not in GLFW 2, whose windows open titled "GLFW Window": sets the open
// window's title and the title of every window opened after it (a new
// video mode opens a new window); nullptr goes back to GLFW 2's title for
// the windows opened after it.
void glfwSetKeptWindowTitle(const char *title);
void glfwGetWindowSize(int *width, int *height);
void glfwSetWindowSize(int width, int height);
void glfwSetWindowPos(int x, int y);
void glfwIconifyWindow(void);
void glfwRestoreWindow(void);
// Presents the back buffer, then polls events (unless auto-polling is off).
void glfwSwapBuffers(void);
void glfwSwapInterval(int interval);
// Window and framebuffer properties; GLFW_REFRESH_RATE is 60 when the
// display reports none.
int glfwGetWindowParam(int param);
// The size callback is called at once with the current size when a window
// is open. The close callback returns non-zero to let the window close.
void glfwSetWindowSizeCallback(GLFWwindowsizefun cbfun);
void glfwSetWindowCloseCallback(GLFWwindowclosefun cbfun);
void glfwSetWindowRefreshCallback(GLFWwindowrefreshfun cbfun);

// Video modes of the primary monitor.
int glfwGetVideoModes(GLFWvidmode *list, int maxcount);
void glfwGetDesktopMode(GLFWvidmode *mode);

// Events and input.
void glfwPollEvents(void);
void glfwWaitEvents(void);
// Waits for events at most `seconds` (positive), then handles them: an idle
// loop sleeps on it instead of polling.
void glfwWaitEventsTimeout(double seconds);
int glfwGetKey(int key);
int glfwGetMouseButton(int button);
void glfwGetMousePos(int *xpos, int *ypos);
void glfwSetMousePos(int xpos, int ypos);
int glfwGetMouseWheel(void);
void glfwSetMouseWheel(int pos);
void glfwSetKeyCallback(GLFWkeyfun cbfun);
void glfwSetCharCallback(GLFWcharfun cbfun);
void glfwSetMouseButtonCallback(GLFWmousebuttonfun cbfun);
void glfwSetMousePosCallback(GLFWmouseposfun cbfun);
void glfwSetMouseWheelCallback(GLFWmousewheelfun cbfun);

// Joysticks. Axis 1 (Y) is positive upward, as the game expects.
int glfwGetJoystickParam(int joy, int param);
int glfwGetJoystickPos(int joy, float *pos, int numaxes);
int glfwGetJoystickButtons(int joy, unsigned char *buttons, int numbuttons);

// Time in seconds since glfwInit (or the last glfwSetTime).
double glfwGetTime(void);
void glfwSetTime(double time);
void glfwSleep(double time);

// OpenGL: extension test (an empty name or one holding a blank is never
// supported), procedure addresses of the current context, its version.
int glfwExtensionSupported(const char *extension);
void *glfwGetProcAddress(const char *procname);
void glfwGetGLVersion(int *major, int *minor, int *rev);

// Switches: GLFW_KEY_REPEAT, GLFW_MOUSE_CURSOR, GLFW_STICKY_KEYS,
// GLFW_STICKY_MOUSE_BUTTONS, GLFW_SYSTEM_KEYS, GLFW_AUTO_POLL_EVENTS.
void glfwEnable(int token);
void glfwDisable(int token);

// Gamma ramp of the primary monitor (size entries per channel, 16 bits
// each). Returns 1 when set or read, 0 when the display has none.
int glfwSetGammaRamp(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
                     int size);
int glfwGetGammaRamp(unsigned short *red, unsigned short *green, unsigned short *blue, int size);

// Key-code translation between GLFW 3 codes and the game's key space
// (GLFW_KEY_UNKNOWN when a code has no counterpart).
int glfw2KeyFromHost(int hostKey);
int glfw2KeyToHost(int key);
