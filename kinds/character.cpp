/*
 * Implements the character kind: its record format and defaults, the module and file loader it
 * registers, and the per-entity callbacks. spawn resets pad and animation state, builds the
 * instance, starts the hero's blink and fills its lives. think marks a fall below the level as
 * death, opens a pirate's walking directions, shows the node for the highest weapon bit, and caps
 * and publishes the hero's counters. postThink steps the controllers and turns bust and head,
 * display blinks and draws, and remove spends a life and then restarts the hero or starts the
 * game-over switch. Lives and counters live in the current level's per-player arrays, which are
 * matched to the entity by its instance number.
 */
#include "kinds/character.h"

#include <cstring>

#include "engine/object.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "entity/collision_volumes.h"
#include "entity/controller.h"
#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "entity/entity_queries.h"
#include "entity/entity_seams.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/camera.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/input.h"
#include "port/glfw2.h"

namespace {

// The behaviour bit that remove clears when a life is still left.
constexpr uint8_t DEAD_MARK = 0x04;
// Two behaviour bits (0x08 and 0x10) that postThink clears on every step, after the controllers
// have run.
constexpr uint8_t CORNER_EVENT = 0x18;
// The three weapon state bits (19 to 21). spawn keeps only these, and think shows node 3, 4 or 5
// for the highest one that is set.
constexpr uint64_t WEAPON_BITS = stateBit(19) | stateBit(20) | stateBit(21);

// The pirate's box for the characters ahead of and behind it; the cone
// angles of the look-target searches (4096ths of a turn; outside the cone
// of a is within a units of straight ahead).
const float PIRATE_CONTACT_BOX[3] = {14000.0f, 8000.0f, 3000.0f};
// Used by a pirate's think for both its ahead and behind contact searches.
constexpr int AHEAD_CONE = 1012;
// The cone the hero uses when looking for characters and for bonuses.
constexpr int CHARACTER_CONE = 967;
// The narrower cone the hero uses when looking for settings.
constexpr int SETTING_CONE = 739;
// The cone a pirate uses to test whether player 0's hero is in view before looking at it.
constexpr int PIRATE_LOOK_CONE = 853;
// A pirate's own volume corners are scaled by 1.5 before the contact test, so contact is found
// before the two volumes actually meet.
constexpr float CONTACT_ENLARGEMENT = 1.5f;

// Maps each file field to its byte offset in the 176-byte record. The STD_ entries fill the common
// tail; sightBox, grenades and ammo belong to the character.
const KindField CHARACTER_FIELDS[] = {
    KIND_HEAD_FIELD(CharacterConfig),
    KIND_FIELD(CharacterConfig, "sightBox", 128, U16, 3, sightBox, STD_NONE),
    KIND_STD_FIELD(CharacterConfig, mapCollisionId, 136, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(CharacterConfig, mindId, 138, U16, STD_MIND),
    KIND_STD_FIELD(CharacterConfig, entityCollisionId, 140, U16, STD_ENTITY_COLLISION),
    KIND_FIELD(CharacterConfig, "grenades", 142, U16, 1, grenades, STD_NONE),
    KIND_STD_FIELD(CharacterConfig, timer, 144, U16, STD_TIMER),
    KIND_FIELD(CharacterConfig, "ammo", 146, U16, 1, ammo, STD_NONE),
    KIND_STD_FIELD(CharacterConfig, objectSlotCount, 148, U16, STD_OBJECT_SLOT_COUNT),
    KIND_STD_FIELD(CharacterConfig, objectSlots, 150, S16, STD_OBJECT_SLOTS),
    KIND_STD_FIELD(CharacterConfig, kindFlags, 152, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(CharacterConfig, entitySlotCount, 156, U16, STD_ENTITY_SLOT_COUNT),
    KIND_STD_FIELD(CharacterConfig, entitySlots, 158, S16, STD_ENTITY_SLOTS),
    KIND_STD_FIELD(CharacterConfig, lifetime, 160, U16, STD_LIFETIME),
    KIND_STD_FIELD(CharacterConfig, points, 164, U32, STD_POINTS),
};

// Collision row test: returns 1 when the other kind is the character kind and 0 for any other
// kind.
uint8_t characterRow(const EntityKindDesc *other)
{
    return other->id == KIND_CHARACTER;
}

// Fills a new record: the NONE map, mind and entity collision controllers (looked up by name), a
// lifetime of 240, a timer of 400, one grenade and 50 rounds.
void setCharacterDefaults(void *record)
{
    CharacterConfig *c = static_cast<CharacterConfig *>(record);
    KindTail &tail = c->common.tail;
    tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
    tail.entityCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_ENTITY);
    tail.lifetime = 240;
    tail.timer = 400;
    c->grenades = 1;
    c->ammo = 50;
}

// Legs, bust and head: the scenes of object slots 1 and 2 (slot 0's is the
// format's default scene).
void nameCharacterScenes(void *record)
{
    // The record's object slot chain. A slot that is missing from it is skipped, not created.
    int chain = static_cast<CharacterConfig *>(record)->common.tail.objectSlots;
    const char *scenes[2] = {"character_bust.znscene", "character_tete.znscene"};
    for (int k = 0; k < 2; k++) {
        ObjectSlot *slot = getObjectSlot(chain, k + 1);
        // snprintf cuts a scene name that is longer than the slot's buffer and always terminates
        // it.
        if (slot != nullptr)
            std::snprintf(slot->sceneName, sizeof slot->sceneName, "%s", scenes[k]);
    }
}


} // namespace

// The character file format: version 266 with the older versions listed beside it, CHARACTER_POOL
// entities, CHARACTER_CONFIGS configurations, four slots created per record, and slot 0's default
// scene. characterRow is the collision row.
const KindFormat CHARACTER_FORMAT = {
    .id = KIND_CHARACTER,
    .name = "character",
    .extension = ".character",
    .tag = 0x50414255,
    .version = 266,
    .olderVersions = {260, 261, 262, 263, 264, 265},
    .recordBytes = 176,
    .poolSize = CHARACTER_POOL,
    .configCount = CHARACTER_CONFIGS,
    .fields = CHARACTER_FIELDS,
    .fieldCount = std::size(CHARACTER_FIELDS),
    .flagMap = &FIGURE_FLAG_MAP,
    .bounceShift = FIGURE_BOUNCE_SHIFT,
    .createSlots = 4,
    .defaultScene = "character_jambe.znscene",
    .rowTest = characterRow,
};

namespace {

// Storage for four character entities and two configurations.
KindStorage<CharacterEntity, CharacterConfig, CHARACTER_POOL, CHARACTER_CONFIGS> characterStore;
// Binds the format and the storage to the defaults and scene-naming hooks. registerCharacterKind
// and the file loader both go through it.
KindModule characterModule = kindModuleOf(CHARACTER_FORMAT, characterStore, setCharacterDefaults, nameCharacterScenes);

// The loader of named files: the configuration bit 25 of a file never
// reaches an entity.
void *loadCharacterConfigFile(const char *name)
{
    // The common loader does the parsing. A null result is returned as it is, with no flag to
    // strip.
    CharacterConfig *record = static_cast<CharacterConfig *>(loadKindConfigFile(characterModule, name));
    if (record != nullptr)
        record->common.tail.kindFlags &= ~FIGURE_KIND_CONFIG_BIT;
    return record;
}

// True when any bit of the level's parent-mode field is set; false when there is no level.
bool levelInEditMode(const LevelManager *level)
{
    return level != nullptr && (level->flags & ENTITY_FLAG_PARENT_MODE) != 0;
}

// The player (0 or 1) whose instance the entity is, starting the search
// at `from`; -1 when none.
int playerOfInstance(const LevelManager *level, const Entity *e, int from)
{
    // A negative instance never matches. Both players may hold one instance, so callers loop again
    // from p + 1 to visit every match.
    if (level == nullptr || e->instance < 0)
        return -1;
    for (int p = from; p < 2; p++)
        if (level->playerInstance[p] == e->instance)
            return p;
    return -1;
}

// Hides or shows a node's object and every object chained after it.
void setNodeHidden(const Entity *e, int k, bool hidden)
{
    // A missing node slot or object leaves the loop empty. Otherwise the whole next chain is
    // followed until it reaches null.
    NodeSlot *node = getNodeSlot(e->nodeChain, k);
    for (ZnObject *o = node != nullptr ? znGetObject(node->object) : nullptr; o != nullptr; o = o->next) {
        if (hidden)
            o->stateFlags |= ZN_OBJECT_HIDDEN;
        else
            o->stateFlags &= (uint8_t)~ZN_OBJECT_HIDDEN;
    }
}

// The level's grid starts at height 0: a character a whole cell below it
// has fallen out of the level (through a gap whose lava it missed, or
// while the blink after its spawn kept the lava off it) and nothing below
// can hold it.
bool belowTheLevel(const Entity *e, const LevelManager *level)
{
    // A cell size of zero or less turns the test off. Example: with cellSize 200, z = -250 counts
    // as fallen but z = -150 does not.
    return level != nullptr && level->blocks.cellSize > 0.0f && e->position.z < -level->blocks.cellSize;
}

} // namespace

// Registers the template's pool, config and default callbacks, with loadCharacterConfigFile in
// place of the plain loader so bit 25 is always stripped.
void registerCharacterKind(void)
{
    using Callbacks = KindCallbacks<characterModule>;
    registerKindModule(characterModule, Callbacks::getPool, Callbacks::getConfigArray, loadCharacterConfigFile,
                              Callbacks::defaultConfig, Callbacks::deleteConfig);
}

// Checks the kind before the downcast. A null entity gives null.
CharacterEntity *asCharacter(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_CHARACTER ? static_cast<CharacterEntity *>(entity) : nullptr;
}

void takeCharacterGrenade(Entity *thrower)
{
    CharacterEntity *c = asCharacter(thrower);
    if (c == nullptr)
        return;
    // The count never goes below zero. At zero, even when it was already zero, THROW is removed
    // from the third AND mask again.
    if (c->grenades > 0)
        c->grenades--;
    if (c->grenades == 0)
        c->pad1.andMask3 &= (uint16_t)~PAD_THROW;
}

// Delegates to the shared figure decoder, passing this kind's flags byte.
void CharacterEntity::applyOwnConfig(const void *record)
{
    applyFigureRecord(*this, *static_cast<const CharacterConfig *>(record), characterFlags);
}

// The mirror of applyOwnConfig through the shared figure encoder.
void CharacterEntity::storeOwnConfig(void *record) const
{
    storeFigureRecord(*this, *static_cast<CharacterConfig *>(record), characterFlags);
}

int CharacterEntity::spawn()
{
    // Installs the character row test for this kind before the rest of spawn runs.
    setKindCollisionRow(KIND_CHARACTER, characterRow);
    resetEntityPadState(this);
    stateBits &= ~(STATE_ANIM_LOCK | STATE_KUNG_FU);
    behaviour &= (uint8_t)~BEHAVIOUR_ANIMATION_LOCK;
    // A child slot that the parent's entity chain lacks only logs a message; spawn still goes on
    // to getConfig.
    if (entitySlot >= 0 && (parent == nullptr || getEntitySlot(parent->entityChain, entitySlot) == nullptr))
        entityPrintf("(getConfig) Error! Invalid character config created!!\n");
    getConfig();
    createEntityInstance(this);
    // prevPosition starts at the current position, so the first step starts with no displacement.
    prevPosition = position;
    resetEntityTracks(this);
    // Faces the target instance about Z before the orientations below are copied from the result.
    turnTowardInstance(this, target, FACING_TURN_Z, 0);
    // Local and target orientations start equal, so no turn is pending; the animation orientation
    // starts at identity.
    localOrientation = localTargetOrientation = orientation;
    animOrientation = PACKED_IDENTITY;
    syncEntityRotationTracks(this);
    // Keeps only the weapon bits. The branches below may then replace them with the first weapon.
    stateBits &= WEAPON_BITS;
    blinkElapsed = blinkToggleTime = 0.0;
    LevelManager *level = currentLevel;
    // The hero is protected and blinks for CHARACTER_BLINK_FRAMES displayed frames, which display
    // counts down.
    if (isPlayerControlled(this)) {
        status |= ENTITY_STATUS_PROTECTED;
        blinkCount = CHARACTER_BLINK_FRAMES;
        // Visits each player slot that holds this instance. playerOfInstance returns -1 when there
        // is no level, so level is never read without one.
        for (int p = playerOfInstance(level, this, 0); p >= 0; p = playerOfInstance(level, this, p + 1)) {
            // Starting lives are the FIGURE_LIVES_MASK bits of the flags, and zero lives are
            // refilled to that number. Example: with a start of 3 and lives 0, lives become 3;
            // that equals the start, so the hero gets STATE_WEAPON and loses any kept weapon bits.
            // With lives 2, the kept weapon stays.
            uint8_t startingLives = characterFlags & FIGURE_LIVES_MASK;
            if (level->playerLives[p] == 0)
                level->playerLives[p] = startingLives;
            // A player's first life starts with the first weapon.
            if (level->playerLives[p] == startingLives)
                stateBits = STATE_WEAPON;
        }
    } else {
        // A pirate never blinks, is never protected and always starts with the first weapon.
        blinkCount = 0;
        status &= ~ENTITY_STATUS_PROTECTED;
        stateBits = STATE_WEAPON;
    }
    // Visible at spawn; the blink in display toggles the bit from here on.
    characterFlags |= FIGURE_VISIBLE;
    return 0;
}

int CharacterEntity::think()
{
    // A fall below the level only sets the dead bit here.
    if (belowTheLevel(this, currentLevel))
        stateBits |= STATE_DEAD;
    if (!isPlayerControlled(this)) {
        // Ahead (outside the cone), then behind (inside it): a direction
        // whose nearest character does not stand against this one is open.
        for (int behind = 0; behind < 2; behind++) {
            // Passing !behind and behind selects which side of the cone this pass searches.
            Entity *found = findNearestEntityInBox(this, PIRATE_CONTACT_BOX, KIND_CHARACTER, !behind, behind, 0,
                                                   AHEAD_CONE, 0);
            // Both volumes must update for the contact test to run. If either one fails, the
            // direction counts as open.
            CollisionVolume mine, theirs;
            if (found != nullptr && updateEntityCollisionVolume(this, &mine, 0) &&
                updateEntityCollisionVolume(found, &theirs, 0)) {
                // Only this character's volume is enlarged before the test.
                scaleVolumeCorners(&mine, CONTACT_ENLARGEMENT);
                ShapeContact contact{};
                // A contact skips the rest of the pass, so that direction is not opened.
                if (collideShapes(&theirs, &mine, &contact))
                    continue;
            }
            // When the nearest character in an open direction is the hero, the AND mask does not
            // yet allow both left and right, and mind flag bit 0 is set, the mind advances one
            // step.
            if (isPlayerControlled(found) && (pad1.andMask2 & (PAD_RIGHT | PAD_LEFT)) != (PAD_RIGHT | PAD_LEFT) &&
                (mindFlags & 1) != 0)
                mindStep++;
            bool facesLeft = (behaviour & BEHAVIOUR_FACES_LEFT) != 0;
            // Ahead is the facing side. Facing left, pass 0 opens LEFT and pass 1 opens RIGHT;
            // facing right, it is the reverse.
            pad1.andMask2 |= (facesLeft != (behind != 0)) ? PAD_LEFT : PAD_RIGHT;
        }
    }
    latchEntityStateFlags(this);

    // The highest weapon bit wins: with bits 19 and 21 both set, node 5 is shown. With none set,
    // no node is touched.
    int shown = -1;
    if (stateBits & stateBit(19))
        shown = 3;
    if (stateBits & stateBit(20))
        shown = 4;
    if (stateBits & stateBit(21))
        shown = 5;
    LevelManager *level = currentLevel;
    if (shown >= 0) {
        for (int k = 3; k <= 5; k++) {
            // In the parent mode the nodes' objects are hidden or shown directly. Otherwise slot
            // flag 0x2 is set on the shown slot and cleared on the other two.
            if (levelInEditMode(level)) {
                setNodeHidden(this, k, k != shown);
                continue;
            }
            ObjectSlot *slot = getObjectSlot(objectChain, k);
            if (slot == nullptr)
                continue;
            if (k == shown)
                slot->slotFlags |= 0x2;
            else
                slot->slotFlags &= (uint8_t)~0x2;
        }
    }

    // The hero's counts are capped at 999 rounds and 99 grenades, then copied into the level
    // counters of each player slot that holds this instance.
    if (isPlayerControlled(this)) {
        if (ammo > CHARACTER_MAX_AMMO)
            ammo = CHARACTER_MAX_AMMO;
        if (grenades > CHARACTER_MAX_GRENADES)
            grenades = CHARACTER_MAX_GRENADES;
        for (int p = playerOfInstance(level, this, 0); p >= 0; p = playerOfInstance(level, this, p + 1)) {
            level->playerCounterA[p] = ammo;
            level->playerCounterB[p] = grenades;
        }
    }
    return 0;
}

int CharacterEntity::postThink()
{
    updateMoveDirectionFlags(this);
    stepEntityControllers(this);
    behaviour &= (uint8_t)~CORNER_EVENT;
    // Forces the turn field of the flags to 1 on every step, whatever it held before.
    flags = (flags & ~FIGURE_TURN_MASK) | (1u << FIGURE_TURN_SHIFT);
    // Without figure nodes there is no bust or head to turn, so the look search is skipped.
    if (!hasFigureNodes(this))
        return 0;
    Entity *lookAt = nullptr;
    // The hero looks only while neither left nor right is held: first at the nearest character,
    // else a setting, else a bonus, each searched in the sight box within its cone.
    if (isPlayerControlled(this)) {
        if ((pad1.current & (PAD_RIGHT | PAD_LEFT)) == 0) {
            lookAt = findNearestEntityInBox(this, sightBox, KIND_CHARACTER, 1, 0, 0, CHARACTER_CONE, 1);
            if (lookAt == nullptr)
                lookAt = findNearestEntityInBox(this, sightBox, KIND_SETTING, 1, 0, 0, SETTING_CONE, 1);
            if (lookAt == nullptr)
                lookAt = findNearestEntityInBox(this, sightBox, KIND_BONUS, 1, 0, 0, CHARACTER_CONE, 1);
        }
    } else if (timer == timerReload && currentLevel != nullptr) {
        Entity *hero = getInstanceEntity(currentLevel->playerInstance[0]);
        if (hero != nullptr && !isInViewCone(this, &hero->position, PIRATE_LOOK_CONE))
            lookAt = hero;
    }
    // Called on every step, with null when nothing was found.
    orientFigure(this, lookAt, head, false);
    return 0;
}

int CharacterEntity::testAttack(Entity *other)
{
    // A pirate's attack never hits another pirate.
    if (other->kind == KIND_CHARACTER && !isPlayerControlled(other))
        return 0;
    // Otherwise the hit is the overlap of this entity's attack volume with the other entity's body
    // volume.
    return testVolumes(this, other, &attackVolume, &other->bodyVolume);
}

int CharacterEntity::display()
{
    LevelManager *level = currentLevel;
    // A suspended level (flag exactly 1) draws nothing and does not advance the blink.
    if (level != nullptr && level->levelSuspended == 1)
        return 0;
    // Without view culling, the entity is never marked out of view and is drawn with mode 1,
    // bypassing the blink count.
    if ((flags & ENTITY_FLAG_VIEW_CULLING) == 0) {
        flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
        drawFigure(this, 1, sightBox, false);
        return 0;
    }
    // Bit 0 of the bounds update marks the entity out of view.
    if (updateEntityBounds(this) & 1)
        flags |= ENTITY_FLAG_OUT_OF_VIEW;
    else
        flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
    if (flags & ENTITY_FLAG_OUT_OF_VIEW) {
        // Out of view, only the culled draw runs and the blink count does not fall.
        drawFigureCulled(this);
        return 0;
    }
    // Each drawn frame spends one blink frame and renews protection. The visible bit flips once
    // more than CHARACTER_BLINK_PERIOD seconds of clock time have passed since the last flip.
    // Example: at 60 drawn frames a second, 120 frames last two seconds and the figure flips about
    // every 0.1 s.
    if (blinkCount > 0) {
        blinkCount--;
        status |= ENTITY_STATUS_PROTECTED;
        double now = glfwGetTime();
        blinkElapsed = now - blinkToggleTime;
        if (blinkElapsed > CHARACTER_BLINK_PERIOD) {
            blinkToggleTime = now;
            characterFlags ^= FIGURE_VISIBLE;
        }
    } else {
        // Once the count is spent, the figure is shown and protection is dropped on every frame.
        characterFlags |= FIGURE_VISIBLE;
        status &= ~ENTITY_STATUS_PROTECTED;
    }
    if (characterFlags & FIGURE_VISIBLE)
        drawFigure(this, 0, sightBox, false);
    return 0;
}

int CharacterEntity::remove()
{
    // The instance is destroyed first. The orientation and config are stored back only at the end.
    destroyEntityInstance(this);
    LevelManager *level = currentLevel;
    // The level releasing its entities (a level load) is no loss of a life.
    if (isPlayerControlled(this) && level != nullptr && (level->levelFlags & LEVEL_FLAG_RELEASING) == 0) {
        // Only player 0's instance costs a life, and never in the parent mode. Player 0's lives go
        // first, then player 1's when it shares the instance.
        if (!levelInEditMode(level) && instance >= 0 && instance == level->playerInstance[0]) {
            if (level->playerLives[0] != 0)
                level->playerLives[0]--;
            else if (instance == level->playerInstance[1] && level->playerLives[1] != 0)
                level->playerLives[1]--;
        }
        // Player 2's lives keep the hero going only in a game of two: the
        // start of any game fills them too.
        bool livesLeft = level->playerLives[0] != 0 || (level->gameType == GAME_TWO_PLAYERS && level->playerLives[1] != 0);
        if (livesLeft) {
            // Behaviour bits 0 and 1 send the hero back to a checkpoint, and the focus camera, if
            // it is one, gets its tracking bit back.
            if (behaviour & 0x3)
                restartAtCheckpoint(this);
            behaviour &= (uint8_t)~DEAD_MARK;
            if (CameraEntity *camera = asCamera(level->focusEntity))
                camera->modeWord |= CAMERA_TRACKING;
        } else {
            // With no lives counted for the game type, the game-over switch starts.
            startLevelSwitch(LEVEL_SWITCH_GAME_OVER);
        }
    }
    // localOrientation takes the current orientation before the entity is stored in its instance
    // record.
    localOrientation = orientation;
    storeEntityInInstance(this);
    storeConfig(config);
    return 0;
}
