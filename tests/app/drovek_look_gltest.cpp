// The real program's look, in both monitor settings: the menu, the first
// level, a level past the fiftieth, the last level, the shooter and the
// high-score page, each loaded from the console by real key events and kept
// as a screenshot (tests/app/look/ in the build folder).
#include <gtest/gtest.h>

#include "support/drovek_process.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using testsupport::Shot;

const std::string PROGRAM = std::string(DROVEK_BINARY_DIR) + "/drovek";
const std::string SHOTS = std::string(DROVEK_BINARY_DIR) + "/tests/app/look";

int distinctColours(const Shot &shot)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        colours.insert((uint32_t)shot.rgb[i] << 16 | (uint32_t)shot.rgb[i + 1] << 8 | shot.rgb[i + 2]);
    return (int)colours.size();
}

// A saturated pixel: a brick's colour (not the grey or white of the texts,
// the walls and the bar, nor the dark ground).
bool brickColoured(const uint8_t *p)
{
    int hi = std::max(p[0], std::max(p[1], p[2])), lo = std::min(p[0], std::min(p[1], p[2]));
    return hi >= 60 && hi - lo >= hi / 2;
}

int brickPixels(const Shot &shot)
{
    int n = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++)
            n += brickColoured(shot.at(x, y));
    return n;
}

// A pixel's hue in degrees and its brightness (the sum of its channels).
int hueOf(const uint8_t *p)
{
    int r = p[0], g = p[1], b = p[2];
    int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    if (hi == lo)
        return 0;
    int d = hi - lo, h;
    if (hi == r)
        h = 60 * (g - b) / d;
    else if (hi == g)
        h = 120 + 60 * (b - r) / d;
    else
        h = 240 + 60 * (r - g) / d;
    return (h + 360) % 360;
}

// Pixels where a brick's top meets its front side: a brick-coloured pixel
// over one of the same hue but clearly another shade. A field drawn flat
// from above has none (a brick shows one face, its neighbours another
// colour or the dark outline between them).
int brickSideEdges(const Shot &shot)
{
    int n = 0;
    for (int y = 0; y + 1 < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *a = shot.at(x, y), *b = shot.at(x, y + 1);
            if (!brickColoured(a) || !brickColoured(b))
                continue;
            int dh = std::abs(hueOf(a) - hueOf(b));
            int shade = std::abs((a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]));
            n += std::min(dh, 360 - dh) < 20 && shade > 45;
        }
    return n;
}

// The bar's red ends in the window's lowest tenth, clear of its sides: the
// bar is in view.
int barPixels(const Shot &shot)
{
    int n = 0;
    for (int y = shot.height * 9 / 10; y + 1 < shot.height; y++)
        for (int x = 1; x + 1 < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            n += p[0] > 120 && p[1] < p[0] / 2 && p[2] < p[0] / 2;
        }
    return n;
}

// Brick-coloured pixels on the window's top row and on its side columns
// above the bar's row (the exits beside the bar stand at the sides): a
// brick cut by the window's edge.
int brickPixelsOnTheEdge(const Shot &shot)
{
    int n = 0;
    for (int x = 0; x < shot.width; x++)
        n += brickColoured(shot.at(x, 0));
    for (int y = 0; y < shot.height * 4 / 5; y++)
        n += brickColoured(shot.at(0, y)) + brickColoured(shot.at(shot.width - 1, y));
    return n;
}

// The platform level's pieces by their colours: the green ground, the
// hero's blue body, and the white letters of the caption over the ground,
// between the scores at the top and the middle of the window.
int platformPixels(const Shot &shot, const std::function<bool(const uint8_t *)> &is, int fromRow, int toRow)
{
    int n = 0;
    for (int y = fromRow; y < toRow; y++)
        for (int x = 0; x < shot.width; x++)
            n += is(shot.at(x, y));
    return n;
}
int groundPixels(const Shot &shot)
{
    return platformPixels(shot, [](const uint8_t *p) { return p[1] > 150 && p[0] < 100 && p[2] < 100; }, 0,
                          shot.height);
}
int heroPixels(const Shot &shot)
{
    return platformPixels(shot, [](const uint8_t *p) { return p[2] > 220 && p[0] < 70 && p[1] < 110; }, 0,
                          shot.height);
}
int captionPixels(const Shot &shot)
{
    return platformPixels(shot, [](const uint8_t *p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; },
                          shot.height / 5, shot.height / 2);
}

// The shooter's caption: pixels of the titles' gold.
int goldPixels(const Shot &shot)
{
    int n = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            n += p[0] > 150 && p[1] > 100 && p[1] < p[0] && p[2] < p[1] / 2;
        }
    return n;
}

// Stars: a light pixel whose neighbours two pixels away on each side are
// all dark (a star is two or three pixels across).
int starPixels(const Shot &shot)
{
    auto dark = [&](int x, int y) {
        const uint8_t *p = shot.at(x, y);
        return p[0] + p[1] + p[2] < 120;
    };
    int n = 0;
    for (int y = 3; y + 3 < shot.height; y++)
        for (int x = 3; x + 3 < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            n += p[0] + p[1] + p[2] > 240 && dark(x - 3, y) && dark(x + 3, y) && dark(x, y - 3) && dark(x, y + 3);
        }
    return n;
}

// Pixels of the night's deep blue, neither black nor grey.
int nightPixels(const Shot &shot)
{
    int n = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            n += p[2] >= 14 && p[2] < 60 && p[2] > p[0] + 6;
        }
    return n;
}

// The console (its blue background covers most of the window).
bool consoleShown(const Shot &shot)
{
    return testsupport::consoleOnScreen(shot);
}

std::string keyName(char c)
{
    if (c == '_')
        return "underscore";
    if (c == ' ')
        return "space";
    return std::string(1, c);
}

class DrovekLook : public testing::Test {
protected:
    testsupport::TempDir folder, lockFolder;
    Display *display = nullptr;
    Window window = 0;
    std::string id;
    Shot shot;

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    void focus() { testsupport::runTool({"xdotool", "windowfocus", "--sync", id}); }

    bool take(const std::string &name) { return testsupport::takeShot(window, SHOTS, name, shot); }

    // Screenshots until `done` holds for one, at most 60 s.
    bool shootUntil(const std::string &name, const std::function<bool()> &done)
    {
        for (int attempt = 0; attempt < 120; attempt++) {
            usleep(500000);
            if (!take(name))
                return false;
            if (done())
                return true;
        }
        return false;
    }

    // Opens the console, types the line, runs it and closes the console
    // (Escape on the emptied line).
    bool command(const std::string &line)
    {
        focus();
        testsupport::tapKey("Tab");
        if (!shootUntil("console", [&] { return consoleShown(shot); }))
            return false;
        for (char c : line)
            testsupport::tapKey(keyName(c));
        testsupport::tapKey("Return");
        usleep(1000000);
        testsupport::tapKey("Escape");
        return true;
    }
};

// Every screen holds at least 200 colours; the play screens show their
// bricks in depth (a top and a side) and whole, inside the window, with the
// bar. Every screen is kept, with its count of colours printed. Each
// monitor setting is a run of its own, from the menu to the high-score
// page.
TEST_F(DrovekLook, EveryScreenInBothMonitorSettings)
{
    ASSERT_EQ(testsupport::runTool({"xdotool", "version"}), 0) << "xdotool is missing (cmake/setup.sh installs it)";
    std::filesystem::create_directories(SHOTS);
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    XSetErrorHandler(testsupport::ignoreXErrors);
    for (const char *monitor : {"arcade", "standard"}) {
        SCOPED_TRACE(monitor);
        std::string prefix = std::string(monitor) + "-";
        testsupport::ProgramRun run;
        run.program = PROGRAM;
        run.folder = folder.path();
        run.runtimeFolder = lockFolder.path();
        pid_t pid = testsupport::startProgram(run);
        testsupport::ProgramGuard guard{pid};
        window = testsupport::waitGameStarted(display, pid, 120);
        ASSERT_NE(window, 0u) << "the game did not start";
        id = std::to_string((unsigned long)window);
        if (std::string(monitor) == "standard") {
            ASSERT_TRUE(command("g_monitor ZN_STANDARD_MONITOR"));
        }
        EXPECT_TRUE(shootUntil(prefix + "menu", [&] { return !consoleShown(shot) && distinctColours(shot) >= 200; }))
            << SHOTS << "/" << prefix << "menu.ppm";
        std::printf("%s: %d colours\n", (prefix + "menu").c_str(), distinctColours(shot));

        for (const char *level : {"level000", "level057", "level100"}) {
            SCOPED_TRACE(level);
            std::string name = prefix + level;
            ASSERT_TRUE(command(std::string("g_loadLevel ") + level));
            EXPECT_TRUE(shootUntil(name, [&] { return !consoleShown(shot) && brickPixels(shot) > 2000; }))
                << SHOTS << "/" << name << ".ppm";
            usleep(2000000);
            // The bar blinks while the level starts: the shot kept is one
            // that shows it.
            EXPECT_TRUE(shootUntil(name, [&] { return barPixels(shot) > 0; })) << SHOTS << "/" << name << ".ppm";
            std::printf("%s: %d colours\n", name.c_str(), distinctColours(shot));
            EXPECT_GE(distinctColours(shot), 200) << SHOTS << "/" << name << ".ppm";
            EXPECT_EQ(brickPixelsOnTheEdge(shot), 0) << SHOTS << "/" << name << ".ppm";
            EXPECT_GE(brickSideEdges(shot), 100) << SHOTS << "/" << name << ".ppm";
        }

        // The platform level: the way's ground, the hero on it at its start
        // (it blinks as it starts: the shot kept shows it) and the caption
        // with the goal and the keys above.
        {
            std::string name = prefix + "level005";
            ASSERT_TRUE(command("g_loadLevel level005"));
            EXPECT_TRUE(shootUntil(name, [&] {
                return !consoleShown(shot) && groundPixels(shot) > shot.width * shot.height / 20;
            })) << SHOTS << "/" << name << ".ppm";
            usleep(2000000);
            EXPECT_TRUE(shootUntil(name, [&] { return heroPixels(shot) > 10; })) << SHOTS << "/" << name << ".ppm";
            std::printf("%s: %d colours\n", name.c_str(), distinctColours(shot));
            EXPECT_GT(captionPixels(shot), 500) << SHOTS << "/" << name << ".ppm";
        }

        // The shooter: lit pieces over a deep blue strewn with stars, and
        // the caption saying the goal and the keys.
        {
            std::string name = prefix + "level006";
            ASSERT_TRUE(command("g_loadLevel level006"));
            // The menu's title is gold too: the stars tell the shooter.
            EXPECT_TRUE(shootUntil(name, [&] {
                return !consoleShown(shot) && goldPixels(shot) > 1000 && starPixels(shot) >= 40;
            })) << SHOTS << "/" << name << ".ppm";
            std::printf("%s: %d colours, %d gold, %d stars, %d night\n", name.c_str(), distinctColours(shot),
                        goldPixels(shot), starPixels(shot), nightPixels(shot));
            EXPECT_GE(distinctColours(shot), 200) << SHOTS << "/" << name << ".ppm";
            EXPECT_GT(nightPixels(shot), shot.width * shot.height / 2) << SHOTS << "/" << name << ".ppm";
        }

        ASSERT_TRUE(command("g_loadLevel high"));
        EXPECT_TRUE(shootUntil(prefix + "high", [&] { return !consoleShown(shot) && distinctColours(shot) >= 200; }))
            << SHOTS << "/" << prefix << "high.ppm";
        std::printf("%s: %d colours\n", (prefix + "high").c_str(), distinctColours(shot));
        testsupport::stopProgram(pid);
    }
}

} // namespace
