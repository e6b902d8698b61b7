// The GLFW 3 side of the GLFW 2 adapter: one window, its context and the
// monitor queries. The only file of the project that includes GLFW 3.
#include "port/glfw2_host.h"

#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

// GLFW's X11 display connection and a window's X and GLX drawables
// (declared here: glfw3native.h also includes the headers of X extensions
// that GLFW does not install).
extern "C" Display *glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow *window);
extern "C" GLXWindow glfwGetGLXWindow(GLFWwindow *window);

struct HostState {
    int initialised;
    GLFWwindow *window;
    int lastError;
    int closeRequested;
    // What the window's events last said, so that the per-frame questions
    // (is the window iconified, where is the pointer) need no round trip to
    // the display: asked directly, GLFW asks the X server every time.
    int iconified;
    int cursorDisabled;
    double cursorX, cursorY;
    // Scratch for resampling a gamma ramp to the monitor's ramp size.
    unsigned short gammaScratch[3][4096];
};

static HostState hostState;

// Loading the OpenGL driver (with a software rasteriser, a compiler library
// of its own) is most of what opening the first window costs. A worker can
// load it while the program starts its other libraries: asking the display
// for its frame-buffer configurations makes the client library load the
// driver for the screen, which the window's context then finds loaded. The
// display connection is GLFW's, which made Xlib thread-safe when it started.
// Whatever way the program ends, the worker is joined: a std::thread still
// joinable when it is destroyed (at exit) ends the process with
// std::terminate.
struct DriverLoader {
    std::thread thread;
    ~DriverLoader()
    {
        if (thread.joinable())
            thread.join();
    }
};
static DriverLoader driverLoader;
static std::atomic<bool> driverLoaded;

static void loadDriver(Display *display)
{
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(display, DefaultScreen(display), nullptr, &count);
    if (configs)
        XFree(configs);
    driverLoaded = true;
}

static void waitForDriver(void)
{
    if (driverLoader.thread.joinable())
        driverLoader.thread.join();
}

int hostDriverLoading(void)
{
    return driverLoader.thread.joinable() && !driverLoaded;
}

void hostPreloadDriver(void)
{
    if (!hostState.initialised || hostState.window || driverLoader.thread.joinable())
        return;
    if (Display *display = glfwGetX11Display()) {
        driverLoaded = false;
        driverLoader.thread = std::thread(loadDriver, display);
    }
}

// A lost connection to the display (its server ended, or another client
// killed the game's connection) reaches Xlib's I/O error handler, whose own
// prints Xlib's text and exits. Here the adapter's callback runs instead,
// on the thread that met the loss, while Xlib holds the display: nothing
// may use it then. A second thread meeting the loss meanwhile waits for
// the end.
static std::atomic<bool> displayLost;

[[noreturn]] static void endOnLostDisplay(void)
{
    if (displayLost.exchange(true)) {
        for (;;)
            pause();
    }
    if (!glfw2OnHostDisplayLost()) {
        static const char message[] = "the connection to the display was lost\n";
        ssize_t ignored = write(STDERR_FILENO, message, sizeof(message) - 1);
        (void)ignored;
    }
    _exit(1);
}

static int onDisplayIOError(Display *)
{
    endOnLostDisplay();
}

// Since libX11 1.7 a display also has an exit handler, called after the
// I/O error handler; set where the library has it.
static void onDisplayIOErrorExit(Display *, void *)
{
    endOnLostDisplay();
}

// A request on the game's own window fails once another program has
// destroyed that window (a tool's or a window manager's "close"): nothing
// can be drawn any more, as when the display goes, and Xlib's own error
// handler would print the request and exit without saving. The window's
// X and GLX drawables are noted while it is open. Once the game closes the
// window they are forgotten first: the close's own requests on a window
// another program destroyed meanwhile fail too, and those failures (which
// may arrive as late as the display's end) change nothing of a quit.
// Errors about anything else go to the handler that was there before.
static XErrorHandler previousErrorHandler;
static std::atomic<XID> gameWindow, gameDrawable;
static std::atomic<XID> closedWindow, closedDrawable;

static bool isResource(XID resource, const std::atomic<XID> &window, const std::atomic<XID> &drawable)
{
    return resource != None && (resource == window || resource == drawable);
}

static int onDisplayError(Display *display, XErrorEvent *error)
{
    XID resource = error->resourceid;
    if (isResource(resource, gameWindow, gameDrawable))
        endOnLostDisplay();
    if (isResource(resource, closedWindow, closedDrawable))
        return 0;
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

static void noteGameWindow(GLFWwindow *window)
{
    gameWindow = glfwGetX11Window(window);
    gameDrawable = glfwGetGLXWindow(window);
}

// Before anything of the close reaches the display.
static void forgetGameWindow(void)
{
    if (gameWindow == None && gameDrawable == None)
        return;
    closedWindow = gameWindow.exchange(None);
    closedDrawable = gameDrawable.exchange(None);
}

static void watchForLostDisplay(void)
{
    XErrorHandler previous = XSetErrorHandler(onDisplayError);
    if (previous != onDisplayError)
        previousErrorHandler = previous;
    XSetIOErrorHandler(onDisplayIOError);
    typedef void (*IOErrorExitHandler)(Display *, void *);
    typedef void (*SetIOErrorExitHandler)(Display *, IOErrorExitHandler, void *);
    void *symbol = dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler");
    Display *display = glfwGetX11Display();
    if (symbol && display)
        reinterpret_cast<SetIOErrorExitHandler>(symbol)(display, onDisplayIOErrorExit, nullptr);
}

static void hostErrorCallback(int code, const char *description)
{
    (void)description;
    hostState.lastError = code;
}

// Mesa's software rasteriser (llvmpipe) draws on worker threads that it
// wakes for every frame; for the game's small scenes their wake-ups cost
// more CPU than they save, so it draws on the calling thread unless the
// player's environment says otherwise. Other drivers ignore the variable.
void preferRenderingOnTheCallingThread(void)
{
    setenv("LP_NUM_THREADS", "0", 0);
}

int hostInit(void)
{
    if (hostState.initialised)
        return 1;
    preferRenderingOnTheCallingThread();
    glfwSetErrorCallback(hostErrorCallback);
    // Joystick hats show up as extra buttons, as GLFW 2's joysticks had them.
    glfwInitHint(GLFW_JOYSTICK_HAT_BUTTONS, GLFW_TRUE);
    if (!glfwInit())
        return 0;
    hostState.initialised = 1;
    watchForLostDisplay();
    return 1;
}

void hostTerminate(void)
{
    if (!hostState.initialised)
        return;
    waitForDriver();
    forgetGameWindow();
    glfwTerminate();
    hostState.initialised = 0;
    hostState.window = nullptr;
    hostState.closeRequested = 0;
}

int hostInitialised(void)
{
    return hostState.initialised;
}

void hostGetVersion(int *major, int *minor, int *rev)
{
    glfwGetVersion(major, minor, rev);
}

double hostGetTime(void)
{
    return hostState.initialised ? glfwGetTime() : 0.0;
}

void hostSetTime(double time)
{
    if (hostState.initialised && time >= 0.0)
        glfwSetTime(time);
}

static void onKey(GLFWwindow *, int key, int, int action, int)
{
    glfw2OnHostKey(key, action);
}

static void onChar(GLFWwindow *, unsigned int codepoint)
{
    glfw2OnHostChar(codepoint);
}

static void onMouseButton(GLFWwindow *, int button, int action, int)
{
    glfw2OnHostMouseButton(button, action);
}

static void onCursorPos(GLFWwindow *, double x, double y)
{
    hostState.cursorX = x;
    hostState.cursorY = y;
    glfw2OnHostCursorPos(x, y);
}

static void onIconify(GLFWwindow *, int iconified)
{
    hostState.iconified = iconified;
}

static void onScroll(GLFWwindow *, double, double yoffset)
{
    glfw2OnHostScroll(yoffset);
}

static void onSize(GLFWwindow *, int width, int height)
{
    glfw2OnHostSize(width, height);
}

static void onRefresh(GLFWwindow *)
{
    glfw2OnHostRefresh();
}

static void onClose(GLFWwindow *window)
{
    int allowed = glfw2OnHostCloseRequest();
    glfwSetWindowShouldClose(window, allowed ? GLFW_TRUE : GLFW_FALSE);
    hostState.closeRequested = allowed;
}

int hostOpenWindow(int width, int height, int red, int green, int blue, int alpha, int depth, int stencil,
                   int fullscreen, const HostWindowHints *hints)
{
    if (!hostState.initialised || hostState.window)
        return 0;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RED_BITS, red);
    glfwWindowHint(GLFW_GREEN_BITS, green);
    glfwWindowHint(GLFW_BLUE_BITS, blue);
    glfwWindowHint(GLFW_ALPHA_BITS, alpha);
    glfwWindowHint(GLFW_DEPTH_BITS, depth);
    glfwWindowHint(GLFW_STENCIL_BITS, stencil);
    glfwWindowHint(GLFW_REFRESH_RATE, hints->refreshRate > 0 ? hints->refreshRate : GLFW_DONT_CARE);
    glfwWindowHint(GLFW_ACCUM_RED_BITS, hints->accumRed);
    glfwWindowHint(GLFW_ACCUM_GREEN_BITS, hints->accumGreen);
    glfwWindowHint(GLFW_ACCUM_BLUE_BITS, hints->accumBlue);
    glfwWindowHint(GLFW_ACCUM_ALPHA_BITS, hints->accumAlpha);
    glfwWindowHint(GLFW_AUX_BUFFERS, hints->auxBuffers);
    glfwWindowHint(GLFW_STEREO, hints->stereo ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, hints->noResize ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, hints->samples);
    if (hints->glMajor > 0) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, hints->glMajor);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, hints->glMinor);
    }
    waitForDriver();
    GLFWmonitor *monitor = fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    GLFWwindow *window = glfwCreateWindow(width, height, "", monitor, nullptr);
    if (!window)
        return 0;
    hostState.window = window;
    hostState.closeRequested = 0;
    noteGameWindow(window);
    glfwMakeContextCurrent(window);
    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onChar);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetCursorPosCallback(window, onCursorPos);
    glfwSetWindowIconifyCallback(window, onIconify);
    glfwSetScrollCallback(window, onScroll);
    hostState.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED);
    hostState.cursorDisabled = 0;
    glfwGetCursorPos(window, &hostState.cursorX, &hostState.cursorY);
    glfwSetWindowSizeCallback(window, onSize);
    glfwSetWindowRefreshCallback(window, onRefresh);
    glfwSetWindowCloseCallback(window, onClose);
    return 1;
}

void hostCloseWindow(void)
{
    if (!hostState.window)
        return;
    forgetGameWindow();
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(hostState.window);
    hostState.window = nullptr;
    hostState.closeRequested = 0;
}

int hostWindowOpen(void)
{
    return hostState.window != nullptr;
}

void hostSetWindowTitle(const char *title)
{
    if (hostState.window && title)
        glfwSetWindowTitle(hostState.window, title);
}

void hostGetWindowSize(int *width, int *height)
{
    int w = 0, h = 0;
    if (hostState.window)
        glfwGetWindowSize(hostState.window, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void hostSetWindowSize(int width, int height)
{
    if (hostState.window && width > 0 && height > 0)
        glfwSetWindowSize(hostState.window, width, height);
}

void hostSetWindowPos(int x, int y)
{
    if (hostState.window)
        glfwSetWindowPos(hostState.window, x, y);
}

void hostIconifyWindow(void)
{
    if (hostState.window)
        glfwIconifyWindow(hostState.window);
}

void hostRestoreWindow(void)
{
    if (hostState.window)
        glfwRestoreWindow(hostState.window);
}

int hostWindowFocused(void)
{
    return hostState.window ? glfwGetWindowAttrib(hostState.window, GLFW_FOCUSED) : 0;
}

int hostWindowIconified(void)
{
    return hostState.window ? hostState.iconified : 0;
}

int hostFramebufferBits(int which)
{
    if (!hostState.window)
        return 0;
    static const GLenum queries[] = {
        GL_RED_BITS,       GL_GREEN_BITS,      GL_BLUE_BITS,        GL_ALPHA_BITS,
        GL_DEPTH_BITS,     GL_STENCIL_BITS,    GL_ACCUM_RED_BITS,   GL_ACCUM_GREEN_BITS,
        GL_ACCUM_BLUE_BITS, GL_ACCUM_ALPHA_BITS, GL_AUX_BUFFERS,
    };
    if (which == HOST_BITS_STEREO)
        return glfwGetWindowAttrib(hostState.window, GLFW_STEREO);
    if (which < 0 || which >= (int)(sizeof(queries) / sizeof(queries[0])))
        return 0;
    GLint value = 0;
    glGetIntegerv(queries[which], &value);
    while (glGetError() != GL_NO_ERROR) {
    }
    return value;
}

int hostRefreshRate(void)
{
    if (!hostState.initialised)
        return 0;
    GLFWmonitor *monitor = hostState.window ? glfwGetWindowMonitor(hostState.window) : nullptr;
    if (!monitor)
        monitor = glfwGetPrimaryMonitor();
    if (!monitor)
        return 0;
    const GLFWvidmode *mode = glfwGetVideoMode(monitor);
    return mode ? mode->refreshRate : 0;
}

void hostSwapBuffers(void)
{
    if (hostState.window)
        glfwSwapBuffers(hostState.window);
}

void hostSwapInterval(int interval)
{
    if (hostState.window)
        glfwSwapInterval(interval);
}

void hostPollEvents(void)
{
    if (hostState.initialised)
        glfwPollEvents();
}

void hostWaitEvents(void)
{
    if (hostState.initialised)
        glfwWaitEventsTimeout(0.1);
}

void hostWaitEventsTimeout(double seconds)
{
    if (hostState.initialised)
        glfwWaitEventsTimeout(seconds);
}

int hostCloseRequested(void)
{
    return hostState.window && hostState.closeRequested;
}

static void copyMode(const GLFWvidmode *from, HostVideoMode *to)
{
    to->width = from->width;
    to->height = from->height;
    to->redBits = from->redBits;
    to->greenBits = from->greenBits;
    to->blueBits = from->blueBits;
    to->refreshRate = from->refreshRate;
}

int hostGetVideoModes(HostVideoMode *list, int maxcount)
{
    if (!hostState.initialised || !list || maxcount <= 0)
        return 0;
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    if (!monitor)
        return 0;
    int count = 0;
    const GLFWvidmode *modes = glfwGetVideoModes(monitor, &count);
    if (!modes)
        return 0;
    int stored = 0;
    for (int i = 0; i < count && stored < maxcount; i++) {
        // GLFW 3 lists one mode per refresh rate; GLFW 2 listed sizes and depths.
        int duplicate = 0;
        for (int j = 0; j < stored; j++) {
            if (list[j].width == modes[i].width && list[j].height == modes[i].height &&
                list[j].redBits == modes[i].redBits && list[j].greenBits == modes[i].greenBits &&
                list[j].blueBits == modes[i].blueBits) {
                duplicate = 1;
                break;
            }
        }
        if (!duplicate)
            copyMode(&modes[i], &list[stored++]);
    }
    return stored;
}

int hostGetDesktopMode(HostVideoMode *mode)
{
    if (!hostState.initialised || !mode)
        return 0;
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode *current = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!current)
        return 0;
    copyMode(current, mode);
    return 1;
}

int hostGetKey(int hostKey)
{
    if (!hostState.window || hostKey < GLFW_KEY_SPACE || hostKey > GLFW_KEY_LAST)
        return 0;
    return glfwGetKey(hostState.window, hostKey) == GLFW_PRESS;
}

int hostGetMouseButton(int button)
{
    if (!hostState.window || button < 0 || button > GLFW_MOUSE_BUTTON_LAST)
        return 0;
    return glfwGetMouseButton(hostState.window, button) == GLFW_PRESS;
}

// A visible pointer is where its last motion event put it; a disabled one
// is GLFW's virtual position, which it keeps without asking the display.
void hostGetCursorPos(double *x, double *y)
{
    double cx = 0.0, cy = 0.0;
    if (hostState.window) {
        if (hostState.cursorDisabled) {
            glfwGetCursorPos(hostState.window, &cx, &cy);
        } else {
            cx = hostState.cursorX;
            cy = hostState.cursorY;
        }
    }
    *x = cx;
    *y = cy;
}

void hostSetCursorPos(double x, double y)
{
    if (!hostState.window)
        return;
    glfwSetCursorPos(hostState.window, x, y);
    // GLFW reports no motion for its own warp.
    hostState.cursorX = x;
    hostState.cursorY = y;
}

void hostSetCursorMode(int mode)
{
    if (!hostState.window)
        return;
    bool disabled = mode == HOST_CURSOR_DISABLED;
    glfwSetInputMode(hostState.window, GLFW_CURSOR, disabled ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
    // Shown again, the pointer is where the display has it.
    if (hostState.cursorDisabled && !disabled)
        glfwGetCursorPos(hostState.window, &hostState.cursorX, &hostState.cursorY);
    hostState.cursorDisabled = disabled;
}

void hostSetStickyKeys(int on)
{
    if (hostState.window)
        glfwSetInputMode(hostState.window, GLFW_STICKY_KEYS, on ? GLFW_TRUE : GLFW_FALSE);
}

void hostSetStickyMouseButtons(int on)
{
    if (hostState.window)
        glfwSetInputMode(hostState.window, GLFW_STICKY_MOUSE_BUTTONS, on ? GLFW_TRUE : GLFW_FALSE);
}

int hostJoystickPresent(int joy)
{
    if (!hostState.initialised || joy < GLFW_JOYSTICK_1 || joy > GLFW_JOYSTICK_LAST)
        return 0;
    return glfwJoystickPresent(joy) == GLFW_TRUE;
}

const float *hostJoystickAxes(int joy, int *count)
{
    *count = 0;
    if (!hostJoystickPresent(joy))
        return nullptr;
    const float *axes = glfwGetJoystickAxes(joy, count);
    if (!axes)
        *count = 0;
    return axes;
}

const unsigned char *hostJoystickButtons(int joy, int *count)
{
    *count = 0;
    if (!hostJoystickPresent(joy))
        return nullptr;
    const unsigned char *buttons = glfwGetJoystickButtons(joy, count);
    if (!buttons)
        *count = 0;
    return buttons;
}

int hostExtensionSupported(const char *extension)
{
    if (!hostState.window)
        return 0;
    return glfwExtensionSupported(extension) == GLFW_TRUE;
}

void *hostGetProcAddress(const char *procname)
{
    if (!hostState.window)
        return nullptr;
    return reinterpret_cast<void *>(glfwGetProcAddress(procname));
}

void hostGetGLVersion(int *major, int *minor, int *rev)
{
    int ma = 0, mi = 0, re = 0;
    if (hostState.window) {
        ma = glfwGetWindowAttrib(hostState.window, GLFW_CONTEXT_VERSION_MAJOR);
        mi = glfwGetWindowAttrib(hostState.window, GLFW_CONTEXT_VERSION_MINOR);
        re = glfwGetWindowAttrib(hostState.window, GLFW_CONTEXT_REVISION);
    }
    if (major)
        *major = ma;
    if (minor)
        *minor = mi;
    if (rev)
        *rev = re;
}

// Samples a ramp of size entries at the fraction t (0..1), linearly.
static unsigned short sampleRamp(const unsigned short *ramp, int size, double t)
{
    double pos = t * (size - 1);
    int i = (int)pos;
    if (i >= size - 1)
        return ramp[size - 1];
    double f = pos - i;
    return (unsigned short)(ramp[i] + (ramp[i + 1] - ramp[i]) * f + 0.5);
}

int hostSetGammaRamp(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
                     int size)
{
    if (!hostState.initialised || !red || !green || !blue || size < 2)
        return 0;
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    if (!monitor)
        return 0;
    hostState.lastError = 0;
    const GLFWgammaramp *current = glfwGetGammaRamp(monitor);
    if (!current || hostState.lastError || current->size < 2 || current->size > 4096)
        return 0;
    int target = (int)current->size;
    GLFWgammaramp ramp;
    ramp.size = (unsigned int)target;
    if (target == size) {
        ramp.red = const_cast<unsigned short *>(red);
        ramp.green = const_cast<unsigned short *>(green);
        ramp.blue = const_cast<unsigned short *>(blue);
    } else {
        for (int i = 0; i < target; i++) {
            double t = (double)i / (target - 1);
            hostState.gammaScratch[0][i] = sampleRamp(red, size, t);
            hostState.gammaScratch[1][i] = sampleRamp(green, size, t);
            hostState.gammaScratch[2][i] = sampleRamp(blue, size, t);
        }
        ramp.red = hostState.gammaScratch[0];
        ramp.green = hostState.gammaScratch[1];
        ramp.blue = hostState.gammaScratch[2];
    }
    glfwSetGammaRamp(monitor, &ramp);
    return hostState.lastError == 0;
}

int hostGetGammaRamp(unsigned short *red, unsigned short *green, unsigned short *blue, int size)
{
    if (!hostState.initialised || !red || !green || !blue || size < 2)
        return 0;
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    if (!monitor)
        return 0;
    hostState.lastError = 0;
    const GLFWgammaramp *current = glfwGetGammaRamp(monitor);
    if (!current || hostState.lastError || current->size < 2)
        return 0;
    for (int i = 0; i < size; i++) {
        double t = (double)i / (size - 1);
        red[i] = sampleRamp(current->red, (int)current->size, t);
        green[i] = sampleRamp(current->green, (int)current->size, t);
        blue[i] = sampleRamp(current->blue, (int)current->size, t);
    }
    return 1;
}
