// The real program's look, in both monitor settings: the menu, the first
// level, the fiftieth, one past it, the last level, the platform level, the
// shooter and the high-score page, each loaded from the console by real key
// events and kept as a screenshot (tests/app/look/ in the build folder),
// with the figures measured on it printed.
#include <gtest/gtest.h>

#include "support/drovek_process.h"
#include "support/keys.h"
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
#include <vector>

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

// The bar in the window's lowest tenth: its two red ends, each a cluster of
// columns of at least 8 red pixels, 20 to 60 pixels apart, with the grey of
// its metal between them. A red pixel elsewhere (a capsule, a chip) is not
// a bar. Gives the columns of the bar's outer edges.
bool barSpan(const Shot &shot, int *left, int *right)
{
    auto red = [](const uint8_t *p) { return p[0] > 120 && p[1] < p[0] / 2 && p[2] < p[0] / 2; };
    const int top = shot.height * 9 / 10;
    struct Cluster {
        int left, right, pixels, highest, lowest;
    };
    std::vector<Cluster> ends;
    for (int x = 1; x + 1 < shot.width; x++) {
        int n = 0, highest = shot.height, lowest = -1;
        for (int y = top; y + 1 < shot.height; y++)
            if (red(shot.at(x, y))) {
                n++;
                highest = std::min(highest, y);
                lowest = std::max(lowest, y);
            }
        if (n == 0)
            continue;
        if (!ends.empty() && x - ends.back().right <= 2) {
            Cluster &c = ends.back();
            c.right = x;
            c.pixels += n;
            c.highest = std::min(c.highest, highest);
            c.lowest = std::max(c.lowest, lowest);
        } else {
            ends.push_back({x, x, n, highest, lowest});
        }
    }
    auto metalBetween = [&](const Cluster &a, const Cluster &b) {
        int grey = 0;
        for (int y = std::max(a.highest, b.highest); y <= std::min(a.lowest, b.lowest); y++) {
            const uint8_t *p = shot.at((a.right + b.left) / 2, y);
            int hi = std::max(p[0], std::max(p[1], p[2])), lo = std::min(p[0], std::min(p[1], p[2]));
            grey += p[0] + p[1] + p[2] > 250 && hi - lo < 50;
        }
        return grey >= 3;
    };
    for (size_t i = 0; i < ends.size(); i++)
        for (size_t j = i + 1; j < ends.size(); j++) {
            const Cluster &a = ends[i], &b = ends[j];
            int gap = b.left - a.right;
            if (a.pixels >= 8 && b.pixels >= 8 && gap >= 20 && gap <= 60 && metalBetween(a, b)) {
                *left = a.left;
                *right = b.right;
                return true;
            }
        }
    return false;
}

bool barSeen(const Shot &shot)
{
    int left = 0, right = 0;
    return barSpan(shot, &left, &right);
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

// The box of the bricks' faces above the bar's rows (the lowest tenth):
// brick-coloured pixels with brick colour 3 pixels away on every side (the
// strokes of the texts are thinner): where the field's bricks lie.
struct Box {
    int left, top, right, bottom;
};
Box brickBox(const Shot &shot)
{
    Box b{shot.width, shot.height, -1, -1};
    auto face = [&](int x, int y) {
        return brickColoured(shot.at(x, y)) && brickColoured(shot.at(x - 3, y)) &&
               brickColoured(shot.at(x + 3, y)) && brickColoured(shot.at(x, y - 3)) &&
               brickColoured(shot.at(x, y + 3));
    };
    for (int y = 3; y < shot.height * 9 / 10; y++)
        for (int x = 3; x + 3 < shot.width; x++)
            if (face(x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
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

// Pixels brick-coloured in one picture and not in the other: a screen that
// follows a console command shows other bricks, pieces or panels than the
// screen before it (the least seen is some 5000 pixels, level 100 after
// level 57), while one screen's own motion (the ball, the bar's blinking,
// the grey captions) moves a few hundred.
int brickPixelsChanged(const Shot &a, const Shot &b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height;
    int n = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            n += brickColoured(a.at(x, y)) != brickColoured(b.at(x, y));
    return n;
}
constexpr int ANOTHER_SCREEN = 2000;

class DrovekLook : public testing::Test {
protected:
    testsupport::TempDir folder, lockFolder;
    Display *display = nullptr;
    Window window = 0;
    pid_t program = 0;
    std::string id;
    Shot shot, before;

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
        for (double end = testsupport::now() + 60; testsupport::now() < end; usleep(250000)) {
            if (!take(name))
                return false;
            if (done())
                return true;
        }
        return false;
    }

    // Whether the console shows on the window's picture now.
    bool consoleNow()
    {
        Shot now;
        return testsupport::grabWindow(display, window, now) && consoleShown(now);
    }

    // Opens the console, types the line, runs it and closes the console
    // (Escape on the emptied line), each step waited for until it shows.
    // The screen shown before is kept in `before`: what the line does is
    // judged against it.
    testing::AssertionResult command(const std::string &line)
    {
        before = shot;
        focus();
        testing::AssertionResult step =
            testsupport::pressUntil("Insert", "the console", [&] { return consoleNow(); });
        if (step)
            step = testsupport::typeLineIntoConsole(display, window, line);
        if (step && line.rfind("g_monitor ", 0) == 0)
            step = pressUntilNewWindow("Return");
        else if (step)
            step = testsupport::typeIntoConsole(display, window, "Return");
        // A new window shows nothing for its first frames: the console is
        // looked for on it once the game draws there again.
        if (step && (line.rfind("g_loadLevel ", 0) == 0 || line.rfind("g_monitor ", 0) == 0))
            step = consoleBack();
        if (step)
            step = testsupport::pressUntil("Escape", "the console closing", [&] { return !consoleNow(); });
        if (!step)
            return step << " (the line " << line << ")";
        return step;
    }

    // A level loads inside the frame that ran the line, with the loading
    // screen over the console, and polls no key until it has loaded (a
    // first load renders the level's music): an Escape pressed meanwhile is
    // lost. The console comes back over the loaded level, as it does on the
    // window a monitor switch opens; it is taken as back once it has shown
    // for half a second running.
    testing::AssertionResult consoleBack()
    {
        double shownSince = 0;
        for (double end = testsupport::now() + 180; testsupport::now() < end; usleep(50000)) {
            if (!consoleNow())
                shownSince = 0;
            else if (shownSince == 0)
                shownSince = testsupport::now();
            else if (testsupport::now() - shownSince >= 0.5)
                return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the console did not come back after the level loaded";
    }

    // A monitor switch re-opens the game's window: the key is held until
    // the program shows another window, which the test follows from then.
    testing::AssertionResult pressUntilNewWindow(const std::string &key)
    {
        Window old = window;
        testing::AssertionResult step = testsupport::pressUntil(key, "a new window of the game", [&] {
            Window found = testsupport::findProgramWindow(display, program, 0.05);
            if (found == 0 || found == old)
                return false;
            window = found;
            return true;
        });
        if (step) {
            id = std::to_string((unsigned long)window);
            focus();
        }
        return step;
    }

    // Holds the key until the bar has moved and stopped (at a wall: its
    // span unchanged for half a second), and gives the bar's span then.
    testing::AssertionResult barAgainstTheWall(const std::string &key, int *left, int *right)
    {
        focus();
        int firstLeft = -1, lastLeft = -1, lastRight = -1;
        double still = 0;
        testing::AssertionResult held = testsupport::pressUntil(key, "the bar stopping at a wall", [&] {
            Shot now;
            int l = 0, r = 0;
            if (!testsupport::grabWindow(display, window, now) || !barSpan(now, &l, &r))
                return false;
            if (firstLeft < 0)
                firstLeft = l;
            if (l != lastLeft || r != lastRight) {
                lastLeft = l, lastRight = r;
                still = testsupport::now();
                return false;
            }
            return l != firstLeft && testsupport::now() - still > 0.5;
        });
        *left = lastLeft;
        *right = lastRight;
        return held;
    }

    // The screen a g_loadLevel shows: out of the console, and with other
    // bricks or pieces than the screen before the command.
    bool anotherScreen() { return !consoleShown(shot) && brickPixelsChanged(shot, before) > ANOTHER_SCREEN; }
};

// The bar is known by its shape, not by a red pixel: a dark picture of the
// arcade window's size with red and grey drawn in its lowest tenth.
TEST(DrovekLookBar, KnownByItsTwoRedEndsAndTheMetalBetween)
{
    struct Case {
        const char *what;
        int leftEnd, rightEnd, endWidth; // columns of the ends; 0 wide: no end drawn
        bool metal;
        bool bar;
    } cases[] = {
        {"the bar as seen in play", 32, 70, 4, true, true},
        {"a single red pixel", 100, 0, 1, false, false},
        {"one red end only", 100, 0, 4, true, false},
        {"two red pieces far apart", 40, 200, 4, true, false},
        {"two red ends with nothing between", 32, 70, 4, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Shot shot;
        shot.width = 480;
        shot.height = 640;
        shot.rgb.assign((size_t)shot.width * shot.height * 3, 0x20);
        auto paint = [&](int x0, int x1, int y0, int y1, uint8_t r, uint8_t g, uint8_t b) {
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    uint8_t *p = &shot.rgb[((size_t)y * shot.width + x) * 3];
                    p[0] = r, p[1] = g, p[2] = b;
                }
        };
        int height = c.endWidth == 1 ? 1 : 10;
        if (c.metal)
            paint(c.leftEnd + c.endWidth, c.rightEnd > 0 ? c.rightEnd : c.leftEnd + 40, 612, 621, 0x80, 0x70, 0x72);
        paint(c.leftEnd, c.leftEnd + c.endWidth, 611, 611 + height, 0xd0, 0x20, 0x22);
        if (c.rightEnd > 0)
            paint(c.rightEnd, c.rightEnd + c.endWidth, 611, 611 + height, 0xd0, 0x20, 0x22);
        EXPECT_EQ(barSeen(shot), c.bar);
    }
}

// Every screen holds at least 200 colours; the play screens show their
// bricks in depth (a top and a side) and whole, inside the window, with the
// bar, which the arrow keys push against each wall and which stops there in
// view. Every screen is kept, with what is measured on it printed. Each
// monitor setting is a run of its own, from the menu to the high-score
// page; each console command is seen to take effect: the monitor setting
// turns the picture, each level loaded shows another screen.
TEST_F(DrovekLook, EveryScreenInBothMonitorSettings)
{
    ASSERT_EQ(testsupport::runTool({"xdotool", "version"}), 0) << "xdotool is missing (cmake/setup.sh installs it)";
    testsupport::KeyRepeat noRepeat(false);
    ASSERT_TRUE(noRepeat.ok()) << "no display";
    std::filesystem::create_directories(SHOTS);
    display = testsupport::openTestDisplay();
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
        program = pid;
        window = testsupport::waitGameStarted(display, pid, 120);
        ASSERT_NE(window, 0u) << "the game did not start";
        id = std::to_string((unsigned long)window);
        // The arcade monitor stands upright, the standard one lies.
        ASSERT_TRUE(take(prefix + "start"));
        if (std::string(monitor) == "standard") {
            ASSERT_TRUE(command("g_monitor ZN_STANDARD_MONITOR"));
            EXPECT_TRUE(shootUntil(prefix + "menu", [&] { return shot.width > shot.height; }))
                << "g_monitor did not turn the picture: " << shot.width << "x" << shot.height;
        } else {
            EXPECT_GT(shot.height, shot.width);
        }
        EXPECT_TRUE(shootUntil(prefix + "menu", [&] { return !consoleShown(shot) && distinctColours(shot) >= 200; }))
            << SHOTS << "/" << prefix << "menu.ppm";
        std::printf("%s: %d colours\n", (prefix + "menu").c_str(), distinctColours(shot));

        for (const char *level : {"level000", "level050", "level057", "level100"}) {
            SCOPED_TRACE(level);
            std::string name = prefix + level;
            ASSERT_TRUE(command(std::string("g_loadLevel ") + level));
            EXPECT_TRUE(shootUntil(name, [&] { return anotherScreen() && brickPixels(shot) > 2000; }))
                << SHOTS << "/" << name << ".ppm";
            // The level fades in and its bar blinks as it starts: the shot
            // kept is one that shows the bar and the bricks in full colour.
            EXPECT_TRUE(shootUntil(name, [&] {
                return barSeen(shot) && distinctColours(shot) >= 200 && brickSideEdges(shot) >= 100;
            })) << SHOTS << "/" << name << ".ppm";
            Box box = brickBox(shot);
            int barLeft = 0, barRight = 0;
            barSpan(shot, &barLeft, &barRight);
            std::printf("%s (%dx%d): %d colours, %d brick pixels, %d on the edge, %d side edges, bricks in "
                        "x %d..%d y %d..%d, bar at x %d..%d\n",
                        name.c_str(), shot.width, shot.height, distinctColours(shot), brickPixels(shot),
                        brickPixelsOnTheEdge(shot), brickSideEdges(shot), box.left, box.right, box.top, box.bottom,
                        barLeft, barRight);
            EXPECT_GE(distinctColours(shot), 200) << SHOTS << "/" << name << ".ppm";
            EXPECT_EQ(brickPixelsOnTheEdge(shot), 0) << SHOTS << "/" << name << ".ppm";
            EXPECT_GE(brickSideEdges(shot), 100) << SHOTS << "/" << name << ".ppm";
            // The bar's reach: pushed against each wall, it stops in view
            // (on the first level, loaded from the menu, the demo's
            // recording steers the bar).
            if (std::string(level) == "level050") {
                int leftWall[2] = {0, 0}, rightWall[2] = {0, 0};
                EXPECT_TRUE(barAgainstTheWall("Right", &rightWall[0], &rightWall[1]));
                EXPECT_TRUE(barAgainstTheWall("Left", &leftWall[0], &leftWall[1]));
                std::printf("%s: the bar against the walls at x %d..%d and %d..%d of %d\n", name.c_str(),
                            leftWall[0], leftWall[1], rightWall[0], rightWall[1], shot.width);
            }
        }

        // The platform level: the way's ground, the hero on it at its start
        // (it blinks as it starts: the shot kept shows it) and the caption
        // with the goal and the keys above.
        {
            std::string name = prefix + "level005";
            ASSERT_TRUE(command("g_loadLevel level005"));
            EXPECT_TRUE(shootUntil(name, [&] {
                return anotherScreen() && groundPixels(shot) > shot.width * shot.height / 20;
            })) << SHOTS << "/" << name << ".ppm";
            EXPECT_TRUE(shootUntil(name, [&] { return heroPixels(shot) > 10 && captionPixels(shot) > 500; }))
                << SHOTS << "/" << name << ".ppm";
            std::printf("%s (%dx%d): %d colours, %d ground, %d hero, %d caption pixels\n", name.c_str(), shot.width,
                        shot.height, distinctColours(shot), groundPixels(shot), heroPixels(shot), captionPixels(shot));
            EXPECT_GT(captionPixels(shot), 500) << SHOTS << "/" << name << ".ppm";
        }

        // The shooter: lit pieces over a deep blue strewn with stars, and
        // the caption saying the goal and the keys.
        {
            std::string name = prefix + "level006";
            ASSERT_TRUE(command("g_loadLevel level006"));
            // The menu's title is gold too: the stars tell the shooter.
            EXPECT_TRUE(shootUntil(name, [&] {
                return anotherScreen() && goldPixels(shot) > 1000 && starPixels(shot) >= 40;
            })) << SHOTS << "/" << name << ".ppm";
            std::printf("%s (%dx%d): %d colours, %d gold, %d stars, %d night\n", name.c_str(), shot.width,
                        shot.height, distinctColours(shot),
                        goldPixels(shot), starPixels(shot), nightPixels(shot));
            EXPECT_GE(distinctColours(shot), 200) << SHOTS << "/" << name << ".ppm";
            EXPECT_GT(nightPixels(shot), shot.width * shot.height / 2) << SHOTS << "/" << name << ".ppm";
        }

        ASSERT_TRUE(command("g_loadLevel high"));
        EXPECT_TRUE(shootUntil(prefix + "high", [&] { return anotherScreen() && distinctColours(shot) >= 200; }))
            << SHOTS << "/" << prefix << "high.ppm";
        std::printf("%s: %d colours\n", (prefix + "high").c_str(), distinctColours(shot));
        testsupport::stopProgram(pid);
    }
}

} // namespace
