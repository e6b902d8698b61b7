// Frames and the camera on a real context: frame begin and end around
// scenes that are filled, walked and released, the frame statistics and
// the default and object cameras.
#include "engine_gl_fixture.h"

#include <cmath>

#include "engine/render_queue.h"

namespace enginetest {
namespace {

using FrameTest = EngineGlTest;

// countObject adds one to walked for each object the walk hands it; walked is a plain global
// because the callback receives only an int.
int walked;
int countObject(int)
{
    ++walked;
    return 1;
}

TEST_F(FrameTest, ScenesFilledWalkedAndReleasedLeaveNoLeak)
{
    ZnEngineInfo before;
    znEndFrame(); // counters of the empty engine
    znGetEngineInfo(&before);
    // The depth before any frame, to check that frame begin pushes exactly one matrix and that it
    // is gone again by the end.
    int depth = matrixStack.depth;

    for (int frame = 0; frame < 3; ++frame) {
        znBeginFrame();
        EXPECT_EQ(matrixStack.depth, depth + 1);
        znRenderFrame();
        int scenes[3];
        for (int &s : scenes) {
            s = znNewScene();
            ASSERT_GE(s, 0);
            int top = makeSceneObject(s, "top");
            chainObject(top, "sub");
            addGroup(top, ZN_DEFAULT_MATERIAL_INDEX, 3);
            finishMesh(s, top);
            ASSERT_GE(znAddObjectToScene(s, top), 0);
            znComputeObjectMatrix(top);
        }
        walked = 0;
        for (int s : scenes)
            znForEachSceneObject(s, countObject);
        // Three scenes of a top object plus one chained sub give 6, so the walk visits chained
        // objects as well as top ones.
        EXPECT_EQ(walked, 6);
        znSubmitFrame();
        EXPECT_EQ(znEndFrame(), 1);
        ZnEngineInfo during;
        znGetEngineInfo(&during);
        EXPECT_EQ(during.scenesUsed, 3);
        // The object pool reports 12 for the three scenes, twice the six objects the walk visits.
        EXPECT_EQ(during.objectsUsed, 12);
        for (int s : scenes)
            znUnloadScene(s);
        EXPECT_EQ(matrixStack.depth, depth);
    }
    // Three, one per begun frame, although znEndFrame also ran once before the loop.
    EXPECT_EQ(znGetFrameCounter(), 3);
    // Ends a frame once more so the counters read below are current, as before the loop.
    znEndFrame();
    ZnEngineInfo after;
    znGetEngineInfo(&after);
    EXPECT_EQ(after.scenesUsed, before.scenesUsed);
    EXPECT_EQ(after.objectsUsed, before.objectsUsed);
    EXPECT_EQ(after.materialsUsed, before.materialsUsed);
    EXPECT_EQ(after.materialNodesUsed, before.materialNodesUsed);
    // With every scene gone, the default material that the groups used is left holding a single
    // reference.
    EXPECT_EQ(engineState.materials[0].references, 1);
}

TEST_F(FrameTest, FrameBeginSetsTheRasterDefaults)
{
    znEnable(ZN_BLEND);
    znEnable(ZN_FOG);
    znDisable(ZN_DEPTH_TEST);
    // Light slot 0 is set here so that the check after frame begin shows it was reset to -1 with
    // intensity 255.
    znSetLight(0, -128, 0, 7);
    znBeginFrame();
    EXPECT_EQ(znIsEnabled(ZN_BLEND), 0);
    EXPECT_EQ(znIsEnabled(ZN_FOG), 0);
    EXPECT_NE(znIsEnabled(ZN_DEPTH_TEST), 0);
    EXPECT_NE(znIsEnabled(ZN_DEPTH_WRITE), 0);
    EXPECT_NE(znIsEnabled(ZN_CULL_FACE), 0);
    EXPECT_FLOAT_EQ(znGetClearDepth(), 1.0f);
    int intensity = 0;
    EXPECT_EQ(znGetLightSlot(0, &intensity), -1);
    EXPECT_EQ(intensity, 255);
    // The video mode was noticed: no passes, so no tiles; a jitter count
    // above the configured passes is limited to them.
    znSetJitterCount(3);
    EXPECT_EQ(znGetJitterCount(), 0);
    znEndFrame();
}

TEST_F(FrameTest, DefaultCameraIsFortyFiveDegrees)
{
    int scene = znNewScene();
    znSetCurrentScene(scene);
    EXPECT_EQ(znSetCamera(-1, nullptr, nullptr), 1);
    EXPECT_EQ(znGetCurrentCamera(), -1);
    EXPECT_EQ(znGetScene(scene)->camera, -1);
    const float *p = znGetFrameProjection();
    const float n = 10.0f, f = 100000.0f;
    // t = tan 22.5° ≈ 0.4142, so p[0] ≈ 2.414; the 45° spans x, and the y term divides by the
    // aspect as well. With n = 10 and f = 100000, p[10] ≈ -1.0002 and p[14] ≈ -20.002.
    const float t = std::tan(22.5f * 3.14159265f / 180.0f);
    float aspect = znGetProjectionAspect();
    EXPECT_NEAR(p[0], 1.0f / t, 2e-3);
    EXPECT_NEAR(p[5], 1.0f / (aspect * t), 2e-3);
    EXPECT_NEAR(p[10], -(f + n) / (f - n), 1e-4);
    EXPECT_NEAR(p[11], -1.0f, 1e-6);
    EXPECT_NEAR(p[14], -2.0f * f * n / (f - n), 1e-2);
}

TEST_F(FrameTest, ObjectCameraInvertsItsMatrix)
{
    int scene = znNewScene();
    znSetCurrentScene(scene);
    int eye = makeSceneObject(scene, "eye");
    ZnObject *o = znGetObject(eye);
    o->kindFlags = ZN_OBJECT_CAMERA;
    // The camera fields hold packed values, so the angle and planes go through packFloat.
    o->fov = packFloat(60.0f);
    o->nearZ = packFloat(1.0f);
    o->farZ = packFloat(1000.0f);
    znSetObjectPosition3(eye, 0, 0, 500);
    EXPECT_EQ(znSetCamera(eye, nullptr, nullptr), 1);
    EXPECT_EQ(znGetCurrentCamera(), eye);
    EXPECT_EQ(znGetScene(scene)->camera, eye);
    const float *view = znGetFrameCameraMatrix();
    // The eye stands at z = 500, so the inverted matrix that serves as the view moves the world by
    // -500 (column-major translation in element 14), while the object's own transform keeps +500.
    EXPECT_NEAR(view[14], -500.0f, 1e-3);
    EXPECT_NEAR(znGetFrameProjection()[10], -(1000.0f + 1.0f) / 999.0f, 1e-4);
    EXPECT_NEAR(znGetObjectTransform(eye, 0)[14], 500.0f, 1e-3);
    // Setting a camera outside a frame leaves nothing on the matrix stack.
    EXPECT_EQ(matrixStack.depth, 0);
}

} // namespace
} // namespace enginetest
