// The grid collision test: which collision blocks of a cell are tested,
// the segment moved into each block's frame and the surface flags of hits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/mesh_collision.h"
#include "level/block_sets.h"
#include "level/grid_collision.h"
#include "level/level.h"
#include "level/level_grid.h"
#include "level/level_local.h"
#include "platform/math_tables.h"

namespace {

struct TestCall {
    int object;
    Vec4 start, end;
};

struct FakeTest {
    std::vector<TestCall> calls;
    std::vector<int> hitting; // objects that report a hit
};
FakeTest fake;

int fakeCollide(int object, ZnCollisionVolume *segment, ZnShapeContact *hit)
{
    fake.calls.push_back({object, segment->position, segment->endPoint});
    for (int o : fake.hitting)
        if (o == object) {
            hit->flags = 0xC0FFEE;
            return 1;
        }
    return 0;
}

class GridCollisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initMathTables();
        grid_.assign(64 + 16, GridCell{});
        table_.assign(2 * BLOCK_SLOTS, BlockSlot{0, -1});
        level_->gridCells = reinterpret_cast<uint8_t *>(grid_.data());
        level_->gridCellCapacity = 64 + 16;
        level_->blockTable = reinterpret_cast<uint8_t *>(table_.data());
        level_->maxBlocks = 1024;
        level_->blockScenes[0] = level_->blockScenes[1] = -1;
        level_->inputSetupMode = 2;
        currentLevel = level_.get();
        resetLevelData(level_.get());
        setLevelDefaults(level_.get());
        for (int i = 0; i < 3; i++)
            level_->gridSize[i] = 4;
        table_.assign(2 * BLOCK_SLOTS, BlockSlot{0, -1});
        // Collision blocks 5 and 6 are objects 105 and 106.
        table_[BLOCK_SLOTS + 5] = BlockSlot{0x1, 105};
        table_[BLOCK_SLOTS + 6] = BlockSlot{0x80, 106};
        fake = FakeTest{};
        setGridObjectTest(fakeCollide);
    }
    void TearDown() override
    {
        setGridObjectTest(nullptr);
        currentLevel = nullptr;
    }

    static ZnCollisionVolume segment(Vec4 a, Vec4 b)
    {
        ZnCollisionVolume v{};
        v.position = a;
        v.endPoint = b;
        v.shape = 1;
        return v;
    }

    std::unique_ptr<LevelManager> level_{new LevelManager()};
    std::vector<GridCell> grid_;
    std::vector<BlockSlot> table_;
};

TEST_F(GridCollisionTest, EmptyOrOutsideCellsTestNothing)
{
    ZnShapeContact hit{};
    hit.flags = 7;
    uint32_t flags = 0;
    const int cell[3] = {1, 1, 1};
    ZnCollisionVolume s = segment({0, 0, 0, 1}, {1000, 1000, 1000, 1});
    getGridCell(1, 1, 1)->layers[2] = 0xFFC5; // the empty block with rotation bits
    EXPECT_EQ(collideGridCells(cell, &s, &hit, &flags), 0);
    const int outside[3] = {4, 0, 0};
    EXPECT_EQ(collideGridCells(outside, &s, &hit, &flags), 0);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(hit.flags, 7u);
    EXPECT_EQ(flags, 0u);
}

TEST_F(GridCollisionTest, EveryHitLayerAddsItsSurfaceFlags)
{
    GridCell *c = getGridCell(0, 1, 2);
    c->layers[0] = 5 << 6;
    c->layers[1] = 7 << 6; // block 7 has no collision object
    c->layers[3] = 6 << 6;
    fake.hitting = {105, 106};
    const int cell[3] = {0, 1, 2};
    ZnCollisionVolume s = segment({200, 600, 1000, 1}, {210, 600, 1000, 1});
    ZnShapeContact hit{};
    uint32_t flags = 0x10000;
    EXPECT_EQ(collideGridCells(cell, &s, &hit, &flags), 1);
    EXPECT_EQ(flags, 0x10081u);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].object, 105);
    EXPECT_EQ(fake.calls[1].object, 106);
    // The cell's centre (200, 600, 1000) is the block's origin; the
    // caller's segment is left as it was.
    EXPECT_FLOAT_EQ(fake.calls[0].start.x, 0.0f);
    EXPECT_FLOAT_EQ(fake.calls[0].end.x, 10.0f);
    EXPECT_FLOAT_EQ(s.position.x, 200.0f);
    // The rotation entry keeps the centre as its translation.
    EXPECT_FLOAT_EQ(level_->rotationMatrices[0].m[13], 600.0f);

    // A miss on one layer does not stop the others.
    fake = FakeTest{};
    fake.hitting = {106};
    flags = 0;
    EXPECT_EQ(collideGridCells(cell, &s, &hit, nullptr), 1);
    EXPECT_EQ(collideGridCells(cell, &s, &hit, &flags), 1);
    EXPECT_EQ(flags, 0x80u);
    fake.hitting.clear();
    EXPECT_EQ(collideGridCells(cell, &s, &hit, &flags), 0);
}

TEST_F(GridCollisionTest, RotationBitsTurnTheSegmentIntoTheBlocksFrame)
{
    const int cell[3] = {0, 0, 0};
    // From the centre (200, 200, 200) one unit along y and two along z.
    ZnCollisionVolume s = segment({200, 201, 202, 1}, {200, 201, 202, 1});
    ZnShapeContact hit{};
    getGridCell(0, 0, 0)->layers[0] = 5 << 6;
    collideGridCells(cell, &s, &hit, nullptr);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_NEAR(fake.calls[0].start.y, 1.0f, 1e-5);
    EXPECT_NEAR(fake.calls[0].start.z, 2.0f, 1e-5);

    // a = 1: a quarter turn about x; the rows of Rx(90) take (0, 1, 2) to
    // (0, m5 + 2 m6, m9 + 2 m10).
    fake = FakeTest{};
    getGridCell(0, 0, 0)->layers[0] = 5 << 6 | 1;
    collideGridCells(cell, &s, &hit, nullptr);
    ASSERT_EQ(fake.calls.size(), 1u);
    const float *m = level_->rotationMatrices[16].m;
    EXPECT_NEAR(fake.calls[0].start.x, 0.0f, 1e-5);
    EXPECT_NEAR(fake.calls[0].start.y, m[5] + 2 * m[6], 1e-5);
    EXPECT_NEAR(fake.calls[0].start.z, m[9] + 2 * m[10], 1e-5);
    EXPECT_NEAR(std::fabs(fake.calls[0].start.y), 2.0f, 1e-5);
    EXPECT_NEAR(std::fabs(fake.calls[0].start.z), 1.0f, 1e-5);
}

} // namespace
