// The GLFW 2 adapter with a real window and context (run under Xvfb).
#include "port/glfw2.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/drovek_process.h"

namespace {

int sizeCalls;
int lastWidth, lastHeight;

void onSize(int width, int height)
{
    sizeCalls++;
    lastWidth = width;
    lastHeight = height;
}

// Mesa's software rasteriser is asked to draw on the calling thread,
// unless the player's environment already chose its thread count.
TEST(Glfw2Window, SoftwareRenderingStaysOnTheCallingThreadUnlessChosen)
{
    glfwTerminate();
    unsetenv("LP_NUM_THREADS");
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    ASSERT_NE(getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_STREQ(getenv("LP_NUM_THREADS"), "0");
    glfwTerminate();
    setenv("LP_NUM_THREADS", "3", 1);
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    EXPECT_STREQ(getenv("LP_NUM_THREADS"), "3");
    glfwTerminate();
    unsetenv("LP_NUM_THREADS");
}

// The driver loads on a worker while the caller goes on; the window opens
// with it loaded, and an end without a window waits for the worker too.
TEST(Glfw2Window, TheDriverLoadsInTheBackground)
{
    glfwTerminate();
    glfwPreloadDriver(); // before glfwInit: nothing to load for
    EXPECT_EQ(glfwDriverLoading(), 0);
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    glfwPreloadDriver();
    for (int i = 0; i < 2000 && glfwDriverLoading(); i++)
        glfwSleep(0.005);
    EXPECT_EQ(glfwDriverLoading(), 0);
    ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 0, 24, 0, GLFW_WINDOW), 1);
    glfwPreloadDriver(); // a window is open: nothing more to load
    EXPECT_EQ(glfwDriverLoading(), 0);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    glfwCloseWindow();
    glfwTerminate();
    // Ended while it may still be loading.
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    glfwPreloadDriver();
    glfwTerminate();
    EXPECT_EQ(glfwDriverLoading(), 0);
}

TEST(Glfw2Window, OpensQueriesAndCloses)
{
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    glfwOpenWindowHint(GLFW_REFRESH_RATE, 60);
    glfwOpenWindowHint(GLFW_ACCUM_RED_BITS, 16);
    glfwOpenWindowHint(GLFW_ACCUM_GREEN_BITS, 16);
    glfwOpenWindowHint(GLFW_ACCUM_BLUE_BITS, 16);
    glfwOpenWindowHint(GLFW_ACCUM_ALPHA_BITS, 16);
    ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 8, 24, 0, GLFW_WINDOW), 1);
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
    // A second window is refused while one is open.
    EXPECT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 8, 24, 0, GLFW_WINDOW), 0);

    EXPECT_GT(glfwGetWindowParam(GLFW_REFRESH_RATE), 0);
    EXPECT_EQ(glfwGetWindowParam(GLFW_RED_BITS), 8);
    EXPECT_GE(glfwGetWindowParam(GLFW_DEPTH_BITS), 16);
    EXPECT_GE(glfwGetWindowParam(GLFW_ACCUM_RED_BITS), 0);

    int width = 0, height = 0;
    glfwGetWindowSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    sizeCalls = 0;
    glfwSetWindowSizeCallback(onSize);
    EXPECT_EQ(sizeCalls, 1);
    EXPECT_EQ(lastWidth, 320);
    EXPECT_EQ(lastHeight, 240);
    glfwSetWindowSizeCallback(nullptr);

    int major = 0, minor = 0, rev = 0;
    glfwGetGLVersion(&major, &minor, &rev);
    EXPECT_GE(major, 1);
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENGL_VERSION_MAJOR), major);

    EXPECT_EQ(glfwExtensionSupported("GL_ARB_multitexture"), 1);
    EXPECT_EQ(glfwExtensionSupported("GL_ARB_multitextur"), 0);
    EXPECT_EQ(glfwExtensionSupported("GL_ARB_multitexture "), 0);
    EXPECT_NE(glfwGetProcAddress("glActiveTextureARB"), nullptr);

    GLFWvidmode desktop;
    glfwGetDesktopMode(&desktop);
    EXPECT_GT(desktop.Width, 0);
    EXPECT_GT(desktop.Height, 0);
    GLFWvidmode modes[256];
    int count = glfwGetVideoModes(modes, 256);
    EXPECT_GE(count, 1);
    EXPECT_EQ(glfwGetVideoModes(modes, 0), 0);

    // Gamma: a ramp of any size is taken, or refused quietly where the
    // display has none.
    unsigned short ramp[256];
    for (int i = 0; i < 256; i++)
        ramp[i] = (unsigned short)(i * 257);
    int gammaSet = glfwSetGammaRamp(ramp, ramp, ramp, 256);
    EXPECT_TRUE(gammaSet == 0 || gammaSet == 1);

    glfwEnable(GLFW_KEY_REPEAT);
    glfwSwapInterval(0);
    glfwSwapBuffers();
    EXPECT_EQ(glfwGetKey(GLFW_KEY_ESC), GLFW_RELEASE);
    double t0 = glfwGetTime();
    glfwSleep(0.01);
    EXPECT_GT(glfwGetTime(), t0);

    glfwCloseWindow();
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
    EXPECT_EQ(glfwGetProcAddress("glActiveTextureARB"), nullptr);
    glfwTerminate();
}

// The pointer's place is what the display's events last said; moving the
// pointer from outside (another client) shows after the next poll, a warp
// of our own at once, and a pointer shown again after play is where the
// display has it.
TEST(Glfw2Window, MousePositionFollowsTheDisplaysEvents)
{
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 8, 24, 0, GLFW_WINDOW), 1);
    glfwSwapBuffers();
    Display *display = testsupport::openTestDisplay();
    ASSERT_NE(display, nullptr);
    Window window = testsupport::findProgramWindow(display, getpid(), 10);
    ASSERT_NE(window, 0u) << "the window is not on the display";
    const std::string id = std::to_string(window);
    // Other tests' windows open at the display's top left corner, over
    // this one, and would take the pointer's events: this window stands in
    // the bottom right corner, on top.
    const Screen *screen = DefaultScreenOfDisplay(display);
    XMoveWindow(display, window, WidthOfScreen(screen) - 330, HeightOfScreen(screen) - 250);
    XRaiseWindow(display, window);
    XSync(display, False);

    auto pointerAt = [](int wantX, int wantY) {
        int x = -1, y = -1;
        for (int i = 0; i < 100 && (x != wantX || y != wantY); i++) {
            glfwPollEvents();
            glfwGetMousePos(&x, &y);
            if (x != wantX || y != wantY)
                glfwSleep(0.01);
        }
        return x == wantX && y == wantY;
    };
    ASSERT_EQ(testsupport::runTool({"xdotool", "mousemove", "--window", id, "30", "40"}), 0);
    EXPECT_TRUE(pointerAt(30, 40));
    glfwSetMousePos(100, 60);
    int x = -1, y = -1;
    glfwGetMousePos(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 60);

    // Hidden for play, the pointer is moved by someone else; shown again,
    // it is read where the display has it (GLFW puts it back where it was
    // hidden).
    glfwDisable(GLFW_MOUSE_CURSOR);
    glfwPollEvents();
    ASSERT_EQ(testsupport::runTool({"xdotool", "mousemove", "--window", id, "200", "150"}), 0);
    glfwPollEvents();
    glfwEnable(GLFW_MOUSE_CURSOR);
    Window root, child;
    int rootX, rootY, windowX = -1, windowY = -1;
    unsigned int buttons;
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
    XCloseDisplay(display);
    EXPECT_TRUE(pointerAt(windowX, windowY)) << windowX << "," << windowY;
    EXPECT_EQ(glfwGetWindowParam(GLFW_ICONIFIED), 0);

    glfwCloseWindow();
    glfwTerminate();
}

} // namespace

namespace {

std::string shownTitle()
{
    return testsupport::programWindowTitle(getpid());
}

// A window opens titled as GLFW 2's do, unless a kept title was set: then
// it, and every window opened after it, carries that title.
TEST(Glfw2Window, AKeptTitleStaysOnEveryNewWindow)
{
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 0, 24, 0, GLFW_WINDOW), 1);
    EXPECT_EQ(shownTitle(), "GLFW Window");
    glfwSetKeptWindowTitle("kept");
    EXPECT_EQ(shownTitle(), "kept");
    glfwCloseWindow();
    ASSERT_EQ(glfwOpenWindow(400, 300, 8, 8, 8, 0, 24, 0, GLFW_WINDOW), 1);
    EXPECT_EQ(shownTitle(), "kept");
    glfwSetWindowTitle("for now");
    EXPECT_EQ(shownTitle(), "for now");
    glfwCloseWindow();
    glfwSetKeptWindowTitle(nullptr);
    ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 0, 24, 0, GLFW_WINDOW), 1);
    EXPECT_EQ(shownTitle(), "GLFW Window");
    glfwCloseWindow();
    glfwTerminate();
}

// Other programs' windows come and go on the display while the tests'
// window search lists the top-level windows and reads each: a window gone
// in between is passed over. A search for a program with no window (this
// test's parent) reads every window again and again until it gives up;
// then the search finds this program's window.
TEST(Glfw2Window, TheWindowSearchPassesOverWindowsThatGo)
{
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 0, 24, 0, GLFW_WINDOW), 1);
    glfwSwapBuffers();
    std::atomic<bool> stop{false};
    // Two other clients, each mapping twenty small windows and destroying
    // them one by one, over and over.
    auto comeAndGo = [&stop] {
        Display *other = testsupport::openTestDisplay();
        if (other == nullptr)
            return;
        while (!stop) {
            Window windows[20];
            for (Window &window : windows) {
                window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
                XMapWindow(other, window);
            }
            XFlush(other);
            usleep(3000);
            for (Window window : windows) {
                XDestroyWindow(other, window);
                XFlush(other);
                usleep(100);
            }
        }
        XCloseDisplay(other);
    };
    std::thread first(comeAndGo), second(comeAndGo);
    Display *display = testsupport::openTestDisplay();
    Window none = 1, mine = 0;
    if (display != nullptr) {
        none = testsupport::findProgramWindow(display, getppid(), 3);
        mine = testsupport::findProgramWindow(display, getpid(), 10);
    }
    stop = true;
    first.join();
    second.join();
    ASSERT_NE(display, nullptr);
    XCloseDisplay(display);
    EXPECT_EQ(none, 0u);
    EXPECT_NE(mine, 0u);
    glfwCloseWindow();
    glfwTerminate();
}

// Another program destroys the game's window just before the game closes
// it (a quit): the close's own requests on the window fail, and the quit
// goes on as any other, whether the last frame was shown or drawn and not
// shown (work the close makes the driver finish). The display-lost
// callback (which ends the process with status 1) is for a window that
// goes while open; Xlib's own handler would end it with status 1 too.
TEST(Glfw2WindowDeathTest, ClosingAWindowAnotherProgramDestroyedIsANormalClose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool frameShown : {true, false}) {
        SCOPED_TRACE(frameShown ? "the last frame shown" : "the last frame drawn and not shown");
        EXPECT_EXIT(
            {
                if (testsupport::connectPatiently(glfwInit) != 1 ||
                    glfwOpenWindow(320, 240, 8, 8, 8, 0, 24, 0, GLFW_WINDOW) != 1)
                    _exit(3);
                glfwSetDisplayLostCallback([] {
                    static const char said[] = "display lost\n";
                    ssize_t ignored = write(STDERR_FILENO, said, sizeof said - 1);
                    (void)ignored;
                });
                glClear(GL_COLOR_BUFFER_BIT);
                glfwSwapBuffers();
                if (!frameShown)
                    glClear(GL_COLOR_BUFFER_BIT);
                // A question the display answers: everything drawn so far
                // has reached it before the window goes.
                glfwGetWindowParam(GLFW_ACTIVE);
                Display *other = testsupport::openTestDisplay();
                Window window = other ? testsupport::findProgramWindow(other, getpid(), 10) : 0;
                if (window == 0)
                    _exit(4);
                XDestroyWindow(other, window);
                XSync(other, False);
                XCloseDisplay(other);
                glfwCloseWindow();
                glfwTerminate();
                _exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
