/*
 * Implements the checkpoint kind: a placed entity that holds view, fog, light, sound and music
 * settings and is linked to a previous and a next checkpoint. One field table both parses the
 * 512-byte record and copies it, field by field, to and from the entity's CheckpointSettings.
 * Registration installs seams so the targeting, child and instance code can apply a checkpoint,
 * read its path links and follow its next instance. Each think turns toward the next checkpoint
 * and blends the settings when the bound entity's two targets are this checkpoint and its next.
 * postThink animates the checkpoint with its speed tracks zeroed, so it never moves.
 */
#include "kinds/checkpoint.h"

#include <cstring>

#include "engine/engine.h"
#include "entity/child_entities.h"
#include "entity/controller.h"
#include "entity/entity_lib.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "fs/filename.h"
#include "entity/targeting.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"

namespace {


// A field the checkpoint keeps in its settings under the record's name.
#define CP_FIELD(name, offset, type, count, member, how) \
    KIND_COPY_FIELD(CheckpointConfig, CheckpointSettings, name, offset, type, count, member, member, how)

// Offsets into the 512-byte record. CP_FIELD entries are also copied to the settings member of the
// same name, with PACKED_SM, COLOUR, VALUE or APPLY choosing the conversion; scale, tracks, slots,
// flags and levelName stay in the record. A field named 1 goes to index 0 and one named 2 to index
// 1.
const KindField CHECKPOINT_FIELDS[] = {
    KIND_FIELD(CheckpointConfig, "scale", 0, U16, 4, common.head.scale, STD_NONE),
    CP_FIELD("targetOffset2", 8, U16, 3, targetOffset[1], PACKED_SM),
    CP_FIELD("targetOffset1", 16, U16, 3, targetOffset[0], PACKED_SM),
    CP_FIELD("focusOffset2", 24, U16, 3, focusOffset[1], PACKED_SM),
    CP_FIELD("focusOffset1", 32, U16, 3, focusOffset[0], PACKED_SM),
    CP_FIELD("boxOffset", 40, U16, 3, boxOffset, PACKED_SM),
    CP_FIELD("ambient2", 48, U8, 4, ambient[1], COLOUR),
    CP_FIELD("ambient1", 52, U8, 4, ambient[0], COLOUR),
    CP_FIELD("clearColour2", 56, U8, 4, clearColour[1], COLOUR),
    CP_FIELD("clearColour1", 60, U8, 4, clearColour[0], COLOUR),
    CP_FIELD("forcedView", 64, U8, 4, forcedView, COLOUR),
    CP_FIELD("aperture2", 144, U16, 3, aperture[1], PACKED_SM),
    CP_FIELD("aperture1", 152, U16, 3, aperture[0], PACKED_SM),
    KIND_FIELD(CheckpointConfig, "speedTracks", 176, U16, 15, common.head.speedTracks, STD_HEAD),
    KIND_FIELD(CheckpointConfig, "angleTracks", 206, U16, 45, common.head.angleTracks, STD_NONE),
    CP_FIELD("fogColour2", 328, U8, 4, fogColour[1], COLOUR),
    CP_FIELD("fogStart2", 332, F32, 1, fogStart[1], VALUE),
    CP_FIELD("fogEnd2", 336, F32, 1, fogEnd[1], VALUE),
    CP_FIELD("fogColour1", 340, U8, 4, fogColour[0], COLOUR),
    CP_FIELD("fogStart1", 344, F32, 1, fogStart[0], VALUE),
    CP_FIELD("fogEnd1", 348, F32, 1, fogEnd[0], VALUE),
    KIND_STD_FIELD(CheckpointConfig, objectSlotCount, 352, U16, STD_OBJECT_SLOT_COUNT),
    KIND_STD_FIELD(CheckpointConfig, objectSlots, 354, S16, STD_OBJECT_SLOTS),
    CP_FIELD("previous", 356, S16, 1, previous, VALUE),
    CP_FIELD("next", 358, S16, 1, next, VALUE),
    KIND_STD_FIELD(CheckpointConfig, kindFlags, 360, U32, STD_KIND_FLAGS),
    CP_FIELD("settingsA", 364, U32, 1, settingsA, VALUE),
    CP_FIELD("settingsB", 368, U32, 1, settingsB, VALUE),
    CP_FIELD("lodDistance", 372, U16, 4, lodDistance, PACKED_SM),
    CP_FIELD("fov2", 380, U16, 1, fov[1], PACKED_SM),
    CP_FIELD("fov1", 382, U16, 1, fov[0], PACKED_SM),
    CP_FIELD("nearDistance", 384, F32, 1, nearDistance, VALUE),
    CP_FIELD("farDistance", 388, F32, 1, farDistance, VALUE),
    CP_FIELD("reach", 392, F32, 1, reach, VALUE),
    CP_FIELD("viewAngles2", 396, S32, 4, viewAngles[1], APPLY),
    CP_FIELD("viewAngles1", 412, S32, 4, viewAngles[0], APPLY),
    CP_FIELD("masterVolume2", 428, U8, 1, volume[0][1], VALUE),
    CP_FIELD("masterVolume1", 429, U8, 1, volume[0][0], VALUE),
    CP_FIELD("musicVolume2", 430, U8, 1, volume[1][1], VALUE),
    CP_FIELD("musicVolume1", 431, U8, 1, volume[1][0], VALUE),
    CP_FIELD("effectsVolume2", 432, U8, 1, volume[2][1], VALUE),
    CP_FIELD("effectsVolume1", 433, U8, 1, volume[2][0], VALUE),
    CP_FIELD("reverb2", 438, U8, 1, reverb[1], VALUE),
    CP_FIELD("reverb1", 439, U8, 1, reverb[0], VALUE),
    CP_FIELD("separation2", 440, U16, 1, separation[1], VALUE),
    CP_FIELD("separation1", 442, U16, 1, separation[0], VALUE),
    CP_FIELD("volumeStep", 444, S8, 3, volumeStep, VALUE),
    CP_FIELD("reverbStep", 449, S8, 1, reverbStep, VALUE),
    CP_FIELD("separationStep", 450, S8, 1, separationStep, VALUE),
    CP_FIELD("songPosition", 451, U8, 1, songPosition, APPLY),
    CP_FIELD("viewDepth", 452, U8, 1, viewDepth, VALUE),
    CP_FIELD("fovStep", 453, S8, 1, fovStep, VALUE),
    CP_FIELD("fogStep", 454, S8, 1, fogStep, VALUE),
    CP_FIELD("ambientStep", 455, S8, 1, ambientStep, VALUE),
    CP_FIELD("targetOffsetStep", 456, S8, 1, targetOffsetStep, VALUE),
    CP_FIELD("viewAnglesStep", 457, S8, 1, viewAnglesStep, VALUE),
    CP_FIELD("clearStep", 458, S8, 1, clearStep, VALUE),
    CP_FIELD("forcedViewStep", 459, S8, 1, forcedViewStep, VALUE),
    CP_FIELD("apertureStep", 464, U16, 1, apertureStep, PACKED_SM),
    CP_FIELD("channels", 468, U32, 2, channels, VALUE),
    CP_FIELD("respawn", 476, S16, 1, respawn, VALUE),
    CP_FIELD("cameraAttach", 478, S16, 1, cameraAttach, VALUE),
    CP_FIELD("followFactors", 480, U8, 4, followFactors, VALUE),
    CP_FIELD("focusInstance", 488, S16, 1, focusInstance, VALUE),
    CP_FIELD("cameraTarget", 490, S16, 1, cameraTarget, VALUE),
    KIND_FIELD(CheckpointConfig, "levelName", 492, U8, 15, levelName, STD_NONE),
    CP_FIELD("focusOffsetStep", 507, S8, 1, focusOffsetStep, VALUE),
};

// Characters, cameras, backgrounds, settings and crafts reach checkpoints.
uint8_t checkpointRow(const EntityKindDesc *other)
{
    return other->id == KIND_CHARACTER || other->id == KIND_CAMERA || other->id == KIND_BACKGROUND ||
           other->id == KIND_SETTING || other->id == KIND_CRAFT;
}

// Defaults for a new record, also installed as the format's recordDefaults.
void setDefaultCheckpointSettings(void *record)
{
    CheckpointConfig *c = static_cast<CheckpointConfig *>(record);
    // -1 means no linked instance, for each of the six links.
    c->previous = c->next = c->respawn = c->focusInstance = c->cameraAttach = c->cameraTarget = -1;
    // Only the first three follow factors are set to 10; the fourth is left as it was.
    for (int i = 0; i < 3; i++)
        c->followFactors[i] = 10;
    c->channels[0] = 0xAAAAAAAAu; // channels 0-15 keep their state
    // Index 1 holds the fields named 2: fog 2 runs from 100 to 5000 and fog 1 from -100 to 2000.
    c->fogStart[1] = 100.0f;
    c->fogEnd[1] = 5000.0f;
    std::memset(c->fogColour[0], 128, sizeof c->fogColour[0]);
    c->fogStart[0] = -100.0f;
    c->fogEnd[0] = 2000.0f;
    std::memset(c->ambient[0], 50, sizeof c->ambient[0]);
    std::memset(c->clearColour[0], 128, sizeof c->clearColour[0]);
    // LOD distances come from the renderer's current values, packed sign-magnitude. A distance the
    // query leaves unwritten packs from 0.
    for (int i = 0; i < 4; i++) {
        float distance = 0.0f;
        znGetLodDistance(i, &distance);
        c->lodDistance[i] = packFloatSM(distance);
    }
    c->viewDepth = 128;
    c->fov[1] = packFloatSM(45.0f);
    c->fov[0] = packFloatSM(57.0f);
    c->nearDistance = 40.0f;
    // 128 × 400 = 51200.
    c->farDistance = 128 * 400.0f;
    c->reach = 2000.0f;
    // Every step field starts at 1. apertureStep is packed from 1.0; the others are plain signed
    // bytes.
    int8_t *steps[] = {&c->volumeStep[0], &c->volumeStep[1], &c->volumeStep[2], &c->reverbStep,
                       &c->separationStep, &c->fovStep, &c->fogStep, &c->ambientStep, &c->targetOffsetStep,
                       &c->viewAnglesStep, &c->clearStep, &c->forcedViewStep, &c->focusOffsetStep};
    for (int8_t *step : steps)
        *step = 1;
    c->apertureStep = packFloatSM(1.0f);
}


} // namespace

// Four entities and three configurations with no entity slots. A wrong tag prints a message, and
// setDefaultCheckpointSettings fills new records.
const KindFormat CHECKPOINT_FORMAT = {
    .id = KIND_CHECKPOINT,
    .name = "checkpoint",
    .extension = ".checkpoint",
    .tag = 0x43484543,
    .version = 277,
    .olderVersions = {273, 274, 275, 276},
    .recordBytes = 512,
    .poolSize = 4,
    .configCount = 3,
    .fields = CHECKPOINT_FIELDS,
    .fieldCount = std::size(CHECKPOINT_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .hasEntitySlots = false,
    .defaultScene = "checkpoint.znscene",
    .rowTest = checkpointRow,
    .badTagMessage = true,
    .recordDefaults = setDefaultCheckpointSettings,
};

namespace {

KindStorage<CheckpointEntity, CheckpointConfig, 4, 3> checkpointStore;
// Takes the defaults from the format, so both use the same function.
KindModule checkpointModule = kindModuleOf(CHECKPOINT_FORMAT, checkpointStore, CHECKPOINT_FORMAT.recordDefaults);

// The first (0, previous) or second (1, next) path link of a checkpoint.
int checkpointPathLink(Entity *checkpoint, int which)
{
    // An entity that is not a checkpoint gives -1, the same value as no link.
    CheckpointEntity *c = asCheckpoint(checkpoint);
    if (c == nullptr)
        return -1;
    return which == 0 ? c->settings.previous : c->settings.next;
}

// The next instance a checkpoint instance's configuration names (-1: none).
int checkpointNextInstance(Entity *, int instance, int16_t *next)
{
    // Reads the instance's stored configuration and ignores the entity argument. Returns 0 with
    // *next untouched when the instance is not a checkpoint or has no record.
    InstanceRecord *r = getInstanceRecord(instance);
    if (r == nullptr || r->kind != KIND_CHECKPOINT || next == nullptr)
        return 0;
    const CheckpointConfig *c = static_cast<const CheckpointConfig *>(getInstanceConfigRecord(instance));
    if (c == nullptr)
        return 0;
    *next = c->next;
    return 1;
}

} // namespace

// Each seam table is copied, given the checkpoint hooks and installed again, so the hooks already
// set by others are kept.
void registerCheckpointKind(void)
{
    KindCallbacks<checkpointModule>::registerKind();
    EntityTargetSeams target = targetSeams();
    target.checkpointApply = checkpointApply;
    target.checkpointApplyRenderSettings = checkpointApplyRenderSettings;
    setEntityTargetSeams(&target);
    EntityChildSeams child = childSeams();
    child.checkpointPathLink = checkpointPathLink;
    setEntityChildSeams(&child);
    EntityInstanceSeams instances = instanceSeams();
    instances.getCheckpointNextInstance = checkpointNextInstance;
    setEntityInstanceSeams(&instances);
}

CheckpointEntity *asCheckpoint(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_CHECKPOINT ? static_cast<CheckpointEntity *>(entity) : nullptr;
}

// Null for a null entity or one of another kind.
const CheckpointConfig *checkpointRecord(const Entity *checkpoint)
{
    if (checkpoint == nullptr || checkpoint->kind != KIND_CHECKPOINT)
        return nullptr;
    return static_cast<const CheckpointConfig *>(checkpoint->config);
}

// Copies at most sizeof levelName bytes and no more than size - 1, and always terminates. Example:
// with size 8 and the name "harbour_two", out holds "harbour". A name with a parent component
// returns 0, although out still holds it.
int checkpointLevelName(const Entity *checkpoint, char *out, int size)
{
    const CheckpointConfig *c = checkpointRecord(checkpoint);
    if (c == nullptr || out == nullptr || size <= 0)
        return 0;
    int n = 0;
    while (n < (int)sizeof c->levelName && n < size - 1 && c->levelName[n] != '\0') {
        out[n] = c->levelName[n];
        n++;
    }
    out[n] = '\0';
    if (hasParentComponent(out))
        return 0;
    return 1;
}

// Decode and encode run over the same field table, so a field added there moves in both
// directions.
void decodeCheckpointSettings(const CheckpointConfig &c, CheckpointSettings &s)
{
    copyFieldsToTarget(CHECKPOINT_FORMAT, &c, &s);
}

void encodeCheckpointSettings(const CheckpointSettings &s, CheckpointConfig &c)
{
    copyFieldsToRecord(CHECKPOINT_FORMAT, &s, &c);
}

void CheckpointEntity::applyOwnConfig(const void *record)
{
    const CheckpointConfig *c = static_cast<const CheckpointConfig *>(record);
    decodeCheckpointSettings(*c, settings);
    // The values of the fields named 2 (index 1) become the current reverb, separation and volume
    // levels.
    reverbLevel = settings.reverb[1];
    separationLevel = settings.separation[1];
    for (int i = 0; i < 3; i++)
        volumeLevels[i] = settings.volume[i][1];
    // A checkpoint has no child records and never runs the collision
    // controllers of the map and entity passes.
    entityChain = -1;
    entityCount = 0;
    flags &= ~0x800u;
    status |= 0x4 | 0x8;
}

void CheckpointEntity::storeOwnConfig(void *record) const
{
    encodeCheckpointSettings(settings, *static_cast<CheckpointConfig *>(record));
}

int CheckpointEntity::spawn()
{
    // Clears cameraModeApplied, which testAttack also clears when the bound entity misses the
    // volume.
    standardSpawn(this);
    cameraModeApplied = 0;
    return 0;
}

void CheckpointEntity::spawnPlaced()
{
    // Placement resets the music wait and the view-override blend, which spawn leaves alone.
    musicWait = 0;
    viewOverrideBlending = 0;
}

int CheckpointEntity::think()
{
    latchEntityStateFlags(this);
    // Faces the next checkpoint on every think.
    turnTowardInstance(this, settings.next, FACING_TURN_Z, 0);
    // Blending needs a valid instance and next link, and a bound entity whose two targets are this
    // checkpoint and the next one, in either order.
    Entity *bound = getInstanceEntity(target);
    if (bound != nullptr && instance >= 0 && settings.next >= 0 &&
        ((bound->targetAux == instance && bound->target == settings.next) ||
         (bound->target == instance && bound->targetAux == settings.next)))
        checkpointBlendSettings(this);
    // Music steps on every think, whether or not a blend ran.
    checkpointStepMusic(this);
    return 0;
}

int CheckpointEntity::testAttack(Entity *other)
{
    // An entity with a target touches only when it targets this checkpoint, is this checkpoint's
    // bound entity or is player controlled, and its target is itself a checkpoint. An entity
    // without a target goes straight to the volume test.
    if (other->target >= 0) {
        bool mayTouch = other->target == instance || (target >= 0 && other->instance == target) ||
                        (other->flags & ENTITY_FLAG_PLAYER) != 0;
        InstanceRecord *r = getInstanceRecord(other->target);
        if (!mayTouch || r == nullptr || r->kind != KIND_CHECKPOINT)
            return 0;
    }
    // Inside the span of its two way-points, the entity has passed here.
    if (instance >= 0 && other->target == instance && isInsideTargetSpan(other, -1, -1))
        return 0;
    // When the bound entity misses the volume, cameraModeApplied is cleared.
    int touch = testVolumes(this, other, &attackVolume, &other->bodyVolume);
    if (!touch && target >= 0 && other->instance == target)
        cameraModeApplied = 0;
    return touch;
}

int CheckpointEntity::collideEntity(Entity *)
{
    // Collisions never react; the result is always 0.
    return 0;
}

int CheckpointEntity::postThink()
{
    // Without input1 there is no step, motion or animation at all.
    if (input1 == nullptr)
        return 0;
    LevelManager *level = currentLevel;
    // Pads are read live only when the parent-mode field equals the edit mode shifted up by one.
    // Otherwise both pads are cleared.
    if (level != nullptr && (level->flags & ENTITY_FLAG_PARENT_MODE) == (LEVEL_MODE_EDIT << 1)) {
        readEntityPadsLive(this);
    } else {
        clearPadState(&pad1);
        clearPadState(&pad2);
    }
    // A checkpoint turns toward the next one but never moves.
    SpeedTrack saved[3];
    // The tracks are saved, zeroed for the step, then restored after animation, so the step sees
    // no speed, turn, impulse, gravity or drag. Only those six fields are restored; anything else
    // the step writes to the tracks is kept.
    std::memcpy(saved, speedTracks, sizeof saved);
    for (SpeedTrack &t : speedTracks) {
        t.maxSpeed = t.turnRate = t.impulse = t.gravity = t.decel = 0;
        t.trackFlags = 0;
    }
    stepEntityMotion(this);
    const EntityStepSeams &seams = stepSeams();
    // The console hook may be absent, in which case the normal animation runs.
    if (seams.consoleShown != nullptr && seams.consoleShown() != 0)
        animateEntityConsoleShown(this);
    else
        animateEntity(this, 1, 1);
    for (int i = 0; i < 3; i++) {
        speedTracks[i].maxSpeed = saved[i].maxSpeed;
        speedTracks[i].turnRate = saved[i].turnRate;
        speedTracks[i].impulse = saved[i].impulse;
        speedTracks[i].gravity = saved[i].gravity;
        speedTracks[i].decel = saved[i].decel;
        speedTracks[i].trackFlags = saved[i].trackFlags;
    }
    return 0;
}
