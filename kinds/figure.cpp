/*
 * Helpers for figures built from three node slots, 0 for the legs, 1 for the bust and 2 for the
 * head. They convert between figure flag bytes and kindFlags, turn the figure toward a target, and
 * draw it with edit-mode markers and a billboard. orientFigure needs all three nodes; it sets the
 * bust relative to the body and the head relative to the bust, and smooths the head through a
 * motion controller over angle tracks 6-8 and a FigureHead the caller keeps between calls. Drawing
 * reads the current level's flags, focus node and billboard node.
 */
#include "kinds/figure.h"

#include <cstring>

#include "engine/object.h"
#include "engine/render_queue.h"
#include "entity/entity_display.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "level/level.h"
#include "platform/vecmath.h"

// Seventeen entries, the kindFlags bits 4 to 20 in order.
const KindFlagMap FIGURE_FLAG_MAP = {{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}};

namespace {

// A sight box of 200 on an axis draws the billboard at scale 1.0 on that axis.
constexpr float BILLBOARD_SCALE = 0.005f;
constexpr int LEVEL_BILLBOARD_NODE = 2;

// The world matrix of a node slot's object, nullptr when it has none.
const float *nodeMatrix(const Entity *entity, int k)
{
    NodeSlot *node = getNodeSlot(entity->nodeChain, k);
    return node != nullptr ? znGetObjectTransform(node->object, 0) : nullptr;
}

Vec4 translationOf(const float *m)
{
    return Vec4{m[12], m[13], m[14], 1.0f};
}

} // namespace

uint8_t figureFlagsFromKindFlags(uint32_t kindFlags)
{
    // The lives bits and bits 5-7 are copied in place, and the kind's configuration bit moves to
    // FIGURE_CONFIG_BIT.
    uint8_t flags = (uint8_t)(kindFlags & (FIGURE_LIVES_MASK | 0xE0));
    if (kindFlags & FIGURE_KIND_CONFIG_BIT)
        flags |= FIGURE_CONFIG_BIT;
    return flags;
}

uint32_t kindFlagsWithFigureFlags(uint32_t kindFlags, uint8_t figureFlags)
{
    // Only the lives bits and the configuration bit are written back; bits 5-7 of the figure byte
    // are not.
    kindFlags = (kindFlags & ~(uint32_t)FIGURE_LIVES_MASK) | (figureFlags & FIGURE_LIVES_MASK);
    if (figureFlags & FIGURE_CONFIG_BIT)
        kindFlags |= FIGURE_KIND_CONFIG_BIT;
    else
        kindFlags &= ~FIGURE_KIND_CONFIG_BIT;
    return kindFlags;
}

int hasFigureNodes(const Entity *entity)
{
    return getNodeSlot(entity->nodeChain, 0) != nullptr && getNodeSlot(entity->nodeChain, 1) != nullptr &&
           getNodeSlot(entity->nodeChain, 2) != nullptr;
}

void orientFigure(Entity *entity, Entity *target, FigureHead &head, bool normaliseLocal)
{
    NodeSlot *legs = getNodeSlot(entity->nodeChain, 0);
    NodeSlot *bust = getNodeSlot(entity->nodeChain, 1);
    NodeSlot *headNode = getNodeSlot(entity->nodeChain, 2);
    if (legs == nullptr || bust == nullptr || headNode == nullptr)
        return;
    if (target != nullptr) {
        turnLocalTowardEntity(entity, target, FACING_TURN_Z, 1);
    } else {
        // The engine turns the bust back to the body.
        entity->localTargetOrientation = entity->orientation;
        entity->flags |= ENTITY_FLAG_TURN_LOCAL;
    }
    Quat body, inverseBody, local, bustRotation;
    quatUnpack(body, entity->orientation);
    quatNormalize(body);
    quatInverse(inverseBody, body);
    quatUnpack(local, entity->localOrientation);
    // The bust rotation is local times inverse(body), so the bust object shows only the turn that
    // the local orientation adds to the body; the legs take the body orientation itself.
    quatMul(bustRotation, local, inverseBody);
    znSetObjectRotation(bust->object, &bustRotation.x);
    znSetObjectRotationPacked(legs->object, reinterpret_cast<const int16_t *>(&entity->orientation));

    if (target != nullptr) {
        const float *from = znGetObjectTransform(headNode->object, 0);
        // The head aims from its own world position at the target's root object, or from entity
        // position to target position when either transform is missing; with no target its goal is
        // the local orientation.
        const float *to = nodeMatrix(target, findRootObjectSlot(target->objectChain));
        if (from != nullptr && to != nullptr) {
            Vec4 a = translationOf(from), b = translationOf(to);
            orientationBetweenPoints(head.goal, &a, &b, FACING_UPRIGHT);
        } else {
            orientationBetweenPoints(head.goal, &entity->position, &target->position, FACING_UPRIGHT);
        }
    } else {
        std::memcpy(head.goal, &local.x, sizeof head.goal);
    }

    AngleTrack *tracks = &entity->angleTracks[6];
    int controller = (int)((entity->flags & FIGURE_TURN_MASK) >> FIGURE_TURN_SHIFT);
    // The flags' turn bits pick the controller. When it reports done the rotation snaps to the
    // goal; otherwise the rotation is rebuilt from angle tracks 6-8, and stays as it was when the
    // tracks give none.
    if (runMotionController(head.rotation, head.goal, &tracks[0], &tracks[1], &tracks[2], controller)) {
        std::memcpy(head.rotation, head.goal, sizeof head.rotation);
    } else {
        Quat q;
        if (updateQuatFromAngleTracks(q, tracks[0], tracks[1], tracks[2]) != nullptr)
            std::memcpy(head.rotation, &q.x, sizeof head.rotation);
    }
    // The normalised local is used only for the head's inverse; the goal copied above took it
    // unnormalised.
    if (normaliseLocal)
        quatNormalize(local);
    Quat inverseLocal, headRotation, rotation;
    std::memcpy(&rotation.x, head.rotation, sizeof head.rotation);
    quatInverse(inverseLocal, local);
    // Head rotation times inverse(local) gives the head's turn relative to the bust it sits on.
    quatMul(headRotation, rotation, inverseLocal);
    znSetObjectRotation(headNode->object, &headRotation.x);
}

void drawFigureCulled(Entity *entity)
{
    // Draws meshes only, gathers no lights, and passes 0 where drawFigure passes 1 and compute.
    drawEntityMeshes(entity, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
}

void drawFigure(Entity *entity, int compute, const float sightBox[3], bool billboardFacesView)
{
    gatherEntityLights(entity);
    drawEntityMeshes(entity, 1, compute, 1, 0, 0, 0, 0, 0, 0, 1);
    uint32_t levelFlags = currentLevel != nullptr ? currentLevel->levelFlags : 0;
    // The billboard needs both edit flags, while child bounds are updated on the view-volumes flag
    // alone.
    if (levelFlags & LEVEL_FLAG_EDIT_VOLUMES) {
        drawEntityVolumeMarkers(entity);
        if (levelFlags & LEVEL_FLAG_BILLBOARDS)
            drawFigureBillboard(entity, sightBox, billboardFacesView);
    }
    if (levelFlags & LEVEL_FLAG_EDIT_VIEW_VOLUMES)
        updateChildBounds(entity);
}

void drawFigureBillboard(Entity *entity, const float sightBox[3], bool facesView)
{
    LevelManager *level = currentLevel;
    NodeSlot *first = getNodeSlot(entity->nodeChain, 0);
    if (level == nullptr || (entity->flags & ENTITY_FLAG_MARKED) == 0 || first == nullptr)
        return;
    NodeSlot *billboardNode = getNodeSlot(level->nodeChain, LEVEL_BILLBOARD_NODE);
    const float *view = level->focusNode >= 0 ? znGetObjectTransform(level->focusNode, 0) : nullptr;
    const float *anchor = znGetObjectTransform(getChildNodeId(first->object, 1), 0);
    if (billboardNode == nullptr || view == nullptr || anchor == nullptr)
        return;
    Mat4 m{};
    // When facing the view, the axes come from the inverted view transform; otherwise the identity
    // keeps the billboard aligned with the world axes.
    if (facesView) {
        std::memcpy(m.m, view, sizeof m.m);
        matrixInvertRigid(m);
    } else {
        m.m[0] = m.m[5] = m.m[10] = 1.0f;
    }
    // Each row is scaled by its sight-box size: sizes 200, 400 and 200 scale the rows by 1, 2 and
    // 1.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            m.m[4 * row + col] *= sightBox[row] * BILLBOARD_SCALE;
    // The position comes from child object 1 of the first node.
    m.m[12] = anchor[12];
    m.m[13] = anchor[13];
    m.m[14] = anchor[14];
    m.m[15] = 1.0f;
    znSetObjectMatrix(billboardNode->object, m.m);
    znDrawObject(billboardNode->object, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}
