// Instances at run time: records made into entities and back, the
// activation pass that streams them around the focus view, bulk clearing,
// read access to instances, the level hook of every mind controller and the
// players' scores.
#pragma once

#include <cstdint>

#include "platform/vecmath.h"

struct Entity;
struct LevelManager;

// Brick instances, and the instances only the test script spawns.
constexpr int BRICK_INSTANCE_FIRST = 1100;
constexpr int BRICK_INSTANCE_LAST = 1429;
constexpr int SPAWN_INSTANCE_LIMIT = 2000;
constexpr uint32_t MAX_PLAYER_SCORE = 99999999;
constexpr uint32_t LEVEL_FLAG_UPDATING_BRICKS = 1u << 23;

// What the pass needs of the camera kind: the three box factors of a view
// entity's follow box and its configuration's look-ahead offset; 0 when
// the entity has none (then nothing streams).
struct InstanceViewSeams {
    int (*followBox)(Entity *camera, float factors[3], float offset[3]);
    uint32_t *(*cameraModeWord)(Entity *camera); // bit 6 cleared for kept player views
};
void setInstanceViewSeams(const InstanceViewSeams *seams); // nullptr clears
const InstanceViewSeams &instanceViewSeams();

// The box of a view entity (corner a: low x, low y, high z; corner b: high
// x, high y, low z), and the light box moved 1.2 look-aheads further on.
struct ActivationBox {
    float a[3];
    float b[3];
};
int buildActivationBoxes(LevelManager *level, Entity *view, ActivationBox *box, ActivationBox *lightBox);
int isOutsideBox(const ActivationBox &box, const float p[3]);
int isStrictlyInsideBox(const ActivationBox &box, const float p[3]);

Entity *spawnInstance(int index, const float *transform);
void detachInstanceEntity(Entity *entity);
void updateActiveInstances(LevelManager *level, int budget);
void detachLevelEntities(int first, int keepViews);
void removeLevelEntities(LevelManager *level, int first, int keepInstances);
int isInstanceUsed(int index);
Entity *getInstanceEntity(int index);
Entity *levelInstanceEntity(LevelManager *level, int index);
Entity *getPlayerEntity(int k);
int getInstanceFlags(uint8_t *out, int index);
float *getInstancePositionPtr(int index);
float *getEntityWorldPositionPtr(Entity *entity);
int getInstanceOrientationFloats(float out[4], int index);
int getInstanceOrientationPair(int16_t out[4], int index);
void *getInstanceConfigRecord(int index);
void setExclusiveInstanceFlag(int index, int on);
int updateEntityInLevel(Entity *entity);
void addPlayerScore(uint32_t points);
void updateBricks(void);

// Installs the instance queries, the level hook and the state saves into
// the entity engine's level, targeting, instance and step seams (other
// entries kept).
void registerInstanceSeams(void);
