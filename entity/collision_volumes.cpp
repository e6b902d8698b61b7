// Collision volumes of entities.
#include "entity/collision_volumes.h"

#include "engine/mesh.h"
#include "engine/mesh_collision.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "entity/object_resources.h"
#include "entity/shape_local.h"
#include "entity/slot_pool.h"
#include "platform/math_tables.h"

using namespace shape;

namespace {

int16_t encode(float value) { return static_cast<int16_t>(packFloatSM(value)); }

// The entity's scale times the object slot's, per axis.
Vec3 combinedScale(const Entity *entity, const ObjectSlot *object)
{
    // Per axis product; for example, an entity x scale of 2 and an object scaleX of 1.5 give k.x
    // 3.
    return Vec3{unpackFloatSM(entity->scale[0]) * object->scaleX, unpackFloatSM(entity->scale[1]) * object->scaleY,
                unpackFloatSM(entity->scale[2]) * object->scaleZ};
}

// A box from the origin to 1 on each axis, with the fourth max entry cleared. This helper sets
// VOLUME_SIZED itself, whereas the callers of the box and sphere helpers set it.
void setPointExtents(CollisionVolume *volume)
{
    for (int i = 0; i < 3; ++i) {
        volume->boxMin[i] = 0;
        volume->boxMax[i] = encode(1.0f);
    }
    volume->boxMax[3] = 0;
    volume->shape |= VOLUME_SIZED;
}

// Box half extents from full integer sizes; the box's y extent comes from
// the third size and its z extent from the second.
void setBoxExtents(CollisionVolume *volume, const int16_t size[3], const Vec3 &k)
{
    // Each half extent is size times scale halved. For example, size {4,2,6} with k {1,1,1} gives
    // x 2, y 3 (from the third size) and z 1 (from the second).
    const float half[3] = {size[0] * k.x * 0.5f, size[2] * k.z * 0.5f, size[1] * k.y * 0.5f};
    for (int i = 0; i < 3; ++i) {
        volume->boxMax[i] = encode(half[i]);
        // Min mirrors max, so the box is centred on the volume's position.
        volume->boxMin[i] = static_cast<int16_t>(-volume->boxMax[i]);
    }
}

void setSphereExtents(CollisionVolume *volume, const int16_t size[3], const Vec3 &k, bool storeRadius)
{
    // The radius is half the first size, scaled along x only. For example, size[0] 4 with k.x 1.5
    // gives r 3 and a cube of ±3 on every axis; storeRadius also keeps r in boxMin[3].
    int16_t r = encode(size[0] * k.x * 0.5f);
    for (int i = 0; i < 3; ++i) {
        volume->boxMax[i] = r;
        volume->boxMin[i] = static_cast<int16_t>(-r);
    }
    if (storeRadius)
        volume->boxMin[3] = r;
}

// Both corners multiplied component by component by m and encoded again.
void scaleCorners(CollisionVolume *volume, const Vec3 &m)
{
    const float factor[3] = {m.x, m.y, m.z};
    for (int i = 0; i < 3; ++i) {
        // Each corner is decoded, scaled and encoded again, so a corner of 2 with factor 0.5
        // becomes 1. Index 3 is never touched.
        volume->boxMin[i] = encode(unpackSM(volume->boxMin[i]) * factor[i]);
        volume->boxMax[i] = encode(unpackSM(volume->boxMax[i]) * factor[i]);
    }
}

void placeVolume(Entity *entity, CollisionVolume *volume, const float *transform)
{
    // The position is the transform's translation row, w included.
    volume->position = Vec4{transform[12], transform[13], transform[14], transform[15]};
    // The end point is that position moved by the entity's displacement since its previous
    // position, so the volume spans the step's motion. For example, position x 10 with the entity
    // going from x 2 to x 5 gives end point x 13.
    volume->endPoint.x = volume->position.x + (entity->position.x - entity->prevPosition.x);
    volume->endPoint.y = volume->position.y + (entity->position.y - entity->prevPosition.y);
    volume->endPoint.z = volume->position.z + (entity->position.z - entity->prevPosition.z);
}

// Calls fn(node, object, anim) for the node and object slots walked in
// step with the animation each node plays, until fn returns non-zero.
template <typename Fn>
int walkNodeAnims(Entity *entity, Fn fn)
{
    // Node and object slots share the index k. The walk stops at the first k where either chain
    // ends, and it skips a node whose animation slot is missing. A negative result from fn keeps
    // walking; 0 or more ends the walk and is returned.
    for (int k = 0;; ++k) {
        NodeSlot *node = getNodeSlot(entity->nodeChain, k);
        ObjectSlot *object = getObjectSlot(entity->objectChain, k);
        if (!node || !object)
            return 0;
        AnimSlot *anim = getAnimSlot(object->animChain, node->anim);
        if (!anim)
            continue;
        int result = fn(node, object, anim);
        if (result >= 0)
            return result;
    }
}

} // namespace

int updateEntityCollisionVolume(Entity *entity, CollisionVolume *volume, int which)
{
    if (!entity || !volume)
        return 0;
    // Cleared first so that flags such as VOLUME_SIZED from an earlier build do not carry over.
    volume->shape = 0;
    const bool body = which == 0;
    return walkNodeAnims(entity, [&](NodeSlot *node, ObjectSlot *object, AnimSlot *anim) {
        int code = body ? animBodyShape(*anim) : animAttackShape(*anim);
        // Only the low three bits hold the shape code, and they are rewritten for each node tried.
        volume->shape = static_cast<uint16_t>((volume->shape & ~7u) | static_cast<unsigned>(code));
        // A node without this shape is passed over, and the next node is tried.
        if (code == SHAPE_NONE)
            return -1;
        // A mesh volume uses the node's auxiliary object; other shapes use the child of the node's
        // object named by the animation's body or attack node.
        int chosen = code == SHAPE_MESH ? node->auxObject : getChildNodeId(node->object, body ? anim->bodyNode : anim->attackNode);
        const float *transform = znGetObjectTransform(chosen, 0);
        // A node without a transform is passed over too.
        if (!transform)
            return -1;
        placeVolume(entity, volume, transform);
        // Only non-mesh body volumes get the animation's offset; attack volumes stay at the
        // transform's position.
        if (body && code != SHAPE_MESH) {
            volume->position.x += anim->bodyOffset[0];
            volume->position.y += anim->bodyOffset[1];
            volume->position.z += anim->bodyOffset[2];
            // The end point follows the offset position.
            volume->endPoint.x += anim->bodyOffset[0];
            volume->endPoint.y += anim->bodyOffset[1];
            volume->endPoint.z += anim->bodyOffset[2];
        }
        const int16_t *size = body ? anim->bodySize : anim->attackSize;
        Vec3 k = combinedScale(entity, object);
        switch (code) {
        case SHAPE_POINT:
            setPointExtents(volume);
            break;
        case SHAPE_BOX:
            setBoxExtents(volume, size, k);
            volume->shape |= VOLUME_SIZED;
            // meshNode records the node whose transform placed the volume.
            volume->meshNode = static_cast<int16_t>(chosen);
            break;
        case SHAPE_SPHERE:
            setSphereExtents(volume, size, k, true);
            volume->shape |= VOLUME_SIZED;
            volume->meshNode = static_cast<int16_t>(chosen);
            break;
        default:
            // A mesh volume gets no extents and no VOLUME_SIZED bit; its meshNode names the object
            // that collideWithMesh tests against.
            volume->meshNode = node->auxObject;
            break;
        }
        return 1;
    });
}

int buildMeshCollisionVolume(Entity *entity, CollisionVolume *volume)
{
    if (!entity || !volume)
        return 0;
    // Always a box, whatever the body gives; without a body shape or a
    // node nothing else of the volume is written and the result is 0.
    volume->shape = static_cast<uint16_t>((volume->shape & ~7u) | SHAPE_BOX);
    return walkNodeAnims(entity, [&](NodeSlot *node, ObjectSlot *object, AnimSlot *anim) {
        // Only the body shape is read. A point body returns 0, which ends the walk with 0 even
        // though the volume has been placed and given point extents.
        int code = animBodyShape(*anim);
        if (code == SHAPE_NONE)
            return -1;
        // Unlike updateEntityCollisionVolume, a mesh body also uses the child node here, and no
        // body offset is applied.
        int chosen = getChildNodeId(node->object, anim->bodyNode);
        const float *transform = znGetObjectTransform(chosen, 0);
        if (!transform)
            return -1;
        placeVolume(entity, volume, transform);
        Vec3 m = combinedScale(entity, object);
        switch (code) {
        case SHAPE_POINT:
            setPointExtents(volume);
            return 0;
        // Box and sphere sizes carry the scales already.
        case SHAPE_BOX:
            setBoxExtents(volume, anim->bodySize, m);
            break;
        case SHAPE_SPHERE:
            setSphereExtents(volume, anim->bodySize, m, false);
            break;
        default: {
            float lo[3], hi[3];
            // The object's bounds become the corners and are then multiplied by the combined
            // scale.
            znGetObjectBounds(lo, hi, znGetObject(chosen));
            for (int i = 0; i < 3; ++i) {
                volume->boxMin[i] = encode(lo[i]);
                volume->boxMax[i] = encode(hi[i]);
            }
            scaleCorners(volume, m);
            break;
        }
        }
        // Set alike for box, sphere and mesh bodies.
        volume->shape |= VOLUME_SIZED;
        volume->meshNode = static_cast<int16_t>(chosen);
        return 1;
    });
}

void vec3ToLocalFrame(Vec4 &dst, const Vec4 &p, const float *m)
{
    // The translation is subtracted into d before any component of dst is written, so dst may be p
    // itself.
    Vec3 d{p.x - m[12], p.y - m[13], p.z - m[14]};
    dst.x = d.x * m[0] + d.y * m[1] + d.z * m[2];
    dst.y = d.x * m[4] + d.y * m[5] + d.z * m[6];
    dst.z = d.x * m[8] + d.y * m[9] + d.z * m[10];
}

void carryVolumeIntoFrame(CollisionVolume *volume, const float *m)
{
    // Only the position and end point move; the box corners stay in the volume's own axes.
    vec3ToLocalFrame(volume->position, volume->position, m);
    vec3ToLocalFrame(volume->endPoint, volume->endPoint, m);
}

static int collideWithMesh(CollisionVolume *mesh, const CollisionVolume *other, ShapeContact *contact)
{
    // The mesh volume's node transform defines the frame; with no transform the result is no hit.
    const float *m = znGetObjectTransform(mesh->meshNode, 0);
    if (!m)
        return 0;
    // A copy is carried into that frame so the caller's volume stays in world space.
    CollisionVolume copy = *other;
    carryVolumeIntoFrame(&copy, m);
    return znCollideObject(mesh->meshNode, reinterpret_cast<ZnCollisionVolume *>(&copy),
                           reinterpret_cast<ZnShapeContact *>(contact)) != 0;
}

int testCollisionVolumes(Entity *, Entity *, CollisionVolume *a, CollisionVolume *b, ShapeContact *contact)
{
    // The low three bits are the shape; a null volume or SHAPE_NONE on either side counts as no
    // hit.
    if (!a || !b || (a->shape & 7) == SHAPE_NONE || (b->shape & 7) == SHAPE_NONE)
        return 0;
    // Used when the caller passes no contact, so the tests below always have a record to fill.
    ShapeContact local{};
    if (!contact)
        contact = &local;
    if ((a->shape & 7) == SHAPE_MESH) {
        if ((b->shape & 7) == SHAPE_MESH)
            return znCollideObjects(a->meshNode, b->meshNode, reinterpret_cast<ZnCollisionVolume *>(a),
                                    reinterpret_cast<ZnShapeContact *>(contact)) != 0;
        return collideWithMesh(a, b, contact);
    }
    // When only b is a mesh, the pair is swapped so the mesh comes first.
    if ((b->shape & 7) == SHAPE_MESH)
        return collideWithMesh(b, a, contact);
    // The contact is computed only after collideShapes reports a hit.
    if (!collideShapes(b, a, contact))
        return 0;
    computeShapeContact(b, a, contact);
    return 1;
}

void scaleVolumeCorners(CollisionVolume *volume, float factor)
{
    // One factor is applied to all three axes; a null volume is ignored.
    if (volume != nullptr)
        scaleCorners(volume, Vec3{factor, factor, factor});
}

ShapeContact *makeAxisPlane(ShapeContact *contact, int kind)
{
    // cos 50 degrees (568 is 50 degrees in 4096ths of a turn).
    const float c = cosAngle(568);
    // The two numbers bound the normal's z. Floor runs from c to 1, roof from -1 to -c, and wall
    // from -c to c, with c about 0.643.
    switch (kind) {
    case AXIS_PLANE_FLOOR:
        return initContact(contact, CONTACT_FILTER_NORMAL, c, 1.0f);
    case AXIS_PLANE_ROOF:
        return initContact(contact, CONTACT_FILTER_NORMAL, -1.0f, -c);
    case AXIS_PLANE_WALL:
        return initContact(contact, CONTACT_FILTER_NORMAL, -c, c);
    default:
        return contact;
    }
}
