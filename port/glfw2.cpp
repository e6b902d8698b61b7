// The GLFW 2 calls over the host layer (glfw2_host.cpp), with the test fake.
#include "port/glfw2.h"

#include "port/glfw2_fake.h"
#include "port/glfw2_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

// The fake joystick arrays hold at most FAKE_AXES axes and FAKE_BUTTONS buttons. The
// JOYSTICK_COUNT bound is checked by every joystick entry point before indexing.
enum { FAKE_AXES = 8, FAKE_BUTTONS = 32, JOYSTICK_COUNT = GLFW_JOYSTICK_LAST + 1, MOUSE_BUTTONS = 8 };

// The counts are clamped to the arrays by glfw2FakeSetJoystick and are reported only while present
// is set.
struct FakeJoystick {
    int present;
    int axisCount;
    int buttonCount;
    float axes[FAKE_AXES];
    unsigned char buttons[FAKE_BUTTONS];
};

// While on is nonzero, key, mouse, wheel, time and joystick queries read these fields instead of
// asking the host.
struct FakeInput {
    int on;
    unsigned char keys[GLFW_KEY_LAST + 1];
    unsigned char mouseButtons[MOUSE_BUTTONS];
    int mouseX, mouseY;
    int wheel;
    double time;
    FakeJoystick joysticks[JOYSTICK_COUNT];
};

enum { MAX_VIDEO_MODES = 256 };

struct Glfw2State {
    int initialised;
    // Collected by glfwOpenWindowHint and consumed by the next glfwOpenWindow, which clears them
    // whether or not it succeeds.
    HostWindowHints hints;
    // The six switches below are set by glfwEnable and glfwDisable and reset to their defaults by
    // glfwInit.
    int keyRepeat;
    int autoPollEvents;
    int mouseCursor;
    int stickyKeys;
    int stickyMouseButtons;
    int systemKeys;
    // The last key event was a repeat: its character is dropped too while
    // key repeat is off.
    int lastKeyRepeated;
    // Scroll offsets accumulate as a double so fractional steps add up. Callers see the total
    // truncated toward zero.
    double wheel;
    // Copied from the hints when a window opens, and reported only while a window is open.
    int windowNoResize;
    int windowSamples;
    GLFWwindowsizefun sizeFun;
    GLFWwindowclosefun closeFun;
    GLFWwindowrefreshfun refreshFun;
    GLFWmousebuttonfun mouseButtonFun;
    GLFWmouseposfun mousePosFun;
    GLFWmousewheelfun mouseWheelFun;
    GLFWkeyfun keyFun;
    GLFWcharfun charFun;
    GLFWdisplaylostfun displayLostFun;
    // The title every window opened takes; empty: GLFW 2's.
    char keptTitle[256];
    FakeInput fake;
    // The test's video modes; -1 while the display's are reported.
    int fakeModeCount = -1;
    GLFWvidmode fakeModes[MAX_VIDEO_MODES];
};

// Switches take their GLFW 2 defaults in glfwInit.
static Glfw2State glfw2State;

static void resetHints(void)
{
    memset(&glfw2State.hints, 0, sizeof(glfw2State.hints));
}

// Key repeat off, auto polling on, cursor shown, sticky keys and buttons off, system keys on.
static void resetSwitches(void)
{
    glfw2State.keyRepeat = 0;
    glfw2State.autoPollEvents = 1;
    glfw2State.mouseCursor = 1;
    glfw2State.stickyKeys = 0;
    glfw2State.stickyMouseButtons = 0;
    glfw2State.systemKeys = 1;
    glfw2State.lastKeyRepeated = 0;
}

// Library

int glfwInit(void)
{
    // A repeated init succeeds without resetting hints, switches or the wheel.
    if (glfw2State.initialised)
        return 1;
    if (!hostInit())
        return 0;
    glfw2State.initialised = 1;
    glfw2State.wheel = 0.0;
    resetHints();
    resetSwitches();
    return 1;
}

void glfwPreloadDriver(void)
{
    if (glfw2State.initialised)
        hostPreloadDriver();
}

int glfwDriverLoading(void)
{
    return hostDriverLoading();
}

void glfwTerminate(void)
{
    if (!glfw2State.initialised)
        return;
    // The window is closed before the host is shut down. The kept title is cleared so the next
    // session starts from the default title.
    hostCloseWindow();
    hostTerminate();
    glfw2State.initialised = 0;
    glfw2State.keptTitle[0] = '\0';
}

void glfwGetVersion(int *major, int *minor, int *rev)
{
    if (major)
        *major = 2;
    if (minor)
        *minor = 7;
    if (rev)
        *rev = 0;
}

// Window

void glfwOpenWindowHint(int target, int hint)
{
    HostWindowHints *hints = &glfw2State.hints;
    // Unknown targets are ignored, as are hints for which the switch has no case.
    switch (target) {
    case GLFW_REFRESH_RATE:
        hints->refreshRate = hint;
        break;
    case GLFW_ACCUM_RED_BITS:
        hints->accumRed = hint;
        break;
    case GLFW_ACCUM_GREEN_BITS:
        hints->accumGreen = hint;
        break;
    case GLFW_ACCUM_BLUE_BITS:
        hints->accumBlue = hint;
        break;
    case GLFW_ACCUM_ALPHA_BITS:
        hints->accumAlpha = hint;
        break;
    case GLFW_AUX_BUFFERS:
        hints->auxBuffers = hint;
        break;
    case GLFW_STEREO:
        hints->stereo = hint;
        break;
    case GLFW_WINDOW_NO_RESIZE:
        hints->noResize = hint;
        break;
    case GLFW_FSAA_SAMPLES:
        hints->samples = hint;
        break;
    case GLFW_OPENGL_VERSION_MAJOR:
        hints->glMajor = hint;
        break;
    case GLFW_OPENGL_VERSION_MINOR:
        hints->glMinor = hint;
        break;
    default:
        break;
    }
}

// Pushes switches that may have been set while no window existed; glfwOpenWindow calls it after
// each successful open.
static void applyInputModes(void)
{
    hostSetCursorMode(glfw2State.mouseCursor ? HOST_CURSOR_NORMAL : HOST_CURSOR_DISABLED);
    hostSetStickyKeys(glfw2State.stickyKeys);
    hostSetStickyMouseButtons(glfw2State.stickyMouseButtons);
}

int glfwOpenWindow(int width, int height, int redbits, int greenbits, int bluebits, int alphabits,
                   int depthbits, int stencilbits, int mode)
{
    // Only one window at a time: the call fails before init or while a window is open.
    if (!glfw2State.initialised || hostWindowOpen())
        return 0;
    if (mode != GLFW_WINDOW && mode != GLFW_FULLSCREEN)
        return 0;
    // Missing sizes keep a 4:3 shape: both missing gives 640x480, height 600 alone gives width
    // 800, and width 1024 alone gives height 768.
    if (width <= 0 && height <= 0) {
        width = 640;
        height = 480;
    } else if (width <= 0) {
        width = height * 4 / 3;
    } else if (height <= 0) {
        height = width * 3 / 4;
    }
    // Only when all three colour depths are unset does the call take the desktop's depths, or 8
    // bits each when the desktop mode is unavailable.
    if (redbits <= 0 && greenbits <= 0 && bluebits <= 0) {
        HostVideoMode desktop;
        if (hostGetDesktopMode(&desktop)) {
            redbits = desktop.redBits;
            greenbits = desktop.greenBits;
            bluebits = desktop.blueBits;
        } else {
            redbits = greenbits = bluebits = 8;
        }
    }
    // The hints are copied and cleared before the attempt, so they apply to this call only, even
    // if it fails.
    HostWindowHints hints = glfw2State.hints;
    resetHints();
    int ok = hostOpenWindow(width, height, redbits, greenbits, bluebits, alphabits < 0 ? 0 : alphabits,
                            depthbits < 0 ? 0 : depthbits, stencilbits < 0 ? 0 : stencilbits,
                            mode == GLFW_FULLSCREEN, &hints);
    if (!ok)
        return 0;
    glfw2State.windowNoResize = hints.noResize;
    glfw2State.windowSamples = hints.samples;
    // A new window starts with a zero wheel and no pending repeat, so an old repeat cannot
    // suppress the first character.
    glfw2State.wheel = 0.0;
    glfw2State.lastKeyRepeated = 0;
    hostSetWindowTitle(glfw2State.keptTitle[0] ? glfw2State.keptTitle : "GLFW Window");
    applyInputModes();
    return 1;
}

void glfwCloseWindow(void)
{
    hostCloseWindow();
}

void glfwSetWindowTitle(const char *title)
{
    hostSetWindowTitle(title);
}

void glfwSetKeptWindowTitle(const char *title)
{
    // Keeps at most 255 characters. A null title clears the kept title but leaves the current
    // window's title as it is.
    snprintf(glfw2State.keptTitle, sizeof(glfw2State.keptTitle), "%s", title ? title : "");
    if (title)
        hostSetWindowTitle(title);
}

void glfwSetDisplayLostCallback(GLFWdisplaylostfun cbfun)
{
    glfw2State.displayLostFun = cbfun;
}

// Returns 1 when a display-lost callback exists and has been run, 0 otherwise.
int glfw2OnHostDisplayLost(void)
{
    if (!glfw2State.displayLostFun)
        return 0;
    glfw2State.displayLostFun();
    return 1;
}

void glfwGetWindowSize(int *width, int *height)
{
    hostGetWindowSize(width, height);
}

void glfwSetWindowSize(int width, int height)
{
    hostSetWindowSize(width, height);
}

void glfwSetWindowPos(int x, int y)
{
    hostSetWindowPos(x, y);
}

void glfwIconifyWindow(void)
{
    hostIconifyWindow();
}

void glfwRestoreWindow(void)
{
    hostRestoreWindow();
}

void glfwSwapBuffers(void)
{
    hostSwapBuffers();
    // With auto polling on (the GLFW 2 default), events are processed after every swap.
    if (glfw2State.autoPollEvents)
        glfwPollEvents();
}

void glfwSwapInterval(int interval)
{
    hostSwapInterval(interval);
}

int glfwGetWindowParam(int param)
{
    // GLFW_ACCELERATED is reported as whether a window is open; unknown parameters give 0.
    int open = hostWindowOpen();
    switch (param) {
    case GLFW_OPENED:
        return open;
    case GLFW_ACTIVE:
        return hostWindowFocused();
    case GLFW_ICONIFIED:
        return hostWindowIconified();
    case GLFW_ACCELERATED:
        return open;
    case GLFW_RED_BITS:
        return hostFramebufferBits(HOST_BITS_RED);
    case GLFW_GREEN_BITS:
        return hostFramebufferBits(HOST_BITS_GREEN);
    case GLFW_BLUE_BITS:
        return hostFramebufferBits(HOST_BITS_BLUE);
    case GLFW_ALPHA_BITS:
        return hostFramebufferBits(HOST_BITS_ALPHA);
    case GLFW_DEPTH_BITS:
        return hostFramebufferBits(HOST_BITS_DEPTH);
    case GLFW_STENCIL_BITS:
        return hostFramebufferBits(HOST_BITS_STENCIL);
    case GLFW_REFRESH_RATE: {
        // Virtual displays report no rate; the game paces itself at 60.
        int rate = hostRefreshRate();
        return rate > 0 ? rate : 60;
    }
    case GLFW_ACCUM_RED_BITS:
        return hostFramebufferBits(HOST_BITS_ACCUM_RED);
    case GLFW_ACCUM_GREEN_BITS:
        return hostFramebufferBits(HOST_BITS_ACCUM_GREEN);
    case GLFW_ACCUM_BLUE_BITS:
        return hostFramebufferBits(HOST_BITS_ACCUM_BLUE);
    case GLFW_ACCUM_ALPHA_BITS:
        return hostFramebufferBits(HOST_BITS_ACCUM_ALPHA);
    case GLFW_AUX_BUFFERS:
        return hostFramebufferBits(HOST_BITS_AUX_BUFFERS);
    case GLFW_STEREO:
        return hostFramebufferBits(HOST_BITS_STEREO);
    case GLFW_WINDOW_NO_RESIZE:
        return open ? glfw2State.windowNoResize : 0;
    case GLFW_FSAA_SAMPLES:
        return open ? glfw2State.windowSamples : 0;
    case GLFW_OPENGL_VERSION_MAJOR: {
        int major = 0;
        hostGetGLVersion(&major, nullptr, nullptr);
        return major;
    }
    case GLFW_OPENGL_VERSION_MINOR: {
        int minor = 0;
        hostGetGLVersion(nullptr, &minor, nullptr);
        return minor;
    }
    default:
        return 0;
    }
}

void glfwSetWindowSizeCallback(GLFWwindowsizefun cbfun)
{
    glfw2State.sizeFun = cbfun;
    // A window that is already open reports its current size to the new callback at once.
    if (cbfun && hostWindowOpen()) {
        int width = 0, height = 0;
        hostGetWindowSize(&width, &height);
        cbfun(width, height);
    }
}

void glfwSetWindowCloseCallback(GLFWwindowclosefun cbfun)
{
    glfw2State.closeFun = cbfun;
}

void glfwSetWindowRefreshCallback(GLFWwindowrefreshfun cbfun)
{
    glfw2State.refreshFun = cbfun;
}

// Video modes

static void toVidmode(const HostVideoMode *from, GLFWvidmode *to)
{
    to->Width = from->width;
    to->Height = from->height;
    to->RedBits = from->redBits;
    to->GreenBits = from->greenBits;
    to->BlueBits = from->blueBits;
}

int glfwGetVideoModes(GLFWvidmode *list, int maxcount)
{
    // The host's modes land in this static buffer before conversion, so maxcount is clamped to its
    // 256 entries.
    static HostVideoMode modes[MAX_VIDEO_MODES];
    if (!list || maxcount <= 0)
        return 0;
    if (maxcount > MAX_VIDEO_MODES)
        maxcount = MAX_VIDEO_MODES;
    // Test modes take precedence whenever they are set, including an empty list: with three set
    // and room for ten, three are copied and 3 is returned.
    if (glfw2State.fakeModeCount >= 0) {
        int count = glfw2State.fakeModeCount < maxcount ? glfw2State.fakeModeCount : maxcount;
        memcpy(list, glfw2State.fakeModes, sizeof(GLFWvidmode) * (size_t)count);
        return count;
    }
    int count = hostGetVideoModes(modes, maxcount);
    for (int i = 0; i < count; i++)
        toVidmode(&modes[i], &list[i]);
    return count;
}

void glfwGetDesktopMode(GLFWvidmode *mode)
{
    if (!mode)
        return;
    HostVideoMode desktop;
    if (hostGetDesktopMode(&desktop)) {
        toVidmode(&desktop, mode);
    } else {
        // An unavailable desktop mode yields an all-zero record.
        memset(mode, 0, sizeof(*mode));
    }
}

// Events and input

void glfwPollEvents(void)
{
    hostPollEvents();
    // A close request seen while polling closes the window right away.
    if (hostCloseRequested())
        hostCloseWindow();
}

void glfwWaitEvents(void)
{
    hostWaitEvents();
    if (hostCloseRequested())
        hostCloseWindow();
}

void glfwWaitEventsTimeout(double seconds)
{
    // A zero, negative or NaN timeout polls without waiting.
    if (seconds > 0.0)
        hostWaitEventsTimeout(seconds);
    else
        hostPollEvents();
    if (hostCloseRequested())
        hostCloseWindow();
}

int glfwGetKey(int key)
{
    if (key < 0 || key > GLFW_KEY_LAST)
        return GLFW_RELEASE;
    if (glfw2State.fake.on)
        return glfw2State.fake.keys[key] ? GLFW_PRESS : GLFW_RELEASE;
    // Keys with no host counterpart always read as released.
    int hostKey = glfw2KeyToHost(key);
    if (hostKey < 0)
        return GLFW_RELEASE;
    return hostGetKey(hostKey) ? GLFW_PRESS : GLFW_RELEASE;
}

int glfwGetMouseButton(int button)
{
    if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST)
        return GLFW_RELEASE;
    if (glfw2State.fake.on)
        return glfw2State.fake.mouseButtons[button] ? GLFW_PRESS : GLFW_RELEASE;
    return hostGetMouseButton(button) ? GLFW_PRESS : GLFW_RELEASE;
}

void glfwGetMousePos(int *xpos, int *ypos)
{
    int x, y;
    if (glfw2State.fake.on) {
        x = glfw2State.fake.mouseX;
        y = glfw2State.fake.mouseY;
    } else {
        double dx = 0.0, dy = 0.0;
        hostGetCursorPos(&dx, &dy);
        // Rounding down keeps negative positions consistent: -0.5 becomes -1, not 0.
        x = (int)std::floor(dx);
        y = (int)std::floor(dy);
    }
    if (xpos)
        *xpos = x;
    if (ypos)
        *ypos = y;
}

void glfwSetMousePos(int xpos, int ypos)
{
    if (glfw2State.fake.on) {
        glfw2State.fake.mouseX = xpos;
        glfw2State.fake.mouseY = ypos;
        return;
    }
    hostSetCursorPos(xpos, ypos);
}

int glfwGetMouseWheel(void)
{
    if (glfw2State.fake.on)
        return glfw2State.fake.wheel;
    return (int)glfw2State.wheel;
}

void glfwSetMouseWheel(int pos)
{
    // Sets the host-side total and the fake total together, so the next read agrees in either
    // mode.
    glfw2State.wheel = pos;
    glfw2State.fake.wheel = pos;
}

void glfwSetKeyCallback(GLFWkeyfun cbfun)
{
    glfw2State.keyFun = cbfun;
}

void glfwSetCharCallback(GLFWcharfun cbfun)
{
    glfw2State.charFun = cbfun;
}

void glfwSetMouseButtonCallback(GLFWmousebuttonfun cbfun)
{
    glfw2State.mouseButtonFun = cbfun;
}

void glfwSetMousePosCallback(GLFWmouseposfun cbfun)
{
    glfw2State.mousePosFun = cbfun;
}

void glfwSetMouseWheelCallback(GLFWmousewheelfun cbfun)
{
    glfw2State.mouseWheelFun = cbfun;
}

// Joysticks

// A joystick's axes as the fake joysticks or the host have them; the count
// is 0 when it is absent.
static const float *joystickAxes(int joy, int *count)
{
    // joy must already be in range. The fake arrays are returned even when the count is 0, so
    // callers must rely only on the count.
    if (glfw2State.fake.on) {
        const FakeJoystick *fake = &glfw2State.fake.joysticks[joy];
        *count = fake->present ? fake->axisCount : 0;
        return fake->axes;
    }
    return hostJoystickAxes(joy, count);
}

// A joystick's buttons (non-zero = down), as joystickAxes.
static const unsigned char *joystickButtons(int joy, int *count)
{
    if (glfw2State.fake.on) {
        const FakeJoystick *fake = &glfw2State.fake.joysticks[joy];
        *count = fake->present ? fake->buttonCount : 0;
        return fake->buttons;
    }
    return hostJoystickButtons(joy, count);
}

int glfwGetJoystickParam(int joy, int param)
{
    if (joy < 0 || joy >= JOYSTICK_COUNT)
        return 0;
    // Presence is read apart from the counts, so an absent host joystick still reports whatever
    // counts the host returns.
    int present = glfw2State.fake.on ? glfw2State.fake.joysticks[joy].present : hostJoystickPresent(joy);
    int axes, buttons;
    joystickAxes(joy, &axes);
    joystickButtons(joy, &buttons);
    switch (param) {
    case GLFW_PRESENT:
        return present;
    case GLFW_AXES:
        return axes;
    case GLFW_BUTTONS:
        return buttons;
    default:
        return 0;
    }
}

int glfwGetJoystickPos(int joy, float *pos, int numaxes)
{
    if (!pos || numaxes <= 0)
        return 0;
    // Every requested entry is zeroed first, so axes beyond those available read 0.0: with 2
    // available and 4 requested, entries 2 and 3 are 0 and 2 is returned.
    for (int i = 0; i < numaxes; i++)
        pos[i] = 0.0f;
    if (joy < 0 || joy >= JOYSTICK_COUNT)
        return 0;
    int available = 0;
    const float *axes = joystickAxes(joy, &available);
    // Fake axes are handed back as given, with no flip.
    int count = available < numaxes ? available : numaxes;
    for (int i = 0; i < count; i++)
        pos[i] = axes[i];
    // GLFW 3 reports the Y axis positive downward; the game's sense is upward.
    if (!glfw2State.fake.on && count > 1)
        pos[1] = -pos[1];
    return count;
}

int glfwGetJoystickButtons(int joy, unsigned char *buttons, int numbuttons)
{
    if (!buttons || numbuttons <= 0)
        return 0;
    for (int i = 0; i < numbuttons; i++)
        buttons[i] = GLFW_RELEASE;
    if (joy < 0 || joy >= JOYSTICK_COUNT)
        return 0;
    int available = 0;
    const unsigned char *state = joystickButtons(joy, &available);
    int count = available < numbuttons ? available : numbuttons;
    // Any nonzero state becomes GLFW_PRESS, whether it came from the fake or the host.
    for (int i = 0; i < count; i++)
        buttons[i] = state[i] ? GLFW_PRESS : GLFW_RELEASE;
    return count;
}

// Time

double glfwGetTime(void)
{
    if (glfw2State.fake.on)
        return glfw2State.fake.time;
    return hostGetTime();
}

void glfwSetTime(double time)
{
    if (glfw2State.fake.on) {
        glfw2State.fake.time = time;
        return;
    }
    hostSetTime(time);
}

void glfwSleep(double time)
{
    // Non-positive and NaN durations return at once.
    if (!(time > 0.0))
        return;
    struct timespec wait;
    wait.tv_sec = (time_t)time;
    // Whole seconds and the remainder in nanoseconds: 1.25 gives 1 s and 250000000 ns. The clamp
    // keeps the nanosecond field below one second.
    wait.tv_nsec = (long)((time - (double)wait.tv_sec) * 1e9);
    if (wait.tv_nsec > 999999999)
        wait.tv_nsec = 999999999;
    nanosleep(&wait, nullptr);
}

// OpenGL

int glfwExtensionSupported(const char *extension)
{
    // Names that are empty or contain a space are rejected before the host is asked.
    if (!extension || !extension[0] || strchr(extension, ' '))
        return 0;
    return hostExtensionSupported(extension);
}

void *glfwGetProcAddress(const char *procname)
{
    if (!procname || !procname[0])
        return nullptr;
    return hostGetProcAddress(procname);
}

void glfwGetGLVersion(int *major, int *minor, int *rev)
{
    hostGetGLVersion(major, minor, rev);
}

// Switches

static void setSwitch(int token, int on)
{
    // Cursor and sticky modes reach the host immediately. Key repeat, system keys and auto polling
    // are only stored and take effect in the code that reads them. Unknown tokens are ignored.
    switch (token) {
    case GLFW_KEY_REPEAT:
        glfw2State.keyRepeat = on;
        break;
    case GLFW_MOUSE_CURSOR:
        glfw2State.mouseCursor = on;
        hostSetCursorMode(on ? HOST_CURSOR_NORMAL : HOST_CURSOR_DISABLED);
        break;
    case GLFW_STICKY_KEYS:
        glfw2State.stickyKeys = on;
        hostSetStickyKeys(on);
        break;
    case GLFW_STICKY_MOUSE_BUTTONS:
        glfw2State.stickyMouseButtons = on;
        hostSetStickyMouseButtons(on);
        break;
    case GLFW_SYSTEM_KEYS:
        glfw2State.systemKeys = on;
        break;
    case GLFW_AUTO_POLL_EVENTS:
        glfw2State.autoPollEvents = on;
        break;
    default:
        break;
    }
}

void glfwEnable(int token)
{
    setSwitch(token, 1);
}

void glfwDisable(int token)
{
    setSwitch(token, 0);
}

// Gamma

int glfwSetGammaRamp(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
                     int size)
{
    return hostSetGammaRamp(red, green, blue, size);
}

int glfwGetGammaRamp(unsigned short *red, unsigned short *green, unsigned short *blue, int size)
{
    return hostGetGammaRamp(red, green, blue, size);
}

// Events from the host

void glfw2OnHostKey(int hostKey, int action)
{
    int key = glfw2KeyFromHost(hostKey);
    if (key < 0)
        return;
    // Action 2 is handled as a repeat. It is recorded so the following character can be dropped
    // too; it is discarded while repeat is off and passed on as a press otherwise.
    if (action == 2) {
        glfw2State.lastKeyRepeated = 1;
        if (!glfw2State.keyRepeat)
            return;
        action = GLFW_PRESS;
    } else {
        glfw2State.lastKeyRepeated = 0;
    }
    if (glfw2State.keyFun)
        glfw2State.keyFun(key, action == GLFW_RELEASE ? GLFW_RELEASE : GLFW_PRESS);
}

void glfw2OnHostChar(unsigned int codepoint)
{
    if (glfw2State.lastKeyRepeated && !glfw2State.keyRepeat)
        return;
    // Code points beyond the Unicode range are dropped. Every delivered character is reported as a
    // press.
    if (codepoint > 0x10FFFF)
        return;
    if (glfw2State.charFun)
        glfw2State.charFun((int)codepoint, GLFW_PRESS);
}

void glfw2OnHostMouseButton(int button, int action)
{
    // Action 0 is a release and anything else a press; buttons outside the GLFW range are dropped.
    if (glfw2State.mouseButtonFun && button >= 0 && button <= GLFW_MOUSE_BUTTON_LAST)
        glfw2State.mouseButtonFun(button, action == 0 ? GLFW_RELEASE : GLFW_PRESS);
}

void glfw2OnHostCursorPos(double x, double y)
{
    if (glfw2State.mousePosFun)
        glfw2State.mousePosFun((int)std::floor(x), (int)std::floor(y));
}

void glfw2OnHostScroll(double yoffset)
{
    // Non-finite offsets are ignored. A total beyond plus or minus 1e9 restarts at 0, and the
    // callback gets the truncated total: 0.6 and then 0.6 more gives 1.2 and reports 1.
    if (!std::isfinite(yoffset))
        return;
    glfw2State.wheel += yoffset;
    if (glfw2State.wheel > 1e9 || glfw2State.wheel < -1e9)
        glfw2State.wheel = 0.0;
    if (glfw2State.mouseWheelFun)
        glfw2State.mouseWheelFun((int)glfw2State.wheel);
}

void glfw2OnHostSize(int width, int height)
{
    if (glfw2State.sizeFun)
        glfw2State.sizeFun(width, height);
}

void glfw2OnHostRefresh(void)
{
    if (glfw2State.refreshFun)
        glfw2State.refreshFun();
}

int glfw2OnHostCloseRequest(void)
{
    // With no close callback, the close is always allowed; otherwise the callback's nonzero result
    // allows it.
    if (glfw2State.closeFun)
        return glfw2State.closeFun() != 0;
    return 1;
}

// Test fake

void glfw2FakeReset(void)
{
    int on = glfw2State.fake.on;
    // Everything in the fake except the on flag is cleared, as are the real wheel total and the
    // repeat flag. The test video modes are kept.
    memset(&glfw2State.fake, 0, sizeof(glfw2State.fake));
    glfw2State.fake.on = on;
    glfw2State.wheel = 0.0;
    glfw2State.lastKeyRepeated = 0;
}

void glfw2FakeEnable(int on)
{
    // Clearing with the flag forced off, then setting it, gives the fake a clean state on every
    // switch in either direction.
    glfw2State.fake.on = 0;
    glfw2FakeReset();
    glfw2State.fake.on = on ? 1 : 0;
}

int glfw2FakeEnabled(void)
{
    return glfw2State.fake.on;
}

void glfw2FakeSetVideoModes(const GLFWvidmode *modes, int count)
{
    // A negative count, or a null list with a nonzero count, brings back the display's modes. A
    // count of 0 reports an empty list, and counts above 256 are clamped.
    if (count < 0 || (count > 0 && !modes)) {
        glfw2State.fakeModeCount = -1;
        return;
    }
    if (count > MAX_VIDEO_MODES)
        count = MAX_VIDEO_MODES;
    if (count > 0)
        memcpy(glfw2State.fakeModes, modes, sizeof(GLFWvidmode) * (size_t)count);
    glfw2State.fakeModeCount = count;
}

void glfw2FakeSetKey(int key, int down)
{
    if (key >= 0 && key <= GLFW_KEY_LAST)
        glfw2State.fake.keys[key] = down ? 1 : 0;
}

void glfw2FakeSetMouseButton(int button, int down)
{
    if (button >= 0 && button < MOUSE_BUTTONS)
        glfw2State.fake.mouseButtons[button] = down ? 1 : 0;
}

void glfw2FakeSetMousePos(int x, int y)
{
    glfw2State.fake.mouseX = x;
    glfw2State.fake.mouseY = y;
}

void glfw2FakeSetMouseWheel(int position)
{
    glfw2State.fake.wheel = position;
}

void glfw2FakeSetJoystick(int joy, int present, const float *axes, int axisCount, const unsigned char *buttons,
                          int buttonCount)
{
    if (joy < 0 || joy >= JOYSTICK_COUNT)
        return;
    FakeJoystick *fake = &glfw2State.fake.joysticks[joy];
    // The record is cleared first, so an absent joystick reports zero axes and buttons. Counts are
    // clamped to the arrays, a null array gives a count of 0, and button states are stored as 0 or
    // 1.
    memset(fake, 0, sizeof(*fake));
    fake->present = present ? 1 : 0;
    if (!present)
        return;
    if (axisCount < 0)
        axisCount = 0;
    if (axisCount > FAKE_AXES)
        axisCount = FAKE_AXES;
    if (buttonCount < 0)
        buttonCount = 0;
    if (buttonCount > FAKE_BUTTONS)
        buttonCount = FAKE_BUTTONS;
    fake->axisCount = axes ? axisCount : 0;
    fake->buttonCount = buttons ? buttonCount : 0;
    for (int i = 0; i < fake->axisCount; i++)
        fake->axes[i] = axes[i];
    for (int i = 0; i < fake->buttonCount; i++)
        fake->buttons[i] = buttons[i] ? 1 : 0;
}

void glfw2FakeSetTime(double seconds)
{
    glfw2State.fake.time = seconds;
}

void glfw2FakeHostKey(int hostKey, int action)
{
    int key = glfw2KeyFromHost(hostKey);
    // Any nonzero action, a repeat included, marks the key down in the fake table before the event
    // takes the same path as a host key, so callbacks and polling agree.
    if (key >= 0 && key <= GLFW_KEY_LAST)
        glfw2State.fake.keys[key] = action != 0 ? 1 : 0;
    glfw2OnHostKey(hostKey, action);
}

void glfw2FakeHostChar(unsigned int codepoint)
{
    glfw2OnHostChar(codepoint);
}

void glfw2FakeHostScroll(double yoffset)
{
    glfw2OnHostScroll(yoffset);
    // Copies the new total into the fake so that glfwGetMouseWheel in fake mode sees the scroll.
    glfw2State.fake.wheel = (int)glfw2State.wheel;
}

int glfw2FakeHostCloseRequest(void)
{
    return glfw2OnHostCloseRequest();
}
