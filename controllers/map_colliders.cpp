// The map colliders: query volumes tested against the blocks of a range of
// grid cells, and the reactions to the first or to every hit.
#include "controllers/map_colliders.h"

#include "controllers/collider_support.h"
#include "controllers/game_collisions.h"
#include "engine/mesh_collision.h"
#include "entity/collision_volumes.h"
#include "entity/entity.h"
#include "entity/node_instances.h"
#include "kinds/state_bits.h"
#include "level/grid_collision.h"
#include "level/instance_runtime.h"
#include "level/level_grid.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

using namespace colliders;

namespace {

constexpr float DROP_HEIGHT = 50.0f;
constexpr uint16_t DROP_SPHERE_RADIUS = 0x4348; // 200.0
constexpr float SLOPE_PUSH_X = 0.6f;
constexpr float SLOPE_PUSH = -3.4f;

struct CellRange {
    int lo[3], hi[3];
};

// The segment from 50 units above the entity down to its position.
CollisionVolume dropSegment(const Entity *e)
{
    CollisionVolume v{};
    v.position = e->position;
    v.position.z += DROP_HEIGHT;
    v.endPoint = e->position;
    v.shape = SHAPE_POINT;
    return v;
}

bool segmentRange(const CollisionVolume &v, CellRange &r)
{
    return gridBoxRange(&v.position.x, &v.endPoint.x, r.lo, r.hi) != 0;
}

// The cells a volume's box occupies at the end of the step.
bool bodyRange(const CollisionVolume &v, CellRange &r)
{
    const float lo[3] = {v.endPoint.x + unpackFloatSM((uint16_t)v.boxMin[0]),
                         v.endPoint.y + unpackFloatSM((uint16_t)v.boxMin[1]),
                         v.endPoint.z + unpackFloatSM((uint16_t)v.boxMin[2])};
    const float hi[3] = {v.endPoint.x + unpackFloatSM((uint16_t)v.boxMax[0]),
                         v.endPoint.y + unpackFloatSM((uint16_t)v.boxMax[1]),
                         v.endPoint.z + unpackFloatSM((uint16_t)v.boxMax[2])};
    return gridBoxRange(lo, hi, r.lo, r.hi) != 0;
}

// Visits the range x outermost, then y, then z, each from its minimum to
// its maximum, testing the query in each cell; onHit(blockFlags) runs for
// each cell that reports a hit (with that cell's block flags alone) and
// ends the scan by returning true. True when a scan was ended so.
template <class Fn>
bool scanCells(const CellRange &r, CollisionVolume &query, ShapeContact &contact, Fn onHit)
{
    for (int x = r.lo[0]; x <= r.hi[0]; x++)
        for (int y = r.lo[1]; y <= r.hi[1]; y++)
            for (int z = r.lo[2]; z <= r.hi[2]; z++) {
                const int cell[3] = {x, y, z};
                uint32_t flags = 0;
                if (collideGridCells(cell, reinterpret_cast<ZnCollisionVolume *>(&query),
                                     reinterpret_cast<ZnShapeContact *>(&contact), &flags) &&
                    onHit(flags))
                    return true;
            }
    return false;
}

// A first-hit scan; the hit's block flags in *flags.
bool firstHit(const CellRange &r, CollisionVolume &query, ShapeContact &contact, uint32_t *flags = nullptr)
{
    return scanCells(r, query, contact, [&](uint32_t f) {
        if (flags != nullptr)
            *flags = f;
        return true;
    });
}

// The one cell debris tests.
CellRange singleCell(const CellRange &r)
{
    CellRange one = r;
    for (int i = 0; i < 3; i++)
        one.hi[i] = one.lo[i];
    return one;
}

void startAirborne(Entity *e)
{
    e->behaviour = (uint8_t)((e->behaviour & ~CONTACT_STATE) | 0x1);
}

void groundSnap(Entity *e, const ShapeContact &c, uint32_t flags)
{
    e->position.z = c.point.z;
    e->behaviour &= (uint8_t)~CONTACT_STATE;
    e->contacts |= flags;
}

// Out of a wall: the entity goes back to where the step started along the
// ground (x and y), keeping the step's rise or fall. The contact's
// correction would take the whole step back to the moment of contact, the
// rise or fall along the wall with it, and leaves the body on the wall's
// face, from where the next step's contact is found or missed by a
// rounding; and where the body meets both triangles of a face, it is the
// later triangle's, which can leave the body in the wall. Where the step
// started the body was out of every wall; so a runner held against a
// wall stays out of it, and rises or falls along it as in the open.
void wallStop(Entity *e)
{
    e->position.x = e->prevPosition.x;
    e->position.y = e->prevPosition.y;
}

void roofPush(Entity *e, const ShapeContact &c)
{
    addVec(e->position, c.push);
    addVec(e->position, c.normal);
}

// UP closed; DOWN forced always or only while on the ground.
void roofStop(Entity *e, bool downAlways)
{
    e->pad1.andMask1 &= (uint16_t)~PAD_UP;
    if (downAlways || (e->behaviour & CONTACT_STATE) == 0)
        e->pad1.orMask1 |= PAD_DOWN;
    e->contacts |= SURFACE_ROOF;
}

float trackSpeed(const Entity *e, int axis)
{
    return unpackTrackValue(e->speedTracks[axis].speed);
}

void setTrackSpeed(Entity *e, int axis, float v)
{
    e->speedTracks[axis].speed = packTrackValue(v);
}

// Under a roof: pushed out of it, a rising entity stops (a falling one
// keeps its speed), UP is closed and DOWN forced always or on the ground.
void stopUnderRoof(Entity *e, const ShapeContact &roof, bool downAlways)
{
    roofPush(e, roof);
    if (trackSpeed(e, 2) >= 0.0f)
        e->speedTracks[2].speed = 0;
    roofStop(e, downAlways);
}

// The x component of (vx, 0, 0) turned from the entity's frame into the world.
float turnedX(const Entity *e, float vx)
{
    Quat q;
    quatUnpack(q, e->orientation);
    Vec3 v{vx, 0.0f, 0.0f};
    quatRotateVec3(v, q);
    return v.x;
}

// The ground phase shared by the ground, sphere and default colliders:
// 1 on a hit, 0 without one, -1 for a drop outside the grid.
int groundUnder(Entity *e, CollisionVolume drop, ShapeContact &contact)
{
    CellRange r;
    if (!segmentRange(drop, r))
        return -1;
    contact = surfaceContact(AXIS_PLANE_FLOOR, true);
    uint32_t flags = 0;
    if (!firstHit(r, drop, contact, &flags))
        return 0;
    groundSnap(e, contact, flags);
    e->pad1.andMask1 |= PAD_UP;
    return 1;
}

int dropCollider(Entity *e, NodeSlot *node, const CollisionVolume &drop)
{
    if (node == nullptr)
        return 1;
    startAirborne(e);
    ShapeContact contact;
    if (groundUnder(e, drop, contact) < 0)
        return 1;
    followNode(e, node);
    return 1;
}

} // namespace

int COLMAP_ground(Entity *self, NodeSlot *node, void *)
{
    return dropCollider(self, node, dropSegment(self));
}

int COLMAP_sphere(Entity *self, NodeSlot *node, void *)
{
    CollisionVolume drop = dropSegment(self);
    drop.shape = SHAPE_SPHERE;
    drop.boxMin[3] = (int16_t)DROP_SPHERE_RADIUS;
    return dropCollider(self, node, drop);
}

int COLMAP_default(Entity *self, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 0;
    startAirborne(self);
    ShapeContact contact;
    int ground = groundUnder(self, dropSegment(self), contact);
    if (ground < 0)
        return 0;
    // A player landing on a slope is pushed along it.
    if (ground == 1 && (self->flags & ENTITY_FLAG_PLAYER) && contact.normal.x > SLOPE_PUSH_X) {
        float r[3][3];
        orientationRows(r, self);
        setTrackSpeed(self, 1, trackSpeed(self, 1) + SLOPE_PUSH * r[0][1]);
    }
    CollisionVolume fresh;
    CellRange range;
    if (!updateEntityCollisionVolume(self, &fresh, 0) || !bodyRange(fresh, range))
        return 0;
    ShapeContact wall = surfaceContact(AXIS_PLANE_WALL, true);
    scanCells(range, fresh, wall, [&](uint32_t) {
        wallStop(self);
        self->contacts |= SURFACE_WALL;
        return false;
    });
    ShapeContact roof = surfaceContact(AXIS_PLANE_ROOF, true);
    if (firstHit(range, self->bodyVolume, roof))
        stopUnderRoof(self, roof, true);
    followNode(self, node);
    return 1;
}

int COLMAP_debris(Entity *self, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 0;
    startAirborne(self);
    CollisionVolume drop = dropSegment(self);
    CellRange range;
    if (!segmentRange(drop, range))
        return 0;
    CellRange cell = singleCell(range);
    ShapeContact ground = surfaceContact(AXIS_PLANE_FLOOR, true);
    uint32_t flags = 0;
    if (firstHit(cell, drop, ground, &flags)) {
        groundSnap(self, ground, flags);
        self->pad1.andMask1 |= PAD_UP;
    }
    ShapeContact wall = surfaceContact(AXIS_PLANE_WALL, true);
    if (firstHit(cell, self->bodyVolume, wall)) {
        wallKick(self, wall);
        addVec(self->bodyVolume.position, wall.normal, 6.0f);
        addVec(self->bodyVolume.endPoint, wall.normal, 6.0f);
        self->contacts |= SURFACE_WALL;
    } else {
        ShapeContact roof = surfaceContact(AXIS_PLANE_ROOF, true);
        if (firstHit(cell, self->bodyVolume, roof))
            stopUnderRoof(self, roof, false);
    }
    followNode(self, node);
    return 1;
}

int COLMAP_grenade(Entity *self, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 0;
    startAirborne(self);
    CollisionVolume drop = dropSegment(self);
    CellRange range;
    if (!segmentRange(drop, range))
        return 0;
    ShapeContact ground = surfaceContact(AXIS_PLANE_FLOOR, true);
    uint32_t flags = 0;
    if (firstHit(range, drop, ground, &flags)) {
        groundSnap(self, ground, flags);
        setTrackSpeed(self, 2, -trackSpeed(self, 2));
        followNode(self, node);
        return 1;
    }
    CollisionVolume fresh;
    if (!updateEntityCollisionVolume(self, &fresh, 0) || !bodyRange(fresh, range))
        return 0;
    ShapeContact wall = surfaceContact(AXIS_PLANE_WALL, true);
    // A grenade still against the wall of the previous step does not bounce again.
    bool bounced = scanCells(range, fresh, wall, [&](uint32_t) {
        wallKick(self, wall);
        self->contacts |= SURFACE_WALL;
        if (self->lastContacts & SURFACE_WALL)
            return false;
        setTrackSpeed(self, 0, turnedX(self, -trackSpeed(self, 0)));
        return true;
    });
    if (!bounced) {
        ShapeContact roof = surfaceContact(AXIS_PLANE_ROOF, true);
        if (firstHit(range, self->bodyVolume, roof)) {
            roofPush(self, roof);
            self->contacts |= SURFACE_ROOF;
            if (self->speedTracks[2].speed != 0)
                setTrackSpeed(self, 2, -trackSpeed(self, 2));
            float nx = roof.normal.x < 0.0f ? -roof.normal.x : roof.normal.x;
            setTrackSpeed(self, 0, turnedX(self, -nx * trackSpeed(self, 0)));
        }
    }
    followNode(self, node);
    return 1;
}

int COLMAP_wallRoof(Entity *self, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 0;
    startAirborne(self);
    CellRange range;
    if (!bodyRange(self->bodyVolume, range))
        return 0;
    ShapeContact wall = surfaceContact(AXIS_PLANE_WALL, true);
    if (firstHit(range, self->bodyVolume, wall)) {
        wallKick(self, wall);
        self->contacts |= SURFACE_WALL;
    }
    ShapeContact roof = surfaceContact(AXIS_PLANE_ROOF, true);
    if (firstHit(range, self->bodyVolume, roof)) {
        roofPush(self, roof);
        self->speedTracks[2].speed = 0;
        self->pad1.andMask1 &= (uint16_t)~PAD_UP;
        if ((self->behaviour & CONTACT_STATE) == 0)
            self->pad1.orMask1 |= PAD_DOWN;
    }
    followNode(self, node);
    return 1;
}

int COLMAP_projectile(Entity *self, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 0;
    // A shot that left the view and belongs to no instance is done.
    if ((self->flags & ENTITY_FLAG_OUT_OF_VIEW) && self->instance < 0) {
        if (isEntityActive(self))
            detachInstanceEntity(self);
        return 1;
    }
    if (self->kind == KIND_SCROLL)
        return 1;
    startAirborne(self);
    CellRange range;
    if (!bodyRange(self->bodyVolume, range))
        return 0;
    // Each cell is judged by its own blocks: a pass-through block in one
    // cell never hides a solid wall in the next.
    uint32_t flags = 0;
    auto solid = [&](uint32_t f) {
        flags = f;
        return (f & BLOCK_PASS_THROUGH) == 0;
    };
    ShapeContact ground = surfaceContact(AXIS_PLANE_FLOOR, true);
    if (scanCells(range, self->bodyVolume, ground, solid)) {
        groundSnap(self, ground, flags);
        self->stateBits |= STATE_HIT;
    }
    ShapeContact wall = surfaceContact(AXIS_PLANE_WALL, true);
    if (scanCells(range, self->bodyVolume, wall, solid)) {
        wallKick(self, wall);
        self->contacts |= flags | SURFACE_WALL;
        self->stateBits |= STATE_HIT;
    }
    ShapeContact roof = surfaceContact(AXIS_PLANE_ROOF, false);
    if (scanCells(range, self->bodyVolume, roof, solid)) {
        roofPush(self, roof);
        self->contacts |= flags;
        self->stateBits |= STATE_HIT;
    }
    followNode(self, node);
    return 1;
}
