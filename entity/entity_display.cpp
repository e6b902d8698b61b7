/*
 * Draws entities: it culls each one against the view volume, binds up to eight lights, submits
 * every node's object to the 3D engine and, in edit modes, draws selection and collision-volume
 * markers taken from the level's node slots. Optional seams, copied into one static state, replace
 * the engine calls for lights, matrices, drawing and level information. displayEntityStandard ties
 * the steps together: updateEntityBounds sets the out-of-view flags that drawEntityMeshes then
 * reads to decide what is queued. entityViewState exposes the view volume the cull test reads, and
 * drawFadeQuad separately draws a screen-covering coloured quad.
 */
#include "entity/entity_display.h"

#include "engine/engine.h"
#include "entity/entity.h"
#include "entity/entity_seams.h"
#include "entity/slot_pool.h"
#include "platform/vecmath.h"

namespace {

struct EntityDisplayState {
    EntityDisplaySeams seams;
};

EntityDisplayState entityDisplay;

constexpr int MAX_ENTITY_LIGHTS = 8;

int bindLight(int slot, int object, int enable, int intensity)
{
    // A seam's setLight takes over completely; the engine call is the fallback.
    if (entityDisplay.seams.setLight != nullptr)
        return entityDisplay.seams.setLight(slot, object, enable, intensity);
    return znSetLight(slot, object, enable, intensity);
}

// The box test is strict; in z the triples bound the other way round.
bool boxHolds(const Vec4 &origin, const float box[6], const Vec4 &p)
{
    return origin.x + box[0] < p.x && origin.y + box[1] < p.y && origin.z + box[2] > p.z &&
           origin.x + box[3] > p.x && origin.y + box[4] > p.y && origin.z + box[5] < p.z;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

void setEntityDisplaySeams(const EntityDisplaySeams *seams)
{
    // A null pointer resets every seam to empty, which sends all calls back to the engine
    // defaults.
    entityDisplay.seams = seams != nullptr ? *seams : EntityDisplaySeams{};
}

int bindEntityLight(int slot, int object, int enable, int intensity)
{
    return bindLight(slot, object, enable, intensity);
}

const EntityDisplaySeams &entityDisplaySeams()
{
    return entityDisplay.seams;
}

void gatherEntityLights(Entity *entity)
{
    gatherEntityLightSet(entity, nullptr, nullptr);
}

void gatherEntityLightSet(Entity *entity, int16_t objects[8], int16_t levels[8])
{
    // Each bound slot is also reported when the caller keeps the set.
    auto bind = [objects, levels](int slot, int object, int intensity) {
        // Lights are always bound with enable 0.
        bindLight(slot, object, 0, intensity);
        if (objects != nullptr)
            objects[slot] = (int16_t)object;
        if (levels != nullptr)
            levels[slot] = (int16_t)intensity;
    };
    int n = 0;
    const EntityDisplaySeams &s = entityDisplay.seams;
    // Up to three lights come from the level cell at the entity's position. They are bound
    // whatever their box, only when their mode is non-zero, and with the link itself passed as the
    // intensity.
    int links[3] = {-1, -1, -1};
    if (s.cellLights != nullptr && s.cellLights(entity->level, &entity->position, links) != 0) {
        for (int k = 0; k < 3; ++k) {
            Entity *light = levelSeams().getInstanceEntity != nullptr && links[k] >= 0
                                ? levelSeams().getInstanceEntity(links[k])
                                : nullptr;
            if (light == nullptr || light->kind != KIND_LIGHT || light->nodeChain < 0 || s.lightSettings == nullptr)
                continue;
            NodeSlot *node = getNodeSlot(light->nodeChain, 0);
            int mode = 0;
            float box[6];
            if (node == nullptr || s.lightSettings(light, &mode, box) == 0)
                continue;
            if (mode != 0 && node->object2 != -1)
                bind(n++, node->object2, links[k]);
        }
    }
    Entity **list = getEntityList();
    // Next, every active light entity of mode 1 to 3 whose box strictly holds the entity's
    // position takes the next slot, with its object also passed as the intensity, until eight
    // slots are used.
    for (int i = 0; i < getEntityCount() && n < MAX_ENTITY_LIGHTS; ++i) {
        Entity *light = list[i];
        if (!isEntityActive(light) || light->kind != KIND_LIGHT || light->nodeChain < 0 ||
            s.lightSettings == nullptr)
            continue;
        int mode = 0;
        float box[6];
        if (s.lightSettings(light, &mode, box) == 0 || mode < 1 || mode > 3)
            continue;
        NodeSlot *node = getNodeSlot(light->nodeChain, 0);
        if (node == nullptr || node->object2 == -1 || !boxHolds(light->position, box, entity->position))
            continue;
        bind(n, node->object2, node->object2);
        ++n;
    }
    // Remaining slots up to eight are bound to one fixed object and intensity, so all eight slots
    // are bound on return.
    for (; n < MAX_ENTITY_LIGHTS; ++n)
        bind(n, -128, 255);
}

float seriesSin(float x)
{
    float x2 = x * x;
    // Sine by its Taylor series through the x^7 term. For x = 0.5 it gives 0.5 − 0.0208333 +
    // 0.0002604 − 0.0000016 ≈ 0.4794255; it is close for small angles and drifts as x grows.
    return x - x * x2 * 0.16666667f + x * x2 * x2 * 0.008333334f - x * x2 * x2 * x2 * 0.0001984127f;
}

int sphereOutsideView(const EntityViewState &view, const float p[3], float r)
{
    // Each side plane is tested from a point moved along forward from the eye by r divided by the
    // sine of that pair's half angle; the far plane is tested from the point farDistance − r along
    // forward.
    float dA = r / seriesSin(view.halfAngleA);
    float dB = r / seriesSin(view.halfAngleB);
    float dF = view.farDistance - r;
    const float *f = view.forward;
    float d[3] = {p[0] - view.eye[0], p[1] - view.eye[1], p[2] - view.eye[2]};
    float vB[3], vA[3], vF[3];
    for (int k = 0; k < 3; ++k) {
        vB[k] = d[k] - dB * f[k];
        vA[k] = d[k] - dA * f[k];
        vF[k] = dF * f[k] - d[k];
    }
    // Planes 1 and 3 use half angle B, planes 0 and 2 use half angle A, and plane 4 is the far
    // plane. Only a negative dot product on all five counts as inside. With r = 0 the shifts
    // vanish and this becomes a point test.
    bool inside = dot3(view.planes[3], vB) < 0 && dot3(view.planes[1], vB) < 0 && dot3(view.planes[2], vA) < 0 &&
                  dot3(view.planes[0], vA) < 0 && dot3(view.planes[4], vF) < 0;
    return inside ? 0 : 1;
}

int hasOutOfViewNode(Entity *entity)
{
    if (entity == nullptr || entity->nodeChain < 0)
        return 0;
    // Stops at the first missing node or object slot; only nodes whose slot has flag 0x2 count.
    for (int k = 0; k < entity->objectCount; ++k) {
        NodeSlot *node = getNodeSlot(entity->nodeChain, k);
        ObjectSlot *slot = entity->objectChain >= 0 ? getObjectSlot(entity->objectChain, k) : nullptr;
        if (node == nullptr || slot == nullptr)
            break;
        if ((node->nodeFlags & NODE_OUT_OF_VIEW) != 0 && (slot->slotFlags & 0x2) != 0)
            return 1;
    }
    return 0;
}

int queryRasterParams() { return 0; }

// ---- Bounds, submission and the edit-mode markers ----

#include "engine/object.h"
#include "engine/render_queue.h"
#include "engine/scene.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "platform/math_tables.h"
#include "raster/primitives.h"
#include "raster/raster.h"
#include "raster/texture.h"

#include <cstring>

namespace {

// The view volume sphereOutsideView is tested against, handed out by entityViewState.
EntityViewState viewState;

constexpr uint32_t LEVEL_SHOW_VOLUMES = 0x2;
constexpr uint32_t LEVEL_SHOW_VIEW_VOLUMES = 0x100;
constexpr uint32_t LEVEL_SHOW_SELECTION = 0x10000;
constexpr uint32_t ENTITY_FLAG_BLINKS = 0x800;
constexpr int SELECTION_MARKER = 9;

// A negative compute reads the stored transform without recomputing it; any other value recomputes
// in the default path, while a seam receives the value as given.
const float *objectMatrix(int object, int compute)
{
    if (entityDisplay.seams.objectMatrix != nullptr)
        return entityDisplay.seams.objectMatrix(object, compute);
    if (compute < 0)
        return znGetObjectTransform(object, 0);
    return znComputeObjectMatrix(object);
}

void submit(int object, int compute, int queue, int c, int d, int e, int f, int g, int h, int l, int m)
{
    // Two zero arguments are inserted before the last one on both paths.
    if (entityDisplay.seams.drawObject != nullptr)
        entityDisplay.seams.drawObject(object, compute, queue, c, d, e, f, g, h, l, 0, 0, m);
    else
        znDrawObject(object, compute, queue, c, d, e, f, g, h, l, 0, 0, m);
}

bool levelInfo(Entity *entity, EntityLevelDisplay &out)
{
    // out is reset first, so callers that ignore the result read default-constructed values when
    // there is no level or no seam answers.
    out = EntityLevelDisplay{};
    return entity->level != nullptr && entityDisplay.seams.levelDisplayInfo != nullptr &&
           entityDisplay.seams.levelDisplayInfo(entity->level, &out) != 0;
}

int levelModeOf(const Entity *entity)
{
    // Bits 1-2 of the level's flags give a mode of 0 to 3; an entity without a level counts as
    // mode 0, the play mode.
    return entity->level != nullptr ? static_cast<int>((entity->level->flags & ENTITY_FLAG_PARENT_MODE) >> 1) : 0;
}

void scaleOf(const Entity *entity, const ObjectSlot *slot, float s[4])
{
    // The packed entity scale times the object slot's scale on each axis; w is 1.
    s[0] = unpackFloatSM(entity->scale[0]) * slot->scaleX;
    s[1] = unpackFloatSM(entity->scale[1]) * slot->scaleY;
    s[2] = unpackFloatSM(entity->scale[2]) * slot->scaleZ;
    s[3] = 1.0f;
}

// The translation of the child object at node n of an object; false when
// there is none.
bool childTranslation(int object, int n, float out[3])
{
    if (n < 0)
        return false;
    int child = entityDisplay.seams.childObject != nullptr ? entityDisplay.seams.childObject(object, n)
                                                           : getChildNodeId(object, n);
    // The translation is elements 12-14 of the child's stored matrix, read without recomputing.
    const float *m = child >= 0 ? objectMatrix(child, -1) : nullptr;
    if (m == nullptr)
        return false;
    out[0] = m[12];
    out[1] = m[13];
    out[2] = m[14];
    return true;
}

float boundingRadius(const AnimSlot &a, const ObjectSlot &o, const Entity *entity)
{
    const float k[3] = {unpackFloatSM(entity->scale[0]), unpackFloatSM(entity->scale[1]),
                        unpackFloatSM(entity->scale[2])};
    const float os[3] = {o.scaleX, o.scaleY, o.scaleZ};
    // Shapes above the mesh code have no radius. Point, mesh and unset shapes fall back on the
    // sizes: a non-zero y or z size means a box, otherwise a non-zero x size means a sphere,
    // otherwise the radius is 0.
    int shape = animBodyShape(a);
    if (shape > SHAPE_MESH)
        return 0;
    if (shape != SHAPE_BOX && shape != SHAPE_SPHERE) {
        if (a.bodySize[1] != 0 || a.bodySize[2] != 0)
            shape = SHAPE_BOX;
        else if (a.bodySize[0] != 0)
            shape = SHAPE_SPHERE;
        else
            return 0;
    }
    float v = a.volumeScale;
    if (shape == SHAPE_SPHERE)
        return a.bodySize[0] * v * os[0] * k[0] * 0.5f;
    float hx = a.bodySize[0] * os[0] * v * k[0] * 0.5f;
    float hy = a.bodySize[1] * os[1] * v * k[1] * 0.5f;
    float hz = a.bodySize[2] * os[2] * v * k[2] * 0.5f;
    // Each r is the box's half-diagonal, built in a different order, and the largest is kept.
    // Example: sizes 2, 4, 4 with all scales 1 give half sizes 1, 2, 2 and a radius of 3.
    float r1 = fastSqrt(fastSqrt(hx * hx + hy * hy) * fastSqrt(hx * hx + hy * hy) + hz * hz);
    float r2 = fastSqrt(fastSqrt(hy * hy + hz * hz) * fastSqrt(hy * hy + hz * hz) + hx * hx);
    float r3 = fastSqrt(fastSqrt(hz * hz + hx * hx) * fastSqrt(hz * hz + hx * hx) + hy * hy);
    float r = r1 > r2 ? r1 : r2;
    return r > r3 ? r : r3;
}

// Moves the node's auxiliary object onto the drawn object and composes it.
void followWithAux(const NodeSlot *node, const float s[4])
{
    // Nothing happens for a node without an auxiliary object. The auxiliary object copies position
    // and rotation but takes the given scale, and then its matrix is rebuilt.
    if (node->auxObject < 0)
        return;
    float p[4], q[4];
    znGetObjectPosition(node->object, p);
    znGetObjectRotation(node->object, q);
    znSetObjectPosition(node->auxObject, p);
    znSetObjectRotation(node->auxObject, q);
    znSetObjectScale(node->auxObject, s);
    znUpdateObjectMatrix(node->auxObject);
}

int markerObject(Entity *entity, int slot)
{
    // Marker objects are the objects of the level's node slots, indexed by marker number; the
    // result is -1 when the level has no node chain or that slot is missing.
    if (entity->level == nullptr || entity->level->nodeChain < 0)
        return -1;
    NodeSlot *marker = getNodeSlot(entity->level->nodeChain, slot);
    return marker != nullptr ? marker->object : -1;
}

// Places a marker at translation t with its rows scaled and submits it.
void drawMarker(int marker, const float t[3], const float rowScale[3])
{
    float *m = znGetObjectTransform(marker, 0);
    if (m == nullptr)
        return;
    // Resets the transform to identity (every fifth element lies on the diagonal), then scales
    // rows 0-2. Example: row scales 1, 0.25, 0.5 give a diagonal of 1, 0.25, 0.5, 1, with t in
    // elements 12-14.
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 4 + c] *= rowScale[r];
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    submit(marker, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1);
}

} // namespace

EntityViewState *entityViewState() { return &viewState; }

int updateEntityBounds(Entity *entity)
{
    // Without object slot 0 and node slot 0 the entity counts as out of view, and no node flag is
    // changed.
    ObjectSlot *slot = entity->objectChain >= 0 ? getObjectSlot(entity->objectChain, 0) : nullptr;
    NodeSlot *node = entity->nodeChain >= 0 ? getNodeSlot(entity->nodeChain, 0) : nullptr;
    if (slot == nullptr || node == nullptr)
        return 1;
    float s[4];
    scaleOf(entity, slot, s);
    // The scale is applied to the object before its matrix is taken or computed.
    znSetObjectScale(node->object, s);
    const float *m;
    // Attached nodes read their stored matrix. Other nodes are computed, with compute 0 when
    // entityCount is non-zero and 1 otherwise.
    if ((node->nodeFlags & NODE_ATTACHED) != 0)
        m = objectMatrix(node->object, -1);
    else
        m = objectMatrix(node->object, entity->entityCount != 0 ? 0 : 1);
    // With no matrix, the flag is cleared so the node counts as in view, yet 1 is still returned.
    if (m == nullptr) {
        node->nodeFlags &= static_cast<uint8_t>(~NODE_OUT_OF_VIEW);
        return 1;
    }
    // The object's translation is the default centre; a body node's child translation replaces it.
    float p[3] = {m[12], m[13], m[14]};
    float r = 0;
    AnimSlot *anim = getAnimSlot(slot->animChain, node->anim);
    if (anim != nullptr) {
        float t[3];
        const AnimSlot *sized = nullptr;
        if (childTranslation(node->object, anim->bodyNode, t)) {
            p[0] = t[0], p[1] = t[1], p[2] = t[2];
            sized = anim;
        } else {
            // Up the parent object slots to one with a body node and shape.
            const ObjectSlot *up = slot;
            // The climb is capped at 64 steps. The first ancestor with a body node, a non-zero
            // body shape and a child translation supplies both the centre and the shape, while the
            // radius still uses this entity's own slot scale.
            for (int guard = 0; guard < 64 && up->parentSlot >= 0; ++guard) {
                int index = up->parentSlot;
                up = getObjectSlot(entity->objectChain, index);
                NodeSlot *upNode = getNodeSlot(entity->nodeChain, index);
                if (up == nullptr || upNode == nullptr)
                    break;
                AnimSlot *a = getAnimSlot(up->animChain, upNode->anim);
                if (a != nullptr && a->bodyNode >= 0 && animBodyShape(*a) != 0 &&
                    childTranslation(upNode->object, a->bodyNode, t)) {
                    p[0] = t[0], p[1] = t[1], p[2] = t[2];
                    sized = a;
                    break;
                }
            }
        }
        // Without a sized animation r stays 0, and the cull becomes a point test at the centre.
        if (sized != nullptr)
            r = boundingRadius(*sized, *slot, entity);
    }
    if (sphereOutsideView(viewState, p, r) == 0) {
        node->nodeFlags &= static_cast<uint8_t>(~NODE_OUT_OF_VIEW);
        return 0;
    }
    node->nodeFlags |= NODE_OUT_OF_VIEW;
    return 1;
}

void drawEntityMeshes(Entity *entity, int queue, int compute, int c, int d, int e, int f, int g, int h, int l,
                      int m)
{
    EntityLevelDisplay info;
    levelInfo(entity, info);
    // A non-zero compute is dropped when all three speed tracks are still, unless the level asks
    // for static objects to be recomputed.
    if (compute != 0 && entity->speedTracks[0].speed == 0 && entity->speedTracks[1].speed == 0 &&
        entity->speedTracks[2].speed == 0 && info.recomputeStatic == 0)
        compute = 0;
    NodeSlot *first = entity->nodeChain >= 0 ? getNodeSlot(entity->nodeChain, 0) : nullptr;
    if (first == nullptr)
        return;
    // An attached first node stops recomputation for every node; otherwise the first node takes
    // the entity's position.
    if ((first->nodeFlags & NODE_ATTACHED) != 0)
        compute = 0;
    else
        setNodePositionFromEntity(entity, first);
    const bool play = levelModeOf(entity) == 0;

    auto nodeArgs = [&](int k, NodeSlot *&node, ObjectSlot *&slot, float s[4], int &nodeCompute, int &queued) {
        node = getNodeSlot(entity->nodeChain, k);
        slot = entity->objectChain >= 0 ? getObjectSlot(entity->objectChain, k) : nullptr;
        if (node == nullptr || slot == nullptr)
            return false;
        scaleOf(entity, slot, s);
        // Attached nodes are never recomputed. A node is queued only when queue is set and the
        // node is in view; in play mode its slot also needs flag 0x2.
        nodeCompute = compute != 0 && (node->nodeFlags & NODE_ATTACHED) == 0;
        queued = queue != 0 && (node->nodeFlags & NODE_OUT_OF_VIEW) == 0 && (!play || (slot->slotFlags & 0x2) != 0);
        return true;
    };

    // Play mode draws each node and carries its auxiliary object along, with no markers; each loop
    // stops at the first missing node or slot.
    if (play) {
        for (int k = 0; k < entity->objectCount; ++k) {
            NodeSlot *node;
            ObjectSlot *slot;
            float s[4];
            int nodeCompute, queued;
            if (!nodeArgs(k, node, slot, s, nodeCompute, queued))
                break;
            znSetObjectScale(node->object, s);
            submit(node->object, nodeCompute, queued, c, d, e, f, g, h, l, m);
            followWithAux(node, s);
        }
        return;
    }

    // In edit mode, a blinking entity other than the selected instance, with blinking enabled and
    // cursor mode 2, toggles its phase whenever more than 0.2 s have passed since the last toggle.
    if ((entity->flags & ENTITY_FLAG_BLINKS) != 0 && entity->instance != info.selectedInstance &&
        info.blinkEnabled != nullptr && *info.blinkEnabled != 0 && info.editCursorMode == 2) {
        double now = entityDisplay.seams.seconds != nullptr ? entityDisplay.seams.seconds() : 0.0;
        *info.blinkElapsed = now - *info.blinkLastTime;
        if (*info.blinkElapsed > 0.2) {
            *info.blinkLastTime = now;
            *info.blinkPhase ^= 1u;
        }
        // In phase 0 the nodes are submitted unqueued, without auxiliary objects or the selection
        // marker, and drawing ends there.
        if (*info.blinkPhase == 0) {
            for (int k = 0; k < entity->objectCount; ++k) {
                NodeSlot *node;
                ObjectSlot *slot;
                float s[4];
                int nodeCompute, queued;
                if (!nodeArgs(k, node, slot, s, nodeCompute, queued))
                    break;
                znSetObjectScale(node->object, s);
                submit(node->object, nodeCompute, 0, c, d, e, f, g, h, l, m);
            }
            return;
        }
    }

    ObjectSlot *firstSlot = entity->objectChain >= 0 ? getObjectSlot(entity->objectChain, 0) : nullptr;
    // Level node slot 9 is the selection marker. It is placed at the first object's position with
    // the entity's scale and orientation, and queued when the first node is in view.
    int marker = markerObject(entity, SELECTION_MARKER);
    if ((info.levelFlags & LEVEL_SHOW_SELECTION) != 0 && marker >= 0 && first->object >= 0 && firstSlot != nullptr) {
        float p[4], s[4];
        scaleOf(entity, firstSlot, s);
        znGetObjectPosition(first->object, p);
        znSetObjectPosition(marker, p);
        znSetObjectScale(marker, s);
        znSetObjectRotationPacked(marker, reinterpret_cast<const int16_t *>(&entity->orientation));
        submit(marker, 1, queue != 0 && (first->nodeFlags & NODE_OUT_OF_VIEW) == 0, 1, 0, 0, 0, 0, 0, 0, 1);
    }

    for (int k = 0; k < entity->objectCount; ++k) {
        NodeSlot *node;
        ObjectSlot *slot;
        float s[4];
        int nodeCompute, queued;
        if (!nodeArgs(k, node, slot, s, nodeCompute, queued))
            break;
        znSetObjectScale(node->object, s);
        // When volumes are shown and an auxiliary object exists, the node's own object is
        // submitted unqueued with its last three arguments zeroed. The auxiliary object is queued
        // in its place and recomputed unless the node is attached.
        if ((info.levelFlags & LEVEL_SHOW_VOLUMES) != 0 && node->auxObject >= 0) {
            submit(node->object, nodeCompute, 0, c, d, e, f, g, 0, 0, 0);
            followWithAux(node, s);
            submit(node->auxObject, (node->nodeFlags & NODE_ATTACHED) == 0, queued, c, d, e, f, g, h, l, m);
        } else {
            submit(node->object, nodeCompute, queued, c, d, e, f, g, h, l, m);
            followWithAux(node, s);
        }
    }
}

void drawEntityVolumeMarkers(Entity *entity)
{
    // Only entities whose parent-mode bits equal 1 get markers.
    if ((entity->flags & ENTITY_FLAG_PARENT_MODE) >> 1 != 1 || entity->nodeChain < 0 || entity->objectChain < 0)
        return;
    EntityLevelDisplay info;
    levelInfo(entity, info);
    for (int k = 0;; ++k) {
        NodeSlot *node = getNodeSlot(entity->nodeChain, k);
        ObjectSlot *slot = getObjectSlot(entity->objectChain, k);
        if (node == nullptr || slot == nullptr)
            return;
        AnimSlot *a = getAnimSlot(slot->animChain, node->anim);
        if (a == nullptr)
            continue;
        float ks[4];
        scaleOf(entity, slot, ks);
        // Index 0 is the body volume and index 1 the attack volume. A marker's level slot is which
        // × 4 + shape, so an attack box uses slot 6 and a body sphere slot 3.
        const int shapes[2] = {animBodyShape(*a), animAttackShape(*a)};
        const int nodes[2] = {a->bodyNode, a->attackNode};
        const int16_t *sizes[2] = {a->bodySize, a->attackSize};
        for (int which = 0; which < 2; ++which) {
            int shape = shapes[which];
            if (nodes[which] < 0 || node->object == 0 || shape == 0)
                continue;
            // A mesh body ends the whole pass, so later nodes get no markers either.
            if (which == 0 && shape == SHAPE_MESH)
                return;
            // Attack markers need the level focus to have a transform.
            if (which == 1 && (info.focusHasTransform == 0 || shape > SHAPE_MESH))
                continue;
            int marker = shape <= SHAPE_MESH ? markerObject(entity, which * 4 + shape) : -1;
            float t[3];
            if (marker < 0 || !childTranslation(node->object, nodes[which], t))
                continue;
            if (which == 0)
                for (int i = 0; i < 3; ++i)
                    t[i] += a->bodyOffset[i];
            const int16_t *sz = sizes[which];
            float rows[3] = {1, 1, 1};
            // Box rows take x from size 0, y from size 2 and z from size 1, at 0.005 per unit:
            // sizes 200, 100, 50 at scale 1 give rows 1, 0.25, 0.5. Spheres use size 0 on every
            // row, point and mesh markers keep unit rows, and volumeScale is not applied here.
            if (shape == SHAPE_BOX) {
                rows[0] = ks[0] * sz[0] * 0.005f;
                rows[1] = ks[1] * sz[2] * 0.005f;
                rows[2] = ks[2] * sz[1] * 0.005f;
            } else if (shape == SHAPE_SPHERE) {
                rows[0] = rows[1] = rows[2] = ks[0] * sz[0] * 0.005f;
            }
            drawMarker(marker, t, rows);
        }
    }
}

void updateChildBounds(Entity *entity)
{
    if ((entity->flags & ENTITY_FLAG_PARENT_MODE) >> 1 != 1 || entity->nodeChain < 0 || entity->objectChain < 0)
        return;
    for (int k = 0;; ++k) {
        NodeSlot *node = getNodeSlot(entity->nodeChain, k);
        ObjectSlot *slot = getObjectSlot(entity->objectChain, k);
        if (node == nullptr || slot == nullptr)
            return;
        AnimSlot *a = getAnimSlot(slot->animChain, node->anim);
        // Body shapes with bit 2 set (mesh and above) are skipped; point or unset shapes are
        // inferred from the sizes as in boundingRadius.
        if (a == nullptr || a->bodyNode < 0 || node->object == 0 || (animBodyShape(*a) & SHAPE_MESH) != 0)
            continue;
        int shape = animBodyShape(*a);
        if (shape <= 1)
            shape = a->bodySize[1] != 0 || a->bodySize[2] != 0 ? SHAPE_BOX : a->bodySize[0] != 0 ? SHAPE_SPHERE : 0;
        if (shape != SHAPE_BOX && shape != SHAPE_SPHERE)
            continue;
        // The marker slot is the shape itself: 2 for a box and 3 for a sphere.
        int marker = markerObject(entity, shape);
        float t[3];
        if (marker < 0 || !childTranslation(node->object, a->bodyNode, t))
            continue;
        for (int i = 0; i < 3; ++i)
            t[i] += a->bodyOffset[i];
        float ks[4];
        scaleOf(entity, slot, ks);
        const float v = a->volumeScale;
        const int16_t *sz = a->bodySize;
        float rows[3];
        // Here volumeScale scales each row, and a sphere's rows keep each axis's own entity scale.
        if (shape == SHAPE_BOX) {
            rows[0] = ks[0] * v * sz[0] * 0.005f;
            rows[1] = ks[1] * v * sz[2] * 0.005f;
            rows[2] = ks[2] * v * sz[1] * 0.005f;
        } else {
            rows[0] = ks[0] * v * sz[0] * 0.005f;
            rows[1] = ks[1] * v * sz[0] * 0.005f;
            rows[2] = ks[2] * v * sz[0] * 0.005f;
        }
        drawMarker(marker, t, rows);
    }
}

void displayEntityStandard(Entity *entity, int c, int d)
{
    EntityLevelDisplay info;
    levelInfo(entity, info);
    // A suspended level draws nothing for the entity.
    if (info.levelSuspended == 1)
        return;
    int out = 0;
    // Culling runs only with the view-culling flag, which createEntity sets; the result is
    // mirrored in the out-of-view flag.
    if ((entity->flags & ENTITY_FLAG_VIEW_CULLING) != 0)
        out = updateEntityBounds(entity);
    if (out != 0)
        entity->flags |= ENTITY_FLAG_OUT_OF_VIEW;
    else
        entity->flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
    if (out != 0) {
        // Out of view, the meshes are still submitted, but unqueued and without recomputation, and
        // no lights are bound.
        drawEntityMeshes(entity, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        return;
    }
    gatherEntityLights(entity);
    // In view, lights are bound first, and matrices are recomputed only when culling is off.
    // Volume and child-bounds markers follow when the level shows them.
    drawEntityMeshes(entity, 1, (entity->flags & ENTITY_FLAG_VIEW_CULLING) != 0 ? 0 : 1, c, d, 0, 0, 0, 0, 0, 1);
    if ((info.levelFlags & LEVEL_SHOW_VOLUMES) != 0)
        drawEntityVolumeMarkers(entity);
    if ((info.levelFlags & LEVEL_SHOW_VIEW_VOLUMES) != 0)
        updateChildBounds(entity);
}

void drawFadeQuad(const float colour[4])
{
    // The state flags and both matrices are saved here and restored at the end, so the caller's 3D
    // state survives.
    uint32_t saved = znGetStateFlags();
    float modelview[16], projection[16];
    std::memcpy(modelview, znGetModelviewMatrix(), sizeof modelview);
    std::memcpy(projection, znGetProjectionMatrix(), sizeof projection);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    const float w = static_cast<float>(mode.width), h = static_cast<float>(mode.height);
    // A screen-sized orthographic projection centred on the origin, with an identity modelview,
    // puts the quad in screen units.
    znSetOrthoProjection(-w / 2, w / 2, -h / 2, h / 2, 100.0f, 10000.0f, 0.0f);
    znLoadModelviewMatrix(identity);
    znDisable(ZN_LIGHTING);
    znEnable(ZN_DEPTH_WRITE);
    znEnable(ZN_BLEND);
    znEnable(ZN_DEPTH_TEST);
    znSetDepthFunc(7);
    znSetBlendFunc(5, 4);
    znBindTexture(0, -128, 0);
    // The half sizes use integer division, so an odd width of 801 gives a half width of 400.
    const float hw = static_cast<float>(mode.width / 2), hh = static_cast<float>(mode.height / 2);
    znBegin(3, nullptr);
    for (int i = 0; i < 4; ++i)
        znSetQuadColor(colour[3], colour[0], colour[1], colour[2]);
    // All four corners sit at depth −200, within the projection's 100 to 10000 range.
    znDrawQuad(-hw, -hh, hw, hh, -200, -200, -200, -200);
    znEnd();
    znLoadProjectionMatrix(projection);
    znLoadModelviewMatrix(modelview);
    znSetStateFlags(saved);
}
