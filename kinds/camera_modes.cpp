// The camera modes: the eight handlers the post-think runs by the camera
// mode, and the operations they share with the minds and other kinds:
// holding, the view rotation, aiming at a look point, the anchor of the
// edit mode and the way-point follow after a restart.
#include <cmath>
#include <cstring>
#include <utility>

#include "entity/controller.h"
#include "entity/entity_queries.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/camera.h"
#include "kinds/camera_local.h"
#include "kinds/cursor.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/math_tables.h"
#include "platform/motion_track.h"
#include "port/fpu.h"

using namespace camerakind;

namespace {

// Read as (flags >> 14) & 7, so the aim's motion controller index is 0 to 7; cameraAimAtTarget
// passes it to runMotionControllerPacked.
constexpr int AIM_CONTROLLER_SHIFT = 14; // entity flag bits 14-16
// Subtracted from speed track 2 on each mode 4 step that has not yet come within reach.
constexpr float APPROACH_STEP = 30.0f;

// Example: modeWord 0x1C gives (0x1C & 0x18) >> 3 = 3, the controlled aim, while its mode bits
// read 4.
uint32_t aimKind(const CameraEntity *camera)
{
    return (camera->modeWord & CAMERA_AIM_MASK) >> CAMERA_AIM_SHIFT;
}

// Modes 6 and 7 test this for 7 to decide whether they act at all.
uint32_t previousMode(const CameraEntity *camera)
{
    return (camera->modeWord & CAMERA_PREVIOUS_MASK) >> CAMERA_PREVIOUS_SHIFT;
}

bool recordInUse(const InstanceRecord *record)
{
    // Null-safe: a missing record counts as unused.
    return record != nullptr && (record->state & INSTANCE_USED) != 0;
}

// The entity a camera follows in modes 3 and 5: the edit cursor for the
// edit camera (mode 3 only while the cursor does not select), else the
// entity of its target.
Entity *followedEntity(CameraEntity *camera, bool cursorUnlessSelecting)
{
    Entity *cursor = editCursor();
    // With cursorUnlessSelecting false (mode 5) the edit camera takes the cursor whenever the
    // level is in edit mode; with true (mode 3) it does so only outside the select placement.
    if (levelInEditMode() && camera == editCamera() && cursor != nullptr &&
        (!cursorUnlessSelecting || cursorPlacementMode(cursor) != CURSOR_PLACE_SELECT))
        return cursor;
    // May be nullptr, for instance for a target that has no entity; both callers check.
    return getInstanceEntity(camera->attachTarget);
}

void moveWith(CameraEntity *camera, const Entity *followed)
{
    // Adds the followed entity's last step, so the camera keeps its offset: the followed x going
    // from 100 to 130 moves the camera x by 30. The w component is left alone.
    camera->position.x += followed->position.x - followed->prevPosition.x;
    camera->position.y += followed->position.y - followed->prevPosition.y;
    camera->position.z += followed->position.z - followed->prevPosition.z;
}

// The facing check of mode 4: the target's facing bit turned, so the way
// points change ends.
void checkFacing(CameraEntity *camera)
{
    uint8_t f = 0;
    // Without readable instance flags nothing changes.
    if (!getInstanceFlags(&f, camera->attachTarget))
        return;
    if (((f ^ camera->behaviour) & 0x80) == 0)
        return;
    // Bit 7 of behaviour mirrors the target's bit 7; unlike the rail follow, the approach speed
    // keeps its sign here.
    camera->behaviour ^= 0x80;
    std::swap(camera->target, camera->targetAux);
}

// Where the camera looks from its target: the point, the target's
// orientation and its facing. false when there is nothing to look at.
bool targetPoint(CameraEntity *camera, Entity *target, Vec4 &point, Quat &q, bool &mirrored)
{
    // A live target is read at its previous position; without an entity the instance record, if
    // used, gives position, orientation and facing.
    if (target != nullptr) {
        point = target->prevPosition;
        quatUnpack(q, target->orientation);
        mirrored = (target->behaviour & 0x80) != 0;
        return true;
    }
    InstanceRecord *record = getInstanceRecord(camera->attachTarget);
    if (!recordInUse(record))
        return false;
    point = Vec4{record->position[0], record->position[1], record->position[2], record->position[3]};
    q = Quat{record->orientation[0], record->orientation[1], record->orientation[2], record->orientation[3]};
    uint8_t f = 0;
    getInstanceFlags(&f, camera->attachTarget);
    mirrored = (f & 0x80) != 0;
    return true;
}

} // namespace

void resetAngleTracks(AngleTrack *a, AngleTrack *b, AngleTrack *c)
{
    // Every field is zeroed, so the tracks hold angle 0 with no speed.
    for (AngleTrack *t : {a, b, c})
        std::memset(t, 0, sizeof *t);
}

void cameraApplyViewRotation(CameraEntity *camera, NodeSlot *node)
{
    Quat view, local, out;
    // Only the first three view angles enter; the view turn is applied on top of the aim, and the
    // result goes to the node object only, not back into the camera.
    quatFromEuler(view, camera->viewAngles[0], camera->viewAngles[1], camera->viewAngles[2]);
    quatUnpack(local, camera->localOrientation);
    quatMul(out, view, local);
    setObjectRotation(nodeObject(node), out);
}

int cameraAimAtTarget(Entity *entity, NodeSlot *)
{
    CameraEntity *camera = asCamera(entity);
    if (camera == nullptr)
        return 0;
    // A camera without a target takes link 2 of its own instance record, once, as soon as that
    // record exists.
    InstanceRecord *own = getInstanceRecord(camera->instance);
    if (own != nullptr && camera->attachTarget < 0)
        camera->attachTarget = own->links[2];

    Entity *target;
    if (levelInEditMode()) {
        Entity *cursor = editCursor();
        // In edit mode the edit camera looks at the cursor unless the cursor selects; every other
        // camera looks at its target.
        if (camera == editCamera() && cursor != nullptr && cursorPlacementMode(cursor) != CURSOR_PLACE_SELECT)
            target = cursor;
        else
            target = getInstanceEntity(camera->attachTarget);
    } else {
        target = getInstanceEntity(camera->attachTarget);
        // Outside edit mode, two identical way points stop the approach and report nothing to aim
        // at, whatever the aim kind, so callers fall back to holding.
        if (camera->target == camera->targetAux) {
            camera->speedTracks[2].speed = 0;
            return 0;
        }
    }

    uint32_t kind = aimKind(camera);
    Vec4 look;
    if (kind == CAMERA_AIM_NONE)
        return 0;
    if (kind == CAMERA_AIM_FIXED_POINT) {
        look = camera->fixedLookPoint;
    } else {
        Vec4 point;
        Quat q;
        bool mirrored = false;
        if (!targetPoint(camera, target, point, q, mirrored))
            return 0;
        // The side shift lies along the target's local Y with its sign flipped by the facing bit:
        // offset 50 on an unmirrored target gives (0, -50, 0) before rotation; the height offset
        // is added after rotation, in world Z.
        float s = mirrored ? camera->targetOffset[0] : -camera->targetOffset[0];
        Vec3 side{0.0f, s, 0.0f};
        quatRotateVec3(side, q);
        look = Vec4{point.x + side.x, point.y + side.y, point.z + side.z + camera->targetOffset[1], point.w};
    }
    camera->lookPoint = look;

    // v points from the look point to the camera; a camera within one unit of it gets d = 0, which
    // callers treat as nothing to aim at.
    Vec3 v{camera->position.x - look.x, camera->position.y - look.y, camera->position.z - look.z};
    int d = truncToInt(fastSqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    vec3Normalize(v);
    int angles[3];
    facingAngles(angles, v);
    Quat aim;
    anglesToQuat(aim, angles);
    const float aimF[4] = {aim.x, aim.y, aim.z, aim.w};
    AngleTrack *t = camera->angleTracks;
    int controller = (int)((camera->flags >> AIM_CONTROLLER_SHIFT) & 7);

    if (kind == CAMERA_AIM_CONTROLLED) {
        // Only the first angle turns through the controller; the other two
        // take part as fresh tracks holding their stored angles.
        AngleTrack fresh[3];
        resetAngleTracks(&fresh[0], &fresh[1], &fresh[2]);
        fresh[1].value = t[1].value;
        fresh[2].value = t[2].value;
        // Tracks 1 and 2 enter fresh each step, so only track 0 keeps speed between steps; the
        // other two carry just their angle values through.
        runMotionControllerPacked(camera->localOrientation, aimF, &t[0], &fresh[1], &fresh[2], controller);
        updatePackedQuatFromAngleTracks(camera->localOrientation, t[0], fresh[1], fresh[2]);
        t[1].value = fresh[1].value;
        t[2].value = fresh[2].value;
        return d;
    }
    // While the aim-turning flag is set, the controller turns step by step; once it reports
    // arrival the exact aim is taken and the flag cleared, else the orientation is rebuilt from
    // the tracks.
    if ((camera->flags & ENTITY_FLAG_AIM_TURNING) != 0) {
        if (runMotionControllerPacked(camera->localOrientation, aimF, &t[0], &t[1], &t[2], controller)) {
            quatPack(camera->localOrientation, aim);
            camera->flags &= ~ENTITY_FLAG_AIM_TURNING;
        } else {
            updatePackedQuatFromAngleTracks(camera->localOrientation, t[0], t[1], t[2]);
        }
    } else {
        // Without a turn the aim is taken at once and the tracks are synced to its angles, so a
        // later turn starts from the current aim.
        quatPack(camera->localOrientation, aim);
        for (int i = 0; i < 3; i++)
            t[i].value = (float)angles[i];
    }
    return d;
}

void cameraHoldPosition(Entity *entity, NodeSlot *node)
{
    CameraEntity *camera = asCamera(entity);
    if (camera == nullptr)
        return;
    Entity *cursor = editCursor();
    // In mode 1 with a selecting cursor, the cursor's mark is set opposite to the edited entity's:
    // cleared when that entity is marked, set when it is unmarked or absent.
    if (cameraMode(camera) == 1 && cursor != nullptr && cursorPlacementMode(cursor) == CURSOR_PLACE_SELECT) {
        Entity *edited = editedEntity();
        if (edited != nullptr && (edited->flags & ENTITY_FLAG_MARKED) != 0)
            cursor->flags &= ~ENTITY_FLAG_MARKED;
        else
            cursor->flags |= ENTITY_FLAG_MARKED;
    }
    // Position is untouched; only the held orientation reaches the node object.
    setObjectRotationPacked(nodeObject(node), camera->orientation);
}

void cameraMeasureAnchor(Entity *entity)
{
    CameraEntity *camera = asCamera(entity);
    if (camera == nullptr)
        return;
    Vec4 anchor{0.0f, 0.0f, 0.0f, 0.0f};
    // A camera without an instance anchors on the selected instance (its record position when
    // dormant, else its entity), falling back to the cursor; one with an instance anchors on its
    // target's record. With neither, the anchor stays at the origin.
    if (camera->instance < 0) {
        Entity *cursor = editCursor();
        bool found = false;
        if (cursorPlacementMode(cursor) == CURSOR_PLACE_SELECT && currentLevel != nullptr) {
            int edited = currentLevel->selectedInstance;
            InstanceRecord *record = getInstanceRecord(edited);
            if (recordInUse(record)) {
                if ((record->state & INSTANCE_DORMANT) != 0) {
                    anchor = Vec4{record->position[0], record->position[1], record->position[2], 0.0f};
                    found = true;
                } else if (Entity *e = getInstanceEntity(edited)) {
                    anchor = e->position;
                    found = true;
                }
            }
        }
        if (!found && cursor != nullptr)
            anchor = cursor->position;
    } else if (InstanceRecord *record = getInstanceRecord(camera->attachTarget)) {
        anchor = Vec4{record->position[0], record->position[1], record->position[2], 0.0f};
    }
    Vec3 d{anchor.x - camera->position.x, anchor.y - camera->position.y, anchor.z - camera->position.z};
    // The distance is taken before normalising, which turns d into the unit direction.
    camera->anchorDistance = fastSqrt(vec3Dot(d, d));
    vec3Normalize(d);
    camera->anchorDirection[0] = d.x;
    camera->anchorDirection[1] = d.y;
    camera->anchorDirection[2] = d.z;
}

void cameraTrackInstances(Entity *entity)
{
    CameraEntity *camera = asCamera(entity);
    if (camera == nullptr)
        return;
    // Tracking ends when either instance is unused or the camera is within reach (distance equal
    // to reach included).
    if (!isInstanceUsed(camera->attachTarget) || !isInstanceUsed(camera->target)) {
        camera->modeWord &= ~CAMERA_TRACKING;
        return;
    }
    const float *p = getInstancePositionPtr(camera->attachTarget);
    Vec4 at{p[0], p[1], p[2], 0.0f};
    if (tableDistance(camera->position, at) <= camera->reach) {
        camera->modeWord &= ~CAMERA_TRACKING;
        return;
    }
    SpeedTrack &z = camera->speedTracks[2];
    addTrackSpeed(z, -unpackTrackValue(z.turnRate));
    // A refused step flips the facing bit and exchanges the way points, so the next step heads the
    // other way.
    if (!stepApproachesInstance(camera, 0, camera->attachTarget, camera->target)) {
        camera->behaviour ^= 0x80;
        std::swap(camera->target, camera->targetAux);
    }
    camera->modeWord |= CAMERA_TRACKING;
}

// ---- Mode handlers ----

void cameraRunMind(CameraEntity *camera, NodeSlot *node)
{
    // A camera without an instance holds instead; a mindCtrl naming no mind leaves the step doing
    // nothing.
    if (camera->instance < 0) {
        cameraHoldPosition(camera, node);
        return;
    }
    ControllerFn mind = getControllerByIndex(camera->mindCtrl, CTRL_MIND);
    if (mind != nullptr)
        mind(camera, node, nullptr);
}

void cameraHoldMode(CameraEntity *camera, NodeSlot *node)
{
    cameraHoldPosition(camera, node);
}

void cameraMindFixedPosition(CameraEntity *camera, NodeSlot *node)
{
    // The edit camera runs the approach with mode still 2, so it never reaches the reach stop;
    // other cameras run their mind and get their position back, so the mind turns them but cannot
    // move them.
    camera->speedTracks[2].speed = 0;
    if (camera == editCamera()) {
        cameraApproach(camera, node);
        return;
    }
    Vec4 kept = camera->position;
    cameraRunMind(camera, node);
    camera->position = kept;
}

void cameraAimAndFollow(CameraEntity *camera, NodeSlot *node)
{
    // While right shift is held the whole step is skipped, node rotation included.
    if (rightShiftHeld())
        return;
    if (cameraAimAtTarget(camera, node) == 0) {
        cameraHoldPosition(camera, node);
        return;
    }
    // The held orientation follows the aim, so a later hold keeps this view.
    camera->orientation = camera->localOrientation;
    if (Entity *followed = followedEntity(camera, true))
        moveWith(camera, followed);
    cameraApplyViewRotation(camera, node);
}

void cameraApproach(CameraEntity *camera, NodeSlot *node)
{
    if (rightShiftHeld())
        return;
    int d = cameraAimAtTarget(camera, node);
    if (d == 0) {
        cameraHoldPosition(camera, node);
        return;
    }
    // Entered from mode 2 the mode is 2: the approach then never stops.
    if (cameraMode(camera) == 4) {
        // Example: reach 200 and d 180 switch to mode 6 (freeze) before any translation this step.
        if ((float)d <= camera->reach) {
            camera->modeWord = (camera->modeWord & ~CAMERA_MODE_MASK) | 6;
            return;
        }
        addTrackSpeed(camera->speedTracks[2], -APPROACH_STEP);
    }
    checkFacing(camera);
    camera->orientation = camera->localOrientation;
    Quat q;
    quatUnpack(q, camera->orientation);
    // Moves along the aim orientation; the orientation's third axis points from the look point to
    // the camera, so negative speed 2 closes in.
    applyTranslationTracks(camera->position, q, &camera->speedTracks[0], &camera->speedTracks[1],
                           &camera->speedTracks[2]);
    cameraApplyViewRotation(camera, node);
}

void cameraMoveWithTarget(CameraEntity *camera, NodeSlot *node)
{
    // Falls back to the entity stored in the target's record; with none there the camera does not
    // move, and this mode never sets the node rotation.
    Entity *followed = followedEntity(camera, false);
    if (followed == nullptr) {
        InstanceRecord *record = getInstanceRecord(camera->attachTarget);
        if (!recordInUse(record)) {
            cameraFreeze(camera, node);
            return;
        }
        followed = record->entity;
    }
    if (followed != nullptr)
        moveWith(camera, followed);
}

void cameraFreeze(CameraEntity *camera, NodeSlot *node)
{
    // Acts only after a mode 7 step: re-aims and shows the aim as the held orientation.
    if (previousMode(camera) != 7)
        return;
    cameraAimAtTarget(camera, node);
    camera->orientation = camera->localOrientation;
    setObjectRotationPacked(nodeObject(node), camera->orientation);
}

void cameraEditAnchor(CameraEntity *camera, NodeSlot *)
{
    // By the previous-mode bits, the anchor is measured on the step mode 7 is entered and kept
    // while it stays.
    if (previousMode(camera) != 7)
        cameraMeasureAnchor(camera);
}

// Indexed by cameraMode, 0 to 7; the order must match the mode numbers.
const CameraModeFn cameraModeHandlers[8] = {cameraRunMind,       cameraHoldMode,       cameraMindFixedPosition,
                                            cameraAimAndFollow,  cameraApproach,       cameraMoveWithTarget,
                                            cameraFreeze,        cameraEditAnchor};
