// The five camera minds: the chase camera, the platform mode's rail
// camera, the shooter's and the brick-breaker's cameras, which derive the
// play field from what they see, and the ride camera.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/object.h"
#include "entity/collision_volumes.h"
#include "entity/controller.h"
#include "entity/entity_queries.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/camera.h"
#include "kinds/camera_local.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/input.h"
#include "platform/math_tables.h"
#include "platform/motion_track.h"
#include "raster/raster.h"

using namespace camerakind;

namespace {

constexpr uint16_t PAD_DIRECTIONS = 0x000F; // RIGHT, LEFT, UP, DOWN
constexpr uint16_t PAD_SIDEWAYS = 0x0003;   // RIGHT, LEFT
constexpr uint32_t ENTITY_FLAG_RAIL_CONTROLLED = 1u << 17;
constexpr uint32_t ENTITY_FLAG_RAIL_TURNING = 1u << 18;
constexpr int RAIL_CONTROLLER_SHIFT = 19; // entity flag bits 19-21
constexpr float CHASE_DISTANCE = 1400.0f;
constexpr float CHASE_LIMIT = 1500.0f;
constexpr float BREAKER_FIELD_SCALE = 0.1355f;

// The chase height of the chase camera, shared by every camera running it.
float chaseHeight = 500.0f;

// The view frustum the shooter's and the brick-breaker's cameras derive the
// play field from: half angles, depth, the camera's world matrix, the four
// far corners turned into the world (relative to the camera) and the five
// plane normals; and how many times wider the view is than on the arcade
// screen.
struct CameraFrustum {
    float halfAngle;
    float secondHalfAngle;
    float depth;
    float matrix[16];
    Vec3 corners[4];
    Vec3 planes[5];
    float widening = 1.0f;
};
CameraFrustum frustum;

// ---- Shared steps ----

// Every mind starts by latching the pads of whatever it is given; it
// serves cameras only.
CameraEntity *mindCamera(Entity *e)
{
    latchPadState(&e->pad1);
    latchPadState(&e->pad2);
    return asCamera(e);
}

void padEdges(Entity *e)
{
    updatePadEdges(&e->pad1);
    updatePadEdges(&e->pad2);
}

void startMark(CameraEntity *c)
{
    if (c->target < 0 || (c->modeWord & CAMERA_START_MARK) != 0)
        return;
    turnTowardInstance(c, c->target, 1, 0);
    c->modeWord |= CAMERA_START_MARK;
}

// The end of the moving minds: volumes, the translation step along the
// camera's orientation, the view rotation and the pad edges.
int finishMoving(CameraEntity *c, NodeSlot *node)
{
    c->status = (c->status & ~ENTITY_STATUS_ATTACK) | ENTITY_STATUS_BODY;
    Quat q;
    quatUnpack(q, c->orientation);
    applyTranslationTracks(c->position, q, &c->speedTracks[0], &c->speedTracks[1], &c->speedTracks[2]);
    cameraApplyViewRotation(c, node);
    updateEntityCollisionVolume(c, &c->attackVolume, VOLUME_ATTACK);
    updateEntityCollisionVolume(c, &c->bodyVolume, VOLUME_BODY);
    padEdges(c);
    return 1;
}

// The end of the animated minds: the animation step (its replay form while
// the console shows), the view rotation and the pad edges.
int finishAnimated(CameraEntity *c, NodeSlot *node)
{
    if (consoleShown())
        animateEntityConsoleShown(c);
    else
        animateEntity(c, 1, 1);
    cameraApplyViewRotation(c, node);
    padEdges(c);
    return 1;
}

bool focusIsEditCamera()
{
    Entity *focus = focusCamera();
    return focus != nullptr && focus == editCamera();
}

Entity *playerOneEntity()
{
    return currentLevel != nullptr ? getInstanceEntity(currentLevel->playerInstance[0]) : nullptr;
}

// ---- Frustum and play field ----

// The tangent of a half angle (radians) by the short series.
float seriesTan(float h)
{
    float cosine = cosTaylor(h);
    return cosine == 0.0f ? FLT_MAX : sinTaylor(h) / cosine;
}

// The depth of the view frustum: the level's view distance.
float viewDepth()
{
    return (float)currentLevel->mapblock.viewCells * currentLevel->blocks.cellSize;
}

// The frustum of the view the camera gives on this screen: the camera's
// field of view widened as every view of it is (znViewFov).
void computeFrustum(const CameraEntity *c, const float *m)
{
    float L = viewDepth();
    frustum.depth = -L;
    float a = znGetProjectionAspect();
    const float toHalfAngle = 1.5707964f * 0.0055555557f;
    float h = znViewFov(c->fieldOfView, a) * toHalfAngle;
    float t = seriesTan(h);
    float arcade = seriesTan(c->fieldOfView * toHalfAngle);
    frustum.widening = arcade > 0.0f ? t / arcade : 1.0f;
    frustum.halfAngle = h;
    frustum.secondHalfAngle = atanPoly(a * t);
    float x = L * t, y = L * t * a;
    Vec3 corner[4] = {{-x, y, -L}, {-x, -y, -L}, {x, y, -L}, {x, -y, -L}};
    Vec3 edge1, edge2;
    vec3Sub(edge1, corner[1], corner[0]);
    vec3Sub(edge2, corner[2], corner[0]);
    Mat4 M;
    for (int i = 0; i < 16; i++)
        M.m[i] = frustum.matrix[i] = m[i];
    for (Vec3 &v : corner)
        matrixRotateVec3(v, M);
    matrixRotateVec3(edge1, M);
    matrixRotateVec3(edge2, M);
    Vec3 n[4];
    for (int i = 0; i < 4; i++) {
        frustum.corners[i] = corner[i];
        n[i] = corner[i];
        vec3Normalize(n[i]);
    }
    vec3Normalize(edge1);
    vec3Normalize(edge2);
    vec3Cross(frustum.planes[0], n[0], n[1]);
    vec3Cross(frustum.planes[1], n[2], n[0]);
    vec3Cross(frustum.planes[2], n[3], n[2]);
    vec3Cross(frustum.planes[3], n[1], n[3]);
    vec3Cross(frustum.planes[4], edge1, edge2);
}

// The camera's matrix m with its tilt taken out, into out: the camera keeps
// its height and stands over the point where its view axis meets the plane
// `depth` below it, its axes turned by the shortest arc that makes it look
// straight down. A camera that looks straight down, or not down at all,
// keeps its matrix. The brick-breaker's field is the section of this view:
// a tilted view shows the pieces' sides over the same field.
void untiltedView(const float *m, float depth, float out[16])
{
    std::copy(m, m + 16, out);
    Vec3 f{-m[8], -m[9], -m[10]};
    float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (!(length > 0.0f) || f.z / length > -1e-3f)
        return;
    f = Vec3{f.x / length, f.y / length, f.z / length};
    // Axis f x (0, 0, -1), its length the sine of the turn, f.z' the cosine.
    Vec3 axis{-f.y, f.x, 0.0f};
    float sine = std::sqrt(axis.x * axis.x + axis.y * axis.y), cosine = -f.z;
    if (sine < 1e-6f)
        return;
    axis = Vec3{axis.x / sine, axis.y / sine, 0.0f};
    for (int column = 0; column < 3; column++) {
        const float *v = &m[column * 4];
        float along = axis.x * v[0] + axis.y * v[1];
        Vec3 across{axis.y * v[2], -axis.x * v[2], axis.x * v[1] - axis.y * v[0]};
        out[column * 4 + 0] = v[0] * cosine + across.x * sine + axis.x * along * (1.0f - cosine);
        out[column * 4 + 1] = v[1] * cosine + across.y * sine + axis.y * along * (1.0f - cosine);
        out[column * 4 + 2] = v[2] * cosine + across.z * sine;
    }
    float reach = depth / -f.z;
    out[12] = m[12] + reach * f.x;
    out[13] = m[13] + reach * f.y;
}

// The play field: the section of the frustum s of the way from the camera
// to its far corners.
void writePlayField(float s)
{
    LevelManager *level = currentLevel;
    const float *T = &frustum.matrix[12];
    const Vec3 &a = frustum.corners[0], &b = frustum.corners[3];
    level->fieldMinX = T[0] + s * a.x;
    level->fieldMaxY = T[1] + s * a.y;
    level->fieldCornerZ1 = T[2] + s * a.z;
    level->fieldMaxX = T[0] + s * b.x;
    level->fieldMinY = T[1] + s * b.y;
    level->fieldCornerZ2 = T[2] + s * b.z;
}

// The levels are laid out for the field of the arcade screen: on a wider
// screen what is placed beside that field (the frame's side walls, the
// exits the bar leaves by) stands as far beside the wider field's sides, so
// the bar and the balls reach the whole field and the bar meets an exit
// only when it leaves. Pieces that never move are kept: settings and
// checkpoints placed level with the field, by their placed position.
void keepSidePieces()
{
    LevelManager *level = currentLevel;
    float low = std::min(level->fieldMinX, level->fieldMaxX);
    float high = std::max(level->fieldMinX, level->fieldMaxX);
    float middle = (low + high) * 0.5f, half = (high - low) * 0.5f;
    float arcadeHalf = half / frustum.widening;
    float shift = half - arcadeHalf;
    Entity **list = getEntityList();
    for (int i = 0; i < getEntityCount(); i++) {
        Entity *e = list[i];
        if (!isEntityActive(e) || e->instance < 0 || (e->kind != KIND_SETTING && e->kind != KIND_CHECKPOINT))
            continue;
        const InstanceRecord *r = getInstanceRecord(e->instance);
        if (r == nullptr || r->position[1] < level->fieldMinY || r->position[1] > level->fieldMaxY)
            continue;
        float x = r->position[0];
        if (x < middle - arcadeHalf)
            x -= shift;
        else if (x > middle + arcadeHalf)
            x += shift;
        // Their objects are drawn from matrices made when they move.
        if (e->position.x != x) {
            e->position.x = x;
            updateEntityNodeTransforms(e);
        }
    }
}

// v held between two bounds given in either order.
float holdBetween(float v, float a, float b)
{
    return std::min(std::max(v, std::min(a, b)), std::max(a, b));
}

// Keeps the ship inside the field on both axes, whichever way the camera
// is turned about its view (a turned camera gives the bounds of an axis in
// the other order).
void holdShip(Entity *ship)
{
    LevelManager *level = currentLevel;
    ship->position.x = holdBetween(ship->position.x, level->fieldMinX, level->fieldMaxX);
    ship->position.y = holdBetween(ship->position.y, level->fieldMinY, level->fieldMaxY);
}

// ---- The rail of the platform mode ----

// The rail rotation: third axis from the way point targetA to the camera.
void railFrame(CameraEntity *c, Mat4 &m, int angles[3])
{
    Vec3 u{0.0f, 0.0f, 0.0f};
    if (Vec4 *a = getInstancePosition(c, c->target))
        u = Vec3{c->position.x - a->x, c->position.y - a->y, c->position.z - a->z};
    vec3Normalize(u);
    facingFrame(m, u);
    matrixToEuler(angles, m);
}

float railDistance(CameraEntity *c)
{
    Vec4 *p = getInstancePosition(c, c->attachTarget);
    return p != nullptr ? tableDistance(c->position, *p) : 0.0f;
}

bool heroWalks(const Entity *hero)
{
    return (hero->pad1.current & PAD_SIDEWAYS) != 0 && (hero->behaviour & BEHAVIOUR_ANIMATION_LOCK) == 0;
}

// Speeds the camera along its rail toward its target; false (the speed
// kept) when that step is refused.
bool steerAlongRail(CameraEntity *c)
{
    SpeedTrack &z = c->speedTracks[2];
    int16_t kept = z.speed;
    addTrackSpeed(z, -unpackTrackValue(z.turnRate));
    if (stepApproachesInstance(c, 0, c->attachTarget, c->target))
        return true;
    z.speed = kept;
    return false;
}

int cameraRailFollow(CameraEntity *c)
{
    bool turned = false;
    bool haveTarget = isInstanceUsed(c->attachTarget) != 0;
    Entity *hero = nullptr;
    if (haveTarget) {
        hero = getInstanceEntity(c->attachTarget);
        uint8_t f = 0;
        getInstanceFlags(&f, c->attachTarget);
        if (((f ^ c->behaviour) & 0x80) != 0) {
            c->behaviour ^= 0x80;
            c->speedTracks[2].speed = packTrackValue(-unpackTrackValue(c->speedTracks[2].speed));
            std::swap(c->target, c->targetAux);
            turned = true;
        }
    }
    if (!isInstanceUsed(c->target))
        return 0;
    if (haveTarget) {
        SpeedTrack &z = c->speedTracks[2];
        float d = railDistance(c);
        if (d < c->reach) {
            if (hero != nullptr && heroWalks(hero))
                addTrackSpeed(z, unpackTrackValue(z.turnRate));
        } else {
            steerAlongRail(c);
        }
    }
    Mat4 m;
    int angles[3];
    railFrame(c, m, angles);
    Quat R;
    anglesToQuat(R, angles);
    AngleTrack *t = c->angleTracks;
    if (turned || (c->flags & ENTITY_FLAG_RAIL_CONTROLLED) == 0) {
        quatPack(c->orientation, R);
        setAngleTrackValues(&t[3], &t[4], &t[5], (float)angles[0], (float)angles[1], (float)angles[2]);
        if (turned)
            return 1;
        c->flags &= ~ENTITY_FLAG_RAIL_TURNING;
    } else {
        quatPack(c->targetOrientation, R);
        c->flags |= ENTITY_FLAG_RAIL_TURNING;
    }
    if ((c->flags & ENTITY_FLAG_RAIL_TURNING) != 0) {
        int k = (int)((c->flags >> RAIL_CONTROLLER_SHIFT) & 7);
        if (turnTowardTarget(c->orientation, c->targetOrientation, &t[3], &t[4], &t[5], k)) {
            c->orientation = c->targetOrientation;
            c->flags &= ~ENTITY_FLAG_RAIL_TURNING;
        } else {
            updatePackedQuatFromAngleTracks(c->orientation, t[3], t[4], t[5]);
        }
    }
    return 1;
}

void cameraRailCatchUp(CameraEntity *c)
{
    if (!isInstanceUsed(c->attachTarget) || !isInstanceUsed(c->target))
        return;
    Entity *hero = getInstanceEntity(c->attachTarget);
    float d = railDistance(c);
    if (d < c->reach) {
        c->modeWord &= ~CAMERA_TRACKING;
        if (hero != nullptr && heroWalks(hero))
            addTrackSpeed(c->speedTracks[2], unpackTrackValue(c->speedTracks[2].turnRate));
    } else if (!steerAlongRail(c)) {
        c->modeWord &= ~CAMERA_TRACKING;
    }
    Mat4 m;
    int angles[3];
    railFrame(c, m, angles);
    Quat R;
    matrixToQuat(R, m);
    quatPack(c->orientation, R);
}

} // namespace

// ---- The minds ----

int MIND_CAM_GAME_SEDRIMO(Entity *self, NodeSlot *node, void *)
{
    CameraEntity *c = mindCamera(self);
    if (c == nullptr)
        return 0;
    if (updateEntityInLevel(c) != 0)
        return 1;
    cameraAimAtTarget(c, node);
    Entity *target = getInstanceEntity(c->attachTarget);
    if (target == nullptr) {
        cameraHoldPosition(c, node);
        return 1;
    }
    AngleTrack &lift = target->angleTracks[2];
    float nominal = unpackTrackValue(lift.turnRate);
    if ((target->pad2.current & PAD_UP) != 0)
        addTrackSpeed(lift, -nominal);
    if ((target->pad2.current & PAD_DOWN) != 0)
        addTrackSpeed(lift, nominal);
    updateAxisMotion(lift);
    chaseHeight += unpackTrackValue(lift.speed);
    chaseHeight = std::min(std::max(chaseHeight, -CHASE_LIMIT), CHASE_LIMIT);
    Vec3 behind{0.0f, CHASE_DISTANCE, 0.0f};
    Quat q;
    quatUnpack(q, target->orientation);
    quatRotateVec3(behind, q);
    c->position = Vec4{target->position.x + behind.x, target->position.y + behind.y,
                       target->position.z + behind.z + chaseHeight, target->position.w};
    return finishMoving(c, node);
}

int MIND_CAM_GAME_PABU(Entity *self, NodeSlot *node, void *)
{
    CameraEntity *c = mindCamera(self);
    if (c == nullptr)
        return 0;
    if (updateEntityInLevel(c) != 0)
        return 1;
    cameraAimAtTarget(c, node);
    if ((c->modeWord & CAMERA_TRACKING) != 0)
        cameraRailCatchUp(c);
    else if (cameraRailFollow(c) == 0 && c->attachTarget < 0)
        cameraHoldPosition(c, node);
    return finishMoving(c, node);
}

int MIND_CAM_GAME_SHOOT(Entity *self, NodeSlot *node, void *)
{
    CameraEntity *c = mindCamera(self);
    if (c == nullptr)
        return 0;
    if (focusIsEditCamera())
        return 1;
    startMark(c);
    if (updateEntityInLevel(c) != 0)
        return 1;
    if (Entity *ship = playerOneEntity()) {
        ship->pad1.andMask2 |= PAD_DIRECTIONS;
        if (firstNode(ship) != nullptr) {
            cameraApplyViewRotation(c, node);
            const float *m = znComputeObjectMatrix(nodeObject(node));
            if (m != nullptr)
                computeFrustum(c, m);
            writePlayField(SHOOT_FIELD_SCALE);
            if (m != nullptr)
                holdShip(ship);
        }
    }
    return finishAnimated(c, node);
}

int MIND_CAM_RIDE(Entity *self, NodeSlot *node, void *)
{
    CameraEntity *c = mindCamera(self);
    if (c == nullptr)
        return 0;
    startMark(c);
    if (updateEntityInLevel(c) != 0)
        return 1;
    return finishAnimated(c, node);
}

int MIND_CAM_BREAKER(Entity *self, NodeSlot *node, void *)
{
    CameraEntity *c = mindCamera(self);
    if (c == nullptr)
        return 0;
    if (focusIsEditCamera() || updateEntityInLevel(c) != 0)
        return 1;
    if (Entity *bar = playerOneEntity()) {
        bar->pad1.andMask2 |= PAD_DIRECTIONS;
        if (firstNode(bar) != nullptr) {
            const float *m = znComputeObjectMatrix(nodeObject(node));
            if (m != nullptr) {
                float untilted[16];
                untiltedView(m, BREAKER_FIELD_SCALE * viewDepth(), untilted);
                computeFrustum(c, untilted);
            }
            writePlayField(BREAKER_FIELD_SCALE);
            keepSidePieces();
        }
    }
    return finishAnimated(c, node);
}

void initSedrimoCameraOffset(void)
{
    chaseHeight = 500.0f;
}

float sedrimoCameraOffset(void)
{
    return chaseHeight;
}
