// The visible cell range, the walk over the non-empty cells and the cell view test.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/console_screen.h"
#include "entity/entity_display.h"
#include "grid_fixture.h"
#include "instance_fixture.h"
#include "level/instance_runtime.h"
#include "level/level.h"
#include "level/level_display.h"
#include "level/level_grid.h"
#include "level/level_render.h"
#include "platform/math_tables.h"

namespace {

// Cell coordinates of each visited centre, in visit order. stopAfter is the visit count at which
// recordVisit returns 0; -1 never matches, so the walk runs to its end.
std::vector<std::array<int, 3>> visited;
int stopAfter;
// Maps the visit's world centre back to its cell. It returns 0, which stops the walk, once the
// count of visits equals stopAfter.
int recordVisit(LevelCellVisitor *, const LevelCellVisit *visit)
{
    int cell[3];
    worldToCell(cell, visit->centre);
    visited.push_back({cell[0], cell[1], cell[2]});
    return static_cast<int>(visited.size()) != stopAfter;
}

class LevelRender : public testing::Test {
protected:
    void SetUp() override
    {
        initMathTables();
        level.reset(new LevelManager());
        currentLevel = level.get();
        grid.install(level.get());
        // The view reaches 4 cells, so from cell 15 the range reaches at least down to z = 11.
        level->mapblock.viewCells = 4;
        level->viewAspect = 1.0f;
        visited.clear();
        stopAfter = -1;
    }
    void TearDown() override { currentLevel = nullptr; }
    // A camera at world (x, y, z) looking along -z, 90 degrees across.
    void view(float x, float y, float z)
    {
        // The view numbers for a 90-degree field must exist before buildViewVolume reads them. The
        // camera matrix is an identity rotation with the position in elements 12 to 14.
        computeLevelViewNumbers(level.get(), 90.0f);
        float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        buildViewVolume(camera);
    }
    // Layer 2 set to 5 << 6 makes the cell non-empty for the walk.
    void fill(int x, int y, int z) { grid.at(x, y, z).layers[2] = 5 << 6; }

    std::unique_ptr<LevelManager> level;
    leveltest::TestGrid grid;
};

TEST_F(LevelRender, RangeCoversTheViewAndIsClampedToTheGrid)
{
    // With 100-unit cells, 850 falls in cell 8 and 1550 in cell 15. The grid's top z cell is 15,
    // so the range cannot reach past it.
    view(850, 850, 1550); // cell (8, 8, 15), looking down z
    ASSERT_EQ(computeVisibleCellRange(), 1);
    const LevelCellRange *r = getVisibleCellRange();
    EXPECT_EQ(r->max[2], 15); // clamped
    EXPECT_LE(r->min[2], 11);
    EXPECT_LE(r->min[0], 4);
    EXPECT_GE(r->max[0], 12);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(r->count[k], r->max[k] - r->min[k] + 1);
    // rowStep moves from a row's last cell in range to the next row's first in a 16-cell row. For
    // x from 4 to 12 (9 cells) it is 16 + 4 - 12 - 1 = 7.
    EXPECT_EQ(r->rowStep, 16 + r->min[0] - r->max[0] - 1);

    // A camera 5000 units left of the grid sees no cell, and the call reports 0.
    view(-5000, 850, 850); // wholly outside in x
    EXPECT_EQ(computeVisibleCellRange(), 0);
}

TEST_F(LevelRender, WalkVisitsOnlyNonEmptyCellsXFastestAndStopsOnZero)
{
    view(850, 850, 1550);
    // The cells are filled out of visit order. The walk runs z outermost, then y, with x fastest,
    // so (8, 9, 12) precedes both z = 13 cells and (8, 8, 13) precedes (9, 8, 13).
    fill(9, 8, 13);
    fill(8, 8, 13);
    fill(8, 9, 12);
    LevelCellVisitor visitor{recordVisit};
    walkVisibleCells(&visitor);
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_EQ(visited[0], (std::array<int, 3>{8, 9, 12}));
    EXPECT_EQ(visited[1], (std::array<int, 3>{8, 8, 13}));
    EXPECT_EQ(visited[2], (std::array<int, 3>{9, 8, 13}));

    visited.clear();
    // The visitor returns 0 on its first visit, so the walk ends after one cell.
    stopAfter = 1;
    walkVisibleCells(&visitor);
    EXPECT_EQ(visited.size(), 1u);
    // A null visitor is accepted; the call only has to return.
    walkVisibleCells(nullptr);
}

TEST_F(LevelRender, CellTestPassesCellsThatMayReachTheView)
{
    view(850, 850, 1550);
    // From cell (8, 8, 15) looking down z, each case gives a cell and whether gridCellInView
    // should pass it.
    const struct {
        int cell[3];
        int in;
    } cases[] = {
        {{8, 8, 12}, 1},  // straight ahead
        {{8, 8, 15}, 1},  // the camera's own cell
        {{8, 8, 11}, 1},  // within the far distance and half a cell diagonal
        {{8, 8, 9}, 0},   // beyond it
        {{2, 8, 14}, 0},  // far to the left, close by
    };
    // Probe extends the visitor with a result field, and the callback casts its self pointer back
    // to Probe to store the answer there. The result is reset to 0 for each case, so a cell the
    // walk never visits reads as 0.
    struct Probe : LevelCellVisitor {
        int result = -1;
    } probe;
    for (const auto &c : cases) {
        // Clearing the grid leaves the case's cell as the only one the walk can visit.
        grid.clear();
        fill(c.cell[0], c.cell[1], c.cell[2]);
        probe.result = 0;
        probe.visitCell = [](LevelCellVisitor *self, const LevelCellVisit *visit) {
            static_cast<Probe *>(self)->result = gridCellInView(visit);
            return 1;
        };
        walkVisibleCells(&probe);
        EXPECT_EQ(probe.result, c.in) << c.cell[0] << "," << c.cell[1] << "," << c.cell[2];
        // With a null second argument drawGridCell still answers 1.
        EXPECT_EQ(drawGridCell(&probe, nullptr), 1);
    }
}

// ---- The cell's lights, the highlight of the selected light's cells,
// the statistics and the message line ----

struct Bound {
    // One record for each setLight call: slot, object and key.
    int slot, object, key;
};
std::vector<Bound> bound;
// Logs each binding and hands the object back.
int recordLight(int slot, int object, int, int key)
{
    bound.push_back({slot, object, key});
    return object;
}

// A light's mode rides in its `points`; every box reaches 150 each way.
int lightSettings(Entity *light, int *mode, float box[6])
{
    *mode = static_cast<int>(light->points);
    const float b[6] = {-150, -150, 150, 150, 150, -150};
    std::memcpy(box, b, sizeof b);
    return 1;
}

// One captured line of text, with its position cut to whole pixels.
struct Text {
    int x, y;
    std::string text;
};
std::vector<Text> texts;
// A 640 by 480 screen.
int screenSize(int *w, int *h)
{
    *w = 640;
    *h = 480;
    return 1;
}
void captureText(float x, float y, float, float, float, const char *text)
{
    texts.push_back({static_cast<int>(x), static_cast<int>(y), text});
}

// The value readCursorMode reports for any cursor entity. Each case sets it.
uint32_t cursorMode;
uint32_t readCursorMode(Entity *) { return cursorMode; }

class GridLights : public leveltest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        grid.install(level.get());
        level->mapblock.viewCells = 4;
        level->viewAspect = 1.0f;
        // With cell lighting on, drawing the grid binds the drawn cell's lights to the eight
        // slots.
        level->levelFlags = LEVEL_FLAG_CELL_LIGHTS;
        computeLevelViewNumbers(level.get(), 90.0f);
        float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 850, 850, 1550, 1};
        buildViewVolume(camera);
        EntityDisplaySeams seams{};
        seams.setLight = recordLight;
        seams.lightSettings = lightSettings;
        setEntityDisplaySeams(&seams);
        bound.clear();
        texts.clear();
        cursorMode = 0;
        // The one cell drawn: (8, 8, 13), centre (850, 850, 1350).
        cell().layers[0] = 3 << 6;
    }
    // Every seam is reset to null so later tests never call this fixture's recorders.
    void TearDown() override
    {
        setEntityDisplaySeams(nullptr);
        setLevelCameraSeams(nullptr);
        consoleSetDrawInterface(nullptr);
        InstanceFixture::TearDown();
    }
    GridCell &cell() { return grid.at(8, 8, 13); }
    // A light entity with a light object, of a mode, at a position; bound
    // to instance `instance` when it is not negative.
    Entity *light(int mode, float x, float y, float z, int instance = -1)
    {
        // Given an instance, the light is defined and spawned as that instance; otherwise it is a
        // free entity. Its node slot 0 gets object 100, 101, … in creation order, so every light's
        // object is distinct.
        Entity *e = instance >= 0 ? (define(instance, KIND_LIGHT), spawnInstance(instance, nullptr))
                                  : make(KIND_LIGHT, level.get());
        e->points = static_cast<uint32_t>(mode);
        e->position = Vec4{x, y, z, 1};
        e->nodeChain = createNodeSlots(1, -1);
        getNodeSlot(e->nodeChain, 0)->object2 = static_cast<int16_t>(100 + lights++);
        return e;
    }
    void link(int k, uint32_t instance) { setCellLink(&cell(), k, instance); }
    // The last binding of each of the eight slots in one drawing of the grid.
    std::vector<Bound> draw()
    {
        bound.clear();
        drawLevelGridAndStats(level.get());
        std::vector<Bound> last(8, Bound{-1, -999, -999});
        for (const Bound &b : bound)
            if (b.slot >= 0 && b.slot < 8)
                last[b.slot] = b;
        return last;
    }

    leveltest::TestGrid grid;
    int lights = 0;
};

TEST_F(GridLights, LinkedLightsComeFirstThenFreeLightsInPoolOrder)
{
    // Three lights of instances 5, 6 and 7 fill links 0 to 2 and bind in slots 0 to 2 keyed by
    // instance. Modes 0 and 1 both bind.
    Entity *linked[3] = {light(1, 0, 0, 0, 5), light(0, 0, 0, 0, 6), light(1, 0, 0, 0, 7)};
    for (int k = 0; k < 3; ++k)
        link(k, 5 + k);
    std::vector<Entity *> free;
    // Six free lights sit at the cell centre in modes 1 and 3. Slots 3 to 7 take the first five in
    // creation order, keyed by their own object.
    for (int i = 0; i < 6; ++i)
        free.push_back(light(i % 2 == 0 ? 1 : 3, 850, 850, 1350));
    std::vector<Bound> last = draw();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(last[k].object, getNodeSlot(linked[k]->nodeChain, 0)->object2) << k;
        EXPECT_EQ(last[k].key, 5 + k) << k;
    }
    for (int k = 3; k < 8; ++k) {
        const int object = getNodeSlot(free[k - 3]->nodeChain, 0)->object2;
        EXPECT_EQ(last[k].object, object) << k;
        EXPECT_EQ(last[k].key, object) << k;
    }
    EXPECT_EQ(bound.size(), 8u); // the sixth free light is left out
}

TEST_F(GridLights, OnlyRealLightsInReachBind)
{
    // Of all these lights only the last binds. It is free, of mode 0, and 50 units off the centre
    // (850, 850, 1350) on each axis, well inside the 150-unit box. The free one at z 1600 is 250
    // units off and falls outside.
    light(1, 0, 0, 0, 1023);       // a light at instance 1023: the link means none
    light(2, 0, 0, 0, 9);          // linked, but of mode 2
    define(10, KIND_SETTING);      // linked, but not a light
    ASSERT_NE(spawnInstance(10, nullptr), nullptr);
    link(0, 1023);
    link(1, 9);
    link(2, 10);
    light(1, 850, 850, 1600);      // beyond the box
    light(2, 850, 850, 1350);      // free, of mode 2
    light(1, 850, 850, 1350, 11);  // in reach, but placed by an instance
    Entity *inReach = light(0, 900, 800, 1400);
    std::vector<Bound> last = draw();
    EXPECT_EQ(last[0].object, getNodeSlot(inReach->nodeChain, 0)->object2);
    // Slots with no light are cleared to object -128 and key 255.
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(last[k].object, -128) << k;
        EXPECT_EQ(last[k].key, 255) << k;
    }
    // Without the cell-lighting bit the slots are left alone.
    level->levelFlags = 0;
    draw();
    EXPECT_TRUE(bound.empty());
}

// The entity drawing reads a cell's links through the level: a link of
// 1023 names no light. Installing the level's entries keeps the others.
TEST_F(GridLights, TheLevelHandsTheEntityDrawingItsCellLinks)
{
    // Registering adds a cellLights entry and keeps the setLight and lightSettings already
    // installed.
    registerLevelDisplaySeams();
    const EntityDisplaySeams &seams = entityDisplaySeams();
    EXPECT_EQ(seams.setLight, recordLight);
    EXPECT_EQ(seams.lightSettings, lightSettings);
    ASSERT_NE(seams.cellLights, nullptr);
    link(0, 5);
    link(2, 1022);
    // (860, 840, 1390) lies in cell (8, 8, 13). The unset link 1 comes back as -1, and the set
    // links 0 and 2 come back as stored.
    const Vec4 inCell{860, 840, 1390, 1};
    int links[3] = {7, 7, 7};
    ASSERT_EQ(seams.cellLights(level.get(), &inCell, links), 1);
    EXPECT_EQ(links[0], 5);
    EXPECT_EQ(links[1], -1);
    EXPECT_EQ(links[2], 1022);
    const Vec4 outside{-50, 0, 0, 1};
    // For a point in no cell the call returns 0.
    EXPECT_EQ(seams.cellLights(level.get(), &outside, links), 0);
}

TEST_F(GridLights, CellsOfTheSelectedLightAreHighlightedWhileLightsAreEdited)
{
    // The selected light is instance 12. It is the only valid light, so it binds in slot 0
    // although it is link 1.
    Entity *selected = light(1, 0, 0, 0, 12);
    link(1, 12);
    level->selectedInstance = 12;
    Entity *cursor = make(KIND_CURSOR, level.get());
    cursor->position = Vec4{0, 0, 0, 1};
    level->editCursor = cursor;
    LevelCameraSeams seams{};
    seams.cursorMode = readCursorMode;
    setLevelCameraSeams(&seams);
    // Only cursor mode 2 with both flags clears the light's slot to -128. Mode 1, or a missing
    // marker flag, leaves it bound.
    const struct {
        uint32_t mode, flags;
        bool cleared;
    } cases[] = {
        {2, LEVEL_FLAG_CELL_LIGHTS | LEVEL_FLAG_LIGHT_MARKERS, true},
        {1, LEVEL_FLAG_CELL_LIGHTS | LEVEL_FLAG_LIGHT_MARKERS, false},
        {2, LEVEL_FLAG_CELL_LIGHTS, false},
    };
    for (const auto &c : cases) {
        cursorMode = c.mode;
        level->levelFlags = c.flags;
        std::vector<Bound> last = draw();
        EXPECT_EQ(last[0].object, c.cleared ? -128 : getNodeSlot(selected->nodeChain, 0)->object2) << c.mode;
    }
    // The cursor's own cell is not highlighted.
    cursor->position = Vec4{850, 850, 1350, 1};
    cursorMode = 2;
    level->levelFlags = LEVEL_FLAG_CELL_LIGHTS | LEVEL_FLAG_LIGHT_MARKERS;
    EXPECT_EQ(draw()[0].object, getNodeSlot(selected->nodeChain, 0)->object2);
}

TEST_F(GridLights, StatisticsLinesFollowTheLevelFlag)
{
    // Text is captured through a 640 by 480 draw interface. Statistics then come out as 13 lines,
    // all at x = 0.
    ConsoleDrawInterface drawIf{};
    drawIf.screenSize = screenSize;
    drawIf.drawText = captureText;
    consoleSetDrawInterface(&drawIf);
    consoleHide();
    level->levelFlags = 0;
    draw();
    EXPECT_TRUE(texts.empty());
    level->levelFlags = LEVEL_FLAG_STATS;
    draw();
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[0].text, "Lists:0");
    EXPECT_EQ(texts[4].text, "Triangles:0");
    EXPECT_EQ(texts[12].text, "Sort Lights:0 Kb (0/100)");
    for (const Text &t : texts)
        EXPECT_EQ(t.x, 0);
}

TEST_F(GridLights, MessageLineOnlyWhileARecordingPlays)
{
    ConsoleDrawInterface drawIf{};
    drawIf.screenSize = screenSize;
    drawIf.drawText = captureText;
    consoleSetDrawInterface(&drawIf);
    consoleHide();
    // printed is static so the capture-less lambda can reach it.
    static std::string printed;
    printed.clear();
    consoleSetPrintSink([](const char *text, int length) { printed.append(text, static_cast<size_t>(length)); });
    // Outside playback the message returns 0 and prints nothing. Inside playback an empty format
    // does the same.
    EXPECT_EQ(printLevelMessage(level.get(), "checkpoint %d", 3), 0);
    level->flags |= LEVEL_ENTITY_PLAYBACK;
    // An empty format is what this case is about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    EXPECT_EQ(printLevelMessage(level.get(), ""), 0);
#pragma GCC diagnostic pop
    EXPECT_TRUE(printed.empty());
    // The argument's "%n%s" reaches the caption and the print sink unchanged. The message arms a
    // caption timer of 180.
    EXPECT_EQ(printLevelMessage(level.get(), "checkpoint %d %s", 3, "%n%s"), 1);
    EXPECT_EQ(level->demoCaptionTimer, 180u);
    EXPECT_STREQ(level->demoCaption, "checkpoint 3 %n%s");
    EXPECT_EQ(printed, "checkpoint 3 %n%s");
    ASSERT_FALSE(texts.empty());
    // The first captured text is a line of 256 spaces at y = 28.
    EXPECT_EQ(texts[0].y, 28);
    EXPECT_EQ(texts[0].text, std::string(256, ' '));
    // A long message is cut to the caption's room.
    EXPECT_EQ(printLevelMessage(level.get(), "%s", std::string(300, 'x').c_str()), 1);
    consoleSetPrintSink(nullptr);
    // 300 characters are cut to one fewer than the caption's size, leaving room for its
    // terminator.
    EXPECT_EQ(std::string(level->demoCaption), std::string(sizeof level->demoCaption - 1, 'x'));
}

} // namespace
