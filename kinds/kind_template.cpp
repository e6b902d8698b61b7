/*
 * Provides the shared machinery every entity kind runs on: it reads a configuration file into a
 * module's staging record, builds the built-in default in that same record, frees a handle's slot
 * chains, and registers each module under its kind id in a small table that findKindModule reads
 * back. Each later load or default overwrites the staging record that an earlier call returned.
 * applyKindConfig and storeKindConfig move the common fields between a record and an entity,
 * handling only the fields that the kind's format lists. KindEntity's standard operations are
 * built on these: spawn binds the entity to its record and applies it, and remove writes the
 * entity back into that record.
 */
#include "kinds/kind_template.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/records.h"
#include "engine/scene.h"
#include "entity/child_entities.h"
#include "entity/collision_volumes.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "entity/entity_seams.h"
#include "entity/entity_step.h"
#include "entity/kind_chunks.h"
#include "entity/le_bytes.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/vecmath.h"

namespace {

// Modules indexed by kind id, filled by registerKindModule. Unregistered entries stay nullptr
// because a namespace-scope array starts zeroed, and an id of 20 or more is never stored.
KindModule *registeredModules[20];

// The number of slots a chain really holds.
template <class Slot>
int countChain(int chain, Slot *(*get)(int, int))
{
    // Probes slot indexes 0, 1, 2 and so on until get returns nullptr, stopping at 0x10000. A
    // negative chain means no chain and gives 0. For example, a chain of three slots stops when
    // get(chain, 3) returns nullptr, giving 3.
    int n = 0;
    while (chain >= 0 && n < 0x10000 && get(chain, n) != nullptr)
        n++;
    return n;
}

uint16_t boundedCount(uint16_t count, int chainLength)
{
    // The smaller of the two values: a count of 5 over a 3-slot chain gives 3, and a count of 2
    // gives 2.
    return count < chainLength ? count : (uint16_t)chainLength;
}

// "bonus" -> "Bonus", for the kinds' messages.
void capitalised(char *out, size_t size, const char *name)
{
    // snprintf truncates the name to size - 1 characters and always terminates it, so an empty
    // name stays empty and is left uncapitalised.
    std::snprintf(out, size, "%s", name);
    if (out[0] != '\0')
        out[0] = (char)std::toupper((unsigned char)out[0]);
}

// The record index of a configured controller id; an id no controller
// has (data naming a controller this build lacks) binds the family's
// default, record 0, as an unregistered name does.
uint16_t controllerIndexOrDefault(uint16_t id, int family)
{
    int index = getControllerIndexById(id, family);
    return (uint16_t)(index >= 0 ? index : 0);
}

void copyTrack(SpeedTrack &track, const TrackConfig &c)
{
    // The record's nominalSpeed becomes the entity's turnRate. The run-time parts (speed, accel,
    // impulse) always start at zero.
    track.maxSpeed = (int16_t)c.maxSpeed;
    track.turnRate = (int16_t)c.nominalSpeed;
    track.gravity = (int16_t)c.gravity;
    track.decel = (int16_t)c.deceleration;
    track.trackFlags = (uint8_t)c.trackFlags;
    track.speed = 0;
    track.accel = 0;
    track.impulse = 0;
}

void storeTrack(TrackConfig &c, const SpeedTrack &track)
{
    // The reverse of copyTrack, leaving the run-time parts out.
    c.maxSpeed = (uint16_t)track.maxSpeed;
    c.nominalSpeed = (uint16_t)track.turnRate;
    c.gravity = (uint16_t)track.gravity;
    c.deceleration = (uint16_t)track.decel;
    // The entity holds only the low byte of the track flags, so the record's high byte is kept:
    // record 0x1203 with entity 0x05 stores 0x1205.
    c.trackFlags = (uint16_t)((c.trackFlags & 0xFF00) | track.trackFlags);
}

} // namespace

// ---- Template members ----

void *loadKindConfig(KindModule &module, ZnFile *file, KindLoadStep step)
{
    // Reads, in order: a 4-byte little-endian tag, a 4-byte version, the raw record, the
    // object-slot chain, and then the entity-slot chain for formats that have one.
    const KindFormat &format = *module.format;
    uint8_t word[4];
    if (!readExact(file, word, 4))
        return nullptr;
    // A wrong tag prints a message only for formats that set badTagMessage; every other failure
    // below returns silently.
    if (leU32(word, 0) != format.tag) {
        if (format.badTagMessage) {
            char name[32];
            capitalised(name, sizeof name, format.name);
            // For a kind named "bonus" the message reads "(loadBonusConfig) ...".
            entityPrintf("(load%sConfig) Error! Invalid config file!!\n", name);
        }
        return nullptr;
    }
    // Older versions are recognised and refused like any unknown one.
    if (!readExact(file, word, 4) || leU32(word, 0) != format.version)
        return nullptr;
    // A format whose raw record is larger than the buffer is refused rather than read past its
    // end.
    uint8_t bytes[KIND_RECORD_MAX];
    if (format.recordBytes > sizeof bytes || !readExact(file, bytes, (int)format.recordBytes))
        return nullptr;
    // The record is decoded into a local copy: the configurations its child
    // records name may load through this kind's staging record meanwhile.
    alignas(8) uint8_t local[KIND_RECORD_MAX];
    if (module.recordSize > sizeof local)
        return nullptr;
    // Zeroing first means any field that decodeKindRecord does not write starts at 0, not at stack
    // leftovers.
    std::memset(local, 0, module.recordSize);
    decodeKindRecord(format, bytes, local);
    KindConfig *record = reinterpret_cast<KindConfig *>(local);
    // The counts are the record's, bounded by the chains read: an entity
    // walks its chains by count, never past a chain's end.
    record->tail.objectSlots = (int16_t)readObjectSlots(file);
    // For example, if the record claims 4 object slots but the chain read holds 2, the count
    // becomes 2.
    record->tail.objectSlotCount =
        boundedCount(record->tail.objectSlotCount, countChain(record->tail.objectSlots, getObjectSlot));
    // The entity-slot chain is present in the file only when the format declares it, so reading it
    // for other formats would consume bytes that are not there.
    if (format.hasEntitySlots) {
        record->tail.entitySlots = (int16_t)readEntitySlots(file);
        record->tail.entitySlotCount =
            boundedCount(record->tail.entitySlotCount, countChain(record->tail.entitySlots, getEntitySlot));
    }
    // The kind's step sees the local record. When the step refuses, the chains just read are freed
    // so they do not stay allocated, and the staging record is left untouched.
    if (step != nullptr && step(module, record) == 0) {
        if (record->tail.objectSlots >= 0)
            deleteObjectSlots(record->tail.objectSlots, 0, 1);
        if (format.hasEntitySlots && record->tail.entitySlots >= 0)
            deleteEntitySlots(record->tail.entitySlots, 0, 1);
        return nullptr;
    }
    // Resources load only once the step has accepted the record, so a refused file loads none.
    loadObjectSlotResources(record->tail.objectSlots);
    if (format.hasEntitySlots)
        resolveEntitySlotConfigs(record->tail.entitySlots);
    // The staging record is written only at the very end, so every failure above leaves it holding
    // its previous contents.
    std::memcpy(module.staging, local, module.recordSize);
    return module.staging;
}

void *loadKindConfigFile(KindModule &module, const char *name, KindLoadStep step)
{
    // The name may lie in a folder of the kind's, never above it.
    if (name == nullptr || name[0] == '\0' || hasParentComponent(name))
        return nullptr;
    // A null folder gives an empty prefix, leaving a path relative to the kind's name.
    const char *folder = getDataFolder(DATA_FOLDER_ENTITIES, 1);
    char path[KIND_PATH_BYTES];
    // A kind named "bonus" and a name of "gold" give "<folder>bonus/gold", which then takes the
    // format's extension.
    int n = std::snprintf(path, sizeof path, "%s%s/%s", folder != nullptr ? folder : "", module.format->name, name);
    // A path that would be truncated is refused instead of opening a shortened name.
    if (n < 0 || n >= (int)sizeof path || setFileExtension(path, module.format->extension) == nullptr)
        return nullptr;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return nullptr;
    void *record = loadKindConfig(module, file, step);
    // The file is closed whether the load succeeded or not.
    znFileClose(file);
    return record;
}

void *getDefaultKindConfig(KindModule &module)
{
    // A default built after a loaded record reuses the staging record:
    // start it from zero as at start-up, so no field of that record leaks in.
    std::memset(module.staging, 0, module.recordSize);
    KindConfig *record = static_cast<KindConfig *>(module.staging);
    const KindFormat &format = *module.format;
    // The order is: the kind's controllers and own values, the format's field defaults, fresh
    // slots, the default scene name, the kind's finishing step, and resources last, so the
    // resources see the scene name and every change before them.
    if (module.setDefaultControllers != nullptr)
        module.setDefaultControllers(record);
    fillKindRecordDefaults(format, record);
    createConfigSlots(module, record);
    if (format.defaultScene != nullptr) {
        // The scene name goes into the first object slot that createConfigSlots just made,
        // truncated to the field's size; if slot creation failed there is no slot and no name is
        // written.
        ObjectSlot *slot = getObjectSlot(record->tail.objectSlots, 0);
        if (slot != nullptr)
            std::snprintf(slot->sceneName, sizeof slot->sceneName, "%s", format.defaultScene);
    }
    if (module.finishDefault != nullptr)
        module.finishDefault(record);
    loadObjectSlotResources(record->tail.objectSlots);
    return record;
}

void deleteKindConfig(KindModule &module, int handle)
{
    const KindFormat &format = *module.format;
    // Valid handles are 0 to configCount - 1.
    if (handle < 0 || handle >= (int)format.configCount) {
        char name[32];
        capitalised(name, sizeof name, format.name);
        entityPrintf("(delete%sConfig) Error! Invalid config handle!!\n", name);
        return;
    }
    KindConfig *record = static_cast<KindConfig *>(kindConfigRecord(module, handle));
    if (record->tail.objectSlots >= 0)
        deleteObjectSlots(record->tail.objectSlots, 0, 1);
    // Resetting the chain to -1 and the count to 0 makes a second delete of the same handle free
    // nothing, and an entity that later applies this record gets empty chains.
    record->tail.objectSlots = -1;
    record->tail.objectSlotCount = 0;
    if (format.hasEntitySlots) {
        if (record->tail.entitySlots >= 0)
            deleteEntitySlots(record->tail.entitySlots, 0, 1);
        record->tail.entitySlots = -1;
        record->tail.entitySlotCount = 0;
    }
}

void createConfigSlots(KindModule &module, KindConfig *record)
{
    const KindFormat &format = *module.format;
    // A format with no or negative createSlots still gets one object slot.
    int count = format.createSlots > 0 ? format.createSlots : 1;
    int chain = createObjectSlots(count, -1);
    // On failure the record's chain fields are left as they were.
    if (chain < 0) {
        entityPrintf("(createConfigSlots) Error! cannot create slots for config!!\n");
        return;
    }
    record->tail.objectSlots = (int16_t)chain;
    record->tail.objectSlotCount = (uint16_t)count;
    // The animation slot is optional: if it cannot be created, the object slots stay without one
    // and no controller is bound.
    if (createAnimSlots(1, chain) >= 0) {
        if (createCtrlSlots(1, chain, 0) < 0) {
            entityPrintf("(createConfigSlots) Error! cannot create animation controller slot for config!!\n");
            return;
        }
        // Follows the chains from the first object slot to its first animation slot and then to
        // that slot's first controller slot. A missing link leaves the controller unset.
        ObjectSlot *object = getObjectSlot(chain, 0);
        AnimSlot *anim = object != nullptr ? getAnimSlot(object->animChain, 0) : nullptr;
        CtrlSlot *ctrl = anim != nullptr ? getCtrlSlot(anim->ctrlChain, 0) : nullptr;
        if (ctrl != nullptr) {
            ctrl->ctrlId = getControllerIdByName("ANM_CTRL_SPECTATOR", CTRL_ANM);
            ctrl->fn = getControllerById(ctrl->ctrlId, CTRL_ANM);
        }
    }
    if (format.hasEntitySlots) {
        record->tail.entitySlots = -1;
        record->tail.entitySlotCount = 0;
    }
}

int registerKindModule(KindModule &module, void *(*getPool)(), void *(*getConfigArray)(),
                       void *(*loadConfig)(const char *), void *(*defaultConfig)(), void (*deleteConfig)(int))
{
    const KindFormat &format = *module.format;
    // Zero-initialised, so every descriptor field not set below is zero or null.
    EntityKindDesc desc = {};
    desc.id = format.id;
    std::snprintf(desc.name, sizeof desc.name, "%s", format.name);
    // The folder is the kind's name with a slash, for example "bonus/".
    std::snprintf(desc.folder, sizeof desc.folder, "%s/", format.name);
    std::snprintf(desc.extension, sizeof desc.extension, "%s", format.extension);
    desc.poolSize = format.poolSize;
    desc.entitySize = module.entitySize;
    desc.getPool = getPool;
    desc.configCount = format.configCount;
    desc.configSize = module.recordSize;
    desc.getConfigArray = getConfigArray;
    desc.loadConfig = loadConfig;
    desc.defaultConfig = defaultConfig;
    desc.deleteConfig = deleteConfig;
    // Only ids below the table's 20 entries are recorded, yet the kind is registered with the
    // entity system either way.
    if (format.id < sizeof registeredModules / sizeof registeredModules[0])
        registeredModules[format.id] = &module;
    return registerEntityKind(&desc);
}

KindModule *findKindModule(uint32_t kindId)
{
    // Ids outside the table and ids never registered both give nullptr.
    return kindId < sizeof registeredModules / sizeof registeredModules[0] ? registeredModules[kindId] : nullptr;
}

void *kindConfigRecord(KindModule &module, int handle)
{
    if (handle < 0 || handle >= (int)module.format->configCount)
        return nullptr;
    // Records lie back to back, so handle 2 with a 96-byte record starts 192 bytes into the array.
    return static_cast<uint8_t *>(module.configs) + (size_t)handle * module.recordSize;
}

// ---- Configuration records and entities ----

int kindConfigHandle(KindModule &module, Entity *entity, int defaultIndex)
{
    // An instance takes precedence over a child record, and defaultIndex is used only when the
    // entity has neither.
    int handle = defaultIndex;
    if (entity->instance >= 0) {
        InstanceRecord *record = getInstanceRecord(entity->instance);
        // An instance whose record cannot be found gives handle 0, not defaultIndex.
        handle = record != nullptr ? record->configHandle : 0;
    } else if (entity->entitySlot >= 0) {
        // A child entity's record is slot entitySlot of its parent's entity chain, so an entity
        // without a parent falls to handle 0.
        EntitySlot *slot = entity->parent != nullptr ? getEntitySlot(entity->parent->entityChain, entity->entitySlot)
                                                     : nullptr;
        handle = slot != nullptr ? slot->configHandle : 0;
    }
    // An unresolved instance or child record (handle -1) would index before
    // the configuration array: it takes the kind's default configuration.
    if (handle < 0 || handle >= (int)module.format->configCount)
        handle = 0;
    return handle;
}

uint32_t entityFlagsFromKindFlags(const KindFlagMap &map, uint32_t kindFlags)
{
    // Each of the 17 map entries copies one bit: if map.source[i] were 5 and KIND_FLAG_TARGETS[i]
    // were 13, kind bit 5 would set entity bit 13.
    uint32_t flags = 0;
    for (int i = 0; i < 17; i++)
        if ((kindFlags >> map.source[i]) & 1u)
            flags |= 1u << KIND_FLAG_TARGETS[i];
    return flags;
}

uint32_t kindFlagsWithEntityFlags(const KindFlagMap &map, uint32_t kindFlags, uint32_t entityFlags)
{
    // Each mapped bit is written both ways, so a cleared entity bit clears its kind bit, while
    // unmapped kind bits keep their value.
    for (int i = 0; i < 17; i++) {
        uint32_t bit = 1u << map.source[i];
        if ((entityFlags >> KIND_FLAG_TARGETS[i]) & 1u)
            kindFlags |= bit;
        else
            kindFlags &= ~bit;
    }
    return kindFlags;
}

static uint32_t configuredEntityMask()
{
    // Every entity bit that the flag map can set; applyKindConfig clears these before applying the
    // record, so no earlier configured bit survives.
    uint32_t mask = 0;
    for (uint8_t bit : KIND_FLAG_TARGETS)
        mask |= 1u << bit;
    return mask;
}

void applyKindConfig(const KindModule &module, Entity *entity, const KindConfig *record)
{
    const KindFormat &format = *module.format;
    const KindTail &tail = record->tail;
    // has[] marks the standard fields the format lists. Only those are applied, and the entity's
    // other fields keep whatever they held.
    bool has[STD_FIELD_COUNT] = {};
    for (uint32_t i = 0; i < format.fieldCount; i++)
        has[format.fields[i].std] = true;
    if (has[STD_HEAD] || has[STD_TRACKS]) {
        for (int i = 0; i < 3; i++)
            copyTrack(entity->speedTracks[i], record->head.speedTracks[i]);
        for (int i = 0; i < 9; i++) {
            copyTrack(entity->angleTracks[i], record->head.angleTracks[i]);
            // The angle's current value restarts at 0 each time the record is applied.
            entity->angleTracks[i].value = 0.0f;
        }
    }
    if (has[STD_HEAD])
        std::memcpy(entity->scale, record->head.scale, sizeof entity->scale);
    if (format.flagMap != nullptr && has[STD_KIND_FLAGS]) {
        // Entity flags outside the mapped bits keep their value.
        entity->flags = (entity->flags & ~configuredEntityMask()) |
                        entityFlagsFromKindFlags(*format.flagMap, tail.kindFlags);
    }
    if (format.bounceShift >= 0 && has[STD_KIND_FLAGS]) {
        // A 4-bit bounce count sits at bounceShift: with a shift of 8, kind flags of 0x0300 give a
        // reload and a count of 3.
        entity->bounceReload = (uint8_t)((tail.kindFlags >> format.bounceShift) & 0xF);
        entity->bounceCount = entity->bounceReload;
    }
    if (has[STD_OBJECT_SLOT_COUNT])
        entity->objectCount = (uint8_t)tail.objectSlotCount;
    if (has[STD_OBJECT_SLOTS])
        entity->objectChain = tail.objectSlots;
    if (has[STD_ENTITY_SLOT_COUNT])
        entity->entityCount = (uint8_t)tail.entitySlotCount;
    if (has[STD_ENTITY_SLOTS])
        entity->entityChain = tail.entitySlots;
    if (has[STD_MAP_COLLISION]) {
        entity->mapColCtrl = controllerIndexOrDefault(tail.mapCollisionId, CTRL_MAP);
        // Controller index 0 (the default, or an id no controller has) also sets status bit 0x4.
        if (entity->mapColCtrl == 0)
            entity->status |= 0x4;
    }
    if (has[STD_MIND])
        entity->mindCtrl = controllerIndexOrDefault(tail.mindId, CTRL_MIND);
    if (has[STD_ENTITY_COLLISION]) {
        entity->entityColCtrl = controllerIndexOrDefault(tail.entityCollisionId, CTRL_ENTITY);
        if (entity->entityColCtrl == 0)
            entity->status |= 0x8;
    } else {
        // A format without an entity-collision field always gets status bit 0x8, just as index 0
        // does.
        entity->status |= 0x8;
    }
    if (has[STD_TIMER])
        entity->timerReload = entity->timer = tail.timer;
    if (has[STD_LIFETIME])
        entity->lifeLength = entity->lifeCounter = (int16_t)tail.lifetime;
    if (has[STD_POINTS])
        entity->points = tail.points;
    if (has[STD_EFFECT_BLOCK]) {
        std::memcpy(entity->scaleFrom, tail.effect.startScale, sizeof entity->scaleFrom);
        std::memcpy(entity->scaleTo, tail.effect.endScale, sizeof entity->scaleTo);
        std::memcpy(entity->colourFrom, tail.effect.startColour, sizeof entity->colourFrom);
        std::memcpy(entity->colourTo, tail.effect.endColour, sizeof entity->colourTo);
    }
    if (has[STD_EFFECT_MODES])
        entity->effectModes = tail.effectModes;
    if (has[STD_EFFECT_MODES2])
        entity->alphaStep = tail.effectModes2;
    if (has[STD_EFFECT_RATE])
        entity->scaleStep = unpackFloatSM(tail.effectRate);
}

void storeKindConfig(const KindModule &module, const Entity *entity, KindConfig *record)
{
    const KindFormat &format = *module.format;
    KindTail &tail = record->tail;
    bool has[STD_FIELD_COUNT] = {};
    for (uint32_t i = 0; i < format.fieldCount; i++)
        has[format.fields[i].std] = true;
    // Only the fields the format lists are written. The controller indexes are never written back,
    // so the record keeps its controller ids.
    if (has[STD_HEAD] || has[STD_TRACKS]) {
        for (int i = 0; i < 3; i++)
            storeTrack(record->head.speedTracks[i], entity->speedTracks[i]);
        for (int i = 0; i < 9; i++)
            storeTrack(record->head.angleTracks[i], entity->angleTracks[i]);
    }
    if (has[STD_HEAD])
        std::memcpy(record->head.scale, entity->scale, sizeof record->head.scale);
    if (format.flagMap != nullptr && has[STD_KIND_FLAGS])
        tail.kindFlags = kindFlagsWithEntityFlags(*format.flagMap, tail.kindFlags, entity->flags);
    // The bounce bits are written after the flag map, so these four bits always take bounceReload:
    // with a shift of 8 and a reload of 3, bits 0xF00 are cleared and 0x300 is set.
    if (format.bounceShift >= 0 && has[STD_KIND_FLAGS])
        tail.kindFlags = (tail.kindFlags & ~(0xFu << format.bounceShift)) |
                         ((uint32_t)(entity->bounceReload & 0xF) << format.bounceShift);
    if (has[STD_OBJECT_SLOT_COUNT])
        tail.objectSlotCount = entity->objectCount;
    if (has[STD_OBJECT_SLOTS])
        tail.objectSlots = entity->objectChain;
    if (has[STD_ENTITY_SLOT_COUNT])
        tail.entitySlotCount = entity->entityCount;
    if (has[STD_ENTITY_SLOTS])
        tail.entitySlots = entity->entityChain;
    if (has[STD_TIMER])
        tail.timer = entity->timerReload;
    if (has[STD_LIFETIME]) {
        tail.lifetime = (uint16_t)entity->lifeLength;
        // A negative life length sets the high word to 0xFFFF, so -1 stores as 0xFFFF and 0xFFFF.
        if (has[STD_LIFETIME_HIGH])
            tail.lifetimeHigh = entity->lifeLength < 0 ? 0xFFFF : 0;
    }
    if (has[STD_POINTS])
        tail.points = entity->points;
    if (has[STD_EFFECT_BLOCK]) {
        std::memcpy(tail.effect.startScale, entity->scaleFrom, sizeof tail.effect.startScale);
        std::memcpy(tail.effect.endScale, entity->scaleTo, sizeof tail.effect.endScale);
        std::memcpy(tail.effect.startColour, entity->colourFrom, sizeof tail.effect.startColour);
        std::memcpy(tail.effect.endColour, entity->colourTo, sizeof tail.effect.endColour);
    }
    if (has[STD_EFFECT_MODES])
        tail.effectModes = entity->effectModes;
    if (has[STD_EFFECT_MODES2])
        tail.effectModes2 = entity->alphaStep;
    if (has[STD_EFFECT_RATE])
        tail.effectRate = packFloatSM(entity->scaleStep);
}

// ---- KindEntity: the standard forms ----

KindModule &KindEntity::module() const
{
    // Dereferences the registered module without a check, so the entity's kind must be registered
    // with an id below 20.
    return *findKindModule(kind);
}

void KindEntity::getConfig()
{
    KindModule &m = module();
    // The handle is clamped into range, so the record is found whenever the kind has at least one
    // configuration.
    int handle = kindConfigHandle(m, this, defaultConfigIndex());
    config = kindConfigRecord(m, handle);
    applyConfig(config);
}

void standardThink(Entity *entity)
{
    latchEntityStateFlags(entity);
    // Flag bit 13 (aim turning) is passed as 0 or 1.
    followAttachTarget(entity, entity->attachTarget, (entity->flags >> 13) & 1);
}

void standardSpawn(KindEntity *entity)
{
    const KindFormat &format = *entity->module().format;
    setKindCollisionRow(format.id, format.rowTest);
    resetEntityPadState(entity);
    // The configuration is applied before the instance is created and before spawnPlaced, so both
    // of those see the configured fields.
    entity->getConfig();
    entity->stateBits = 0;
    createEntityInstance(entity);
    // The previous position starts at the spawn point, so the first step records no movement.
    entity->prevPosition = entity->position;
    entity->animOrientation = PACKED_IDENTITY;
    entity->spawnPlaced();
    // Effect-mode bits 2 and 3 start the scale at its start value, and bits 0 and 1 do the same
    // for the colour.
    if ((entity->effectModes & 0xC) != 0)
        std::memcpy(entity->scale, entity->scaleFrom, sizeof entity->scale);
    if ((entity->effectModes & 0x3) != 0)
        std::memcpy(entity->colour, entity->colourFrom, sizeof entity->colour);
    resetEntityTracks(entity);
    // stateBits is cleared again because spawnPlaced and the track reset run after the first
    // clear.
    entity->stateBits = 0;
}

void standardRemove(KindEntity *entity)
{
    destroyEntityInstance(entity);
    storeEntityInInstance(entity);
    // Writes into the shared configuration record, so the next entity spawned with the same handle
    // starts from this entity's stored fields.
    entity->storeConfig(entity->config);
}

int displaySkeleton(Entity *entity, const int options[10], bool childBounds)
{
    LevelManager *level = currentLevel;
    // A suspended level draws nothing and reports the entity as not drawn.
    if (level != nullptr && level->levelSuspended == 1)
        return 0;
    // With culling off, an option of -1 means 1 (compute the matrices).
    int compute = options[1] >= 0 ? options[1] : 1;
    if ((entity->flags & ENTITY_FLAG_VIEW_CULLING) == 0) {
        entity->flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
    } else {
        // A non-zero result means the entity is out of view. It is still drawn with fixed options,
        // but lights and the level passes are skipped.
        if (updateEntityBounds(entity) != 0) {
            entity->flags |= ENTITY_FLAG_OUT_OF_VIEW;
            drawEntityMeshes(entity, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
            return 0;
        }
        entity->flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
        // The in-view test has already computed the matrices, so -1 now means 0.
        if (options[1] < 0)
            compute = 0;
    }
    gatherEntityLights(entity);
    drawEntityMeshes(entity, options[0], compute, options[2], options[3], options[4], options[5], options[6],
                     options[7], options[8], options[9]);
    drawLevelPasses(entity, childBounds);
    return 1;
}

void drawLevelPasses(Entity *entity, bool childBounds)
{
    // With no current level, neither pass runs.
    uint32_t levelFlags = currentLevel != nullptr ? currentLevel->levelFlags : 0;
    if ((levelFlags & LEVEL_FLAG_EDIT_VOLUMES) != 0)
        drawEntityVolumeMarkers(entity);
    if (childBounds && (levelFlags & LEVEL_FLAG_EDIT_VIEW_VOLUMES) != 0)
        updateChildBounds(entity);
}

bool collisionPassFraction(const Entity *entity, float *fraction)
{
    // The pass count is in status bits 10 to 14 and the current pass in bits 15 to 19: a count of
    // 4 at pass 1 gives 0.25. A count of 0 returns false and leaves fraction unwritten.
    uint32_t count = (entity->status >> 10) & 0x1F;
    if (count == 0)
        return false;
    *fraction = (float)((entity->status >> 15) & 0x1F) / (float)count;
    return true;
}

Vec4 volumePointAt(const CollisionVolume &volume, float fraction)
{
    const Vec4 &a = volume.position, &b = volume.endPoint;
    // Linear interpolation of x, y and z; w is the position's. A fraction of 0.5 from x = 0 to x =
    // 10 gives 5.
    return Vec4{a.x + fraction * (b.x - a.x), a.y + fraction * (b.y - a.y), a.z + fraction * (b.z - a.z), a.w};
}

int effectDrawOption(const Entity *entity)
{
    // Effect-mode bit 0 while the status effect-colour bit is set, and 0 otherwise.
    return (entity->status & ENTITY_STATUS_EFFECT_COLOUR) != 0 ? (entity->effectModes & 1) : 0;
}

int testVolumes(Entity *self, Entity *other, CollisionVolume *mine, CollisionVolume *theirs)
{
    return testCollisionVolumes(self, other, mine, theirs, nullptr) != 0 ? 1 : 0;
}

int KindEntity::spawn()
{
    standardSpawn(this);
    return 0;
}

int KindEntity::think()
{
    standardThink(this);
    return 0;
}

int KindEntity::preFrame()
{
    return 0;
}

int KindEntity::testAttack(Entity *other)
{
    return testVolumes(this, other, &attackVolume, &other->bodyVolume);
}

int KindEntity::testBody(Entity *other)
{
    return testVolumes(this, other, &bodyVolume, &other->bodyVolume);
}

int KindEntity::onAttack(Entity *other)
{
    // Collision controller 1 serves the attack volume and 0 the body volume. Each is called with
    // the entity's first node slot.
    ControllerFn fn = getCollisionController(this, 1);
    if (fn != nullptr)
        fn(this, getNodeSlot(nodeChain, 0), other);
    return 0;
}

int KindEntity::onBody(Entity *other)
{
    ControllerFn fn = getCollisionController(this, 0);
    if (fn != nullptr)
        fn(this, getNodeSlot(nodeChain, 0), other);
    return 0;
}

int KindEntity::collideEntity(Entity *other)
{
    runEntityCollisionController(this, other);
    return 0;
}

int KindEntity::display()
{
    int options[10];
    // displayOptions is virtual, so each kind supplies its own ten options to the shared skeleton.
    displayOptions(options);
    displaySkeleton(this, options);
    return 0;
}

int KindEntity::postThink()
{
    stepEntityControllers(this);
    return 0;
}

int KindEntity::remove()
{
    standardRemove(this);
    return 0;
}

int KindEntity::applyConfig(void *record)
{
    // A null record, as from a kind with no configurations, leaves the entity unchanged.
    if (record == nullptr)
        return 0;
    applyKindConfig(module(), this, static_cast<const KindConfig *>(record));
    // The kind's own fields are applied after the common ones, so they can overwrite them.
    applyOwnConfig(record);
    return 0;
}

int KindEntity::storeConfig(void *record)
{
    if (record == nullptr)
        return 0;
    storeKindConfig(module(), this, static_cast<KindConfig *>(record));
    storeOwnConfig(record);
    return 0;
}

void KindEntity::applyOwnConfig(const void *)
{
}

void KindEntity::spawnPlaced()
{
}

void KindEntity::storeOwnConfig(void *) const
{
}

int KindEntity::defaultConfigIndex() const
{
    return 0;
}

void KindEntity::displayOptions(int options[10]) const
{
    // A second option of -1 lets the view test decide whether the matrices are computed.
    static const int standard[10] = {1, -1, 1, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(options, standard, sizeof standard);
}

void setKindEffectDefaults(KindConfig *record)
{
    // Writes only the effect block, effect modes, rate, lifetime, timer and two controller ids;
    // every other field of the record keeps its value.
    KindTail &tail = record->tail;
    for (int i = 0; i < 3; i++)
        tail.effect.startScale[i] = tail.effect.endScale[i] = PACKED_ONE;
    std::memset(tail.effect.startColour, 0, sizeof tail.effect.startColour);
    std::memset(tail.effect.endColour, 0, sizeof tail.effect.endColour);
    tail.effectModes = 0;
    tail.effectModes2 = 1;
    tail.effectRate = 0x3DCC;
    tail.lifetime = 240;
    tail.timer = 32;
    tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
}

Entity **activeEntitiesOfKind(uint32_t kind, uint32_t *count)
{
    EntityKindDesc *desc = findKind(kind);
    // An unregistered kind, or one with no active list, sets the count to 0.
    if (desc == nullptr || desc->active == nullptr) {
        *count = 0;
        return nullptr;
    }
    *count = desc->activeCount;
    // The descriptor's own array is returned, not a copy.
    return desc->active;
}

ZnMaterialChannel *objectMeshChannel(int objectIndex)
{
    ZnObject *object = znGetObject(objectIndex);
    // An object with no mesh groups has no material to look up.
    if (object == nullptr || object->firstGroup == nullptr)
        return nullptr;
    return znGetMaterialChannel(object->firstGroup->material, 0);
}
