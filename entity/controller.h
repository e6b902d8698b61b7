// Controllers: plain functions registered under upper-case names in eight
// families. Data names a controller by its id (the CRC-16 of its name);
// configurations and entities hold record indexes.
#pragma once

#include <cstddef>
#include <cstdint>

struct Entity;
struct NodeSlot;
struct PadState;

// self, the node slot being processed, and the family's argument (0, the
// 3D engine's animation argument, the other entity, or null).
using ControllerFn = int (*)(Entity *self, NodeSlot *node, void *arg);

enum ControllerFamily : int {
    CTRL_ANM = 0,
    CTRL_ENV = 1,
    CTRL_MIND = 2,
    CTRL_NODE = 3,
    CTRL_BODY = 4,
    CTRL_ATTACK = 5,
    CTRL_MAP = 6,
    CTRL_ENTITY = 7,
    CTRL_FAMILY_COUNT = 8,
};

constexpr int CONTROLLER_NAME_MAX = 30;

struct ControllerRecord {
    ControllerFn fn;
    char name[31];
    uint8_t used; // bit 0
    uint16_t id;  // CRC-16 of the name
};

// One row of a registration list. CONTROLLER_ROW writes the name once: a
// controller is registered under its function's own name.
struct ControllerRow {
    ControllerFn fn;
    const char *name;
    int family;
};
#define CONTROLLER_ROW(fn, family) {fn, #fn, family}

// Registers the rows in order. Within a family a record's index follows
// the order of registration, and configurations and entities hold those
// indexes: lists only grow at the end of the last list of a family.
void registerControllerRows(const ControllerRow *rows, size_t count);
template <size_t N>
void registerControllerRows(const ControllerRow (&rows)[N])
{
    registerControllerRows(rows, N);
}

// Index of the (new or existing) record, -1 for a null or too long name, a
// family above 7 or a full table. An existing name keeps its function.
int registerController(ControllerFn fn, const char *name, int family);
void clearControllers();
int allocControllerRecord(int family);
int findControllerByName(const char *name, int family);
int findControllerById(uint16_t id, int family);
ControllerFn getControllerByName(const char *name, int family);
ControllerFn getControllerById(uint16_t id, int family);
ControllerFn getControllerByIdCopy(uint16_t id, int family);
ControllerFn getControllerByIndex(int index, int family);
// Unregistered names give the id of the family's record 0.
uint16_t getControllerIdByName(const char *name, int family);
uint16_t getControllerIdByIndex(int index, int family);
int getControllerIndexByName(const char *name, int family);
int getControllerIndexById(uint16_t id, int family);
const char *getControllerNameByIndex(int index, int family);
// Unregistered ids give the name of the family's record 0.
const char *getControllerNameById(uint16_t id, int family);
uint32_t getControllerCapacity(int family);

// The attack (attack != 0) or body collision function of the entity's
// first current animation with a point, box or sphere volume of that kind.
ControllerFn getCollisionController(Entity *entity, int attack);

void registerDefaultControllers();

// The motion step most animation controllers end with: the moving speed
// tracks, turned by the orientation, move the position (translate); the
// moving last three angle tracks turn the animation orientation, their
// values wrapped to 0..4095 (rotate); then the node transform is written.
// Nothing for a null entity or node.
enum : unsigned {
    MOTION_STEP_TRANSLATE = 1,
    MOTION_STEP_ROTATE = 2,
    MOTION_STEP_FULL = 3,
};
void runAnimMotionStep(Entity *self, NodeSlot *node, unsigned parts);


// The default controllers.
int ANM_CTRL_NONE(Entity *self, NodeSlot *node, void *arg);
int ANM_CTRL_DEFAULT(Entity *self, NodeSlot *node, void *arg);
int ENV_CTRL_DEFAULT(Entity *self, NodeSlot *node, void *arg);
int MIND_CTRL_NONE(Entity *self, NodeSlot *node, void *arg);
int COL_CTRL_NONE(Entity *self, NodeSlot *node, void *arg);
int COL_CTRL_NONE_MAP(Entity *self, NodeSlot *node, void *arg);
