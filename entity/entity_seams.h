// Services the entity engine calls in libraries that start after it (the
// level, the kinds) or that it may not include (the 3D engine, the sample
// bank), and in its own modules above its core. Each is a small table of
// function pointers that start-up fills; a null entry does nothing and
// gives the neutral result noted beside it, so the core runs alone in
// tests.
#pragma once

#include <cstdint>

struct Entity;
struct NodeSlot;
struct Mat4;
struct Vec4;

// The 3D engine's object and scene services (object and scene indices).
struct EntityEngineSeams {
    void (*unloadScene)(int scene);
    void (*setTexturePath)(const char *folder);
    void (*removeObjectFromScene)(int scene, int object);
    // 1 with out = (frame count, current frame); 0 with (0, 0) without a sequence.
    int (*getObjectAnimState)(int object, int out[2]);
    void (*updateObjectMatrix)(int object);
    int (*attachObject)(int parent, int child);
    int (*detachObject)(int parent, int child);
};

// The sample bank. The entity library carves the bank's slot array; the
// bank's own code keeps and clears it.
struct EntitySoundSeams {
    uint32_t sampleSlotBytes;                    // size of one slot (0: 48)
    void (*bindSampleBank)(void *slots, uint32_t count);
    void (*clearSampleBank)();
    uint32_t (*sampleSlotsInUse)();              // 0
    void (*releaseSample)(int handle);
    void (*stopSampleVoice)(int voice);
};

// The level object and its instance services.
struct EntityLevelSeams {
    int (*updateEntityInLevel)(Entity *entity);           // 0
    int (*playerSlotsPresent)(Entity *level);             // 0
    void (*focusFirstPlayer)(Entity *level);              // focusEntity = first player slot entity
    void (*drawLevelGridAndStats)(Entity *level);
    // Input recording sets of the current level.
    int (*loadInputRecording)(const char *name); // -1
    void (*releaseInputRecording)(int handle);
    // Helpers of reattachEntityToLevel.
    int (*getPlayerNodeTransform)(Entity *level, Mat4 *out); // 0 when none
    void (*setPlayerNodeTransform)(Entity *level, const Mat4 *in);
    void (*saveInstanceState)(Entity *entity);            // start, pairs, flags
    void (*reloadInstanceConfig)(Entity *entity);         // release and resolve
    void (*setFocusEntity)(Entity *level, Entity *entity);
    Vec4 *(*cursorPosition)(Entity *cursor);              // nullptr: use position
    // The collision step's partner of a projectile: the level's placed
    // instance holding a player (0-based), and the entity bound to an instance.
    int (*playerInstance)(Entity *level, int player);     // -1
    Entity *(*getInstanceEntity)(int instance);           // nullptr
};

// Operations of the entity engine's own modules above its core (animation,
// node transforms, resources). The library runs its built-in operation when an
// entry is null; a set entry replaces it (tests observe calls this way).
struct EntityPartSeams {
    void (*applyEntityNodeTransform)(Entity *entity, NodeSlot *node);
    void (*updateEntityNodeTransforms)(Entity *entity);
    int (*selectAnimationByState)(int mask, uint64_t stateBits); // 0
    int (*getChildNodeId)(int object, int n);                    // -1
    void (*respawnEntity)(Entity *entity);
};

// Where the library's messages go (the console); nullptr prints to stdout.
using EntityPrintFn = void (*)(const char *text);
void setEntityPrintFn(EntityPrintFn print);
EntityPrintFn getEntityPrintFn(void);
// printf-style message through the print function.
void entityPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

void setEntityEngineSeams(const EntityEngineSeams *seams); // nullptr clears
void setEntitySoundSeams(const EntitySoundSeams *seams);
void setEntityLevelSeams(const EntityLevelSeams *seams);
void setEntityPartSeams(const EntityPartSeams *seams);

const EntityEngineSeams &engineSeams();
const EntitySoundSeams &soundSeams();
const EntityLevelSeams &levelSeams();
const EntityPartSeams &partSeams();
