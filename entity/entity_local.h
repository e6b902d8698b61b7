// Private to the entity library: its state record and the hooks by which
// stage 1 hands each module the areas it carved.
#pragma once

#include <cstdint>

#include "entity/entity_lib.h"

struct Entity;
struct NodeSlot;
struct ChildSlot;
struct ObjectSlot;
struct AnimSlot;
struct CtrlSlot;
struct EntitySlot;
struct MaskSlot;
struct ControllerRecord;

struct EntityLibState {
    EntityLibConfig config;     // counts copied at stage 1, live counters
    int initialised;
    Entity **list;              // global entity list, creation order
    Entity **workActive;
    Entity **workInactive;
    uint32_t count;
    uint32_t compactActive;
    uint32_t compactInactive;
    int32_t *kindMap;           // maxKinds + 1 entries, -1 when unregistered
    EntityKindDesc *kinds;      // maxKinds records in registration order
    uint32_t totalConfigs;
};

extern EntityLibState entityLib;

struct SlotPoolAreas {
    NodeSlot *nodes;
    ChildSlot *children;
    ObjectSlot *objects;
    AnimSlot *anims;
    CtrlSlot *ctrls;
    EntitySlot *entitySlots;
};

// Stage 1 hands out the carved (zeroed) areas; counts come from entityLib.config.
void bindSlotPools(const SlotPoolAreas &areas);
void bindControllerTables(ControllerRecord *const tables[8]);
void bindMaskAreas(MaskSlot *slots, uint8_t *data, uint8_t *scratch);

// A slot by index whether used or not (the chunk readers fill slots that
// are allocated but not yet linked); nullptr out of range.
ObjectSlot *objectSlotAt(int index);
AnimSlot *animSlotAt(int index);
CtrlSlot *ctrlSlotAt(int index);
EntitySlot *entitySlotAt(int index);

// Bounded copy of a name field: at most size - 1 characters, terminated.
void copyName(char *dst, int size, const char *src);
