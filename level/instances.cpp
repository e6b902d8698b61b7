// The instance table's services: records looked up, defined, cleared,
// stored from and restored to their entities, and their configurations and
// input recordings bound by name.
#include "level/instances.h"

#include "level/instance_runtime.h"
#include "level/level_local.h"

#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/sequence.h"
#include "entity/config_slot.h"
#include "entity/entity_lib.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "raster/list_memory.h"
#include "raster/texture.h"
#include "sound/sample_bank.h"
#include "sound/sound_layer.h"

#include <mikmod.h>

#include <cstdio>
#include <cstring>

namespace {

// Holds the recording hooks that setInstanceRecordingOps installs. Being a zero-initialised
// global, every hook is null until then, so the wrappers below fall back to -1 or to doing
// nothing.
struct InstancesState {
    InstanceRecordingOps recordingOps;
};

InstancesState instancesState;

// Cuts a name at its last '.'.
void cutExtension(char *name)
{
    // Only the last dot counts, so "a.b.rec" becomes "a.b"; a name with no dot is left as it is.
    char *dot = strrchr(name, '.');
    if (dot != nullptr)
        *dot = '\0';
}

// Runs fn with the data folder as current directory, then restores the
// previous one.
template <class Fn>
void inDataFolder(int folder, Fn fn)
{
    char previous[DATA_FOLDER_PATH_MAX];
    // The previous directory is restored only when it could be read. If the folder lookup gives
    // null, fn simply runs in whatever directory is current.
    int saved = getCurrentDir(previous);
    const char *dir = getDataFolder(folder, 1);
    if (dir != nullptr)
        changeDir(dir);
    fn();
    if (saved)
        changeDir(previous);
}

// For a used record, this turns its configuration name into a handle for the record's kind. An
// empty name, a negative handle or a handle with bit 15 set falls back to "defaultConfig". That
// fallback's result is stored as it comes, even when negative.
void resolveConfigOf(InstanceRecord *r)
{
    if ((r->state & INSTANCE_USED) == 0)
        return;
    int handle = -1;
    // The name comes from file data and may fill all 15 bytes, so the last byte is forced to the
    // terminator before any string call.
    r->configName[sizeof r->configName - 1] = '\0';
    if (r->configName[0] != '\0') {
        cutExtension(r->configName);
        handle = acquireConfig(r->configName, r->kind);
    }
    // A handle with bit 15 set would turn negative when cast to int16_t below, so it is treated
    // like a failed lookup.
    if (handle < 0 || (handle & 0x8000) != 0)
        handle = acquireConfig("defaultConfig", r->kind);
    r->configHandle = (int16_t)handle;
}

// Binds a used record's recording, loading it from the recordings folder
// (data folder 9): the folder becomes the current directory only when there
// is a file to load.
void bindRecordingOf(InstanceRecord *r)
{
    if ((r->state & INSTANCE_USED) == 0)
        return;
    r->recordingName[sizeof r->recordingName - 1] = '\0';
    // An empty name means no recording; -1 is the sentinel that the release and restart paths
    // test.
    if (r->recordingName[0] == '\0') {
        r->recording = -1;
        return;
    }
    cutExtension(r->recordingName);
    // When called from bindAllInstanceRecordings this nests inside the folder-0 switch. Since
    // inDataFolder restores the previous directory, folder 0 is current again after each record.
    inDataFolder(9, [r] { r->recording = (int16_t)loadInstanceRecording(r->recordingName); });
}

// Only the current pose, flags and links are reset; kind, configuration, recording and state bits
// stay as they are.
void resetCurrentToStart(InstanceRecord *r)
{
    memcpy(r->position, r->startPosition, sizeof r->position);
    memcpy(r->localOrientation, r->startLocalOrientation, sizeof r->localOrientation);
    memcpy(r->orientation, r->startOrientation, sizeof r->orientation);
    r->flags = r->startFlags;
    memcpy(r->links, r->startLinks, sizeof r->links);
}

InstanceRecord *recordOfEntity(const Entity *entity)
{
    // The entity's instance index is bounds-checked by getInstanceRecord, so an index beyond the
    // script's records gives null.
    return entity != nullptr ? getInstanceRecord(entity->instance) : nullptr;
}

} // namespace

void setInstanceRecordingOps(const InstanceRecordingOps *ops)
{
    // Passing null installs all-null hooks: loads then give -1 and the other calls do nothing.
    instancesState.recordingOps = ops != nullptr ? *ops : InstanceRecordingOps{};
}

int loadInstanceRecording(const char *name)
{
    const auto &ops = instancesState.recordingOps;
    return ops.loadInputRecording != nullptr ? ops.loadInputRecording(name) : -1;
}

void releaseInstanceRecording(int index)
{
    if (instancesState.recordingOps.releaseInputRecording != nullptr)
        instancesState.recordingOps.releaseInputRecording(index);
}

void restartInstanceRecording(Entity *entity, int index)
{
    if (instancesState.recordingOps.restartInputRecording != nullptr)
        instancesState.recordingOps.restartInputRecording(entity, index);
}

void stepInstanceRecording(Entity *entity)
{
    const auto &ops = instancesState.recordingOps;
    if (ops.stepInputRecording != nullptr)
        ops.stepInputRecording(entity);
    // The pad update runs even when no step hook is installed.
    if (ops.updatePadEdgesAndMasks != nullptr)
        ops.updatePadEdgesAndMasks(entity);
}

uint8_t behaviourFromFlags(uint16_t word)
{
    // Word bit 0 goes to byte bit 0, word bit 1 to byte bit 2, and bits 3-7 are kept. Example:
    // word 0x0B gives 0x01 | 0x04 | 0x08 = 0x0D.
    return (uint8_t)((word & 0x1) | ((word & 0x2) << 1) | (word & 0xF8));
}

uint16_t flagsFromBehaviour(uint8_t byte)
{
    // This is the inverse mapping: byte 0x0D gives 0x01 | 0x02 | 0x08 = 0x0B. Byte bit 1 and word
    // bits above 7 are lost on a round trip.
    return (uint16_t)((byte & 0x1) | ((byte & 0x4) >> 1) | (byte & 0xF8));
}

void packQuatFloats(PackedQuat &out, const float q[4])
{
    uint16_t *words[4] = {&out.x, &out.y, &out.z, &out.w};
    for (int k = 0; k < 4; k++) {
        uint32_t bits;
        // memcpy reads the float's bits without breaking aliasing rules. Keeping the upper 16 bits
        // keeps the sign, the exponent and the top 7 mantissa bits. So 1.0f (0x3F800000) survives
        // exactly, while most other values are truncated.
        memcpy(&bits, &q[k], sizeof bits);
        *words[k] = (uint16_t)(bits >> 16);
    }
}

void unpackQuatFloats(float q[4], const PackedQuat &packed)
{
    const uint16_t words[4] = {packed.x, packed.y, packed.z, packed.w};
    for (int k = 0; k < 4; k++) {
        // The dropped low mantissa bits come back as zero.
        uint32_t bits = (uint32_t)words[k] << 16;
        memcpy(&q[k], &bits, sizeof bits);
    }
}

void setIdentityQuat(float q[4])
{
    q[0] = q[1] = q[2] = 0.0f;
    // Components are in x, y, z, w order, with w last.
    q[3] = 1.0f;
}

int instanceRecordLimit(const LevelManager *level)
{
    if (level == nullptr || level->instanceTable == nullptr || level->script.instancesInUse <= 0)
        return 0;
    uint32_t inUse = (uint32_t)level->script.instancesInUse;
    // Example: 300 records in use with room for 256 gives 256. A missing table or a count of zero
    // or below gives 0.
    return (int)(inUse < level->maxInstances ? inUse : level->maxInstances);
}

InstanceRecord *instanceRecordAt(int i)
{
    LevelManager *level = currentLevel;
    // This checks only the arena capacity, not instancesInUse, so it reaches records the script
    // has not defined yet.
    if (level == nullptr || level->instanceTable == nullptr || i < 0 || (uint32_t)i >= level->maxInstances)
        return nullptr;
    // Records sit back to back at INSTANCE_RECORD_SIZE bytes, which the header's static_assert
    // ties to sizeof(InstanceRecord).
    return reinterpret_cast<InstanceRecord *>(level->instanceTable) + i;
}

InstanceRecord *getInstanceRecord(int i)
{
    if (i < 0 || i >= instanceRecordLimit(currentLevel))
        return nullptr;
    return instanceRecordAt(i);
}

// Because it uses instanceRecordAt, this can define a record beyond instancesInUse. A used record
// is cleared first so that its entity, configuration and recording are released.
void setInstanceKind(int kind, int i)
{
    InstanceRecord *r = instanceRecordAt(i);
    if (r == nullptr)
        return;
    if (r->state & INSTANCE_USED)
        clearInstance(i);
    r->entity = nullptr;
    r->kind = (uint16_t)kind;
    // The bits are OR-ed in after clearInstance has zeroed the state. The record therefore ends as
    // used and dormant, with no entity.
    r->state |= INSTANCE_DORMANT | INSTANCE_USED;
}

void clearInstance(int i)
{
    InstanceRecord *r = instanceRecordAt(i);
    if (r == nullptr)
        return;
    // Releases happen only for used records, because an unused record's fields were never bound.
    if (r->state & INSTANCE_USED) {
        if (r->entity != nullptr)
            detachInstanceEntity(r->entity);
        releaseInstanceConfig(i);
        if (r->recording >= 0)
            releaseInstanceRecording(r->recording);
    }
    // The memset wipes the names, the entity pointer and the state.
    memset(r, 0, sizeof *r);
    setIdentityQuat(r->startLocalOrientation);
    setIdentityQuat(r->startOrientation);
    setIdentityQuat(r->localOrientation);
    setIdentityQuat(r->orientation);
    // Zero is a valid handle, so -1 is required for releaseInstanceConfig and clearInstance to
    // skip the release the next time.
    r->configHandle = -1;
    r->recording = -1;
    for (int k = 0; k < 4; k++)
        r->startLinks[k] = r->links[k] = -1;
}

void clearAllInstances(void)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    // The loaded script's name is emptied before the records go.
    level->script.loadedScriptName[0] = '\0';
    detachLevelEntities(3, 0);
    int n = instanceRecordLimit(level);
    // Only records below the limit are cleared; instancesInUse itself is not changed here.
    for (int i = 0; i < n; i++)
        clearInstance(i);
    // The level's objects are gone: the 3D engine gives back what its
    // vertex, key, list and texture memories held for them.
    znCompactVertexMemory();
    znCompactKeyMemory();
    znCompactListMemory();
    znCompactTextureMemory();
    EntityKindDesc *setting = findKind(KIND_SETTING);
    if (setting == nullptr || setting->configSlots == nullptr)
        return;
    // Slot 0 is skipped. Each slot with bit 0 set keeps only that bit while the kind's delete hook
    // runs; it is then zeroed and counted out of configsInUse, which never drops below 0.
    for (uint32_t slot = 1; slot < setting->configCount; slot++) {
        ConfigSlot &s = setting->configSlots[slot];
        if ((s.flags & 1) == 0)
            continue;
        s.flags &= 1;
        if (setting->deleteConfig != nullptr)
            setting->deleteConfig((int)slot);
        s.flags = 0;
        if (setting->configsInUse > 0)
            --setting->configsInUse;
    }
}

void saveInstanceStart(Entity *entity)
{
    InstanceRecord *r = recordOfEntity(entity);
    if (r == nullptr)
        return;
    // Only x, y and z are copied; the fourth float of startPosition is left as it was.
    memcpy(r->startPosition, &entity->position, 3 * sizeof(float));
    unpackQuatFloats(r->startOrientation, entity->orientation);
    unpackQuatFloats(r->startLocalOrientation, entity->localOrientation);
}

void saveInstancePair1(Entity *entity)
{
    InstanceRecord *r = recordOfEntity(entity);
    if (r == nullptr)
        return;
    // The target pair goes into startLinks 0 and 1, matching the order that restoreInstance reads
    // back.
    r->startLinks[0] = entity->target;
    r->startLinks[1] = entity->targetAux;
}

void saveInstancePair2(Entity *entity)
{
    InstanceRecord *r = recordOfEntity(entity);
    if (r == nullptr)
        return;
    // The attach pair goes into startLinks 2 and 3.
    r->startLinks[2] = entity->attachTarget;
    r->startLinks[3] = entity->attachAux;
}

void saveInstanceFlags(Entity *entity)
{
    InstanceRecord *r = recordOfEntity(entity);
    if (r != nullptr)
        r->startFlags = flagsFromBehaviour(entity->behaviour);
}

void storeEntityInInstance(Entity *entity)
{
    InstanceRecord *r = recordOfEntity(entity);
    if (r == nullptr)
        return;
    // A record with a recording that is not marked as keeping its state has its current fields
    // reset to the start state, so it replays from the start. Otherwise the entity is snapshotted
    // into the current fields.
    if (r->recording >= 0 && (r->state & INSTANCE_KEEPS_STATE) == 0) {
        resetCurrentToStart(r);
    } else {
        memcpy(r->position, &entity->position, 3 * sizeof(float));
        unpackQuatFloats(r->orientation, entity->orientation);
        unpackQuatFloats(r->localOrientation, entity->localOrientation);
        r->links[0] = entity->target;
        r->links[1] = entity->targetAux;
        r->links[2] = entity->attachTarget;
        r->links[3] = entity->attachAux;
        r->flags = flagsFromBehaviour(entity->behaviour);
        // A restart flag on the entity drops KEEPS_STATE, so the next store with a recording
        // resets to the start again.
        if (entity->flags & ENTITY_FLAG_RESTART)
            r->state &= (uint8_t)~INSTANCE_KEEPS_STATE;
        else
            r->state |= INSTANCE_KEEPS_STATE;
    }
    // The marker bit mirrors entity flag bit 0 on both branches.
    if (entity->flags & ENTITY_FLAG_INSTANCE_MARKER)
        r->state |= INSTANCE_MARKER;
    else
        r->state &= (uint8_t)~INSTANCE_MARKER;
}

void restoreInstance(int i)
{
    if (i < 0)
        return;
    Entity *e = getInstanceEntity(i);
    InstanceRecord *r = getInstanceRecord(i);
    if (r == nullptr)
        return;
    // With no entity bound, only a used record's current fields go back to the start state.
    if (e == nullptr) {
        if (r->state & INSTANCE_USED)
            resetCurrentToStart(r);
        return;
    }
    e->applyConfig(e->config);
    e->prevStateBits = 0;
    e->stateBits = 0;
    // The entity is put back at the record's start pose and links before the alignment, pad, track
    // and node updates below run on it.
    memcpy(&e->position, r->startPosition, sizeof r->startPosition);
    packQuatFloats(e->orientation, r->startOrientation);
    packQuatFloats(e->localOrientation, r->startLocalOrientation);
    e->checkpoint = -1;
    e->target = r->startLinks[0];
    e->targetAux = r->startLinks[1];
    e->attachTarget = r->startLinks[2];
    e->attachAux = r->startLinks[3];
    e->behaviour = behaviourFromFlags(r->startFlags);
    alignToTargetSegment(e, 0, 0);
    alignToAttachTarget(e);
    activateTargetCheckpoint(e);
    resetEntityPadState(e);
    resetEntityTracks(e);
    syncEntityRotationTracks(e);
    updateEntityNodeTransforms(e);
    // The restart receives the entity's own recording field.
    restartInstanceRecording(e, e->recording);
}

void restoreAllInstances(LevelManager *level)
{
    // The count comes from the given level, but restoreInstance looks records up through
    // currentLevel.
    int n = instanceRecordLimit(level);
    for (int i = 0; i < n; i++)
        restoreInstance(i);
}

int findFreeInstance(void)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return -1;
    // This scans the whole capacity and returns the first record without INSTANCE_USED. It gives
    // -1 when every record is used or there is no level.
    for (uint32_t i = 0; i < level->maxInstances; i++) {
        InstanceRecord *r = instanceRecordAt((int)i);
        if (r != nullptr && (r->state & INSTANCE_USED) == 0)
            return (int)i;
    }
    return -1;
}

void resolveInstanceConfig(int i)
{
    InstanceRecord *r = getInstanceRecord(i);
    if (r == nullptr)
        return;
    inDataFolder(DATA_FOLDER_ENTITIES, [r] { resolveConfigOf(r); });
}

void resolveAllInstanceConfigs(void)
{
    int n = instanceRecordLimit(currentLevel);
    // The limit is taken before the directory switch, which then happens once for every record.
    // Unused records are skipped inside resolveConfigOf.
    inDataFolder(DATA_FOLDER_ENTITIES, [n] {
        for (int i = 0; i < n; i++)
            resolveConfigOf(instanceRecordAt(i));
    });
}

void releaseInstanceConfig(int i)
{
    InstanceRecord *r = instanceRecordAt(i);
    // configHandle is left unchanged here; clearInstance resets it to -1 afterwards.
    if (r != nullptr && r->configHandle >= 0)
        releaseConfig(r->configHandle, r->kind);
}

void bindInstanceRecording(int i)
{
    InstanceRecord *r = getInstanceRecord(i);
    if (r == nullptr)
        return;
    bindRecordingOf(r);
}

void bindAllInstanceRecordings(void)
{
    int n = instanceRecordLimit(currentLevel);
    // Folder 0 is made current around the loop; each record with a name then switches to folder 9
    // for its own load.
    inDataFolder(0, [n] {
        for (int i = 0; i < n; i++)
            bindInstanceRecording(i);
    });
}

// Respawns the entity of a record whose recording changed, keeping the
// focus on it when it was a player view.
static void respawnWithRecording(int i, InstanceRecord *r, int recording)
{
    LevelManager *level = currentLevel;
    Entity *e = r->entity;
    bool wasView = false;
    // The focus is moved to the new entity only if the old one was one of the player slots'
    // entities.
    for (int k = 0; k < LEVEL_PLAYER_SLOTS; k++)
        wasView = wasView || level->playerSlotEntity[k] == e;
    detachInstanceEntity(e);
    if (r->recording >= 0)
        releaseInstanceRecording(r->recording);
    r->recording = (int16_t)recording;
    // The old entity is detached and the old recording released before the spawn, so the new
    // entity starts with the new recording index.
    Entity *spawned = spawnInstance(i, nullptr);
    if (spawned != nullptr && wasView)
        setFocusEntity(spawned);
    // The restore targets the level's selected instance, which can be a different record from i.
    restoreInstance(level->selectedInstance);
}

void unbindInstanceRecording(int i)
{
    InstanceRecord *r = getInstanceRecord(i);
    if (r == nullptr || r->recording < 0)
        return;
    // The name is emptied first, so a later bindInstanceRecording leaves the record without a
    // recording.
    r->recordingName[0] = '\0';
    // A dormant record, or one with no entity, only needs its recording released; no respawn is
    // needed.
    if (r->entity == nullptr || (r->state & INSTANCE_DORMANT)) {
        releaseInstanceRecording(r->recording);
        r->recording = -1;
        return;
    }
    respawnWithRecording(i, r, -1);
}

void setInstanceRecording(int i, const char *name)
{
    InstanceRecord *r = getInstanceRecord(i);
    if (r == nullptr || name == nullptr)
        return;
    // At most 15 characters are copied, so "walk.rec" becomes "walk" once the extension is cut.
    size_t n = strnlen(name, sizeof r->recordingName - 1);
    memcpy(r->recordingName, name, n);
    r->recordingName[n] = '\0';
    cutExtension(r->recordingName);
    int recording = -1;
    // The load runs before the dormant check, so both paths get the new index. A failed load
    // leaves the record with -1 and its old recording released.
    inDataFolder(9, [&] { recording = loadInstanceRecording(r->recordingName); });
    if (r->entity == nullptr || (r->state & INSTANCE_DORMANT)) {
        if (r->recording >= 0)
            releaseInstanceRecording(r->recording);
        r->recording = (int16_t)recording;
        return;
    }
    respawnWithRecording(i, r, recording);
}

void printInstanceUsage(void)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    int counts[17] = {};
    // The loop runs to instancesInUse rather than the limit; instanceRecordAt returns null past
    // the capacity.
    int n = level->script.instancesInUse;
    for (int i = 0; i < n; i++) {
        InstanceRecord *r = instanceRecordAt(i);
        // Only kinds 0 to 16 are counted.
        if (r != nullptr && (r->state & INSTANCE_USED) && r->kind < 17)
            counts[r->kind]++;
    }
    for (uint32_t kind = 0; kind < 17; kind++) {
        if (counts[kind] == 0)
            continue;
        EntityKindDesc *desc = findKind(kind);
        if (desc == nullptr)
            continue;
        // The kind's name is copied and terminated because the stored field may fill its whole
        // size.
        char name[sizeof desc->name];
        memcpy(name, desc->name, sizeof name);
        name[sizeof name - 1] = '\0';
        // The "s" form is used for any count other than 1.
        printf(counts[kind] == 1 ? "%d %s used with %d configs used for a max of:%d configs.\n"
                                 : "%d %ss used with %d configs used for a max of:%d configs.\n",
               counts[kind], name, (int)desc->configsInUse, (int)desc->configCount);
        printf("%d instances reached for a max of:%d defined\n", (int)desc->activeHighWater, (int)desc->poolSize);
    }
}

// ---- Sound ----

namespace {

struct LevelSoundState {
    LevelSoundSeams seams;
};

// This is zero-initialised, so there is no follow range and positionalMix gives 0 until seams are
// installed.
LevelSoundState levelSound;

} // namespace

int positionalMix(Entity *entity, int stepPan, float *volume, float *pan)
{
    LevelManager *level = currentLevel;
    Entity *camera = level != nullptr ? level->focusEntity : nullptr;
    float r = 0, inverse = 0, inverseSquared = 0;
    if (entity == nullptr || camera == nullptr || levelSound.seams.followRange == nullptr ||
        !levelSound.seams.followRange(camera, &r, &inverse, &inverseSquared))
        return 0;
    const float *p = getEntityWorldPositionPtr(entity);
    float dx = p[0] - camera->position.x;
    float dy = p[1] - camera->position.y;
    float dz = p[2] - camera->position.z;
    // Volume falls off with the squared distance over r squared, clamped at 1. Example: a sound at
    // half the range gives x = 0.25 and volume 0.75; at or beyond the range the volume is 0.
    float x = (dx * dx + dy * dy + dz * dz) * inverseSquared;
    *volume = 1.0f - (x < 1.0f ? x : 1.0f);
    *pan = 0.5f;
    // Without a node chain or an object, the pan stays centred at 0.5 and the call still returns
    // 1.
    NodeSlot *node = entity->nodeChain >= 0 ? getNodeSlot(entity->nodeChain, 0) : nullptr;
    const float *m = node != nullptr && node->object >= 0 ? znGetObjectTransform(node->object, 0) : nullptr;
    if (m != nullptr) {
        float tx = m[12];
        // A camera without a sound range (follow factors 0) does not fade
        // or pan its sounds.
        float q = r == 0.0f ? 0.0f : stepPan ? -(tx * 8.0f * inverse) : -tx / (0.125f * r);
        // Example: r = 16, tx = 1 and inverse = 1/16 give q = -0.5 on both branches, so the pan is
        // 0. q is clamped so that pan stays in 0..1.
        q = q < -0.5f ? -0.5f : (q > 0.5f ? 0.5f : q);
        *pan = q + 0.5f;
    }
    return 1;
}

void setLevelSoundSeams(const LevelSoundSeams *seams)
{
    levelSound.seams = seams != nullptr ? *seams : LevelSoundSeams{};
}

const LevelSoundSeams &levelSoundSeams()
{
    return levelSound.seams;
}

void setSoundVolume(int value, int channel)
{
    if (currentLevel == nullptr || channel < 0 || channel > 2)
        return;
    // Only the low 7 bits of value are used, so 200 becomes 72, which is then scaled by the
    // channel's factor. Channel 0 is the master volume, 1 the music and 2 the effects.
    int volume = (int)((float)(value & 127) * currentLevel->volumeScale[channel]);
    if (channel == 0)
        setMasterVolume(volume);
    else if (channel == 1)
        setMusicVolume(volume);
    else
        setEffectsVolume(volume);
}

int playPositionalSample(Entity *entity, int sample, uint32_t flags, int frequency)
{
    float volume = 0, pan = 0.5f;
    // With no usable mix the sample is not played and -1 is returned.
    if (!positionalMix(entity, 0, &volume, &pan))
        return -1;
    return playSample(sample, flags, pan, volume, frequency);
}

void updatePositionalVoice(Entity *entity, int voice, int frequency)
{
    float volume = 0, pan = 0.5f;
    // Voices outside the table, a sound system that has not started, or a failed mix leave the
    // voice untouched.
    if (voice < 0 || voice >= SOUND_VOICE_TABLE || !soundSystemStarted() || !positionalMix(entity, 1, &volume, &pan))
        return;
    // Pan and volume in 0..1 are scaled to the mixer's 0..255 range.
    Voice_SetPanning((SBYTE)voice, (ULONG)(int)(pan * 255.0f));
    Voice_SetVolume((SBYTE)voice, (UWORD)(int)(volume * 255.0f));
    // A frequency of 0 keeps the voice's current frequency.
    if (frequency != 0)
        Voice_SetFrequency((SBYTE)voice, (ULONG)frequency);
}

void stopPositionalVoice(int voice)
{
    stopSampleVoice(voice);
}
