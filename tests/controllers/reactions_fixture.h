// The brick-breaker's collision tests share a level with a bar whose mesh
// is 200 units wide, run-time balls under it, bricks, the capsule and
// explosion configurations the reactions name, and hand-made collision
// volumes.
#pragma once

#include <string>

#include "engine/engine.h"
#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "engine/scene_writer.h"
#include "kinds/bonus.h"
#include "kinds/breaker_fixture.h"
#include "kinds/state_bits.h"
#include "platform/math_tables.h"

namespace breakertest {

// The sixteen drop choices' capsules ("max" twice).
inline const char *const CAPSULE_NAMES[16] = {"large", "burn",  "min",  "weapon1", "glue", "max", "multi", "speed",
                                              "slow",  "small", "ind",  "max",     "exp",  "exit", "life", "death"};

class BreakerReactions : public BreakerLevel {
protected:
    static constexpr float BAR_HALF_WIDTH = 100.0f;

    void SetUp() override
    {
        BreakerLevel::SetUp();
        if (HasFatalFailure())
            return;
        writeBreakerData(3);
        writeBarScene();
        SlotControllers barSlot;
        barSlot.scene = "bar.znscene";
        writeConfig<CraftConfig>(CRAFT_FORMAT, "bar", [](CraftConfig &c) {
            c.common.tail.kindFlags = (c.common.tail.kindFlags & ~0xFu) | 3u;
        }, barSlot);
        setUpView();
        ballConfig = acquireConfig("ballbreaker", KIND_PROJECTILE);
        ASSERT_GT(ballConfig, 0);
        level->gameType = GAME_ONE_PLAYER;
        level->currentPlayer = 0;
        place(BAR_INSTANCE, KIND_CRAFT, "bar", 0, 0, 300);
        bar = asCraft(spawnInstance(BAR_INSTANCE, nullptr));
        ASSERT_NE(bar, nullptr);
        bar->stateBits = 0;
        bar->craftFlags &= (uint16_t)~CRAFT_GLUE;
        giveBarAMesh();
    }

    // The bar's scene: one object, which the test gives its mesh.
    void writeBarScene()
    {
        scenewriter::Scene scene;
        scenewriter::Chain chain;
        chain.top.name = "bar";
        scene.objects = {chain};
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "bar.znscene"), scenewriter::writeScene(scene)));
    }

    // A triangle 200 units wide along x as the mesh of the bar's object
    // (scene files build their meshes through the rasteriser, which these
    // tests do not start).
    void giveBarAMesh()
    {
        NodeSlot *node = getNodeSlot(bar->nodeChain, 0);
        ZnObject *object = node != nullptr ? znGetObject(node->object) : nullptr;
        ASSERT_NE(object, nullptr);
        int index = znAllocList();
        uint8_t *vertices = znAllocVertices(3, 0, 0);
        ASSERT_GE(index, 0);
        ASSERT_NE(vertices, nullptr);
        const float corners[3][2] = {{-BAR_HALF_WIDTH, 0}, {BAR_HALF_WIDTH, 0}, {0, 20}};
        for (int i = 0; i < 3; i++) {
            ZnVertex *v = reinterpret_cast<ZnVertex *>(vertices + i * znVertexStride(0));
            *v = ZnVertex{};
            v->x = corners[i][0];
            v->y = corners[i][1];
        }
        ZnPrimitiveGroup *group = &engineState.groups[index];
        group->vertices = vertices;
        group->vertexCount = 3;
        group->next = nullptr;
        group->flags = (uint16_t)(ZN_GROUP_USED | (ZN_PRIM_TRIANGLES << ZN_GROUP_TYPE_SHIFT));
        object->firstGroup = group;
        object->kindFlags |= ZN_OBJECT_HAS_MESH;
    }

    // The capsules of the drop table, each with its own points.
    void loadCapsules()
    {
        for (int i = 0; i < 16; i++) {
            writeConfig<BonusConfig>(BONUS_FORMAT, CAPSULE_NAMES[i], [](BonusConfig &) {});
            ASSERT_GT(acquireConfig(CAPSULE_NAMES[i], KIND_BONUS), 0) << CAPSULE_NAMES[i];
        }
    }

    // A ball made during play under the bar, not glued, standing still. Its
    // reactions run as in the collision step's last pass, which tests the
    // whole of the ball's step.
    ProjectileEntity *newBall(float x, float y)
    {
        ProjectileEntity *ball = createProjectile(bar, ballConfig);
        EXPECT_NE(ball, nullptr);
        if (ball == nullptr)
            return nullptr;
        ball->position = Vec4{x, y, 300, 1};
        ball->spawn();
        ball->ballFlags &= (uint8_t)~(BALL_GLUED | BALL_REACTED);
        setPass(ball, (ball->status >> 10) & 0x1F);
        compactEntityLists();
        return ball;
    }

    // The collision step's current pass of an entity (status bits 15-19).
    static void setPass(Entity *e, uint32_t pass)
    {
        e->status = (e->status & ~(0x1Fu << 15)) | ((pass & 0x1Fu) << 15);
    }

    // Brick i of the first row at (x, y), alive, with its points.
    Entity *newBrick(int i, const char *config, float x, float y, uint32_t points = 100)
    {
        place(1100 + i, KIND_SETTING, config, x, y, 300);
        Entity *brick = spawnInstance(1100 + i, nullptr);
        EXPECT_NE(brick, nullptr);
        if (brick == nullptr)
            return nullptr;
        brick->stateBits = 0;
        brick->points = points;
        brick->lifeLength = brick->lifeCounter = 1;
        box(brick->bodyVolume, brick->position, 50, 20, 50);
        compactEntityLists();
        return brick;
    }

    // The volumes of the collision step, made by hand.
    static void box(CollisionVolume &v, const Vec4 &centre, float hx, float hy, float hz)
    {
        v = CollisionVolume{};
        v.position = v.endPoint = centre;
        const float half[3] = {hx, hy, hz};
        for (int i = 0; i < 3; i++) {
            v.boxMin[i] = (int16_t)packFloatSM(-half[i]);
            v.boxMax[i] = (int16_t)packFloatSM(half[i]);
        }
        v.shape = SHAPE_BOX | VOLUME_SIZED;
    }

    // A ball's sphere moving from `from` to `to`.
    static void sphere(CollisionVolume &v, const Vec4 &from, const Vec4 &to, float radius)
    {
        v = CollisionVolume{};
        v.position = from;
        v.endPoint = to;
        for (int i = 0; i < 3; i++) {
            v.boxMin[i] = (int16_t)packFloatSM(-radius);
            v.boxMax[i] = (int16_t)packFloatSM(radius);
        }
        v.boxMin[3] = (int16_t)packFloatSM(radius);
        v.shape = SHAPE_SPHERE | VOLUME_SIZED;
    }

    static void point(CollisionVolume &v, const Vec4 &from, const Vec4 &to)
    {
        v = CollisionVolume{};
        v.position = from;
        v.endPoint = to;
        v.shape = SHAPE_POINT;
    }

    static Vec4 offset(const Vec4 &p, float dx, float dy)
    {
        return Vec4{p.x + dx, p.y + dy, p.z, p.w};
    }

    // A random generator state whose next draw is at least `low`.
    static uint32_t stateDrawingAtLeast(float low)
    {
        for (uint32_t s = 1;; s++) {
            setRandomState(s);
            if (randomFloat() >= low)
                return s;
        }
    }

    static void advanceSteps(int n)
    {
        for (int i = 0; i < n; i++)
            advanceStepCounter();
    }

    static int count(uint32_t kind)
    {
        return countEntitiesOfKind(kind, nullptr);
    }

    int reaction(const char *name, int family, Entity *self, Entity *other)
    {
        ControllerFn fn = getControllerByName(name, family);
        EXPECT_NE(fn, nullptr) << name;
        return fn != nullptr ? fn(self, getNodeSlot(self->nodeChain, 0), other) : -1;
    }

    CraftEntity *bar = nullptr;
    int ballConfig = -1;
};

} // namespace breakertest
