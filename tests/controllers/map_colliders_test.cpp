// The map colliders over a small level grid: a block set and a map block
// written by the level's writers and loaded by the level, with triangle
// strips hung on the collision blocks (floor, wall, roof, a ledge and a
// pass-through pane), so the surface classes sort their faces. Cells are
// 400 units; the floors lie at z = 0.
#include "collider_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controllers/map_colliders.h"
#include "kinds/state_bits.h"
#include "level/block_file_writer.h"
#include "level/block_sets.h"
#include "level/level_grid.h"

namespace {

using namespace kindstest;

enum Block { FLOOR, WALL, ROOF, LEDGE, PANE, BLOCK_COUNT };
constexpr uint16_t EMPTY = 0xFFC0;

// Cells along x (y 0, z 0): 0-1 floor; 2 floor and a wall at x 800 facing
// -x; 3 floor and a roof at z 350; 4 a ledge of floor for x 1600..1700;
// 5 a pass-through pane at x 2200; 6 a wall at x 2400; 7 floor.
const uint16_t CELLS[8][2] = {{FLOOR, EMPTY}, {FLOOR, EMPTY}, {FLOOR, WALL}, {FLOOR, ROOF},
                              {LEDGE, EMPTY}, {PANE, EMPTY},  {WALL, EMPTY}, {FLOOR, EMPTY}};

class MapColliders : public ColliderLibs {
protected:
    void SetUp() override
    {
        ColliderLibs::SetUp();
        scenewriter::Scene library;
        for (const char *name : {"floor", "wall", "roof", "ledge", "pane"}) {
            scenewriter::Chain c;
            c.top.name = name;
            library.objects.push_back(c);
        }
        blockfile::BlocksFile blocks;
        blocks.blockCount = BLOCK_COUNT;
        blocks.cellSize = 400.0f;
        blocks.inverseCellSize = 0.0025f;
        blocks.name = "testblocks";
        blocks.library1 = blocks.library2 = scenewriter::writeScene(library);
        ASSERT_TRUE(writeBytes(dataPath(0, "testblocks.blocks"), blockfile::writeBlocks(blocks)));
        ASSERT_EQ(loadBlocks("testblocks"), 1);
        const std::vector<Vec3> meshes[BLOCK_COUNT] = {
            levelSquare(200, -200, true),
            wallFacingMinusX(200, -200),
            levelSquare(200, 150, false),
            quad({-200, -200, -200}, {-100, -200, -200}, {-100, 200, -200}, {-200, 200, -200}),
            wallFacingMinusX(200, 0),
        };
        for (int b = 0; b < BLOCK_COUNT; b++) {
            BlockSlot *slot = getBlockSlot(BLOCK_SLOTS + b);
            ASSERT_NE(slot, nullptr);
            ASSERT_GE(slot->object, 0);
            attachTriangles(slot->object, stripOf(meshes[b]), ZN_PRIM_STRIP);
            slot->flags = b == PANE ? BLOCK_PASS_THROUGH : 0x100u * (uint32_t)(b + 1);
        }

        std::vector<blockfile::Cell> cells(8 * 1 * 2);
        for (int x = 0; x < 8; x++)
            for (int layer = 0; layer < 2; layer++)
                cells[x].layers[layer] = CELLS[x][layer] == EMPTY ? EMPTY : (uint16_t)(CELLS[x][layer] << 6);
        ASSERT_TRUE(writeBytes(dataPath(0, "testgrid.mapblock"),
                               blockfile::writeMapblock(266, blockfile::mapblockDescriptor(8, 1, 2),
                                                        blockfile::cellBytes(cells))));
        ASSERT_EQ(loadMapBlock("testgrid"), 1);
    }

    static int contactState(const Entity *e) { return e->behaviour & 0x3; }

    // A shot whose stored body is 300 units across in x.
    Entity *wideShot(Vec3 from, Vec3 to)
    {
        Entity *e = mover(from, to);
        if (e != nullptr) {
            e->bodyVolume.boxMin[0] = (int16_t)packFloatSM(-150.0f);
            e->bodyVolume.boxMax[0] = (int16_t)packFloatSM(150.0f);
            e->stateBits = 0;
        }
        return e;
    }
};

TEST_F(MapColliders, GroundTable)
{
    // A fall of 40 units to (x, z) on y 200: the height after the collider
    // and the contact state (0 on the ground).
    struct Case {
        const char *name;
        ControllerFn collider;
        float x, z;
        float after;
        int state;
    } cases[] = {
        {"ground, 30 below the floor", COLMAP_ground, 200, -30, 0, 0},
        {"ground, 60 below the floor", COLMAP_ground, 200, -60, -60, 1},
        {"ground, above the floor", COLMAP_ground, 200, 20, 20, 1},
        {"default lands", COLMAP_default, 600, -10, 0, 0},
        {"debris settles", COLMAP_debris, 2900, -20, 0, 0},
        // The drop sphere (radius 200) holds its entity up above the ledge
        // and 150 beyond its edge; 250 beyond it the entity rolls off.
        {"sphere over the ledge", COLMAP_sphere, 1650, 180, 0, 0},
        {"sphere beside the ledge's edge", COLMAP_sphere, 1850, 100, 0, 0},
        {"sphere rolled off the edge", COLMAP_sphere, 1950, 100, 100, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *e = mover({c.x, 200, c.z + 40}, {c.x, 200, c.z});
        ASSERT_NE(e, nullptr);
        e->pad1.andMask1 = 0;
        EXPECT_EQ(c.collider(e, firstNode(e), nullptr), 1);
        EXPECT_NEAR(e->position.z, c.after, 1e-3f);
        EXPECT_EQ(contactState(e), c.state);
        EXPECT_EQ((e->pad1.andMask1 & 0x4) != 0, c.state == 0 && c.collider != COLMAP_grenade);
        killEntity(e);
    }
}

TEST_F(MapColliders, OutsideTheGridNothingMoves)
{
    Entity *e = mover({-900, 200, 40}, {-900, 200, -10});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(COLMAP_ground(e, firstNode(e), nullptr), 1);
    EXPECT_EQ(COLMAP_default(e, firstNode(e), nullptr), 0);
    EXPECT_FLOAT_EQ(e->position.z, -10.0f);
    EXPECT_EQ(COLMAP_ground(e, nullptr, nullptr), 1);
    EXPECT_EQ(COLMAP_default(e, nullptr, nullptr), 0);
}

TEST_F(MapColliders, AWalkerStopsAtTheWall)
{
    // Across the wall at x 800: the box's front (x + 20) would end at 830.
    Entity *e = mover({760, 200, 0}, {810, 200, 0});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(COLMAP_default(e, firstNode(e), nullptr), 1);
    EXPECT_LE(e->position.x + MOVER_HALF, 800.5f);
    EXPECT_NE(e->contacts & SURFACE_WALL, 0u);
    // Walking away from it nothing holds it back.
    Entity *away = mover({700, 200, 0}, {650, 200, 0});
    ASSERT_NE(away, nullptr);
    COLMAP_default(away, firstNode(away), nullptr);
    EXPECT_FLOAT_EQ(away->position.x, 650.0f);
    EXPECT_EQ(away->contacts & SURFACE_WALL, 0u);
}

// Held against the wall at x 800 step after step (each step running 14
// on from where the collider left it, as a runner with its direction
// held): from anywhere short of the wall, and from its very face (where a
// push back to the moment of contact leaves a body, a rounding on either
// side of it), the walker never gets into the wall and stays within a
// step's run of it. One rising or falling as it presses against the wall
// keeps that part of its movement, down past the line where the wall's
// two triangles meet: the wall takes back only the move into it.
TEST_F(MapColliders, AWalkerHeldAgainstTheWallStaysOutOfItAndSlidesAlongIt)
{
    for (float start : {700.0f, 703.3f, 711.1f, 748.9f, 780.0f, std::nextafter(780.0f, 800.0f)}) {
        SCOPED_TRACE("from x " + std::to_string(start));
        Entity *e = mover({start, 200, 0}, {start + 14, 200, 0});
        ASSERT_NE(e, nullptr);
        float deepest = -1e9f;
        for (int step = 0; step < 20; step++) {
            COLMAP_default(e, firstNode(e), nullptr);
            deepest = std::max(deepest, e->position.x + MOVER_HALF);
            Vec3 at{e->position.x, e->position.y, 0.0f};
            place(e, at, {at.x + 14, at.y, 0.0f});
        }
        EXPECT_LE(deepest, 800.001f) << "the walker got into the wall";
        EXPECT_GT(e->position.x + MOVER_HALF, 786.0f) << "the walker stopped short of the wall";
        killEntity(e);
    }
    struct Case {
        const char *name;
        float from, climb; // height, and along z each step
        int steps;
    } cases[] = {{"rising", 150.0f, 20.0f, 3}, {"falling", 150.0f, -20.0f, 3}, {"falling far", 260.0f, -20.0f, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity *e = mover({770, 200, c.from}, {784, 200, c.from + c.climb});
        ASSERT_NE(e, nullptr);
        for (int step = 0; step < c.steps; step++) {
            const float z = e->position.z;
            EXPECT_EQ(COLMAP_default(e, firstNode(e), nullptr), 1);
            EXPECT_NEAR(e->position.z, z, 1e-3f) << "step " << step;
            EXPECT_LE(e->position.x + MOVER_HALF, 800.0f) << "step " << step;
            Vec3 at{e->position.x, e->position.y, e->position.z};
            place(e, at, {at.x + 14, at.y, at.z + c.climb});
        }
        killEntity(e);
    }
}

TEST_F(MapColliders, ARisingWalkerStopsUnderTheRoof)
{
    // Cell 3: the box's top (z + 120) rises through the roof at 350.
    Entity *e = mover({1400, 200, 200}, {1400, 200, 250});
    ASSERT_NE(e, nullptr);
    setSpeed(e, 2, 5.0f);
    e->pad1.andMask1 = 0xFFFF;
    e->pad1.orMask1 = 0;
    EXPECT_EQ(COLMAP_default(e, firstNode(e), nullptr), 1);
    EXPECT_LE(e->position.z + MOVER_LIFT + MOVER_HALF, 350.5f);
    EXPECT_EQ(speed(e, 2), 0.0f);
    EXPECT_EQ(e->pad1.andMask1 & 0x4, 0);
    EXPECT_EQ(e->pad1.orMask1 & 0x8, 0x8);
    EXPECT_NE(e->contacts & SURFACE_ROOF, 0u);

    // wallRoof: the rise stops too, with DOWN only for a walker on the ground.
    Entity *w = mover({1400, 200, 200}, {1400, 200, 250});
    ASSERT_NE(w, nullptr);
    setSpeed(w, 2, 5.0f);
    w->pad1.orMask1 = 0;
    EXPECT_EQ(COLMAP_wallRoof(w, firstNode(w), nullptr), 1);
    EXPECT_LE(w->position.z + MOVER_LIFT + MOVER_HALF, 351.5f);
    EXPECT_EQ(speed(w, 2), 0.0f);
    EXPECT_EQ(w->pad1.orMask1 & 0x8, 0);
}

TEST_F(MapColliders, AShotBouncesOffWallsAndPassesPanes)
{
    // Into the wall at x 800: kicked back and hit.
    Entity *shot = mover({760, 200, 0}, {810, 200, 0});
    ASSERT_NE(shot, nullptr);
    shot->stateBits = 0;
    EXPECT_EQ(COLMAP_projectile(shot, firstNode(shot), nullptr), 1);
    EXPECT_LT(shot->position.x, 800.0f);
    EXPECT_NE(shot->stateBits & STATE_HIT, 0u);
    EXPECT_NE(shot->contacts & SURFACE_WALL, 0u);

    // A wide shot (300 units across) whose box ends over the pane at x 2200
    // flies on; one whose box ends over the pane and the wall at x 2400
    // stops at the wall: the pane ignored in one cell does not hide the
    // wall of the next.
    Entity *through = wideShot({1960, 200, 0}, {2150, 200, 0});
    ASSERT_NE(through, nullptr);
    COLMAP_projectile(through, firstNode(through), nullptr);
    EXPECT_FLOAT_EQ(through->position.x, 2150.0f);
    EXPECT_EQ(through->stateBits & STATE_HIT, 0u);
    Entity *stopped = wideShot({1960, 200, 0}, {2300, 200, 0});
    ASSERT_NE(stopped, nullptr);
    COLMAP_projectile(stopped, firstNode(stopped), nullptr);
    EXPECT_LT(stopped->position.x, 2300.0f);
    EXPECT_NE(stopped->stateBits & STATE_HIT, 0u);
    EXPECT_EQ(stopped->contacts & BLOCK_PASS_THROUGH, 0u);

    // A shot out of view and of no instance is done.
    Entity *gone = mover({200, 200, 300}, {210, 200, 300});
    ASSERT_NE(gone, nullptr);
    gone->flags |= ENTITY_FLAG_OUT_OF_VIEW;
    EXPECT_EQ(COLMAP_projectile(gone, firstNode(gone), nullptr), 1);
    EXPECT_FALSE(isEntityActive(gone));
}

TEST_F(MapColliders, AGrenadeBouncesThenRests)
{
    Entity *g = mover({2900, 200, 30}, {2900, 200, -10});
    ASSERT_NE(g, nullptr);
    setSpeed(g, 2, -8.0f);
    EXPECT_EQ(COLMAP_grenade(g, firstNode(g), nullptr), 1);
    EXPECT_FLOAT_EQ(g->position.z, 0.0f);
    EXPECT_EQ(speed(g, 2), 8.0f);
    EXPECT_EQ(contactState(g), 0);

    // Against the wall at x 2400: once per contact the horizontal speed
    // turns round.
    Entity *w = mover({2360, 200, 100}, {2410, 200, 100});
    ASSERT_NE(w, nullptr);
    setSpeed(w, 0, 6.0f);
    w->lastContacts = 0;
    COLMAP_grenade(w, firstNode(w), nullptr);
    EXPECT_EQ(speed(w, 0), -6.0f);
    EXPECT_LT(w->position.x, 2400.0f);
    place(w, {2360, 200, 100}, {2410, 200, 100});
    setSpeed(w, 0, 6.0f);
    w->lastContacts = SURFACE_WALL;
    COLMAP_grenade(w, firstNode(w), nullptr);
    EXPECT_EQ(speed(w, 0), 6.0f);

    // At rest on the floor it stays there.
    place(g, {2900, 200, 0}, {2900, 200, -1});
    setSpeed(g, 2, 0.0f);
    COLMAP_grenade(g, firstNode(g), nullptr);
    EXPECT_FLOAT_EQ(g->position.z, 0.0f);
    EXPECT_EQ(speed(g, 2), 0.0f);
    EXPECT_EQ(contactState(g), 0);
}

} // namespace
