// The mesh and shape colliders: an entity standing on, or pushed out of,
// another entity's meshes or body shape. The other's box gives nine probes
// (its centre and the corners of its box offsets) that drop 50 units onto
// the surface; a probe that hits is a ground contact, otherwise the
// other's body is tested as against a wall.
#include "controllers/shape_colliders.h"

#include "controllers/collider_support.h"
#include "controllers/game_collisions.h"
#include "engine/mesh_collision.h"
#include "engine/object.h"
#include "entity/collision_volumes.h"
#include "entity/entity.h"
#include "entity/entity_queries.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/state_bits.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

using namespace colliders;

namespace {

constexpr float PROBE_HEIGHT = 50.0f;
constexpr float BROAD_MARGIN = 1.2f;
// Behind: the shape's position more than 1012 units (about 89 degrees)
// off the other's facing.
constexpr int BEHIND_CONE = 1012;
constexpr int PROBE_COUNT = 9;

// The other's box around the node of its current animation, or a copy of
// its stored body volume when it has none.
struct OtherBox {
    CollisionVolume volume;
    bool hasBox;
};

OtherBox otherBoxOf(Entity *other)
{
    OtherBox box{};
    box.hasBox = buildMeshCollisionVolume(other, &box.volume) != 0;
    if (!box.hasBox)
        box.volume = other->bodyVolume;
    return box;
}

// Probe k: a segment from 50 units above the other's position, moved by a
// corner offset of its box, down to its height. Without a box only the
// centre probe is made.
CollisionVolume probe(const Entity *other, const OtherBox &box, int k)
{
    const float minX = unpackFloatSM((uint16_t)box.volume.boxMin[0]);
    const float maxX = unpackFloatSM((uint16_t)box.volume.boxMax[0]);
    const float minY = unpackFloatSM((uint16_t)box.volume.boxMin[1]);
    const float maxY = unpackFloatSM((uint16_t)box.volume.boxMax[1]);
    const float dx[PROBE_COUNT] = {0.0f, minX, maxX, 0.0f, minX, maxX, 0.0f, minX, maxX};
    const float dy[PROBE_COUNT] = {0.0f, 0.0f, 0.0f, maxY, maxY, maxY, minY, minY, minY};
    CollisionVolume v{};
    v.endPoint = other->position;
    v.endPoint.x += dx[k];
    v.endPoint.y += dy[k];
    v.position = v.endPoint;
    v.position.z += PROBE_HEIGHT;
    v.shape = SHAPE_POINT;
    return v;
}

int probeCount(const OtherBox &box)
{
    return box.hasBox ? PROBE_COUNT : 1;
}

// After a contact the other's node follows it and it turns toward its way-point.
void settle(Entity *other, NodeSlot *otherNode, bool turn)
{
    if (otherNode->nodeFlags & NODE_ATTACHED)
        return;
    setNodePositionFromEntity(other, otherNode);
    if (turn)
        turnTowardInstance(other, other->target, FACING_TURN_Z, 0);
}

int meshCollide(Entity *self, Entity *other, bool conveyor)
{
    NodeSlot *otherNode = other != nullptr ? getNodeSlot(other->nodeChain, 0) : nullptr;
    if (otherNode == nullptr)
        return 0;
    OtherBox box = otherBoxOf(other);
    CollisionVolume selfBox{};
    if (buildMeshCollisionVolume(self, &selfBox)) {
        scaleVolumeCorners(&selfBox, BROAD_MARGIN);
        if (!testCollisionVolumes(self, other, &selfBox, &box.volume, nullptr))
            return 0;
    }
    bool contacted = false, turn = true;
    for (int k = 0; k < self->objectCount && !contacted; k++) {
        ObjectSlot *objectSlot = getObjectSlot(self->objectChain, k);
        NodeSlot *nodeSlot = getNodeSlot(self->nodeChain, k);
        if (objectSlot == nullptr || nodeSlot == nullptr)
            return 0;
        const float *m = nodeSlot->object >= 0 ? znGetObjectTransform(nodeSlot->object, 0) : nullptr;
        if (m == nullptr)
            continue;
        ShapeContact ground = surfaceContact(AXIS_PLANE_FLOOR, true);
        for (int p = 0; p < probeCount(box) && !contacted; p++) {
            CollisionVolume q = probe(other, box, p);
            carryVolumeIntoFrame(&q, m);
            contacted = znCollideObject(nodeSlot->object, reinterpret_cast<ZnCollisionVolume *>(&q),
                                        reinterpret_cast<ZnShapeContact *>(&ground)) != 0;
        }
        if (contacted) {
            other->position.z = ground.point.z;
            standOnGround(other);
            other->stateBits |= STATE_OBSTACLE_EVENT;
            AnimSlot *anim = getAnimSlot(objectSlot->animChain, nodeSlot->anim);
            if (conveyor && anim != nullptr) {
                Quat q;
                quatUnpack(q, self->orientation);
                Vec3 push{anim->pushVector[0], anim->pushVector[1], anim->pushVector[2]};
                quatRotateVec3(push, q);
                const float v[3] = {push.x, push.y, push.z};
                addTrackSpeeds(other, v);
                turn = false;
            }
            break;
        }
        CollisionVolume body = other->bodyVolume;
        carryVolumeIntoFrame(&body, m);
        ShapeContact wall = surfaceContact(AXIS_PLANE_WALL, true);
        if (znCollideObject(nodeSlot->object, reinterpret_cast<ZnCollisionVolume *>(&body),
                            reinterpret_cast<ZnShapeContact *>(&wall))) {
            wallKick(other, wall);
            other->contacts |= 0x2;
            other->stateBits |= STATE_OBSTACLE_EVENT;
            contacted = true;
        }
    }
    if (contacted)
        settle(other, otherNode, turn);
    return 1;
}

enum ShapeForm { FORM_PAB, FORM_SENTINEL, FORM_TRASH };

// The body-volume scale of an entity's current animation (1.0 without one).
float volumeScaleOf(const Entity *e, const NodeSlot *node)
{
    ObjectSlot *objectSlot = getObjectSlot(e->objectChain, 0);
    AnimSlot *anim = objectSlot != nullptr && node != nullptr ? getAnimSlot(objectSlot->animChain, node->anim) : nullptr;
    return anim != nullptr ? anim->volumeScale : 1.0f;
}

CollisionVolume scaledBody(const Entity *e, const NodeSlot *node)
{
    CollisionVolume v = e->bodyVolume;
    scaleVolumeCorners(&v, volumeScaleOf(e, node));
    return v;
}

// The other's track speeds become v turned from self's frame into the world.
void setSpeedsFromShape(Entity *self, Entity *other, const float v[3])
{
    float r[3][3];
    orientationRows(r, self);
    for (int j = 0; j < 3; j++)
        other->speedTracks[j].speed = packTrackValue(r[0][j] * v[0] + r[1][j] * v[1] + r[2][j] * v[2]);
}

int shapeCollide(Entity *self, NodeSlot *node, Entity *other, ShapeForm shape)
{
    if (other == nullptr || (other->bodyVolume.shape & 7) == SHAPE_MESH)
        return 1;
    NodeSlot *otherNode = getNodeSlot(other->nodeChain, 0);
    if (otherNode == nullptr || node == nullptr)
        return 0;
    if ((other->flags & ENTITY_FLAG_PLAYER) == 0) {
        if (shape == FORM_PAB)
            return 1;
        if (shape == FORM_SENTINEL) {
            // A sentinel only marks the computer-driven entities it touches.
            CollisionVolume mine = scaledBody(self, node), theirs = scaledBody(other, otherNode);
            if (testCollisionVolumes(self, other, &mine, &theirs, nullptr)) {
                self->stateBits |= STATE_BLAST_EVENT;
                other->stateBits |= STATE_BLAST_EVENT;
            }
            return 1;
        }
    }
    if (!isInViewCone(other, &self->position, BEHIND_CONE)) {
        CollisionVolume mine = scaledBody(self, node);
        if (testCollisionVolumes(self, other, &mine, &other->bodyVolume, nullptr)) {
            other->stateBits |= STATE_KUNG_FU;
            if (shape != FORM_TRASH)
                self->stateBits |= STATE_KUNG_FU;
        }
    }
    OtherBox box{};
    box.hasBox = buildMeshCollisionVolume(other, &box.volume) != 0;
    if (shape == FORM_SENTINEL && !box.hasBox) {
        // A sentinel's broad test needs a body: an other whose animation
        // has none fails it (the box left for it has no place of its own).
        CollisionVolume body{};
        if (!updateEntityCollisionVolume(other, &body, 0))
            return 0;
    }
    if (box.hasBox || shape == FORM_SENTINEL) {
        CollisionVolume broad = box.volume;
        scaleVolumeCorners(&broad, BROAD_MARGIN);
        if (!testCollisionVolumes(self, other, &self->bodyVolume, &broad, nullptr))
            return 0;
    }
    ShapeContact ground = surfaceContact(AXIS_PLANE_FLOOR, false);
    bool groundHit = false;
    for (int p = 0; p < probeCount(box) && !groundHit; p++) {
        CollisionVolume q = probe(other, box, p);
        groundHit = testCollisionVolumes(self, other, &self->bodyVolume, &q, &ground) != 0;
    }
    bool contacted = false;
    if (groundHit || !box.hasBox) {
        // Without a box a missed centre probe counts as ground too, at the
        // height the other already has.
        if (groundHit)
            other->position.z = ground.point.z;
        standOnGround(other);
        if (shape == FORM_TRASH) {
            const float v[3] = {0.0f, -20.0f, 10.0f};
            setSpeedsFromShape(self, other, v);
            other->stateBits |= STATE_OBSTACLE_EVENT;
        } else if ((self->behaviour & CONTACT_STATE) == 0 && (self->stateBits & STATE_OBSTACLE_EVENT) == 0) {
            // Only a shape standing still on the ground carries its rider;
            // otherwise the rider keeps its own speeds.
            const float v[3] = {-15.0f, 0.0f, 0.0f};
            setSpeedsFromShape(self, other, v);
        }
        contacted = true;
    } else {
        ShapeContact wall = surfaceContact(AXIS_PLANE_WALL, false);
        if (testCollisionVolumes(self, other, &self->bodyVolume, &other->bodyVolume, &wall)) {
            wallKick(other, wall);
            if (shape == FORM_TRASH) {
                self->contacts |= 0x2;
                other->stateBits |= STATE_OBSTACLE_EVENT;
            }
            contacted = true;
        }
    }
    if (contacted)
        settle(other, otherNode, true);
    return 1;
}

} // namespace

int COLMESH_box(Entity *self, NodeSlot *, void *arg)
{
    return meshCollide(self, static_cast<Entity *>(arg), false);
}

int COLMESH_tapis(Entity *self, NodeSlot *, void *arg)
{
    return meshCollide(self, static_cast<Entity *>(arg), true);
}

int COLSHAPE_pab(Entity *self, NodeSlot *node, void *arg)
{
    return shapeCollide(self, node, static_cast<Entity *>(arg), FORM_PAB);
}

int COLSHAPE_sentinel(Entity *self, NodeSlot *node, void *arg)
{
    return shapeCollide(self, node, static_cast<Entity *>(arg), FORM_SENTINEL);
}

int COLSHAPE_trash(Entity *self, NodeSlot *node, void *arg)
{
    return shapeCollide(self, node, static_cast<Entity *>(arg), FORM_TRASH);
}
