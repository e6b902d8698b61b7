// A craft-shooter level made in the test with the project's writers:
// player 1's ship on its instance, the active player slot's camera naming
// the way-point parent, that parent, and the configurations of the enemy
// ship, shot and missile the game makes at run time (each kind's
// "defaultConfig"), all drawn with a one-object scene so that their first
// node has a 3D object.
#pragma once

#include <cstddef>
#include <string>

#include "engine/object.h"
#include "engine/scene.h"
#include "engine/scene_writer.h"
#include "kinds/breaker_fixture.h"
#include "kinds/camera.h"
#include "kinds/checkpoint.h"
#include "kinds/effects.h"
#include "kinds/state_bits.h"

namespace shootertest {

using breakertest::SlotControllers;

constexpr uint64_t bit(int n)
{
    return 1ull << n;
}
inline int16_t P(float v)
{
    return packTrackValue(v);
}
inline float U(int16_t v)
{
    return unpackTrackValue(v);
}

constexpr uint16_t RIGHT = 1u << ACTION_RIGHT;
constexpr uint16_t LEFT = 1u << ACTION_LEFT;
constexpr uint16_t UP = 1u << ACTION_UP;
constexpr uint16_t DOWN = 1u << ACTION_DOWN;
constexpr uint16_t THROW = 1u << ACTION_THROW;

// The names of a registration list follow one another in their family,
// after the controller named `after` (registered before the list).
template <size_t N>
void expectRegisteredInOrder(const char *const (&names)[N], int family, const char *after)
{
    int first = findControllerByName(names[0], family);
    ASSERT_GT(first, findControllerByName(after, family));
    for (size_t i = 0; i < N; i++)
        EXPECT_EQ(findControllerByName(names[i], family), first + (int)i) << names[i];
}

// One motion track's configuration: maximum, nominal speed, deceleration.
inline void setTrack(TrackConfig &t, float maximum, float nominal, float decel)
{
    t.maxSpeed = packFloatSM(maximum);
    t.nominalSpeed = packFloatSM(nominal);
    t.gravity = 0;
    t.deceleration = packFloatSM(decel);
    t.trackFlags = 0;
}

class ShooterLevel : public breakertest::BreakerLevel {
protected:
    static constexpr int SHIP_INSTANCE = BAR_INSTANCE; // player 1
    static constexpr int CAMERA_INSTANCE = 1002;
    static constexpr int GRID_INSTANCE = 1003;

    // The enemy ship's cruising speed: each step with UP its speed gains
    // twice this, and its deceleration takes it back to it; without UP it
    // stops.
    static constexpr float SHIP_SPEED = 20.0f;

    void prepareData() override
    {
        saveScene("marker", false);
        saveScene("cam", true);
        writeConfig<CraftConfig>(
            CRAFT_FORMAT, "defaultConfig",
            [](CraftConfig &c) {
                c.common.tail.mindId = getControllerIdByName("CRAFT_NMI", CTRL_MIND);
                c.common.tail.timer = 3;
                setTrack(c.common.head.speedTracks[1], SHIP_SPEED, 2 * SHIP_SPEED, SHIP_SPEED);
                setTrack(c.common.head.speedTracks[2], 10.0f, 0.0f, 100.0f);
            },
            SlotControllers{.env = "ENV_CRAFT", .anims = {"ANM_CraftNmi"}, .scene = "marker", .bodyBox = true});
        writeConfig<MissileConfig>(
            MISSILE_FORMAT, "defaultConfig",
            [](MissileConfig &c) {
                c.common.tail.mindId = getControllerIdByName("CRAFT_MISSILE", CTRL_MIND);
                for (uint16_t &size : c.searchBox)
                    size = packFloatSM(1200.0f);
                setTrack(c.common.head.speedTracks[1], 30.0f, 0.0f, 0.0f);
            },
            SlotControllers{.env = "ENV_CTRL_DEFAULT", .anims = {"ANM_CTRL_DEFAULT"}, .scene = "marker"});
        // The way-points of the ships: checkpoints of the grid, touching
        // with a 200-unit box.
        writeConfig<CheckpointConfig>(
            CHECKPOINT_FORMAT, "defaultConfig", [](CheckpointConfig &) {},
            SlotControllers{.env = "ENV_CTRL_DEFAULT",
                            .anims = {"ANM_CTRL_SPECTATOR"},
                            .scene = "marker",
                            .attack = "COL_Checkgrid",
                            .boxSize = 200});
    }

    void SetUp() override
    {
        BreakerLevel::SetUp();
        if (HasFatalFailure())
            return;
        level->blocks.cellSize = 400.0f;
        // The level's map pass, as its spawn sets it.
        setKindCollisionRow(KIND_LEVEL, levelCollidesWithKind);
        level->fieldMinX = level->fieldMinY = -100000.0f;
        level->fieldMaxX = level->fieldMaxY = 100000.0f;
        writeConfig<CraftConfig>(
            CRAFT_FORMAT, "hero",
            [](CraftConfig &c) {
                setTrack(c.common.head.speedTracks[0], 10.0f, 10.0f, 0.0f);
                setTrack(c.common.head.speedTracks[1], 10.0f, 10.0f, 0.0f);
            },
            SlotControllers{.env = "ENV_CRAFT", .anims = {"ANM_Craft"}, .scene = "marker", .bodyBox = true});
        writeConfig<CameraConfig>(
            CAMERA_FORMAT, "shootcam",
            [](CameraConfig &c) {
                c.extraIndex = GRID_INSTANCE;
                for (uint8_t &f : c.followFactors)
                    f = 100; // all of the test's level stays active
            },
            SlotControllers{.env = "ENV_CTRL_DEFAULT", .anims = {"ANM_CTRL_NONE"}, .scene = "cam"});
        writeConfig<SettingConfig>(SETTING_FORMAT, "grid", [](SettingConfig &) {});
        writeConfig<ProjectileConfig>(
            PROJECTILE_FORMAT, "shot",
            [](ProjectileConfig &c) {
                c.common.tail.mindId = getControllerIdByName("PROJECTILE_CRAFT", CTRL_MIND);
                c.common.tail.mapCollisionId = getControllerIdByName("COL_ShootProjectile", CTRL_MAP);
            },
            SlotControllers{.env = "ENV_CTRL_DEFAULT", .anims = {"ANM_TirCraftNmi"}, .scene = "marker"});

        place(SHIP_INSTANCE, KIND_CRAFT, "hero", 0, 0, 0);
        ship = asCraft(spawnInstance(SHIP_INSTANCE, nullptr));
        ASSERT_NE(ship, nullptr);
        ship->flags |= ENTITY_FLAG_PLAYER;
        place(CAMERA_INSTANCE, KIND_CAMERA, "shootcam", 0, -3000, 3000);
        camera = asCamera(spawnInstance(CAMERA_INSTANCE, nullptr));
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(camera->extraIndex, GRID_INSTANCE);
        for (Entity *&slot : level->playerSlotEntity)
            slot = nullptr;
        level->playerSlot = 0;
        level->playerSlotEntity[0] = camera;
        level->focusEntity = camera;
        place(GRID_INSTANCE, KIND_SETTING, "grid", 0, 0, 0);
        grid = spawnInstance(GRID_INSTANCE, nullptr);
        ASSERT_NE(grid, nullptr);
        shotConfig = acquireConfig("shot", KIND_PROJECTILE);
        ASSERT_GT(shotConfig, 0);
    }

    // The 3D engine's world matrices of every entity's first node object,
    // as the display computes them each frame.
    static void composeObjects()
    {
        for (int i = 0; i < getEntityCount(); i++) {
            Entity *e = getEntityList()[i];
            NodeSlot *node = isEntityActive(e) ? getNodeSlot(e->nodeChain, 0) : nullptr;
            if (node != nullptr)
                znComputeObjectMatrix(node->object);
        }
    }

    void saveScene(const char *name, bool isCamera)
    {
        scenewriter::Scene scene;
        scenewriter::Chain chain;
        chain.top.name = name;
        chain.top.camera = isCamera;
        chain.top.fov = 45.0f;
        scene.objects.push_back(chain);
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, std::string(name) + ".znscene"), scenewriter::writeScene(scene)));
    }

    // An enemy ship made at run time (the craft kind's default
    // configuration) at a position, facing along its own axes.
    CraftEntity *newEnemy(float x, float y, float z)
    {
        CraftEntity *enemy = asCraft(createEntity(KIND_CRAFT, level, 0));
        EXPECT_NE(enemy, nullptr);
        if (enemy == nullptr)
            return nullptr;
        enemy->spawn();
        enemy->position = enemy->prevPosition = Vec4{x, y, z, 1.0f};
        enemy->stateBits = 0;
        compactEntityLists();
        return enemy;
    }

    // A shot fired by `owner` from a position.
    ProjectileEntity *newShot(Entity *owner, float x, float y, float z)
    {
        ProjectileEntity *shot = createProjectile(owner, shotConfig);
        EXPECT_NE(shot, nullptr);
        if (shot == nullptr)
            return nullptr;
        shot->spawn();
        shot->position = shot->prevPosition = Vec4{x, y, z, 1.0f};
        compactEntityLists();
        return shot;
    }

    // Way-point k of the grid: a checkpoint made at run time as a child of
    // the grid, its first node object at a position.
    Entity *newWaypoint(int k, float x, float y, float z)
    {
        Entity *w = createEntity(KIND_CHECKPOINT, grid, 0);
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return nullptr;
        w->spawn();
        w->entitySlot = (int8_t)k;
        w->position = w->prevPosition = Vec4{x, y, z, 1.0f};
        NodeSlot *node = getNodeSlot(w->nodeChain, 0);
        EXPECT_NE(node, nullptr);
        if (node != nullptr) {
            znSetObjectPosition3(node->object, x, y, z);
            znComputeObjectMatrix(node->object);
        }
        compactEntityLists();
        return w;
    }

    // The world position of an entity's first node object, as the last
    // drawn frame left it.
    static Vec4 objectPosition(const Entity *e)
    {
        NodeSlot *node = getNodeSlot(e->nodeChain, 0);
        float *m = node != nullptr ? znComputeObjectMatrix(node->object) : nullptr;
        return m != nullptr ? Vec4{m[12], m[13], m[14], 1.0f} : Vec4{0, 0, 0, 0};
    }

    // The unit direction an entity's forward (its -y axis, the way UP
    // drives it) points to.
    static Vec3 forwardOf(const Entity *e)
    {
        Quat q;
        quatUnpack(q, e->orientation);
        Vec3 v{0.0f, -1.0f, 0.0f};
        quatRotateVec3(v, q);
        vec3Normalize(v);
        return v;
    }

    static Vec3 unitToward(const Vec4 &from, const Vec4 &to)
    {
        Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
        vec3Normalize(d);
        return d;
    }

    CraftEntity *ship = nullptr;
    CameraEntity *camera = nullptr;
    Entity *grid = nullptr;
    int shotConfig = -1;
};

} // namespace shootertest
