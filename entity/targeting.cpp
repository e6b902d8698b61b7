/*
 * Keeps the instances an entity targets or follows, looks up an instance's position and
 * orientation, turns those into facing frames, and applies them to an entity or returns them. A
 * live entity for an instance always wins; otherwise the level's record for it is read through the
 * injected seam callbacks, so a missing callback makes a lookup return null or the operation do
 * nothing. Frames go to one of three orientations, either at once (with Euler angles pushed into
 * angle tracks) or as a goal that sets a turn flag. The seams and one orientation buffer live in a
 * single file-scope state. The file also runs the map and entity collision controllers with the
 * entity's first node slot.
 */
#include "entity/targeting.h"

#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_seams.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/slot_pool.h"

namespace {

// The one shared state; orientationBuffer is handed out by pointer, so each orientation lookup of
// a live entity overwrites the previous result.
struct TargetingState {
    EntityTargetSeams seams;
    float orientationBuffer[4];
};

TargetingState targeting;

// A span end with this bit set is replaced by the entity's own target or targetAux.
constexpr uint16_t SPAN_LINK_BIT = 0x8000;
// When this bit is clear in the followed instance's behaviour or record flags, the camera distance
// is negated, moving the camera to the other side.
constexpr uint32_t SIDE_BIT = 0x80;

Entity *levelOf(const Entity *e) { return e != nullptr ? e->level : nullptr; }

// False for negative instances and when no isInstanceUsed seam is installed.
bool recordUsed(Entity *level, int instance)
{
    return instance >= 0 && targeting.seams.isInstanceUsed != nullptr &&
           targeting.seams.isInstanceUsed(level, instance) != 0;
}

// The targeting seam, which takes the level, is tried first; the level seams are the fallback;
// null when neither is installed.
Entity *instanceEntity(Entity *level, int instance)
{
    if (instance < 0)
        return nullptr;
    if (targeting.seams.getInstanceEntity != nullptr)
        return targeting.seams.getInstanceEntity(level, instance);
    if (levelSeams().getInstanceEntity != nullptr)
        return levelSeams().getInstanceEntity(instance);
    return nullptr;
}

Vec3 difference(const Vec4 &a, const Vec4 &b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Which of the entity's three orientations a frame is applied to.
enum Which { WORLD, LOCAL, ANIM };

// Turning stores the frame only as the target orientation and sets the turn flag. Otherwise it
// sets the current orientation, writes its Euler angles into the matching three angle tracks
// (local 0-2, world 3-5, anim 6-8) and clears the flag.
void applyFrame(Entity *e, Which which, const Mat4 &frame, int turning)
{
    PackedQuat *current = &e->orientation;
    PackedQuat *target = &e->targetOrientation;
    uint32_t bit = ENTITY_FLAG_TURN_WORLD;
    AngleTrack *tracks = &e->angleTracks[3];
    if (which == LOCAL) {
        current = &e->localOrientation;
        target = &e->localTargetOrientation;
        bit = ENTITY_FLAG_TURN_LOCAL;
        tracks = &e->angleTracks[0];
    } else if (which == ANIM) {
        current = &e->animOrientation;
        target = &e->animTargetOrientation;
        bit = ENTITY_FLAG_TURN_ANIM;
        tracks = &e->angleTracks[6];
    }
    if (turning) {
        quatFromAxes(*target, frame);
        e->flags |= bit;
        return;
    }
    quatFromAxes(*current, frame);
    int angles[3];
    matrixToEuler(angles, frame);
    setAngleTrackValues(&tracks[0], &tracks[1], &tracks[2], static_cast<float>(angles[0]),
                        static_cast<float>(angles[1]), static_cast<float>(angles[2]));
    e->flags &= ~bit;
}

// The frame of the direction from 'from' to 'to', normalised when not zero.
void frameBetween(Mat4 &m, const Vec4 &to, const Vec4 &from, int type)
{
    Vec3 n = difference(to, from);
    vec3Normalize(n);
    buildFacingFrame(m, n, type);
}

// The direction is the entity's position minus the given point, so the frame's direction row
// points from that point to the entity.
void turnToward(Entity *e, const Vec4 *from, Which which, int type, int turning)
{
    if (e == nullptr || from == nullptr)
        return;
    Mat4 m;
    frameBetween(m, e->position, *from, type);
    applyFrame(e, which, m, turning);
}

// Forward axis (second row of the rotation) of q moved a units along.
Vec3 forwardOf(const Quat &q)
{
    // Dividing by the squared norm lets non-unit quaternions work; a zero quaternion gives s = 0
    // and the forward (0, 1, 0). Identity (0,0,0,1): n = 1, s = 2, forward (0, 1, 0).
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    return Vec3{s * (q.x * q.y + q.w * q.z), 1.0f - s * (q.x * q.x + q.z * q.z), s * (q.y * q.z - q.w * q.x)};
}

// Aims the local orientation from the followed instance; always at once
// for the camera's own alignment.
void aimFromFollowed(Entity *e, int instance, int turning)
{
    if (e == nullptr || instance < 0)
        return;
    Entity *level = e->level;
    Entity *followed = instanceEntity(level, instance);
    Vec4 c;
    Quat q;
    uint32_t side;
    // A live entity is preferred; a record needs both position and orientation seams to return
    // data, or nothing is aimed.
    if (followed != nullptr) {
        c = followed->position;
        quatUnpack(q, followed->orientation);
        side = followed->behaviour & SIDE_BIT;
    } else {
        if (!recordUsed(level, instance) || targeting.seams.recordPosition == nullptr ||
            targeting.seams.recordOrientation == nullptr)
            return;
        Vec4 *p = targeting.seams.recordPosition(level, instance);
        float *o = targeting.seams.recordOrientation(level, instance);
        if (p == nullptr || o == nullptr)
            return;
        c = *p;
        q = Quat{o[0], o[1], o[2], o[3]};
        side = targeting.seams.recordFlags != nullptr ? targeting.seams.recordFlags(level, instance) & SIDE_BIT : 0;
    }
    // Stays 0 for anything but a camera, so the aim point is the followed position itself.
    float a = 0.0f;
    if (e->kind == KIND_CAMERA) {
        if (targeting.seams.cameraHeight != nullptr)
            c.z += targeting.seams.cameraHeight(e);
        a = targeting.seams.cameraDistance != nullptr ? targeting.seams.cameraDistance(e) : 0.0f;
        if (side == 0)
            a = -a;
    }
    // Example: distance 5, side bit clear, forward (0,1,0): a = -5 and the aim point moves 5 units
    // down y.
    Vec3 f = forwardOf(q);
    c.x += a * f.x;
    c.y += a * f.y;
    c.z += a * f.z;
    // The direction runs from the aim point to the entity, built as a full facing frame.
    Vec3 d = difference(e->position, c);
    vec3Normalize(d);
    Mat4 m;
    buildFacingFrame(m, d, FACING_FULL);
    applyFrame(e, LOCAL, m, turning);
}

} // namespace

// Null installs a value-initialised set, so every seam-based lookup then fails.
void setEntityTargetSeams(const EntityTargetSeams *seams)
{
    targeting.seams = seams != nullptr ? *seams : EntityTargetSeams{};
}

const EntityTargetSeams &targetSeams() { return targeting.seams; }

// Stores the other entity's instance, or -1 when other is null.
void setEntityTarget(Entity *entity, const Entity *other)
{
    if (entity != nullptr)
        entity->target = other != nullptr ? other->instance : -1;
}

void setAttachTarget(Entity *entity, const Entity *other)
{
    if (entity != nullptr)
        entity->attachTarget = other != nullptr ? other->instance : -1;
}

// Leaves the target unchanged unless the level has a record for the instance.
void setEntityTargetIndex(Entity *entity, int instance)
{
    if (entity != nullptr && instance >= 0 && targeting.seams.hasInstanceRecord != nullptr &&
        targeting.seams.hasInstanceRecord(entity->level, instance))
        entity->target = static_cast<int16_t>(instance);
}

void setAttachTargetIndex(Entity *entity, int instance)
{
    if (entity != nullptr && instance >= 0 && targeting.seams.hasInstanceRecord != nullptr &&
        targeting.seams.hasInstanceRecord(entity->level, instance))
        entity->attachTarget = static_cast<int16_t>(instance);
}

// Acts only when targetAux is a used checkpoint record that is dormant; with no live entity it is
// spawned, and when spawning fails nothing is applied.
void activateTargetCheckpoint(Entity *entity)
{
    if (entity == nullptr || entity->targetAux < 0)
        return;
    Entity *level = entity->level;
    int i = entity->targetAux;
    const EntityTargetSeams &s = targeting.seams;
    if (!recordUsed(level, i) || s.recordKind == nullptr || s.recordKind(level, i) != KIND_CHECKPOINT)
        return;
    if (s.isRecordDormant == nullptr || !s.isRecordDormant(level, i))
        return;
    Entity *checkpoint = instanceEntity(level, i);
    if (checkpoint == nullptr && s.spawnInstance != nullptr)
        checkpoint = s.spawnInstance(level, i);
    if (checkpoint == nullptr)
        return;
    if (s.checkpointApply != nullptr)
        s.checkpointApply(checkpoint);
    if (s.checkpointApplyRenderSettings != nullptr)
        s.checkpointApplyRenderSettings(checkpoint);
}

// A 2D test on x and y: true when the entity is strictly closer to b than a is. Example: b at the
// origin, a at (3,4) gives 25; an entity at (4,0) gives 16 < 25, so 1.
int isInsideTargetSpan(Entity *entity, int a, int b)
{
    if (entity == nullptr)
        return 0;
    if (a & SPAN_LINK_BIT)
        a = entity->target;
    if (b & SPAN_LINK_BIT)
        b = entity->targetAux;
    if (!recordUsed(entity->level, a) || !recordUsed(entity->level, b))
        return 0;
    Vec4 *pa = getInstancePosition(entity, a);
    Vec4 *pb = getInstancePosition(entity, b);
    if (pa == nullptr || pb == nullptr)
        return 0;
    float ex = entity->position.x - pb->x, ey = entity->position.y - pb->y;
    float sx = pa->x - pb->x, sy = pa->y - pb->y;
    return ex * ex + ey * ey < sx * sx + sy * sy ? 1 : 0;
}

// Returns the live entity's position field, else whatever the record seam returns, else null.
Vec4 *getInstancePosition(Entity *entity, int instance)
{
    if (instance < 0)
        return nullptr;
    Entity *level = levelOf(entity);
    Entity *e = instanceEntity(level, instance);
    if (e != nullptr)
        return &e->position;
    return targeting.seams.recordPosition != nullptr ? targeting.seams.recordPosition(level, instance) : nullptr;
}

namespace {

// A live entity's packed orientation is unpacked into the shared buffer; a record's orientation is
// the seam's own pointer.
float *orientationLookup(Entity *entity, int instance, bool world)
{
    if (instance < 0)
        return nullptr;
    Entity *level = levelOf(entity);
    Entity *e = instanceEntity(level, instance);
    if (e != nullptr) {
        Quat q;
        quatUnpack(q, world ? e->orientation : e->localOrientation);
        float *b = targeting.orientationBuffer;
        b[0] = q.x;
        b[1] = q.y;
        b[2] = q.z;
        b[3] = q.w;
        return b;
    }
    auto fn = world ? targeting.seams.recordOrientation : targeting.seams.recordLocalOrientation;
    return fn != nullptr ? fn(level, instance) : nullptr;
}

} // namespace

float *getInstanceLocalOrientationPtr(Entity *entity, int instance)
{
    return orientationLookup(entity, instance, false);
}

float *getInstanceWorldOrientationPtr(Entity *entity, int instance)
{
    return orientationLookup(entity, instance, true);
}

void getEntityForward(Vec3 &out, const Entity *entity)
{
    if (entity == nullptr)
        return;
    Quat q;
    quatUnpack(q, entity->orientation);
    out = forwardOf(q);
}

void quatFromAxes(PackedQuat &out, const Mat4 &m)
{
    Quat q;
    matrixToQuat(q, m);
    quatPack(out, q);
}

// Starts from the identity (indices 0, 5, 10, 15 of the row-major 4x4) and overwrites only the
// upper-left 3x3; an unknown type leaves the identity. Rows are built from n without
// renormalising.
void buildFacingFrame(Mat4 &m, const Vec3 &n, int type)
{
    for (int i = 0; i < 16; ++i)
        m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    float rows[3][3];
    switch (type) {
    case FACING_TURN_Z:
        rows[0][0] = n.y, rows[0][1] = -n.x, rows[0][2] = 0.0f;
        rows[1][0] = 0.0f, rows[1][1] = 1.0f, rows[1][2] = 0.0f;
        rows[2][0] = 0.0f, rows[2][1] = 0.0f, rows[2][2] = 1.0f;
        break;
    case FACING_FULL:
        rows[0][0] = -n.y, rows[0][1] = n.x, rows[0][2] = 0.0f;
        // This row's third entry equals 1 - n.z squared only for a unit n.
        rows[1][0] = -n.x * n.z, rows[1][1] = -n.y * n.z, rows[1][2] = n.x * n.x + n.y * n.y;
        rows[2][0] = n.x, rows[2][1] = n.y, rows[2][2] = n.z;
        break;
    case FACING_UPRIGHT:
        rows[0][0] = n.y, rows[0][1] = -n.x, rows[0][2] = 0.0f;
        rows[1][0] = n.x, rows[1][1] = n.y, rows[1][2] = n.z;
        rows[2][0] = 0.0f, rows[2][1] = 0.0f, rows[2][2] = 1.0f;
        break;
    default:
        return;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r * 4 + c] = rows[r][c];
}

// Does nothing when the instance has no position.
void turnTowardInstance(Entity *entity, int instance, int type, int turning)
{
    if (entity == nullptr || instance < 0)
        return;
    turnToward(entity, getInstancePosition(entity, instance), WORLD, type, turning);
}

void turnTowardEntity(Entity *entity, const Entity *other, int type, int turning)
{
    if (other != nullptr)
        turnToward(entity, &other->position, WORLD, type, turning);
}

void turnTowardPoint(Entity *entity, const Vec4 *point, int type, int turning)
{
    turnToward(entity, point, WORLD, type, turning);
}

// Faces the world orientation along targetAux's position minus target's position.
void alignToTargetSegment(Entity *entity, int type, int turning)
{
    if (entity == nullptr || entity->target < 0 || entity->targetAux < 0)
        return;
    Vec4 *from = getInstancePosition(entity, entity->target);
    Vec4 *to = getInstancePosition(entity, entity->targetAux);
    if (from == nullptr || to == nullptr)
        return;
    Mat4 m;
    frameBetween(m, *to, *from, type);
    applyFrame(entity, WORLD, m, turning);
}

void turnLocalTowardEntity(Entity *entity, const Entity *other, int type, int turning)
{
    if (other != nullptr)
        turnToward(entity, &other->position, LOCAL, type, turning);
}

void turnAnimTowardEntity(Entity *entity, const Entity *other, int type, int turning)
{
    if (other != nullptr)
        turnToward(entity, &other->position, ANIM, type, turning);
}

namespace {

void writeFrameQuat(float out[4], const Mat4 &m)
{
    Quat q;
    matrixToQuat(q, m);
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

} // namespace

// The direction is the entity's position minus the instance's; out is left untouched on any
// failure.
void orientationTowardInstance(float out[4], Entity *entity, int instance, int type)
{
    if (out == nullptr || entity == nullptr || instance < 0)
        return;
    Vec4 *p = getInstancePosition(entity, instance);
    if (p == nullptr)
        return;
    Mat4 m;
    frameBetween(m, entity->position, *p, type);
    writeFrameQuat(out, m);
}

// The direction is a minus b.
void orientationBetweenPoints(float out[4], const Vec4 *a, const Vec4 *b, int type)
{
    if (out == nullptr || a == nullptr || b == nullptr)
        return;
    Mat4 m;
    frameBetween(m, *a, *b, type);
    writeFrameQuat(out, m);
}

void followAttachTarget(Entity *entity, int instance, int turning)
{
    aimFromFollowed(entity, instance, turning);
}

// The camera's local turn flag is cleared even when the aim below finds nothing; the aim itself is
// always immediate.
void alignToAttachTarget(Entity *entity)
{
    if (entity == nullptr || entity->attachTarget < 0)
        return;
    if (entity->kind == KIND_CAMERA)
        entity->flags &= ~ENTITY_FLAG_TURN_LOCAL;
    aimFromFollowed(entity, entity->attachTarget, 0);
}

namespace {

// Null when the entity has no node chain; controllers receive this first node slot.
NodeSlot *firstNode(Entity *e) { return e->nodeChain >= 0 ? getNodeSlot(e->nodeChain, 0) : nullptr; }

} // namespace

void runMapCollisionController(Entity *entity)
{
    if (entity == nullptr)
        return;
    // The map controller gets no other entity.
    ControllerFn fn = getControllerByIndex(entity->mapColCtrl, CTRL_MAP);
    if (fn != nullptr)
        fn(entity, firstNode(entity), nullptr);
}

void runEntityCollisionController(Entity *entity, Entity *other)
{
    if (entity == nullptr || other == nullptr)
        return;
    // Both bodies need a shape other than none in the low three bits.
    if ((entity->bodyVolume.shape & 7) == SHAPE_NONE || (other->bodyVolume.shape & 7) == SHAPE_NONE)
        return;
    ControllerFn fn = getControllerByIndex(entity->entityColCtrl, CTRL_ENTITY);
    if (fn != nullptr)
        fn(entity, firstNode(entity), other);
}
