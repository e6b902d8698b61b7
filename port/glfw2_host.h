// Private to the GLFW 2 adapter: the thin layer over GLFW 3 (glfw2_host.cpp,
// the only file that includes GLFW 3's header) and the event entry points it
// calls back into (glfw2.cpp). Plain ints only, so both sides can include it.
#pragma once

struct HostWindowHints {
    int refreshRate;
    int accumRed, accumGreen, accumBlue, accumAlpha;
    int auxBuffers;
    int stereo;
    int noResize;
    int samples;
    int glMajor, glMinor;
};

struct HostVideoMode {
    int width, height;
    int redBits, greenBits, blueBits;
    int refreshRate;
};

// Framebuffer property codes for hostFramebufferBits.
enum HostFramebufferBits {
    HOST_BITS_RED,
    HOST_BITS_GREEN,
    HOST_BITS_BLUE,
    HOST_BITS_ALPHA,
    HOST_BITS_DEPTH,
    HOST_BITS_STENCIL,
    HOST_BITS_ACCUM_RED,
    HOST_BITS_ACCUM_GREEN,
    HOST_BITS_ACCUM_BLUE,
    HOST_BITS_ACCUM_ALPHA,
    HOST_BITS_AUX_BUFFERS,
    HOST_BITS_STEREO,
};

enum HostCursorMode { HOST_CURSOR_NORMAL, HOST_CURSOR_DISABLED };

int hostInit(void);
// Starts loading the OpenGL driver on a worker; the next window open (or the
// end) waits for it.
void hostPreloadDriver(void);
// 1 while that driver is still loading.
int hostDriverLoading(void);
void hostTerminate(void);
int hostInitialised(void);
void hostGetVersion(int *major, int *minor, int *rev);
double hostGetTime(void);
void hostSetTime(double time);

int hostOpenWindow(int width, int height, int red, int green, int blue, int alpha, int depth, int stencil,
                   int fullscreen, const HostWindowHints *hints);
void hostCloseWindow(void);
int hostWindowOpen(void);
void hostSetWindowTitle(const char *title);
void hostGetWindowSize(int *width, int *height);
void hostSetWindowSize(int width, int height);
void hostSetWindowPos(int x, int y);
void hostIconifyWindow(void);
void hostRestoreWindow(void);
int hostWindowFocused(void);
int hostWindowIconified(void);
int hostFramebufferBits(int which);
int hostRefreshRate(void);
void hostSwapBuffers(void);
void hostSwapInterval(int interval);
void hostPollEvents(void);
void hostWaitEvents(void);
void hostWaitEventsTimeout(double seconds);
// Whether the last poll left an accepted close request.
int hostCloseRequested(void);

int hostGetVideoModes(HostVideoMode *list, int maxcount);
int hostGetDesktopMode(HostVideoMode *mode);

int hostGetKey(int hostKey);
int hostGetMouseButton(int button);
void hostGetCursorPos(double *x, double *y);
void hostSetCursorPos(double x, double y);
void hostSetCursorMode(int mode);
void hostSetStickyKeys(int on);
void hostSetStickyMouseButtons(int on);

int hostJoystickPresent(int joy);
// Axes and buttons of a joystick (GLFW 3 sense); count 0 when absent.
const float *hostJoystickAxes(int joy, int *count);
const unsigned char *hostJoystickButtons(int joy, int *count);

int hostExtensionSupported(const char *extension);
void *hostGetProcAddress(const char *procname);
void hostGetGLVersion(int *major, int *minor, int *rev);

int hostSetGammaRamp(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
                     int size);
int hostGetGammaRamp(unsigned short *red, unsigned short *green, unsigned short *blue, int size);

// Events from the host, handled by the adapter (glfw2.cpp).
void glfw2OnHostKey(int hostKey, int action);
void glfw2OnHostChar(unsigned int codepoint);
void glfw2OnHostMouseButton(int button, int action);
void glfw2OnHostCursorPos(double x, double y);
void glfw2OnHostScroll(double yoffset);
void glfw2OnHostSize(int width, int height);
void glfw2OnHostRefresh(void);
// A close request; returns non-zero when the window may close.
int glfw2OnHostCloseRequest(void);
// The connection to the display is lost: runs the adapter's callback;
// returns 0 when there is none (the display library's handling goes on).
int glfw2OnHostDisplayLost(void);

// Key-code translation (glfw2_keys.cpp), also offered by glfw2.h.
int glfw2KeyFromHost(int hostKey);
int glfw2KeyToHost(int key);
