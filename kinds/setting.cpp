/*
 * Defines the setting kind: its record layout and defaults, and entities drawn as scenery. Spawn
 * marks the "bricksolid" configuration as solid and restarts the light cache. Each step, postThink
 * runs the controllers, cycles one piece's texture on "level099", steers the looping scenery sound
 * and kills pieces below the floor. Every setting shares settingState.sceneryVolume, which
 * getSceneryVolume exposes. Display draws plainly while the menu scroll exists; otherwise it
 * gathers lights for a few frames, then binds the cached set.
 */
#include "kinds/setting.h"

#include <cstring>

#include "engine/records.h"
#include "entity/controller.h"
#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "entity/entity_step.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "sound/sound_layer.h"

namespace {

// kindFlags: bits 0-4 entity bits 5-9, bit 5 the facing bit, bits 6-9
// unread, then entity bits 12, 14-17, 19-22 and 24-26 from bit 10 on;
// the bounce count in bits 22-25.
const KindFlagMap SETTING_FLAG_MAP = {{0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}};
// Kind-flag bit 5 carries the facing bit, which applyOwnConfig reads into SETTING_FACING and
// storeOwnConfig writes back.
constexpr uint32_t FACING_KIND_BIT = 1u << 5;
// Four bits from here: kindFlags 0x00C00000 gives (0x00C00000 >> 22) & 0xF = 3 bounces.
constexpr int BOUNCE_SHIFT = 22;

// The title menu's scroll, and the piece whose texture cycles on "level099".
constexpr int MENU_SCROLL_INSTANCE = 1027;
constexpr int CYCLING_INSTANCE = 1137;
// The countdown starts again from 16, so the frame changes once every 17 postThink calls.
constexpr int TEXTURE_CYCLE_RELOAD = 16;
// A looping scenery sound is one whose start frame lies past this.
constexpr uint16_t SCENERY_SOUND_FRAME = 100;
// The level the scenery volume drops to; climbing back one unit per step, it takes 223 steps to
// reach 255.
constexpr int QUIET_VOLUME = 32;
// A dead setting more than this far below its start height is drawn with the last draw option
// cleared.
constexpr float FALLEN_DEPTH = 32.0f;

const KindField SETTING_FIELDS[] = {
    KIND_HEAD_FIELD(SettingConfig),
    KIND_EFFECT_FIELDS(SettingConfig, 128),
    KIND_STD_FIELD(SettingConfig, objectSlotCount, 152, U8, STD_OBJECT_SLOT_COUNT),
    KIND_STD_FIELD(SettingConfig, objectSlots, 154, S16, STD_OBJECT_SLOTS),
    KIND_STD_FIELD(SettingConfig, kindFlags, 156, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(SettingConfig, effectModes, 160, U8, STD_EFFECT_MODES),
    KIND_STD_FIELD(SettingConfig, effectModes2, 161, S8, STD_EFFECT_MODES2),
    KIND_STD_FIELD(SettingConfig, effectRate, 162, U16, STD_EFFECT_RATE),
    KIND_STD_FIELD(SettingConfig, entitySlotCount, 164, U8, STD_ENTITY_SLOT_COUNT),
    KIND_STD_FIELD(SettingConfig, entitySlots, 166, S16, STD_ENTITY_SLOTS),
    KIND_STD_FIELD(SettingConfig, points, 168, U16, STD_POINTS),
    KIND_STD_FIELD(SettingConfig, timer, 170, S16, STD_TIMER),
    KIND_STD_FIELD(SettingConfig, mapCollisionId, 172, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(SettingConfig, mindId, 174, U16, STD_MIND),
    KIND_STD_FIELD(SettingConfig, entityCollisionId, 176, U16, STD_ENTITY_COLLISION),
    KIND_STD_FIELD(SettingConfig, lifetime, 180, S16, STD_LIFETIME),
};

// Settings start no collision test: balls, shots, crafts and capsules test them.
uint8_t settingRow(const EntityKindDesc *)
{
    // Returns 0 for every descriptor.
    return 0;
}

void setSettingDefaults(void *record)
{
    KindConfig *c = static_cast<KindConfig *>(record);
    setKindEffectDefaults(c);
    // A new record's entity collision defaults to the controller named "COL_CTRL_NONE".
    c->tail.entityCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_ENTITY);
}

} // namespace

const KindFormat SETTING_FORMAT = {
    .id = KIND_SETTING,
    .name = "setting",
    .extension = ".setting",
    .tag = 0x53455454,
    .version = 264,
    .olderVersions = {258, 259, 260, 261, 262, 263},
    .recordBytes = 192,
    .poolSize = 512,
    .configCount = 32,
    .fields = SETTING_FIELDS,
    .fieldCount = std::size(SETTING_FIELDS),
    .flagMap = &SETTING_FLAG_MAP,
    .defaultScene = "repere.znscene",
    .rowTest = settingRow,
};

namespace {

// The pool and configuration counts match SETTING_FORMAT's poolSize and configCount.
KindStorage<SettingEntity, SettingConfig, 512, 32> settingStore;
KindModule settingModule = kindModuleOf(SETTING_FORMAT, settingStore, setSettingDefaults);

// Shared by all settings, not per entity.
struct SettingState {
    uint8_t sceneryVolume;
};

// Starts at full volume. Each setting with a scenery sound raises it once per step, so three such
// settings climb three units a frame.
SettingState settingState = {255};

bool isCycleSetting(const Entity *e)
{
    LevelManager *level = currentLevel;
    // Both the instance number and the loaded script name must match.
    return e->instance == CYCLING_INSTANCE && level != nullptr &&
           std::strcmp(level->script.loadedScriptName, "level099") == 0;
}

// On "level099" one piece shows its texture frames 1, 2, 3 in turn.
void cycleTexture(Entity *e)
{
    NodeSlot *node = getNodeSlot(e->nodeChain, 0);
    ZnMaterialChannel *channel = node != nullptr ? objectMeshChannel(node->object) : nullptr;
    if (channel == nullptr)
        return;
    // The timer is the countdown: with timer 0, counter becomes -1, the frame advances and the
    // timer reloads to 16.
    int16_t counter = (int16_t)(e->timer - 1);
    if (counter < 0) {
        counter = TEXTURE_CYCLE_RELOAD;
        // Frames 1 and 2 step up; 3 or above, and also 0, go to 1.
        channel->frame = channel->frame >= 3 ? 1 : (uint16_t)(channel->frame + 1);
    }
    e->timer = (uint16_t)counter;
}

bool hasScenerySound(const Entity *e)
{
    ObjectSlot *object = getObjectSlot(e->objectChain, 0);
    AnimSlot *anim = object != nullptr ? getAnimSlot(object->animChain, 0) : nullptr;
    // Needs a loaded sound, a valid sound index and a start frame past 100.
    return anim != nullptr && (anim->animFlags & ANIM_SOUND_LOADED) != 0 && anim->sound >= 0 &&
           anim->soundFrame > SCENERY_SOUND_FRAME;
}

// The looping scenery sounds go quiet while the bar's life-start sound
// plays and during the level exit, then come back one unit per step.
void updateScenerySound(Entity *e)
{
    LevelManager *level = currentLevel;
    NodeSlot *node = getNodeSlot(e->nodeChain, 0);
    if (level == nullptr || node == nullptr)
        return;
    int voice = node->voice;
    uint8_t &volume = settingState.sceneryVolume;
    Entity *bar = getInstanceEntity(level->playerInstance[0]);
    // Without the player's entity, the volume neither drops nor climbs here; only the exit test
    // below applies.
    if (bar != nullptr) {
        NodeSlot *barNode = getNodeSlot(bar->nodeChain, 0);
        bool startSound = (bar->stateBits & STATE_START) != 0 && barNode != nullptr &&
                          (barNode->nodeFlags & NODE_VOICE) != 0 && !isVoiceStopped(barNode->voice);
        if (startSound) {
            volume = QUIET_VOLUME;
            if (voice != 0)
                setVoiceVolume(voice, QUIET_VOLUME);
        } else {
            // The cap keeps the byte from wrapping from 255 to 0.
            if (volume < 255)
                volume++;
            setVoiceVolume(voice, volume);
        }
    }
    // Tested after the bar, so during an exit the quiet level overrides the step's climb.
    if ((level->levelFlags & LEVEL_FLAG_EXIT) != 0) {
        volume = QUIET_VOLUME;
        if (voice != 0)
            setVoiceVolume(voice, QUIET_VOLUME);
    }
}

} // namespace

// Registers the module through the shared template's callbacks.
void registerSettingKind(void) { KindCallbacks<settingModule>::registerKind(); }

SettingEntity *asSetting(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_SETTING ? static_cast<SettingEntity *>(entity) : nullptr;
}

int getSceneryVolume(void)
{
    return settingState.sceneryVolume;
}

// ---- SettingEntity ----

void SettingEntity::applyOwnConfig(const void *record)
{
    const KindConfig *c = static_cast<const KindConfig *>(record);
    // Only the facing bit is replaced; the other settingBits stay.
    settingBits = (uint8_t)((settingBits & ~SETTING_FACING) | ((c->tail.kindFlags & FACING_KIND_BIT) ? SETTING_FACING : 0));
    // The reload value keeps the record's count after bounceCount is used up.
    bounceReload = bounceCount = (uint8_t)((c->tail.kindFlags >> BOUNCE_SHIFT) & 0xF);
}

void SettingEntity::storeOwnConfig(void *record) const
{
    KindConfig *c = static_cast<KindConfig *>(record);
    // Only the facing bit is written back; the bounce bits already in the record stay as they are.
    c->tail.kindFlags = (settingBits & SETTING_FACING) ? (c->tail.kindFlags | FACING_KIND_BIT)
                                                       : (c->tail.kindFlags & ~FACING_KIND_BIT);
}

int SettingEntity::spawn()
{
    standardSpawn(this);
    InstanceRecord *r = getInstanceRecord(instance);
    // The name is compared with its terminator: "bricksolid2" is no solid brick.
    if (r != nullptr && strncmp(r->configName, "bricksolid", sizeof r->configName) == 0)
        stateBits |= STATE_SOLID;
    // Clearing the flag makes display gather lights again from the start.
    settingBits &= (uint8_t)~SETTING_LIGHTS_CACHED;
    lightGatherFrames = SETTING_LIGHT_GATHER_FRAMES;
    return 0;
}

int SettingEntity::collideEntity(Entity *other)
{
    // Unplaced entities (instance -1) never run the collision controller.
    if (instance != -1)
        runEntityCollisionController(this, other);
    return 0;
}

int SettingEntity::postThink()
{
    stepEntityControllers(this);
    if (isCycleSetting(this))
        cycleTexture(this);
    if (hasScenerySound(this))
        updateScenerySound(this);
    // Pieces that fall below SETTING_FLOOR_Z are killed.
    if (position.z < SETTING_FLOOR_Z)
        killEntity(this);
    return 0;
}

int SettingEntity::display()
{
    LevelManager *level = currentLevel;
    // Only the value 1 suspends drawing.
    if (level != nullptr && level->levelSuspended == 1)
        return 0;
    // Settings are never bounds-tested or culled.
    flags &= ~(ENTITY_FLAG_VIEW_CULLING | ENTITY_FLAG_OUT_OF_VIEW);
    int facing = settingBits & SETTING_FACING;
    Entity *menu = getInstanceEntity(MENU_SCROLL_INSTANCE);
    // While the title menu's scroll exists, settings skip lights and level passes; they tint by
    // effect bit 0 only while the effect-colour status is set.
    if (menu != nullptr && menu->kind == KIND_SCROLL) {
        int t = (status & ENTITY_STATUS_EFFECT_COLOUR) != 0 ? (effectModes & 1) : 0;
        drawEntityMeshes(this, 1, 1, 1, facing, 0, 0, 0, t, 0, 1);
        return 0;
    }
    // With N gather frames, lights are gathered on N + 1 frames: the frame that finds the counter
    // at 0 sets the flag and still gathers.
    if ((settingBits & SETTING_LIGHTS_CACHED) == 0) {
        if (lightGatherFrames == 0)
            settingBits |= SETTING_LIGHTS_CACHED;
        else
            lightGatherFrames--;
        gatherEntityLightSet(this, cachedLights, cachedLightLevels);
    } else {
        // Later frames bind the eight cached lights and their levels.
        for (int i = 0; i < 8; i++)
            bindEntityLight(i, cachedLights[i], 0, cachedLightLevels[i]);
    }
    InstanceRecord *r = getInstanceRecord(instance);
    // Death counts only when the instance record exists, because its start height is needed.
    bool dead = (stateBits & STATE_DEAD) != 0 && r != nullptr;
    int fallen = dead && position.z < r->startPosition[2] - FALLEN_DEPTH;
    drawEntityMeshes(this, 1, dead ? 1 : 0, 0, facing, 0, 0, 0, 0, 0, fallen ? 0 : 1);
    drawLevelPasses(this);
    return 0;
}
