// Pieces the map, mesh and shape colliders share: contact records for a
// surface class, the node that follows its entity, the contact state.
#pragma once

#include "entity/collision_volumes.h"
#include "entity/entity.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "platform/input.h"

namespace colliders {

constexpr uint8_t CONTACT_STATE = 0x3; // behaviour bits 0-1: 0 on the ground, 1 airborne

// A fresh contact for a surface class (AXIS_PLANE_*), one-sided or not.
inline ShapeContact surfaceContact(int plane, bool oneSided)
{
    ShapeContact c{};
    makeAxisPlane(&c, plane);
    if (oneSided)
        c.flags |= CONTACT_FACING_ONLY;
    return c;
}

// The node follows the entity unless it hangs on its parent's node.
inline void followNode(Entity *e, NodeSlot *node)
{
    if (node != nullptr && (node->nodeFlags & NODE_ATTACHED) == 0)
        setNodePositionFromEntity(e, node);
}

// On the ground: contact state 0, the pad may press UP again.
inline void standOnGround(Entity *e)
{
    e->behaviour &= (uint8_t)~CONTACT_STATE;
    e->pad1.andMask1 |= PAD_UP;
}

inline void addVec(Vec4 &p, const Vec4 &v, float k = 1.0f)
{
    p.x += v.x * k;
    p.y += v.y * k;
    p.z += v.z * k;
}

// Pushed off a wall: the correction plus six units along the normal; the
// step's movement changes only by the correction.
inline void wallKick(Entity *e, const ShapeContact &c)
{
    addVec(e->position, c.push);
    addVec(e->position, c.normal, 6.0f);
    addVec(e->prevPosition, c.normal, 6.0f);
}

} // namespace colliders
