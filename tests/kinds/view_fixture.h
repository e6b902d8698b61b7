// The game's libraries with the scenes the camera, light and cursor
// defaults name, a level of 400-unit cells seen 128 cells deep, two fake
// pad devices and helpers that spawn cameras and targets from instances.
#pragma once

#include "kinds/kinds_fixture.h"

#include <cmath>

#include "console/console_screen.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/scene_writer.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "kinds/camera.h"
#include "kinds/cursor.h"
#include "level/instance_runtime.h"
#include "platform/input.h"
#include "raster/raster.h"

namespace viewtest {

// A pad device whose readPad hands out `pad` and counts the reads.
struct FakeDevice {
    InputDevice base;
    PadState pad;
    int reads;
};

inline void fakeReadPad(InputDevice *device, PadState *pad)
{
    FakeDevice *f = reinterpret_cast<FakeDevice *>(device);
    *pad = f->pad;
    f->reads++;
}

inline const InputDeviceOps FAKE_DEVICE_OPS = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                               fakeReadPad, nullptr, nullptr, nullptr};

// A scene of one object; a camera, a light or a plain marker.
inline scenewriter::Bytes oneObjectScene(const char *name, bool camera, bool light)
{
    scenewriter::Scene s;
    scenewriter::Chain c;
    c.top.name = name;
    c.top.camera = camera;
    c.top.fov = 45.0f;
    c.top.light = light;
    s.objects.push_back(c);
    return scenewriter::writeScene(s);
}

inline Quat quatOf(const PackedQuat &p)
{
    Quat q;
    quatUnpack(q, p);
    return q;
}

// The direction a quaternion turns the -Z axis to (where a camera looks).
inline Vec3 lookDirection(const Quat &q)
{
    Vec3 v{0.0f, 0.0f, -1.0f};
    quatRotateVec3(v, q);
    return v;
}

class ViewLibs : public kindstest::GameLibs {
protected:
    void prepareData() override
    {
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "cam.znscene"), oneObjectScene("cam", true, false)));
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "repere.znscene"), oneObjectScene("axis", false, false)));
        ASSERT_TRUE(
            scenewriter::saveFile(dataPath(3, "croix_rouge.znscene"), oneObjectScene("cross", false, false)));
    }

    void SetUp() override
    {
        GameLibs::SetUp();
        level->blocks.cellSize = 400.0f;
        level->mapblock.viewCells = 128;
        // The root level is a pool entry that earlier tests used: its views
        // start empty.
        level->focusEntity = level->previousFocusEntity = level->editCamera = level->editCursor = nullptr;
        for (Entity *&slot : level->playerSlotEntity)
            slot = nullptr;
        level->focusNode = -1;
        level->playerInstance[0] = level->playerInstance[1] = -1;
        for (FakeDevice *d : {&device1, &device2}) {
            *d = FakeDevice{};
            d->base.ops = &FAKE_DEVICE_OPS;
            clearPadState(&d->pad);
        }
        level->input1 = &device1.base;
        level->input2 = &device2.base;
        releaseKeys();
        consoleHide();
        znSetProjectionAspect(0.75f);
    }

    void TearDown() override
    {
        releaseKeys();
        consoleHide();
        GameLibs::TearDown();
    }

    static void releaseKeys()
    {
        clearKeyboardState();
        endKeyboardFrame();
    }

    // Starts the next frame's keyboard: the keys of this frame become the
    // previous ones.
    static void nextKeyFrame() { endKeyboardFrame(); }

    void setEditMode(bool on)
    {
        level->flags = (level->flags & ~ENTITY_FLAG_PARENT_MODE) | (on ? (LEVEL_MODE_EDIT << 1) : 0u);
    }

    // An instance at a position facing along its own axes.
    InstanceRecord &place(int instance, uint32_t kind, float x, float y, float z)
    {
        InstanceRecord &r = define(instance, kind, x, y, z);
        r.orientation[3] = r.startOrientation[3] = 1.0f;
        r.localOrientation[3] = r.startLocalOrientation[3] = 1.0f;
        return r;
    }

    CameraEntity *spawnCamera(int instance, float x, float y, float z)
    {
        place(instance, KIND_CAMERA, x, y, z);
        return asCamera(spawnInstance(instance, nullptr));
    }

    // A target: a background entity (no nodes, no behaviour of its own).
    Entity *spawnTarget(int instance, float x, float y, float z)
    {
        place(instance, KIND_BACKGROUND, x, y, z);
        return spawnInstance(instance, nullptr);
    }

    static int cameraObject(const CameraEntity *c)
    {
        NodeSlot *node = c->nodeChain >= 0 ? getNodeSlot(c->nodeChain, 0) : nullptr;
        return node != nullptr ? node->object : -1;
    }

    static Quat objectRotation(int object)
    {
        ZnObject *o = znGetObject(object);
        return o != nullptr ? o->placementRotation : Quat{0, 0, 0, 0};
    }

    static void setMode(CameraEntity *c, uint32_t mode)
    {
        c->modeWord = (c->modeWord & ~CAMERA_MODE_MASK) | mode;
    }

    // One fixed step of a camera: think, then post-think.
    static void step(CameraEntity *c, int n = 1)
    {
        for (int i = 0; i < n; i++) {
            c->think();
            c->postThink();
        }
    }

    FakeDevice device1{}, device2{};
};

} // namespace viewtest
