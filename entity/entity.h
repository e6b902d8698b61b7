// The Entity record every game object starts with, its thirteen
// operations, creation and killing, the global entity list and the passes
// the main loop runs over it.
#pragma once

#include <cstdint>

#include "platform/motion_track.h"
#include "platform/vecmath.h"

struct NodeSlot;
struct EntityKindDesc;

#include "platform/input.h"

// Shape codes of a collision volume (bits 0-2 of its shape word).
enum VolumeShape : uint16_t {
    SHAPE_NONE = 0,
    SHAPE_POINT = 1,
    SHAPE_BOX = 2,
    SHAPE_SPHERE = 3,
    SHAPE_MESH = 4,
};
constexpr uint16_t VOLUME_SIZED = 0x8;

// A body or attack volume, rebuilt every fixed step. Extents are
// sign-magnitude PackedFloats; boxMin[3] holds a sphere's radius.
struct CollisionVolume {
    Vec4 position;
    Vec4 endPoint;
    int16_t boxMin[4];
    int16_t boxMax[4];
    uint16_t shape;
    int16_t meshNode;
};

// Flag and status bits the core reads or writes.
constexpr uint32_t ENTITY_FLAG_PARENT_MODE = 0x6;       // bits 1-2
constexpr uint32_t ENTITY_FLAG_VIEW_CULLING = 0x200;    // bit 9
constexpr uint32_t ENTITY_FLAG_OUT_OF_VIEW = 0x400;     // bit 10
constexpr uint32_t ENTITY_FLAG_PLAYER = 0x40000000;     // bit 30
constexpr uint32_t ENTITY_STATUS_BODY = 0x10;   // has a body volume
constexpr uint32_t ENTITY_STATUS_ATTACK = 0x20; // has an attack volume
constexpr uint32_t ENTITY_STATUS_HIDDEN_A = 0x80;
constexpr uint32_t ENTITY_STATUS_HIDDEN_B = 0x100;
constexpr uint32_t ENTITY_STATUS_ACTIVE = 0x200;

// Kind ids. The kind table (kinds/kinds.cpp) gives each kind its file
// format and its place in the start-up order.
enum EntityKindId : uint8_t {
    KIND_CHARACTER = 0,
    KIND_CAMERA = 1,
    KIND_BACKGROUND = 2,
    KIND_CHECKPOINT = 3,
    KIND_SETTING = 4,
    KIND_LIGHT = 5,
    KIND_BONUS = 6,
    KIND_PROJECTILE = 7,
    KIND_EXPLOSION = 8,
    KIND_SMOKE = 9,
    KIND_FIRE = 10,
    KIND_GRENADE = 11,
    KIND_HIT = 12,
    KIND_MISSILE = 13,
    KIND_BOSS = 14,
    KIND_SCROLL = 15,
    KIND_CRAFT = 16,
    KIND_LEVEL = 17,
    KIND_CURSOR = 18,
};

// The base part of every game object. Kinds derive from it, append their
// own fields and override the operations (declared in slot order). The
// base operations do nothing and return 0.
struct Entity {
    virtual int spawn();
    virtual int think();
    virtual int preFrame();
    virtual int testAttack(Entity *other);
    virtual int testBody(Entity *other);
    virtual int onAttack(Entity *other);
    virtual int onBody(Entity *other);
    virtual int collideEntity(Entity *other);
    virtual int display();
    virtual int postThink();
    virtual int remove();
    virtual int applyConfig(void *config);
    virtual int storeConfig(void *config);

    uint8_t colour[4];
    uint16_t scaleFrom[4];
    uint16_t scaleTo[4];
    uint8_t colourFrom[4];
    uint8_t colourTo[4];
    PackedQuat targetOrientation;
    PackedQuat orientation;
    PackedQuat localTargetOrientation;
    PackedQuat localOrientation;
    PackedQuat animTargetOrientation;
    PackedQuat animOrientation;
    uint16_t scale[4];
    Vec4 prevPosition;
    Vec4 position;
    CollisionVolume bodyVolume;
    uint32_t lastContacts;
    uint32_t contacts;
    uint32_t points;
    CollisionVolume attackVolume;
    int16_t target;
    int16_t targetAux;
    int16_t attachTarget;
    int16_t attachAux;
    float scaleStep;
    SpeedTrack speedTracks[3];
    AngleTrack angleTracks[9];
    uint64_t prevStateBits;
    uint64_t stateBits;
    uint32_t flags;
    uint32_t status;
    void *config;
    InputDevice *input1;
    InputDevice *input2;
    Entity *level;
    Entity *parent;
    Entity *sector;
    uint16_t lockCount;
    int16_t checkpoint;
    int16_t entityChain;
    int16_t childChain;
    int16_t recording;
    uint16_t mindCtrl;
    uint16_t mapColCtrl;
    uint16_t entityColCtrl;
    int16_t lifeLength;
    int16_t lifeCounter;
    uint16_t timerReload;
    uint16_t timer;
    int16_t instance;
    int16_t objectChain;
    int16_t nodeChain;
    uint16_t mindFlags;
    uint8_t mindStep; // the step index of the entity's mind
    uint8_t kind;
    int8_t entitySlot;
    uint8_t entityCount;
    uint8_t objectCount;
    uint8_t behaviour;
    uint8_t behaviourPrev;
    uint8_t behaviourPrev2;
    uint8_t moveDirs;
    uint8_t bounceReload;
    uint8_t bounceCount;
    uint8_t effectModes;
    int8_t alphaStep;
    PadState pad1;
    PadState pad2;
};

inline bool isEntityActive(const Entity *e) { return e != nullptr && (e->status & ENTITY_STATUS_ACTIVE) != 0; }

// Takes the next pool entry of a kind, keeping reserve entries back (a
// reserve above the pool size is ignored), and lists it; nullptr when the
// kind is not registered, the pool is spent or the list is full.
Entity *createEntity(uint32_t kind, Entity *parent, uint32_t reserve);
// Deactivates an active entity and runs its remove operation; 0 otherwise.
int killEntity(Entity *entity);
int appendEntity(Entity *entity);

Entity **getEntityList();
int getEntityCount();
int forEachEntity(void (*fn)(Entity *entity));
int getEntityListIndex(const Entity *entity); // 0 when absent
int countEntitiesOfKind(uint32_t kind, const Entity *parent);

// Passes. Each reads the list count anew before every element, so entities
// created during a pass are visited by it.
void preFrameEntities();
void thinkEntities();
void postThinkEntities();
void displayEntityLayers(int layer = 0);
void displayMovingKinds(int first);
void updateEntityObjects();

void compactEntityList();
void compactKindPool(EntityKindDesc *kind);
void compactEntityLists();
