/*
 * Answers spatial questions by scanning entities: the global list for the radius, child and around
 * searches, and one kind's pool for the box search. Both box searches feed each candidate to
 * BoxSearch::consider, which filters in turn by sector, state, activity, shape, box, nearness and
 * cone, and keeps the best. The cone filters use isInViewCone. Distances are compared squared
 * throughout.
 */
#include "entity/entity_queries.h"

#include <cmath>

#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/motion.h"
#include "entity/targeting.h"
#include "platform/math_tables.h"

namespace {

// Every bit of kind must lie in mask: kind 2 passes mask 0x06 (2 & 6 == 2), kind 3 fails it (3 & 6
// == 2), and kind 0 passes any mask.
bool kindPasses(uint32_t kind, uint32_t mask) { return (kind & mask) == kind; }

float squaredDistance(const Vec4 &a, const Vec4 &b)
{
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

bool inOwnSector(const Entity *caller, const Entity *e)
{
    // A caller with no sector shares none; otherwise e matches when it is the caller's sector
    // entity itself or lies in that sector.
    return caller->sector != nullptr && (e == caller->sector || e->sector == caller->sector);
}

// The cone test against a unit axis.
int coneTest(const Vec3 &axis, const Vec4 &from, const Vec4 &point, int angle)
{
    Vec3 d{point.x - from.x, point.y - from.y, point.z - from.z};
    vec3Normalize(d);
    // The point passes when its unit direction from the apex meets the axis with a dot product of
    // at least minus the table cosine of angle.
    return vec3Dot(axis, d) >= -cosAngle(angle) ? 1 : 0;
}

bool insideBox(const Vec4 &centre, const Vec4 &p, const float size[3])
{
    const float c[3] = {centre.x, centre.y, centre.z};
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        float half = size[i] * 0.5f;
        float lo = c[i] - half;
        float hi = c[i] + half;
        // Strict bounds: with centre x 0 and size 10 only -5 < x < 5 passes, so a point on a face
        // is outside.
        if (!(lo < v[i] && v[i] < hi))
            return false;
    }
    return true;
}

struct BoxSearch {
    Entity *caller;
    const float *size;
    int outsideCone, insideCone, preferLessLocked, angle, skipOwnSector;
    Entity *result = nullptr;
    float best = QUERY_SEARCH_BOUND;

    void consider(Entity *e)
    {
        if (skipOwnSector && inOwnSector(caller, e))
            return;
        if ((e->stateBits & 1) != 0 || e == caller || !isEntityActive(e))
            return;
        if ((e->bodyVolume.shape & 7) == SHAPE_NONE || !insideBox(caller->position, e->position, size))
            return;
        float d = squaredDistance(caller->position, e->position);
        // best starts at the search bound, so the first pick must lie nearer than that. After
        // that, with preferLessLocked, only a lower lockCount decides and distance is ignored,
        // though best still takes the new pick's distance.
        bool nearer = (preferLessLocked && result != nullptr) ? e->lockCount < result->lockCount : d < best;
        if (!nearer)
            return;
        // outsideCone wins over insideCone: it keeps only candidates isInViewCone rejects,
        // insideCone only those it accepts; with neither set no cone is tested.
        if (outsideCone) {
            if (isInViewCone(caller, &e->position, angle) != 0)
                return;
        } else if (insideCone && isInViewCone(caller, &e->position, angle) != 1) {
            return;
        }
        best = d;
        result = e;
    }
};

} // namespace

Entity *findNearestEntity(Entity *entity, const Vec4 *point, float radius, int instancesOnly, uint32_t kindMask,
                          int includeInactive, int preferLessLocked)
{
    (void)point;
    if (entity == nullptr)
        return nullptr;
    // Only the low 8 bits of kindMask take part in the kind test.
    uint32_t mask = kindMask & 0xFF;
    float limit = radius * radius;
    float best = QUERY_SEARCH_BOUND;
    Entity *result = nullptr;
    Entity **list = getEntityList();
    for (int i = 0; i < getEntityCount(); ++i) {
        Entity *e = list[i];
        if (e == nullptr || (instancesOnly && e->instance < 0) || inOwnSector(entity, e))
            continue;
        if ((!includeInactive && !isEntityActive(e)) || e == entity || (e->flags & ENTITY_FLAG_OUT_OF_VIEW) != 0)
            continue;
        if (!kindPasses(e->kind, mask))
            continue;
        float d = squaredDistance(entity->position, e->position);
        // A less-locked entity replaces the current choice whatever its distance; any other
        // candidate must be within the radius (inclusive, compared squared) and strictly nearer
        // than the best so far.
        bool lessLocked = preferLessLocked && result != nullptr && e->lockCount < result->lockCount;
        if (lessLocked || (d <= limit && d < best)) {
            result = e;
            best = d;
        }
    }
    return result;
}

Entity *findChildEntity(const Entity *parent, int entitySlot, uint32_t kindMask)
{
    Entity **list = getEntityList();
    for (int i = 0; i < getEntityCount(); ++i) {
        Entity *e = list[i];
        // Returns the first match in list order, so of two matching children the earlier-created
        // one wins.
        if (isEntityActive(e) && e->instance < 0 && kindPasses(e->kind, kindMask) && e->entitySlot == entitySlot &&
            e->parent == parent)
            return e;
    }
    return nullptr;
}

int isInViewCone(const Entity *entity, const Vec4 *point, int angle)
{
    if (entity == nullptr || point == nullptr)
        return 0;
    Quat q;
    quatUnpack(q, entity->orientation);
    // The local +Y axis is the facing direction; the length 100 is removed by the normalisation.
    Vec3 forward{0.0f, 100.0f, 0.0f};
    quatRotateVec3(forward, q);
    vec3Normalize(forward);
    return coneTest(forward, entity->position, *point, angle);
}

int isPointInCone(const Vec4 *apex, const Vec4 *axisPoint, const Vec4 *point, int angle)
{
    if (apex == nullptr || axisPoint == nullptr || point == nullptr)
        return 0;
    // Only the direction from the apex toward axisPoint matters, not how far away that point lies.
    Vec3 axis{axisPoint->x - apex->x, axisPoint->y - apex->y, axisPoint->z - apex->z};
    vec3Normalize(axis);
    return coneTest(axis, *apex, *point, angle);
}

int isPointInSphere(const Entity *entity, const Vec4 *point, float limit)
{
    if (entity == nullptr || point == nullptr)
        return 0;
    return squaredDistance(entity->position, *point) <= limit ? 1 : 0;
}

int isPointInEntityBox(const Entity *entity, const Vec4 *point, const float size[3])
{
    if (entity == nullptr || point == nullptr || size == nullptr)
        return 0;
    return insideBox(entity->position, *point, size) ? 1 : 0;
}

Entity *findNearestEntityInBox(Entity *entity, const float size[3], uint32_t kind, int outsideCone, int insideCone,
                               int preferLessLocked, int angle, int skipOwnSector)
{
    EntityKindDesc *k = findKind(kind);
    if (entity == nullptr || size == nullptr || k == nullptr || k->pool == nullptr)
        return nullptr;
    BoxSearch s{entity, size, outsideCone, insideCone, preferLessLocked, angle, skipOwnSector};
    // Only the first used entries of the kind's pool are scanned; null entries are passed over.
    for (uint32_t i = 0; i < k->used; ++i)
        if (k->pool[i] != nullptr)
            s.consider(k->pool[i]);
    return s.result;
}

Entity *findNearestEntityAround(Entity *entity, const float size[3], uint32_t kindMask, int outsideCone,
                                int insideCone, int preferLessLocked, int angle, int skipOwnSector)
{
    if (entity == nullptr || size == nullptr)
        return nullptr;
    BoxSearch s{entity, size, outsideCone, insideCone, preferLessLocked, angle, skipOwnSector};
    Entity **list = getEntityList();
    for (int i = 0; i < getEntityCount(); ++i) {
        Entity *e = list[i];
        // The kind is doubled before the mask test: kind 1 needs mask value 2, kind 3 needs bits
        // giving 6.
        if (!isEntityActive(e) || !kindPasses(2u * e->kind, kindMask))
            continue;
        s.consider(e);
    }
    return s.result;
}

int stepApproachesInstance(Entity *entity, int unused, int a, int b)
{
    (void)unused;
    if (entity == nullptr)
        return 0;
    Vec4 *p = getInstancePosition(entity, a);
    Vec4 *q = getInstancePosition(entity, b);
    if (p == nullptr || q == nullptr)
        return 0;
    float d0 = std::sqrt(squaredDistance(entity->position, *p));
    // The facing looks from instance b toward the entity, that is, away from b.
    Vec3 n{entity->position.x - q->x, entity->position.y - q->y, entity->position.z - q->z};
    vec3Normalize(n);
    Mat4 m;
    buildFacingFrame(m, n, FACING_FULL);
    Quat facing;
    matrixToQuat(facing, m);
    SpeedTrack tracks[3];
    // The tracks are stepped on copies and the position on a copy, so the entity keeps its state;
    // equal distance counts as approaching.
    for (int i = 0; i < 3; ++i)
        copySpeedTrack(&tracks[i], &entity->speedTracks[i]);
    Vec4 moved = entity->position;
    applyTranslationTracks(moved, facing, &tracks[0], &tracks[1], &tracks[2]);
    return std::sqrt(squaredDistance(moved, *p)) <= d0 ? 1 : 0;
}
