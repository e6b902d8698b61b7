// Links between an entity and level instances, the look-ups of instance
// positions and orientations, the facing frames built from a direction and
// the operations that point one of an entity's orientations along them,
// and the calls of the map and entity collision controllers.
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

struct Entity;

// Level services on its instance records (the level passed is the entity's
// `level`). A null entry gives the result noted beside it.
struct EntityTargetSeams {
    int (*hasInstanceRecord)(Entity *level, int instance);                 // 0
    int (*isInstanceUsed)(Entity *level, int instance);                    // 0
    // The entity bound to an instance; null falls back to the level seam.
    Entity *(*getInstanceEntity)(Entity *level, int instance);
    Vec4 *(*recordPosition)(Entity *level, int instance);                  // nullptr (current position)
    float *(*recordOrientation)(Entity *level, int instance);              // nullptr (x y z w)
    float *(*recordLocalOrientation)(Entity *level, int instance);         // nullptr
    uint32_t (*recordFlags)(Entity *level, int instance);                  // 0 (current flags word)
    int (*recordKind)(Entity *level, int instance);                        // -1
    int (*isRecordDormant)(Entity *level, int instance);                   // 0
    Entity *(*spawnInstance)(Entity *level, int instance);                 // nullptr
    void (*checkpointApply)(Entity *checkpoint);
    void (*checkpointApplyRenderSettings)(Entity *checkpoint);
    float (*cameraHeight)(Entity *camera);                                 // 0
    float (*cameraDistance)(Entity *camera);                               // 0
};
void setEntityTargetSeams(const EntityTargetSeams *seams); // nullptr clears
const EntityTargetSeams &targetSeams();

// Facing frame types.
enum FacingType { FACING_TURN_Z = 0, FACING_FULL = 1, FACING_UPRIGHT = 2 };

// Links.
void setEntityTarget(Entity *entity, const Entity *other);
void setAttachTarget(Entity *entity, const Entity *other);
void setEntityTargetIndex(Entity *entity, int instance);
void setAttachTargetIndex(Entity *entity, int instance);
void activateTargetCheckpoint(Entity *entity);
// 1 when the entity is nearer (in x-y) to b than a is; bit 15 of a or b
// stands for the entity's target or targetAux.
int isInsideTargetSpan(Entity *entity, int a, int b);

// Instance look-ups through the entity's level. The two orientation
// look-ups share one buffer for an instance that has an entity.
Vec4 *getInstancePosition(Entity *entity, int instance);
float *getInstanceLocalOrientationPtr(Entity *entity, int instance);
float *getInstanceWorldOrientationPtr(Entity *entity, int instance);
void getEntityForward(Vec3 &out, const Entity *entity);
void quatFromAxes(PackedQuat &out, const Mat4 &m);

// The facing frame of a direction (rows 0-2 of m; identity for other types).
void buildFacingFrame(Mat4 &m, const Vec3 &n, int type);

// Facing operations; turning != 0 hands the frame to the motion controllers.
void turnTowardInstance(Entity *entity, int instance, int type, int turning);
void turnTowardEntity(Entity *entity, const Entity *other, int type, int turning);
void turnTowardPoint(Entity *entity, const Vec4 *point, int type, int turning);
void alignToTargetSegment(Entity *entity, int type, int turning);
void turnLocalTowardEntity(Entity *entity, const Entity *other, int type, int turning);
void turnAnimTowardEntity(Entity *entity, const Entity *other, int type, int turning);
void orientationTowardInstance(float out[4], Entity *entity, int instance, int type);
void orientationBetweenPoints(float out[4], const Vec4 *a, const Vec4 *b, int type);
void followAttachTarget(Entity *entity, int instance, int turning);
void alignToAttachTarget(Entity *entity);

// Collision controllers; their results are ignored.
void runMapCollisionController(Entity *entity);
void runEntityCollisionController(Entity *entity, Entity *other);
