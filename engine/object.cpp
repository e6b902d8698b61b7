// The object pool: allocation, copying objects into scenes and removing
// them, the placement setters and the object trees.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "platform/math_tables.h"
#include "port/fpu.h"
#include "port/memory.h"
#include "raster/vertex_list.h"

// Checks only the index, not the in-use bit, so callers that need a live object test znObjectUsed
// themselves.
static ZnObject *objectAt(int object)
{
    return znValidObject(object) ? &engineState.objects[object] : nullptr;
}

// The empty pool is all zeros (slots without their matrix runs, which
// they take when first used): pages given back rather than written, so the
// slots a game never uses cost no memory.
void znResetObjects(void)
{
    EngineState &e = engineState;
    // Clearing the records also nulls every matrices pointer, so slotMatrices gives each slot a
    // fresh run when it is next used.
    clearMemory(e.objects, sizeof(ZnObject) * (size_t)e.config.maxObjects);
    clearMemory(e.objectNodes, sizeof(ZnObjectNode) * (size_t)e.config.maxObjects);
    e.objectsUsed = 0;
    // -1 is the allocation hint handed to znFindFreeSlot when nothing has been allocated since the
    // reset.
    e.lastObject = -1;
}

// The matrices of a slot: a slot that never had them takes its run, as
// identities, when first allocated or asked for.
static Mat4 *slotMatrices(ZnObject *o)
{
    if (!o->matrices) {
        o->matrices = znObjectMatrixRun((int)(o - engineState.objects));
        // The run holds maxPasses + 1 matrices, matrix 0 plus one per pass. If znObjectMatrixRun
        // gives null, the loop does not run and null is returned.
        for (int k = 0; o->matrices && k <= engineState.config.maxPasses; ++k)
            o->matrices[k] = identityMatrix;
    }
    // A slot reused after release keeps its run and its old matrices; only a slot with no run gets
    // identities.
    return o->matrices;
}

// The search looks at the in-use bit, which the caller sets at once.
int znAllocObject(void)
{
    EngineState &e = engineState;
    // Allocation is -1 once every slot of maxObjects reports in use.
    int count = e.config.maxObjects;
    int index = znFindFreeSlot(e.objects, count, e.lastObject,
                               [](const ZnObject *r) { return !znObjectUsed(r); });
    if (index < 0)
        return -1;
    ZnObject *o = &e.objects[index];
    // Gives the slot its matrix run before any setter or composer writes through o->matrices.
    slotMatrices(o);
    o->sequence = nullptr;
    o->keyframe = nullptr;
    o->sibling = nullptr;
    o->child = nullptr;
    o->next = nullptr;
    // Remembered as the hint for the next search.
    e.lastObject = index;
    ++e.objectsUsed;
    return index;
}

// Copies the record of src into dst, keeping dst's own matrices, then the
// matrices themselves.
static void copyObjectRecord(ZnObject *dst, const ZnObject *src)
{
    // The whole-record copy would otherwise leave dst pointing at src's run, so both objects would
    // share one set of matrices.
    Mat4 *matrices = dst->matrices;
    *dst = *src;
    dst->matrices = matrices;
    if (matrices && src->matrices)
        std::memcpy(matrices, src->matrices, sizeof(Mat4) * (size_t)(engineState.config.maxPasses + 1));
    dst->stateFlags |= ZN_OBJECT_USED;
    // The index field is rewritten to the new slot; the source's index would otherwise be carried
    // over.
    dst->index = (int16_t)(dst - engineState.objects);
}

static void countObjectInScene(ZnScene *scene, ZnObject *o)
{
    znCountObjectMesh(scene, o, 1);
    if (o->kindFlags & ZN_OBJECT_HAS_MESH) {
        ++scene->meshObjects;
        znRetainObjectMesh(o);
        znRegisterObjectMaterials(o, scene);
    }
}

int znAddObjectToScene(int scene, int object)
{
    EngineState &e = engineState;
    ZnObject *source = objectAt(object);
    // The source must be a used object in range and the scene a used scene.
    if (!znValidScene(scene) || !znSceneUsed(&e.scenes[scene]) || !source || !znObjectUsed(source))
        return -1;
    ZnScene *record = &e.scenes[scene];
    int index = znAllocObject();
    if (index < 0)
        return -1;
    ZnObject *top = &e.objects[index];
    copyObjectRecord(top, source);
    // The copy heads its own chain in the scene's list whatever the source was.
    znLinkSceneObject(record, top);
    countObjectInScene(record, top);

    ZnObject *previous = top;
    const ZnObject *from = source->next;
    int copied = 0;
    // Follows the source's next links for at most chainCount objects; a chain shorter than its
    // count ends the copy early.
    for (int k = 0; k < source->chainCount && from; ++k, from = from->next) {
        int slot = znAllocObject();
        if (slot < 0)
            break;
        ZnObject *copy = &e.objects[slot];
        copyObjectRecord(copy, from);
        // Only the head stays top-level (if the source was), so znRemoveObjectFromScene and the
        // writers reach chained copies only through their head.
        copy->stateFlags &= (uint8_t)~ZN_OBJECT_TOP_LEVEL;
        previous->next = copy;
        previous = copy;
        ++copied;
        countObjectInScene(record, copy);
    }
    // The record copy took the last source object's next pointer; cutting it stops the new chain
    // running on into the source's chain.
    previous->next = nullptr;
    // Example: a source with chainCount 2 in a pool with room for two more slots copies the head
    // and one chained object, so copied is 1. The head's count becomes 1, and -1 is returned while
    // the partial copy stays in the scene.
    if (copied != source->chainCount) {
        // Keep the chain walkable: its count covers only what was copied.
        top->chainCount = (uint16_t)copied;
        znLinkObjectTree(top);
        return -1;
    }
    if (top->chainCount != 0)
        znLinkObjectTree(top);
    return index;
}

static void releaseObject(ZnScene *scene, ZnObject *o)
{
    EngineState &e = engineState;
    // Clearing stateFlags drops the in-use and top-level bits, so the slot is free to
    // znAllocObject's search; its matrix run stays for reuse.
    o->stateFlags = 0;
    o->lightFlags = 0;
    --e.objectsUsed;
    if (o->kindFlags & ZN_OBJECT_HAS_MESH) {
        znCountObjectMesh(scene, o, -1);
        znReleaseObjectMesh(o);
        znReleaseObjectMaterials(o, scene);
        --scene->meshObjects;
    }
}

void znRemoveObjectFromScene(int scene, int object)
{
    EngineState &e = engineState;
    ZnObject *o = objectAt(object);
    // Only top-level objects are removed; a chained object goes only with its head.
    if (!znValidScene(scene) || !o || !znSceneUsed(&e.scenes[scene]) || !(o->stateFlags & ZN_OBJECT_TOP_LEVEL))
        return;
    ZnScene *record = &e.scenes[scene];
    // Walking a pointer to the link lets the head and a middle node be unlinked by the same code.
    ZnObjectNode **link = &record->objects;
    while (*link && (*link)->object != o)
        link = &(*link)->next;
    if (!*link)
        return;
    ZnObjectNode *node = *link;
    *link = node->next;
    node->next = nullptr;
    node->object = nullptr;
    --record->topObjects;
    releaseObject(record, o);
    // releaseObject leaves next and chainCount alone, so the chain can still be walked after the
    // head is released.
    ZnObject *chained = o->next;
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        releaseObject(record, chained);
}

// ---- Placement setters ----

void znSetObjectMatrix(int object, const float m[16])
{
    ZnObject *o = objectAt(object);
    if (o && m)
        std::memcpy(o->matrices[0].m, m, sizeof(float) * 16);
}

void znSetObjectPosition(int object, const float p[3])
{
    ZnObject *o = objectAt(object);
    if (o && p)
        o->placementPosition = Vec4{p[0], p[1], p[2], 1.0f};
}

void znSetObjectPosition3(int object, float x, float y, float z)
{
    ZnObject *o = objectAt(object);
    if (o)
        o->placementPosition = Vec4{x, y, z, 1.0f};
}

void znSetObjectPositionFromMatrix(int object, const float m[16])
{
    // The translation sits in elements 12-14, the row-vector layout that matrixRotateVec3To and
    // transformPoint use.
    if (m)
        znSetObjectPosition3(object, m[12], m[13], m[14]);
}

void znSetObjectRotation(int object, const float q[4])
{
    ZnObject *o = objectAt(object);
    if (o && q)
        o->placementRotation = Quat{q[0], q[1], q[2], q[3]};
}

void znSetObjectRotationPacked(int object, const int16_t q[4])
{
    ZnObject *o = objectAt(object);
    if (o && q)
        o->placementRotation = Quat{unpackFloat((uint16_t)q[0]), unpackFloat((uint16_t)q[1]),
                                    unpackFloat((uint16_t)q[2]), unpackFloat((uint16_t)q[3])};
}

// The quaternion of three angles in 4096ths of a turn.
static Quat quatFromAngles(int ax, int ay, int az)
{
    // Half angles for the quaternion; the shift drops the low bit, so an odd angle loses half a
    // unit. y and z are negated. Example: (1024, 0, 0), a quarter turn about x, gives hx 512, so q
    // = (sin 512, 0, 0, cos 512) in table units.
    int hx = ax >> 1, hy = (-ay) >> 1, hz = (-az) >> 1;
    float sx = sinAngle(hx), cx = cosAngle(hx);
    float sy = sinAngle(hy), cy = cosAngle(hy);
    float sz = sinAngle(hz), cz = cosAngle(hz);
    Quat q;
    q.x = cy * (cz * sx) - (cx * sz) * sy;
    q.y = -(sy * (cz * cx) + cy * (sz * sx));
    q.z = cy * (cx * sz) - (cz * sx) * sy;
    q.w = sy * (sz * sx) + cy * (cz * cx);
    return q;
}

void znSetObjectRotationAngles(int object, const int a[3])
{
    ZnObject *o = objectAt(object);
    if (o && a)
        o->placementRotation = quatFromAngles(a[0], a[1], a[2]);
}

void znSetObjectRotationDegrees(int object, const float degrees[3])
{
    if (!degrees)
        return;
    int a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = truncToInt(degrees[i] * (2048.0f / 180.0f));
    znSetObjectRotationAngles(object, a);
}

void znSetObjectRotationAxis(int object, float x, float y, float z, float radians)
{
    ZnObject *o = objectAt(object);
    if (!o)
        return;
    // The axis is used as given, so the quaternion has unit length only for a unit axis.
    int half = truncToInt(radians * (0.5f * ANGLE_UNITS_PER_RADIAN));
    float s = sinAngle(half);
    o->placementRotation = Quat{x * s, y * s, z * s, cosAngle(half)};
}

// The rotation that a matrix's rotation part gives, through the table
// square root, atan2 and the sine series.
static Quat quatFromMatrix(const float m[16])
{
    // d is the length of (m[6], m[10]). Below the threshold the first angle cannot be read from
    // those elements, so c is fixed at 0 and a is taken from m[4] and m[5] instead.
    float d = fastSqrt(m[6] * m[6] + m[10] * m[10]);
    float a, b, c;
    if (d > 0.000016f) {
        c = -atan2Float(m[6], m[10]);
        b = -atan2Float(-m[2], d);
        a = -atan2Float(m[1], m[0]);
    } else {
        c = 0.0f;
        b = -atan2Float(-m[2], d);
        a = -atan2Float(-m[4], m[5]);
    }
    // Half angles for the quaternion, with the middle angle's sign turned back.
    float h = a / 2.0f, p = -b / 2.0f, r = c / 2.0f;
    float sh = sinTaylor(h), ch = cosTaylor(h);
    float sp = sinTaylor(p), cp = cosTaylor(p);
    float sr = sinTaylor(r), cr = cosTaylor(r);
    Quat q;
    q.x = cp * sr * ch - sh * cr * sp;
    q.y = -(sp * cr * ch + cp * sr * sh);
    q.z = sh * cr * cp - sr * ch * sp;
    q.w = sp * sr * sh + cp * cr * ch;
    return q;
}

void znSetObjectRotationFromMatrix(int object, const float m[16])
{
    ZnObject *o = objectAt(object);
    if (o && m)
        o->placementRotation = quatFromMatrix(m);
}

void znSetObjectScale(int object, const float s[4])
{
    ZnObject *o = objectAt(object);
    if (!o || !s)
        return;
    Vec4 scale{s[0], s[1], s[2], s[3]};
    o->placementScale = scale;
    ZnObject *chained = o->next;
    // The same four components go to each chained object, not a scale combined with its own.
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        chained->placementScale = scale;
}

void znSetObjectScale3(int object, float x, float y, float z)
{
    // The fourth component is 0 here, not 1.
    const float s[4] = {x, y, z, 0.0f};
    znSetObjectScale(object, s);
}

void znSetObjectScaleFromMatrix(int object, const float m[16])
{
    // The diagonal equals the scale only when the matrix has no rotation.
    if (m)
        znSetObjectScale3(object, m[0], m[5], m[10]);
}

void znSetObjectColor(int object, const uint8_t c[4])
{
    ZnObject *o = objectAt(object);
    if (!o || !c)
        return;
    std::memcpy(o->colour, c, 4);
    ZnObject *chained = o->next;
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        std::memcpy(chained->colour, c, 4);
}

static uint8_t colourByte(float value)
{
    // 1.0 gives 255 and 0.5 gives 127 (127.5 truncated); only 0..1 maps into 0..255, since the
    // cast keeps the low byte of other results.
    return (uint8_t)truncToInt(value * 255.0f);
}

void znSetObjectColorF(int object, float r, float g, float b, float a)
{
    const uint8_t c[4] = {colourByte(r), colourByte(g), colourByte(b), colourByte(a)};
    znSetObjectColor(object, c);
}

void znSetObjectColorPacked(int object, const uint16_t c[4])
{
    if (c)
        znSetObjectColorF(object, unpackFloat(c[0]), unpackFloat(c[1]), unpackFloat(c[2]), unpackFloat(c[3]));
}

void znSetObjectColorShorts(int object, const int16_t c[4])
{
    if (!c)
        return;
    // Each short keeps only its low byte: 300 becomes 44.
    const uint8_t bytes[4] = {(uint8_t)c[0], (uint8_t)c[1], (uint8_t)c[2], (uint8_t)c[3]};
    znSetObjectColor(object, bytes);
}

void znGetObjectPosition(int object, float out[4])
{
    ZnObject *o = objectAt(object);
    // Copies four floats from element 12 on, so out[3] is matrix 0's element 15.
    if (o && out)
        std::memcpy(out, &o->matrices[0].m[12], sizeof(float) * 4);
}

void znGetObjectMatrix(int object, float out[16])
{
    ZnObject *o = objectAt(object);
    if (o && out)
        std::memcpy(out, o->matrices[0].m, sizeof(float) * 16);
}

void znGetObjectRotation(int object, float out[4])
{
    ZnObject *o = objectAt(object);
    if (!o || !out)
        return;
    // The rotation is recovered from matrix 0, not read from placementRotation, so it reflects
    // whatever last composed or set that matrix.
    Quat q = quatFromMatrix(o->matrices[0].m);
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

float *znObjectMatrixPtr(ZnObject *object, int n)
{
    return object->matrices[n].m;
}

float *znGetObjectTransform(int object, int n)
{
    ZnObject *o = objectAt(object);
    // The unsigned cast rejects negative n along with n above maxPasses. slotMatrices gives even
    // an unused slot its run, so the address is never into a missing run.
    if (!o || (unsigned)n > (unsigned)engineState.config.maxPasses || !slotMatrices(o))
        return nullptr;
    return o->matrices[n].m;
}

// ---- Trees ----

static bool usedObject(int index)
{
    return znValidObject(index) && znObjectUsed(&engineState.objects[index]);
}

int znAttachObject(int parent, int child)
{
    if (!usedObject(parent) || !usedObject(child) || parent == child)
        return 0;
    ZnObject *p = &engineState.objects[parent];
    ZnObject *c = &engineState.objects[child];
    // Only a top-level object can become a child; chained objects are linked by znLinkObjectTree
    // instead.
    if (!(c->stateFlags & ZN_OBJECT_TOP_LEVEL))
        return 0;
    ZnObject **link = &p->child;
    while (*link) {
        // Appending it twice would close the sibling list into a ring.
        if (*link == c)
            return 1;
        link = &(*link)->sibling;
    }
    *link = c;
    // Cleared so that a sibling list the child headed elsewhere is not carried into this parent's
    // list.
    c->sibling = nullptr;
    return 1;
}

int znDetachObject(int parent, int child)
{
    if (!usedObject(parent) || !usedObject(child))
        return 0;
    ZnObject *p = &engineState.objects[parent];
    ZnObject *c = &engineState.objects[child];
    if (!(c->stateFlags & ZN_OBJECT_TOP_LEVEL))
        return 0;
    ZnObject **link = &p->child;
    while (*link && *link != c)
        link = &(*link)->sibling;
    // 0 when the child is not in this parent's child list.
    if (!*link)
        return 0;
    *link = c->sibling;
    c->sibling = nullptr;
    return 1;
}

ZnObject *znChainObjectAt(ZnObject *object, int k)
{
    ZnObject *o = object;
    // Stops at null, so a k past the chain's end gives null.
    for (int i = 0; i < k && o; ++i)
        o = o->next;
    return o;
}

void znLinkObjectTree(ZnObject *object)
{
    if (!object)
        return;
    int count = object->chainCount;
    ZnObject *o = object;
    // Visits the head (position 0) and up to count chained objects; each link is cleared first, so
    // an index outside 1..count leaves that link null.
    for (int k = 0; k <= count && o; ++k, o = o->next) {
        o->sibling = nullptr;
        o->child = nullptr;
        // Links name chained objects only: positions 1 .. chain count.
        if (o->siblingIndex >= 1 && o->siblingIndex <= count)
            o->sibling = znChainObjectAt(object, o->siblingIndex);
        if (o->childIndex >= 1 && o->childIndex <= count)
            o->child = znChainObjectAt(object, o->childIndex);
    }
}

// ---- Immediate drawing ----

static void drawGroupsNow(ZnObject *o)
{
    if (!(o->kindFlags & ZN_OBJECT_HAS_MESH) || !o->matrices)
        return;
    ZnPrimitiveGroup *g = o->firstGroup;
    // Walks at most groupCount groups, ending early if the group list is shorter.
    for (int k = 0; k < o->groupCount && g; ++k, g = g->next) {
        // Each group's material is bound before its list is drawn.
        znBindMaterial(g->material, 0);
        znDrawList(g->list, 0, g->vertexCount, znGroupType(g), o->matrices[0].m, nullptr, 0, 0);
    }
}

void znDrawObjectImmediate(int object)
{
    ZnObject *o = objectAt(object);
    if (!o || !znObjectUsed(o))
        return;
    drawGroupsNow(o);
    ZnObject *chained = o->next;
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        drawGroupsNow(chained);
}
