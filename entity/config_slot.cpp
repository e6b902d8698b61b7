/*
 * Keeps, per entity kind, a table of configuration slots, each holding one loaded record that all
 * its users share. acquireConfig cuts a name to its base and either returns the slot already
 * holding it with one more user, or claims a free slot and fills it through the kind's loadConfig.
 * releaseConfig removes a user and, on the last one, calls deleteConfig and frees the slot, so the
 * two calls have to be paired. Bit 0 of a slot's flags marks it used, and the bits above count
 * users in steps of 2. The lookups map names, hashes and slot indices onto each other, and the
 * last two functions rebuild an entity from its configuration or spawn it again under its level.
 */
#include "entity/config_slot.h"

#include <cstring>

#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "fs/crc.h"
#include "fs/filename.h"
#include "platform/vecmath.h"

namespace {

// The base name of a configuration: cut at its last '.', then to the 14
// characters a slot holds, so that longer names share the slot of their
// first 14. A name with a ".." component is refused (0): the kinds join it
// under their folder, which it would climb out of.
int baseConfigName(const char *name, char out[CONFIG_NAME_MAX + 1])
{
    // The last '.' in the whole name is the one cut at: "robot.cfg" gives "robot", and "a.b.cfg"
    // gives "a.b".
    const char *dot = std::strrchr(name, '.');
    size_t n = dot != nullptr ? (size_t)(dot - name) : std::strlen(name);
    if (n > CONFIG_NAME_MAX)
        n = CONFIG_NAME_MAX;
    // out holds 15 bytes, so with n at most 14 the terminator always fits.
    std::memcpy(out, name, n);
    out[n] = '\0';
    // Both the full name and the cut one are checked.
    return hasParentComponent(name) || hasParentComponent(out) ? 0 : 1;
}

bool slotUsed(const ConfigSlot &s) { return (s.flags & 1) != 0; }

ConfigSlot *slotOf(EntityKindDesc *kind, int slot)
{
    if (kind == nullptr || kind->configSlots == nullptr || slot < 0 || (uint32_t)slot >= kind->configCount)
        return nullptr;
    return &kind->configSlots[slot];
}

int findSlotByName(EntityKindDesc *kind, const char *name)
{
    if (kind == nullptr || kind->configSlots == nullptr || name == nullptr)
        return -1;
    for (uint32_t i = 0; i < kind->configCount; ++i) {
        const ConfigSlot &s = kind->configSlots[i];
        // strncmp stops after 14 characters, so a stored base matches any name that shares its
        // first 14.
        if (slotUsed(s) && std::strncmp(s.name, name, CONFIG_NAME_MAX) == 0)
            return (int)i;
    }
    return -1;
}

int findSlotByHash(EntityKindDesc *kind, uint16_t hash)
{
    if (kind == nullptr || kind->configSlots == nullptr)
        return -1;
    for (uint32_t i = 0; i < kind->configCount; ++i) {
        const ConfigSlot &s = kind->configSlots[i];
        // The first used slot with the hash wins; unused slots are skipped even though a freed
        // slot keeps its old hash.
        if (slotUsed(s) && s.hash == hash)
            return (int)i;
    }
    return -1;
}

} // namespace

int acquireConfig(const char *name, uint32_t kindId)
{
    if (name == nullptr)
        return -1;
    EntityKindDesc *kind = findKind(kindId);
    if (kind == nullptr || kind->configSlots == nullptr)
        return -1;
    char base[CONFIG_NAME_MAX + 1];
    if (!baseConfigName(name, base))
        return -1;
    int found = findSlotByName(kind, base);
    if (found >= 0) {
        ConfigSlot &s = kind->configSlots[found];
        // Caps the count: at 0xFFFD one more user gives 0xFFFF, and users beyond that are not
        // counted.
        if (s.flags <= 0xFFFD)
            s.flags = (uint16_t)(s.flags + 2);
        return found;
    }
    // Without the kind's loader, only names that are already loaded can be acquired.
    if (kind->loadConfig == nullptr)
        return -1;
    int slot = -1;
    for (uint32_t i = 0; i < kind->configCount; ++i) {
        if (!slotUsed(kind->configSlots[i])) {
            slot = (int)i;
            break;
        }
    }
    // Checked before loading, so no chains are built for a record that
    // could not be kept.
    if (slot < 0) {
        entityPrintf("Warning: No more room for config:%s!!\n", name);
        return -1;
    }
    // The slot is claimed under its name while the file loads: a child
    // record naming this same configuration shares it instead of loading
    // it again without end.
    ConfigSlot &s = kind->configSlots[slot];
    copyName(s.name, sizeof s.name, base);
    s.hash = nameHash(base);
    // 3 means used plus one user.
    s.flags = 3;
    ++kind->configsInUse;
    void *record = kind->loadConfig(base);
    // Only the name "defaultConfig" falls back to the kind's built-in record when loading fails.
    if (record == nullptr && std::strcmp(base, "defaultConfig") == 0 && kind->defaultConfig != nullptr)
        record = kind->defaultConfig();
    if (record == nullptr) {
        // The claim is undone in full, so the name is no longer found and configsInUse matches
        // again.
        s.flags = 0;
        s.name[0] = '\0';
        s.hash = 0;
        --kind->configsInUse;
        return -1;
    }
    // The loaded record is copied, configSize bytes, into the storage the slot already points at;
    // memmove allows the two to overlap.
    if (s.record != nullptr && record != s.record && kind->configSize != 0)
        std::memmove(s.record, record, kind->configSize);
    return slot;
}

void releaseConfig(int slot, uint32_t kindId)
{
    if (slot < 0)
        return;
    EntityKindDesc *kind = findKind(kindId);
    ConfigSlot *s = slotOf(kind, slot);
    if (s == nullptr || !slotUsed(*s))
        return;
    // For example, flags 5 (used, two users) drop to 3 and the function returns; the next release
    // drops them to 1, the user count is then 0, and the slot is freed.
    if (s->flags >= 2)
        s->flags = (uint16_t)(s->flags - 2);
    if ((s->flags >> 1) != 0)
        return;
    if (kind->deleteConfig != nullptr)
        kind->deleteConfig(slot);
    // The name and hash stay, but the cleared used bit hides the slot from every lookup.
    s->flags = 0;
    if (kind->configsInUse > 0)
        --kind->configsInUse;
}

int findConfig(const char *name, uint32_t kind) { return findSlotByName(findKind(kind), name); }

int findConfigByHash(uint16_t hash, uint32_t kind) { return findSlotByHash(findKind(kind), hash); }

const char *getConfigNameByHash(uint16_t hash, uint32_t kindId)
{
    EntityKindDesc *kind = findKind(kindId);
    int slot = findSlotByHash(kind, hash);
    return slot >= 0 ? kind->configSlots[slot].name : nullptr;
}

uint16_t getConfigHashByName(const char *name, uint32_t kindId)
{
    EntityKindDesc *kind = findKind(kindId);
    int slot = findSlotByName(kind, name);
    return slot >= 0 ? kind->configSlots[slot].hash : 0;
}

int getConfigSlotInfo(int slot, uint32_t kind, ConfigSlot *out)
{
    ConfigSlot *s = slotOf(findKind(kind), slot);
    // Copies the whole slot, including the record pointer, but not the record itself.
    if (out == nullptr || s == nullptr || !slotUsed(*s))
        return 0;
    *out = *s;
    return 1;
}

void *getConfigRecord(int slot, uint32_t kind)
{
    ConfigSlot *s = slotOf(findKind(kind), slot);
    return s != nullptr && slotUsed(*s) ? s->record : nullptr;
}

void reapplyEntityConfig(Entity *entity)
{
    if (entity == nullptr || entity->level == nullptr)
        return;
    entity->applyConfig(entity->config);
    if (partSeams().respawnEntity != nullptr)
        partSeams().respawnEntity(entity);
    else
        respawnEntity(entity);
}

void reattachEntityToLevel(Entity *e)
{
    if (e == nullptr || e->level == nullptr || e->level->kind != KIND_LEVEL)
        return;
    const EntityLevelSeams &level = levelSeams();
    bool camera = e->kind == KIND_CAMERA;
    Mat4 playerNode;
    // A camera's player node transform is read before removal so it can be put back after
    // spawning.
    bool havePlayerNode = camera && level.getPlayerNodeTransform != nullptr &&
                          level.getPlayerNodeTransform(e->level, &playerNode) != 0;
    // A cursor's position may be held by the level; kept points at whichever position is used, so
    // the value is written back to that same place.
    Vec4 *kept = nullptr;
    if (e->kind == KIND_CURSOR && level.cursorPosition != nullptr)
        kept = level.cursorPosition(e);
    if (kept == nullptr)
        kept = &e->position;
    Vec4 position = *kept;
    PackedQuat orientation = e->orientation;
    PackedQuat localOrientation = e->localOrientation;

    // In order: the instance state is saved, the entity is removed, its instance configuration is
    // reloaded, and it is spawned again.
    if (level.saveInstanceState != nullptr)
        level.saveInstanceState(e);
    e->remove();
    if (level.reloadInstanceConfig != nullptr)
        level.reloadInstanceConfig(e);
    e->spawn();

    if (camera) {
        if (level.setFocusEntity != nullptr)
            level.setFocusEntity(e->level, e);
        if (havePlayerNode && level.setPlayerNodeTransform != nullptr)
            level.setPlayerNodeTransform(e->level, &playerNode);
    }
    *kept = position;
    // The saved pose is written back over whatever spawn left, and the node transforms are then
    // rebuilt from it.
    e->orientation = orientation;
    e->localOrientation = localOrientation;
    if (partSeams().updateEntityNodeTransforms != nullptr)
        partSeams().updateEntityNodeTransforms(e);
    else
        updateEntityNodeTransforms(e);
}
