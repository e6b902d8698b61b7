// The level's per-frame display: fog, colours, states, the view volume and the fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "level/level.h"
#include "level/level_display.h"
#include "platform/math_tables.h"
#include "raster/raster.h"
#include "raster/raster_gl.h"
#include "support/gl_recorder.h"

namespace {

// Drives levelDisplay and the view volume code against a LevelManager installed as currentLevel,
// with the entity library's pools in a zeroed arena and a recording GL table in place of real GL,
// restored in TearDown. SetUp leaves no focus node and one player slot with no instances, and sets
// 10 view cells of size 100 and an aspect of 0.75 that the view volume test builds on. Each test
// changes level fields, runs a display or view call and reads back raster state, recorded GL calls
// or the view volume.
class LevelDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        initMathTables();
        setEntityLibDefaults(&config);
        ASSERT_TRUE(sizeEntityLibStage1(&config));
        arena.assign(config.stage1Size, 0);
        config.arena = arena.data();
        ASSERT_TRUE(initEntityLibPools(&config));
        // The previous table is kept so TearDown can reinstall it.
        previous = rasterGlInstall(testsupport::glRecorderTable(nullptr));
        level.reset(new LevelManager());
        currentLevel = level.get();
        level->focusNode = -1;
        level->playerSlotsPresent = 1;
        for (int16_t &i : level->playerSlotInstance)
            i = -1;
        // 10 cells of 100 give the 1000 far distance the view volume test expects.
        level->mapblock.viewCells = 10;
        level->blocks.cellSize = 100;
        level->viewAspect = 0.75f;
    }
    void TearDown() override
    {
        rasterGlInstall(previous);
        currentLevel = nullptr;
    }

    EntityLibConfig config{};
    std::vector<uint8_t> arena;
    std::unique_ptr<LevelManager> level;
    RasterGl *previous = nullptr;
};

// Fog is on only with level flag 0x10 and a non-zero fog end; a start of 0 is fine.
TEST_F(LevelDisplay, FogFollowsTheFlagAndTheDistances)
{
    const struct {
        float start, end;
        uint32_t flags;
        int on;
    } cases[] = {
        {0, 0, 0x10, 0}, {10, 500, 0x10, 1}, {10, 500, 0, 0}, {0, 500, 0x10, 1},
    };
    for (const auto &c : cases) {
        level->mapblock.fogStart = c.start;
        level->mapblock.fogEnd = c.end;
        level->levelFlags = c.flags;
        levelDisplay(level.get());
        EXPECT_EQ(znIsEnabled(ZN_FOG) != 0, c.on != 0) << c.start << " " << c.end << " " << c.flags;
    }
    level->mapblock.fogStart = 10;
    level->mapblock.fogEnd = 500;
    // Even with the flag and distances set, passing 1 turns fog off.
    applyLevelFog(level.get(), 1);
    EXPECT_EQ(znIsEnabled(ZN_FOG), 0);
}

TEST_F(LevelDisplay, WithoutACameraSetsColoursAndStatesButNoVolume)
{
    const float ambient[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float clear[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(level->mapblock.ambientColour, ambient, sizeof ambient);
    std::memcpy(level->mapblock.clearColour, clear, sizeof clear);
    // The colours go to the rasteriser alpha first.
    znSetClearColorF(1.0f, 1.0f, 0.0f, 0.0f);
    // Packed forms captured with the same setters, so the test needs no packing formula.
    const uint32_t clearPacked = znGetClearColor();
    znSetAmbientLightF(1.0f, 0.25f, 0.5f, 0.75f);
    const uint32_t ambientPacked = znGetAmbientLight();
    // Both reset to zero, so a match afterwards proves levelDisplay set them.
    znSetClearColorF(0, 0, 0, 0);
    znSetAmbientLightF(0, 0, 0, 0);
    // Flag 0x80 turns face normals on; without it they are off.
    level->levelFlags = 0x80;
    levelDisplay(level.get());
    EXPECT_EQ(znGetClearColor(), clearPacked);
    EXPECT_EQ(znGetAmbientLight(), ambientPacked);
    EXPECT_NE(znGetStateFlags() & ZN_STATE_FACE_NORMALS, 0u);
    // With no camera no view volume is built.
    EXPECT_EQ(getLevelViewVolume()->valid, 0);
    level->levelFlags = 0;
    levelDisplay(level.get());
    EXPECT_EQ(znGetStateFlags() & ZN_STATE_FACE_NORMALS, 0u);
}

// The fade quad's blending shows as extra BlendFunc calls only when flag 0x800 is set.
TEST_F(LevelDisplay, FadeQuadOnlyWhileTheFlagIsSet)
{
    level->fadeColour[3] = 0.5f;
    testsupport::glRecorderClear();
    levelDisplay(level.get());
    int without = testsupport::glRecorderCount("BlendFunc");
    level->levelFlags = 0x800;
    testsupport::glRecorderClear();
    levelDisplay(level.get());
    EXPECT_GT(testsupport::glRecorderCount("BlendFunc"), without);
}

TEST_F(LevelDisplay, SeriesTangentAndArctangent)
{
    // The series tangent must match std::tan within 1e-4 at 0.5 and be exact at 0.
    EXPECT_NEAR(levelTan(0.5f), std::tan(0.5f), 1e-4);
    EXPECT_NEAR(levelTan(0.0f), 0.0f, 1e-7);
    // Arctangent of 1 is within 1e-3 of a quarter turn, and the function is exactly odd.
    EXPECT_NEAR(levelAtan(1.0f), 0.7853982f, 1e-3);
    EXPECT_NEAR(levelAtan(-0.5f), -levelAtan(0.5f), 1e-7);
}

TEST_F(LevelDisplay, ViewVolumePlanesPointOutwardsAndFeedTheEntityViewTest)
{
    // D = 1000, t = 1 across the arcade screen: this 4:3 view keeps the
    // arcade view's height (4/3 of its width) and widens to match.
    computeLevelViewNumbers(level.get(), 90.0f);
    // The pointer stays the same object as later calls update it.
    const LevelViewVolume *v = getLevelViewVolume();
    EXPECT_FLOAT_EQ(v->negFar, -1000.0f);
    // Worked: x = -1000 x (4/3) / 0.75, about -1777.8, and y = 1000 x 4/3, about 1333.3.
    EXPECT_NEAR(v->farCorner[0], -1000.0f * (4.0f / 3.0f) / 0.75f, 1.0f);
    EXPECT_NEAR(v->farCorner[1], 1000.0f * 4.0f / 3.0f, 1.0f);
    // A camera at (0, 0, 50) with the identity rotation looks along -z.
    float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 50, 1};
    // Translation sits in elements 12 to 14, placing the eye at z = 50.
    buildViewVolume(camera);
    EXPECT_EQ(v->valid, 1);
    EXPECT_LT(v->planes[0][0], 0); // left
    EXPECT_GT(v->planes[1][1], 0); // top
    EXPECT_GT(v->planes[2][0], 0); // right
    EXPECT_LT(v->planes[3][1], 0); // bottom
    // The first five planes' normals must be of unit length within 1e-2.
    for (int i = 0; i < 5; ++i) {
        float l = v->planes[i][0] * v->planes[i][0] + v->planes[i][1] * v->planes[i][1] +
                  v->planes[i][2] * v->planes[i][2];
        EXPECT_NEAR(l, 1.0f, 1e-2) << i;
    }
    // Building the volume also fills the entity view state: eye at the camera, forward along -z.
    const EntityViewState &e = *entityViewState();
    EXPECT_FLOAT_EQ(e.eye[2], 50.0f);
    EXPECT_NEAR(e.forward[2], -1.0f, 1e-3);
    const float ahead[3] = {0, 0, -400};
    const float behind[3] = {0, 0, 200};
    const float left[3] = {-800, 0, -400};
    const float beyond[3] = {0, 0, -1100};
    EXPECT_EQ(sphereOutsideView(e, ahead, 10), 0);
    EXPECT_EQ(sphereOutsideView(e, behind, 10), 1);
    EXPECT_EQ(sphereOutsideView(e, left, 10), 1);
    // This point lies 1150 from the eye, past the 1000 far distance.
    EXPECT_EQ(sphereOutsideView(e, beyond, 10), 1);
}

} // namespace
