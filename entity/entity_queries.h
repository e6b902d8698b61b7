// Spatial questions about other entities: the nearest one within a radius
// or inside a box, view-cone, sphere and box tests, the child spawned from
// a given record, and whether one translation step nears an instance.
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

struct Entity;

// No search finds an entity farther than this squared distance.
constexpr float QUERY_SEARCH_BOUND = 800000.0f;

// Nearest entity of the global list within radius (see the filters in the
// source); the point takes no part in the choice.
Entity *findNearestEntity(Entity *entity, const Vec4 *point, float radius, int instancesOnly, uint32_t kindMask,
                          int includeInactive, int preferLessLocked);
Entity *findChildEntity(const Entity *parent, int entitySlot, uint32_t kindMask);
// angle in 4096ths: the size of the blind cone around the backward axis.
int isInViewCone(const Entity *entity, const Vec4 *point, int angle);
int isPointInCone(const Vec4 *apex, const Vec4 *axisPoint, const Vec4 *point, int angle);
// limit is a squared radius.
int isPointInSphere(const Entity *entity, const Vec4 *point, float limit);
// Strictly inside the box of the given full sizes centred on the entity.
int isPointInEntityBox(const Entity *entity, const Vec4 *point, const float size[3]);
Entity *findNearestEntityInBox(Entity *entity, const float size[3], uint32_t kind, int outsideCone, int insideCone,
                               int preferLessLocked, int angle, int skipOwnSector);
Entity *findNearestEntityAround(Entity *entity, const float size[3], uint32_t kindMask, int outsideCone,
                                int insideCone, int preferLessLocked, int angle, int skipOwnSector);
// 1 when one translation step, facing away from instance b, brings the
// entity no farther from instance a; the entity is not changed.
int stepApproachesInstance(Entity *entity, int unused, int a, int b);
