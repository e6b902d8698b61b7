// The camera kind: its record, configuration apply and store, spawn, the
// follow box with its sound range, think and post-think, remove, and the
// level's hand-over of the focus camera.
#include "view_fixture.h"

#include <cstring>

#include "engine/engine.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity_step.h"
#include "level/instances.h"

namespace {

using viewtest::ViewLibs;

class CameraKind : public ViewLibs {};

const CameraConfig &defaultCamera()
{
    return *static_cast<const CameraConfig *>(kindConfigRecord(*findKindModule(KIND_CAMERA), 0));
}

// The record's mode bits become the camera mode with aim kind 1; a stored
// record keeps its controller ids and further track groups, and its follow
// factors are cut to whole bytes.
TEST_F(CameraKind, ApplyAndStoreTheRecord)
{
    CameraConfig record = defaultCamera();
    record.common.tail.kindFlags |= 4u << 17;
    record.targetOffset[0] = packFloatSM(-300.0f);
    record.boxOffset[2] = packFloatSM(1.5f);
    record.followFactors[1] = 20;
    record.extraTracks[1].gravity = 0x1234;
    record.common.tail.mapCollisionId = 0xBEEF;
    CameraEntity *c = spawnCamera(1, 0, 0, 0);
    ASSERT_NE(c, nullptr);
    c->modeWord = CAMERA_TRACKING | (2u << CAMERA_AIM_SHIFT);
    c->applyConfig(&record);
    EXPECT_EQ(cameraMode(c), 4u);
    EXPECT_EQ((c->modeWord & CAMERA_AIM_MASK) >> CAMERA_AIM_SHIFT, (uint32_t)CAMERA_AIM_TARGET);
    EXPECT_NE(c->modeWord & CAMERA_TRACKING, 0u);
    EXPECT_EQ(c->targetOffset[0], -300.0f);
    EXPECT_EQ(c->boxOffset[2], 1.5f);
    EXPECT_EQ(c->followFactors[1], 20.0f);
    EXPECT_NE(c->status & 0x8, 0u); // no entity collision controller

    setMode(c, 3);
    c->followFactors[0] = 10.9f;
    c->timerReload = 77;
    CameraConfig out = record;
    c->storeConfig(&out);
    EXPECT_EQ((out.common.tail.kindFlags >> 17) & 7, 3u);
    EXPECT_EQ(out.followFactors[0], 10);
    EXPECT_EQ(out.timerReload, 77);
    EXPECT_EQ(out.targetOffset[0], packFloatSM(-300.0f));
    EXPECT_EQ(out.common.tail.mapCollisionId, 0xBEEF);
    EXPECT_EQ(std::memcmp(out.extraTracks, record.extraTracks, sizeof out.extraTracks), 0);
}

// A camera of no instance stands 2000 behind and 500 above the edit cursor,
// or at the origin when the level has no cursor.
TEST_F(CameraKind, SpawnWithoutInstance)
{
    Entity *cursor = createEntity(KIND_CURSOR, level, 0);
    ASSERT_NE(cursor, nullptr);
    cursor->spawn();
    cursor->position = Vec4{1000, 2000, 300, 1};
    level->editCursor = cursor;
    CameraEntity *c = asCamera(createEntity(KIND_CAMERA, level, 0));
    ASSERT_NE(c, nullptr);
    c->spawn();
    EXPECT_EQ(c->position.x, 1000.0f);
    EXPECT_EQ(c->position.y, 0.0f);
    EXPECT_EQ(c->position.z, 800.0f);
    EXPECT_EQ(c->orientation.x, 0xBB80);
    EXPECT_EQ(c->orientation.w, 0x3F80);
    EXPECT_EQ(c->attachTarget, -1);
    EXPECT_EQ(c->target, -1);
    EXPECT_NEAR(c->anchorDistance, std::sqrt(2000.f * 2000.f + 500.f * 500.f), 2.0f);
    ZnObject *object = znGetObject(cameraObject(c));
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->kindFlags & ZN_OBJECT_CAMERA, 0);
    EXPECT_EQ(unpackFloatSM(object->fov), 57.0f);
    EXPECT_EQ(unpackFloatSM(object->nearZ), 40.0f);

    level->editCursor = nullptr;
    CameraEntity *lone = asCamera(createEntity(KIND_CAMERA, level, 0));
    ASSERT_NE(lone, nullptr);
    lone->position = Vec4{5, 5, 5, 1};
    lone->spawn();
    EXPECT_EQ(lone->position.x, 0.0f);
    EXPECT_EQ(lone->position.y, 0.0f);
    EXPECT_EQ(lone->position.z, 0.0f);
}

TEST_F(CameraKind, SpawnFromAnInstanceKeepsItsPlaceAndClearsTheMarks)
{
    CameraEntity *c = spawnCamera(3, 10, 20, 30);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->position.x, 10.0f);
    EXPECT_EQ(c->position.z, 30.0f);
    EXPECT_EQ(c->modeWord & (CAMERA_TRACKING | CAMERA_START_MARK), 0u);
    EXPECT_EQ((c->modeWord & CAMERA_AIM_MASK) >> CAMERA_AIM_SHIFT, (uint32_t)CAMERA_AIM_TARGET);
    EXPECT_EQ(c->scale[0], 0x3F80);
    EXPECT_EQ(c->selectedEntity, nullptr);
}

TEST_F(CameraKind, FollowBoxAndSoundRange)
{
    CameraEntity *c = spawnCamera(1, 0, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cameraSetFollowBox(c, 10, 20, 5), 20);
    const float corner1[3] = {-2000, -4000, 1000}, corner2[3] = {2000, 4000, -1000};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(c->followBoxCorner1[i], corner1[i]);
        EXPECT_EQ(c->followBoxCorner2[i], corner2[i]);
    }
    EXPECT_EQ(c->soundRange, 4000.0f);
    EXPECT_FLOAT_EQ(c->inverseSoundRangeSquared, 1.0f / 16000000.0f);

    CameraEntity *d = spawnCamera(2, 0, 0, 0);
    const float v[3] = {10.9f, 20.2f, 5.99f};
    EXPECT_EQ(cameraSetFollowBoxFromVector(d, v), 20);
    EXPECT_EQ(std::memcmp(d->followBoxCorner1, c->followBoxCorner1, sizeof d->followBoxCorner1), 0);
    EXPECT_EQ(d->soundRange, c->soundRange);
    EXPECT_EQ(cameraSetFollowBox(level, 1, 1, 1), 0); // not a camera
}

// Follow factors of 0 leave the camera without a sound range: a sound
// plays at full volume and centred, and nothing is divided by zero.
TEST_F(CameraKind, ZeroFollowFactorsMeanNoFading)
{
    CameraEntity *c = spawnCamera(1, 0, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cameraSetFollowBox(c, 0, 0, 0), 0);
    EXPECT_EQ(c->soundRange, 0.0f);
    EXPECT_EQ(c->inverseSoundRange, 0.0f);
    EXPECT_EQ(c->inverseSoundRangeSquared, 0.0f);
    level->focusEntity = c;
    Entity *far = spawnTarget(2, 90000, 0, 0);
    ASSERT_NE(far, nullptr);
    float volume = -1, pan = -1;
    ASSERT_EQ(positionalMix(far, 0, &volume, &pan), 1);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(pan, 0.5f);

    cameraSetFollowBox(c, 10, 10, 10);
    ASSERT_EQ(positionalMix(far, 0, &volume, &pan), 1);
    EXPECT_EQ(volume, 0.0f);
}

// The level's focus hand-over: the focus node is the camera object and the
// camera's own factors make its follow box; the activation pass and the
// mode setter reach the camera through their seams.
TEST_F(CameraKind, LevelFocusTakesTheCamera)
{
    CameraEntity *c = spawnCamera(1, 100, 200, 300);
    ASSERT_NE(c, nullptr);
    c->followFactors[0] = 4;
    c->followFactors[1] = 5;
    c->followFactors[2] = 6;
    setFocusEntity(c);
    EXPECT_EQ(level->focusEntity, c);
    EXPECT_EQ(getFocusNode(), cameraObject(c));
    EXPECT_EQ(c->soundRange, 1200.0f);
    EXPECT_EQ(c->followBoxCorner1[0], -800.0f);
    EXPECT_EQ(getFocusEntity(-1), c);

    c->boxOffset[0] = 1.0f;
    ActivationBox box, lights;
    ASSERT_EQ(buildActivationBoxes(level, c, &box, &lights), 1);
    EXPECT_EQ(box.a[0], 100.0f - 800.0f + 4.0f);

    level->selectedInstance = 42;
    c->instance = -1;
    setCameraMode(4);
    EXPECT_EQ(cameraMode(c), 4u);
    EXPECT_EQ(c->attachTarget, 42);
    setCameraMode(7);
    EXPECT_EQ(cameraMode(c), 7u);
    EXPECT_EQ(c->attachTarget, -1);
}

// Every camera sets the same depth of field in every step.
TEST_F(CameraKind, ThinkSetsTheFixedDepthOfField)
{
    CameraEntity *a = spawnCamera(1, 0, 0, 0);
    CameraEntity *b = spawnCamera(2, 0, 0, 0);
    a->aperture[0] = 3.0f;
    b->focusOffset[0] = 700.0f;
    for (CameraEntity *c : {a, b}) {
        znSetDepthOfField(0, 0, 0);
        c->think();
        float dof[3];
        znGetDepthOfField(dof);
        EXPECT_NEAR(dof[0], 1500.0f, 1.0f);
        EXPECT_EQ(dof[1], 19.33f);
        EXPECT_EQ(dof[2], 19.33f);
    }
}

// The post-think: pads by the level mode, no handler in a step where right
// Shift went down or the console shows, the previous-mode bits always.
TEST_F(CameraKind, PostThinkPadsShiftAndConsole)
{
    CameraEntity *focus = spawnCamera(1, 0, 0, 0);
    CameraEntity *other = spawnCamera(2, 0, 0, 0);
    ASSERT_NE(other, nullptr);
    level->focusEntity = focus;
    setMode(focus, 1);
    setMode(other, 1);
    device1.pad.current = 0x5;

    // Play mode: both pads cleared.
    focus->pad1.current = 0x3;
    step(focus);
    EXPECT_EQ(focus->pad1.current, 0);
    EXPECT_EQ(device1.reads, 0);

    // Edit mode: the focus reads; another camera only when marked.
    setEditMode(true);
    step(focus);
    EXPECT_EQ(focus->pad1.current, 0x5);
    step(other);
    EXPECT_EQ(other->pad1.current, 0);
    other->flags |= ENTITY_FLAG_MARKED;
    step(other);
    EXPECT_EQ(other->pad1.current, 0x5);
    setEditMode(false);

    // Mode 7 measures its anchor on entry only; Shift pressed in the step
    // holds the handler back but the previous mode still follows.
    setMode(focus, 7);
    focus->anchorDistance = -1;
    setKeyDown(KEY_RIGHT_SHIFT);
    step(focus);
    EXPECT_EQ(focus->anchorDistance, -1.0f);
    EXPECT_EQ((focus->modeWord & CAMERA_PREVIOUS_MASK) >> CAMERA_PREVIOUS_SHIFT, 7u);
    setMode(focus, 1);
    step(focus);
    setMode(focus, 7);
    consoleShow();
    nextKeyFrame();
    step(focus);
    EXPECT_EQ(focus->anchorDistance, -1.0f);
    consoleHide();
    setMode(focus, 1);
    step(focus);
    setMode(focus, 7);
    step(focus);
    EXPECT_GE(focus->anchorDistance, 0.0f);

    // Without a first input device only the previous position is kept.
    focus->input1 = nullptr;
    focus->position.x = 55;
    setMode(focus, 3);
    step(focus);
    EXPECT_EQ(focus->prevPosition.x, 55.0f);
    EXPECT_EQ((focus->modeWord & CAMERA_PREVIOUS_MASK) >> CAMERA_PREVIOUS_SHIFT, 7u);
}

// Remove: the focus is dropped and kept as the previous one, the edit pick
// loses its highlight and the camera's values go back to its record.
TEST_F(CameraKind, RemoveDropsTheFocusAndThePick)
{
    CameraEntity *c = spawnCamera(1, 0, 0, 0);
    Entity *picked = spawnTarget(2, 0, 0, 0);
    ASSERT_NE(picked, nullptr);
    setFocusEntity(c);
    c->selectedEntity = picked;
    picked->flags |= 1u << 11;
    c->reach = 333.0f;
    killEntity(c);
    EXPECT_EQ(level->focusEntity, nullptr);
    EXPECT_EQ(level->previousFocusEntity, c);
    EXPECT_EQ(getFocusNode(), -1);
    EXPECT_EQ(picked->flags & (1u << 11), 0u);
    EXPECT_EQ(defaultCamera().reach, 333.0f);
}

// The focus camera of the edit mode places its axis marker at (0, 0,
// -reach) through the view node and its target cross at the look point;
// other cameras hide both markers while they draw and give them back.
TEST_F(CameraKind, DisplayPlacesTheEditMarkers)
{
    CameraEntity *c = spawnCamera(1, 0, 0, 0);
    CameraEntity *other = spawnCamera(2, 0, 0, 0);
    ASSERT_NE(other, nullptr);
    Entity *cursor = createEntity(KIND_CURSOR, level, 0);
    ASSERT_NE(cursor, nullptr);
    cursor->spawn();
    level->editCursor = cursor;
    asCursor(cursor)->placementMode = CURSOR_PLACE_SELECT;
    setFocusEntity(c);
    setEditMode(true);
    level->levelFlags |= 0x400;
    ASSERT_NE(znComputeObjectMatrix(cameraObject(c)), nullptr);
    c->attachTarget = 3;
    c->lookPoint = Vec4{10, 20, 30, 1};
    NodeSlot *axis = getNodeSlot(c->nodeChain, 1);
    NodeSlot *cross = getNodeSlot(c->nodeChain, 2);
    ASSERT_NE(axis, nullptr);
    ASSERT_NE(cross, nullptr);
    c->display();
    ZnObject *a = znGetObject(axis->object);
    ZnObject *x = znGetObject(cross->object);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(a->placementPosition.z, -200.0f);
    EXPECT_EQ(x->placementPosition.x, 10.0f);
    EXPECT_EQ(x->placementPosition.z, 30.0f);

    NodeSlot *otherAxis = getNodeSlot(other->nodeChain, 1);
    int16_t kept = otherAxis->object;
    other->display();
    EXPECT_EQ(otherAxis->object, kept);
}

} // namespace
