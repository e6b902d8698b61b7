// The full-screen and background flags as the console takes them, and the
// window's title, on a real window: a flag is kept as given and saved so;
// the title comes once the start-up has ended and stays on every window a
// new mode opens.
#include "raster/raster_gl_fixture.h"

#include "app/game_commands.h"
#include "app/quit_requests.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "support/drovek_process.h"
#include "support/temp_dir.h"

#include <string>

namespace {

class VideoCommands : public rastertest::RasterGlTest {
protected:
    void SetUp() override
    {
        RasterGlTest::SetUp();
        consoleSetPrintSink(capture);
        consoleInit();
        registerConsoleCommands();
        printed.clear();
        consoleExecLine("g_videomode 0 640x480x24x60Hz");
        ASSERT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
    }
    void TearDown() override
    {
        consoleSetPrintSink(nullptr);
        gameSettings.mode = VideoModeInfo{};
        RasterGlTest::TearDown();
    }
    static void capture(const char *text, int length) { printed.append(text, (size_t)length); }

    // The command's line in a drovek.cfg written now.
    std::string savedLine(const std::string &command)
    {
        std::string config = dir.file("drovek.cfg");
        consoleWriteConfig(config.c_str());
        std::string text = testsupport::readFile(config);
        size_t at = text.find(command + " ");
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }

    static std::string title() { return testsupport::programWindowTitle(getpid()); }

    testsupport::TempDir dir;
    static inline std::string printed;
};

// Any value but 0 and 1 is the desktop mode and is kept as given (7 saved
// as 7); without a value the next goes back to a window. The value is read
// as a number ("1.5" is 1, text that is no number 0), and the console says
// only which mode it switches to.
TEST_F(VideoCommands, TheFullScreenFlagIsKeptAsGiven)
{
    struct Step {
        const char *line;
        const char *saved;
        int open; // the open mode's flag: 0 window, 1 full screen or desktop
        const char *said;
    } steps[] = {
        {"g_fullscreen 7", "g_fullscreen 7", 1, "Switching to desktop mode..\n"},
        {"g_fullscreen", "g_fullscreen 0", 0, "Switching to windowed mode..\n"},
        {"g_fullscreen -3", "g_fullscreen -3", 1, "Switching to desktop mode..\n"},
        {"g_fullscreen 0", "g_fullscreen 0", 0, "Switching to windowed mode..\n"},
        {"g_fullscreen 1.5", "g_fullscreen 1", 1, "Switching to fullscreen mode..\n"},
        {"g_fullscreen abc", "g_fullscreen 0", 0, "Switching to windowed mode..\n"},
        {"g_fullscreen 2", "g_fullscreen 2", 1, "Switching to desktop mode..\n"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.line);
        printed.clear();
        consoleExecLine(step.line);
        EXPECT_EQ(savedLine("g_fullscreen"), step.saved);
        VideoModeInfo open{};
        znGetVideoModeInfo(&open);
        EXPECT_EQ(open.fullScreen, step.open);
        EXPECT_EQ(printed.find(step.said), 0u) << printed;
        EXPECT_EQ(printed.find("is none"), std::string::npos) << printed;
    }
}

// The console background flag becomes the number given (text that is no
// number gives 0), else it toggles.
TEST_F(VideoCommands, TheBackgroundFlagIsItsNumber)
{
    struct Step {
        const char *line;
        const char *saved;
    } steps[] = {
        {"g_back 99", "g_back 99"}, {"g_back", "g_back 0"}, {"g_back", "g_back 1"},
        {"g_back -3", "g_back -3"}, {"g_back on", "g_back 0"}, {"g_back 5", "g_back 5"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.line);
        consoleExecLine(step.line);
        EXPECT_EQ(savedLine("g_back"), step.saved);
    }
    consoleSetBackground(1);
}

// "g_fullscreen" in a drovek.cfg runs during the start-up and leaves the
// window untitled; once the start-up has ended the title comes, and stays
// on the window a new mode opens.
TEST_F(VideoCommands, TheTitleComesOnceStartedAndStaysOnNewWindows)
{
    consoleExecLine("g_fullscreen 0");
    EXPECT_NE(title(), GAME_WINDOW_TITLE);
    markGameStarted();
    titleGameWindow();
    EXPECT_EQ(title(), GAME_WINDOW_TITLE);
    consoleExecLine("g_videomode 0 800x600x24x60Hz");
    ASSERT_EQ(gameSettings.mode.width, 800);
    EXPECT_EQ(title(), GAME_WINDOW_TITLE);
    consoleExecLine("g_fullscreen 2");
    EXPECT_EQ(title(), GAME_WINDOW_TITLE);
}

} // namespace
