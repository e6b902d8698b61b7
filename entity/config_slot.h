// Configuration slots: every entity, instance and child record naming the
// same configuration of a kind shares one record, loaded once from the
// kind's file and counted by users.
#pragma once

#include <cstdint>

struct Entity;

constexpr int CONFIG_NAME_MAX = 14;

struct ConfigSlot {
    void *record;     // entry k of the kind's configuration array for slot k
    char name[15];    // base name, up to 14 characters, always terminated
    uint16_t flags;   // bit 0 used; bits 1-15 users (each adds 2)
    uint16_t hash;    // CRC-16 of the name
};

// Slot of the configuration name (extension dropped, cut to 14 characters)
// of a kind, loading it when no slot holds it yet; -1 for a null name or
// one with a ".." component, an unregistered kind, a failed load or no free
// slot. Names are compared by their first 14 characters.
int acquireConfig(const char *name, uint32_t kind);
void releaseConfig(int slot, uint32_t kind);
int findConfig(const char *name, uint32_t kind);
int findConfigByHash(uint16_t hash, uint32_t kind);
const char *getConfigNameByHash(uint16_t hash, uint32_t kind);
uint16_t getConfigHashByName(const char *name, uint32_t kind);
int getConfigSlotInfo(int slot, uint32_t kind, ConfigSlot *out);
// The record a slot of a kind holds, nullptr when the slot is not in use.
void *getConfigRecord(int slot, uint32_t kind);

void reapplyEntityConfig(Entity *entity);
void reattachEntityToLevel(Entity *entity);
