/*
 * Defines the craft entity kind: its configuration record layout and defaults, its registration
 * format, and the spawn, think, postThink, display and remove callbacks each craft runs. Player
 * crafts also run the game rules. Each think counts the bricks left, then either ends the level
 * or, in the script named "level100", runs the victory sequence; it also awards extra lives at
 * score thresholds and caps the HUD counters and lives. One file-wide rules state holds each
 * player's saved brick records, the victory step counter and the jingle sample handles.
 * saveCraftBricks fills the brick records at the end of a turn, and spawn calls restoreCraftBricks
 * when that player's turn resumes.
 */
#include "kinds/craft.h"

#include <cstdio>
#include <cstring>

#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/render_queue.h"
#include "engine/scene.h"
#include "entity/child_entities.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "entity/entity_step.h"
#include "entity/motion.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "entity/slot_pool.h"
#include "entity/targeting.h"
#include "kinds/kinds.h"
#include "kinds/projectile.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "level/level_flow.h"
#include "port/glfw2.h"
#include "sound/sample_bank.h"

namespace {

// Five bits starting at bit 10 of status; spawn writes PLAYER_PASSES into them for player crafts
// and leaves the other status bits as they are.
constexpr uint32_t PASS_COUNT_MASK = 0x1F << 10;
constexpr uint32_t PLAYER_PASSES = 10;
// Set in status while display counts down blinkCounter, and cleared once the count reaches zero.
constexpr uint32_t STATUS_BLINKING = 0x1;
// restartCraftLife clears this bit from behaviour when a life restarts.
constexpr uint8_t CONTACT_DEAD_MARK = 0x4;
// blinkCounter counts display calls, but the visibility toggle is timed by the wall clock. With
// the count at 120 and the period at 0.1 s, the number of toggles therefore depends on the frame
// rate.
constexpr int BLINK_FRAMES = 120;
constexpr double BLINK_PERIOD = 0.1;
// Loaded into noBounceSteps on every spawn.
constexpr int NO_BOUNCE_STEPS = 60;
// Number of think calls in the won state before runVictory kills the players.
constexpr int VICTORY_STEPS = 4320;
// think clamps hudCount to this value, hudSubCount to MAX_HUD_SUB_COUNT and every entry of
// playerLives to MAX_LIVES.
constexpr uint16_t MAX_HUD_COUNT = 999;
constexpr uint8_t MAX_HUD_SUB_COUNT = 99;
constexpr uint8_t MAX_LIVES = 99;
// The decor the end of the last level keeps.
constexpr int KEPT_DECOR_A = 1034;
constexpr int KEPT_DECOR_B = 1036;

const KindFlagMap CRAFT_FLAG_MAP = {{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}};

// One entry per serialised field: byte offset inside the 224-byte record, storage type, element
// count, member and standard role. billboardSize spans three U16 values from offset 152.
// craftTargets spans 16 bytes, offsets 188 to 203.
const KindField CRAFT_FIELDS[] = {
    KIND_HEAD_FIELD(CraftConfig),
    KIND_EFFECT_FIELDS(CraftConfig, 128),
    KIND_FIELD(CraftConfig, "billboardSize", 152, U16, 3, billboardSize, STD_NONE),
    KIND_STD_FIELD(CraftConfig, mapCollisionId, 160, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(CraftConfig, mindId, 162, U16, STD_MIND),
    KIND_STD_FIELD(CraftConfig, timer, 164, S16, STD_TIMER),
    KIND_FIELD(CraftConfig, "hudCount", 166, U16, 1, hudCountReload, STD_NONE),
    KIND_STD_FIELD(CraftConfig, objectSlotCount, 168, U8, STD_OBJECT_SLOT_COUNT),
    KIND_STD_FIELD(CraftConfig, objectSlots, 170, S16, STD_OBJECT_SLOTS),
    KIND_STD_FIELD(CraftConfig, kindFlags, 172, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(CraftConfig, entitySlotCount, 176, U8, STD_ENTITY_SLOT_COUNT),
    KIND_STD_FIELD(CraftConfig, entitySlots, 178, S16, STD_ENTITY_SLOTS),
    KIND_STD_FIELD(CraftConfig, lifetime, 180, S16, STD_LIFETIME),
    KIND_STD_FIELD(CraftConfig, effectModes2, 182, S8, STD_EFFECT_MODES2),
    KIND_FIELD(CraftConfig, "hudSubCount", 183, U8, 1, hudSubCountReload, STD_NONE),
    KIND_STD_FIELD(CraftConfig, points, 184, S32, STD_POINTS),
    KIND_FIELD(CraftConfig, "craftTargets", 188, U8, 16, craftTargets, STD_NONE),
    KIND_STD_FIELD(CraftConfig, entityCollisionId, 204, U16, STD_ENTITY_COLLISION),
    KIND_STD_FIELD(CraftConfig, effectModes, 206, U8, STD_EFFECT_MODES),
    KIND_FIELD(CraftConfig, "effectModesHigh", 207, U8, 1, effectModesHigh, STD_NONE),
    KIND_STD_FIELD(CraftConfig, effectRate, 208, U16, STD_EFFECT_RATE),
};

// The title menu's player-1 instance is a scroll: there crafts meet nothing.
uint8_t craftRow(const EntityKindDesc *other)
{
    LevelManager *level = currentLevel;
    if (level != nullptr) {
        Entity *player = getInstanceEntity(level->playerInstance[0]);
        if (player != nullptr && player->kind == KIND_SCROLL)
            return 0;
    }
    // Any other kind yields 0; the comparison converts to 1 for setting, projectile and craft
    // kinds. spawn installs this test as the collision row for crafts, and CRAFT_FORMAT names it
    // as rowTest.
    return other->id == KIND_SETTING || other->id == KIND_PROJECTILE || other->id == KIND_CRAFT;
}

void setCraftDefaults(void *record)
{
    // Defaults for a new record: the common effect defaults, a timer of 400, the named "no
    // controller" entity collision controller, HUD reloads of 50 and 1, and every craftTargets
    // byte set to 255.
    CraftConfig *c = static_cast<CraftConfig *>(record);
    setKindEffectDefaults(&c->common);
    c->common.tail.timer = 400;
    c->common.tail.entityCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_ENTITY);
    c->hudCountReload = 50;
    c->hudSubCountReload = 1;
    std::memset(c->craftTargets, 255, sizeof c->craftTargets);
}

} // namespace

// version is written for new files, and olderVersions lists the versions still accepted on load.
// poolSize and configCount must agree with the template arguments of craftStore.
const KindFormat CRAFT_FORMAT = {
    .id = KIND_CRAFT,
    .name = "craft",
    .extension = ".craft",
    .tag = 0x43524146,
    .version = 261,
    .olderVersions = {256, 257, 258, 259, 260},
    .recordBytes = 224,
    .poolSize = 128,
    .configCount = 6,
    .fields = CRAFT_FIELDS,
    .fieldCount = std::size(CRAFT_FIELDS),
    .flagMap = &CRAFT_FLAG_MAP,
    .bounceShift = 21,
    .defaultScene = "craft01.znscene",
    .rowTest = craftRow,
};

namespace {

// Room for 128 craft entities and 6 configurations, the same figures as poolSize and configCount
// in CRAFT_FORMAT.
KindStorage<CraftEntity, CraftConfig, 128, 6> craftStore;
KindModule craftModule = kindModuleOf(CRAFT_FORMAT, craftStore, setCraftDefaults);

// The rules' state shared by every craft.
struct CraftRulesState {
    // Per-player copy of the brick instance records, taken by saveCraftBricks and written back by
    // restoreCraftBricks.
    InstanceRecord savedBricks[2][SAVED_BRICK_COUNT];
    // Nonzero once a copy is taken. spawn clears it just before restoring, so a given copy is
    // restored only once. forgetCraftBricks and clearSavedBricks also clear it.
    uint8_t bricksSaved[2];
    // Counted up by runVictory and set back to zero only by resetCraftLevelCounter.
    int32_t victorySteps;
    // Both sample handles stay at -1 until a player craft spawns and looks them up.
    int16_t extraLifeSample;
    int16_t highScoreSample;
};

CraftRulesState rules = {{}, {0, 0}, 0, -1, -1};
// Zero-initialised seams mean there is no lifeLost callback, so remove reports nothing.
CraftRuleSeams craftRuleSeams{};

// The level's brick records 1100..1429, nullptr when the instance table is
// too small to hold them.
InstanceRecord *brickRecords(LevelManager *level)
{
    // The bound check makes sure every index up to BRICK_INSTANCE_LAST exists. Callers then treat
    // the result as SAVED_BRICK_COUNT contiguous records.
    if (level == nullptr || level->maxInstances < BRICK_INSTANCE_LAST + 1)
        return nullptr;
    return instanceRecordAt(BRICK_INSTANCE_FIRST);
}

bool isZeroQuat(const float q[4])
{
    // An all-zero quaternion marks an orientation that was never set; restoreCraftBricks replaces
    // it with the identity.
    return q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f;
}

// The player whose instance the craft is: 0, 1, or -1 for neither.
int playerOf(const LevelManager *level, const Entity *craft)
{
    // The instance >= 0 test keeps a craft that has no instance from matching a player slot that
    // holds a negative value.
    if (craft->instance >= 0 && craft->instance == level->playerInstance[0])
        return 0;
    if (craft->instance >= 0 && craft->instance == level->playerInstance[1])
        return 1;
    return -1;
}

// An instance's configuration name, which fills its field without a
// terminator when it is 15 characters long, copied and terminated.
const char *configNameOf(const InstanceRecord &r, char (&out)[sizeof InstanceRecord::configName + 1])
{
    // Example: a 15-character name copies 15 bytes and writes the terminator at out[15], which the
    // extra byte in out leaves room for.
    size_t n = strnlen(r.configName, sizeof r.configName);
    std::memcpy(out, r.configName, n);
    out[n] = '\0';
    return out;
}

bool configNameContains(const InstanceRecord &r, const char *part)
{
    char name[sizeof r.configName + 1];
    // countBricksLeft uses this to leave out bricks whose configuration name contains "indes".
    return std::strstr(configNameOf(r, name), part) != nullptr;
}

int countBricksLeft()
{
    // Counts only records that are used, not dormant and of setting kind, whose entity is active,
    // not dead and still at its starting height.
    int count = 0;
    for (int i = BRICK_INSTANCE_FIRST; i <= BRICK_INSTANCE_LAST; i++) {
        InstanceRecord *r = getInstanceRecord(i);
        if (r == nullptr || (r->state & INSTANCE_USED) == 0 || (r->state & INSTANCE_DORMANT) != 0 ||
            r->kind != KIND_SETTING || configNameContains(*r, "indes"))
            continue;
        Entity *e = r->entity;
        // A brick that has started to fall no longer counts.
        if (!isEntityActive(e) || (e->stateBits & STATE_DEAD) != 0 || e->position.z != r->startPosition[2])
            continue;
        count++;
    }
    return count;
}

void playJingle(int16_t sample)
{
    // The handle is passed on as it is, including -1 when no player craft has spawned yet or the
    // lookup found nothing.
    playSample(sample, 0, 0.5f, 1.0f, 0);
}

// The end of the last level: once every brick is gone the game is won,
// the players die 4320 steps later, the wandering enemy is hit and the
// decor goes.
void runVictory(LevelManager *level)
{
    // Runs on every think while no bricks remain, so the counter advances once per step and the
    // game-won flag is set again each time.
    rules.victorySteps++;
    for (int k = 0; k < 2; k++) {
        Entity *player = getInstanceEntity(level->playerInstance[k]);
        if (player == nullptr)
            continue;
        level->levelFlags |= LEVEL_FLAG_GAME_WON;
        if (rules.victorySteps > VICTORY_STEPS) {
            // The current player's lives are set to 1 in the same step that marks the player dead
            // and hit.
            level->playerLives[level->currentPlayer == 1 ? 1 : 0] = 1;
            player->stateBits |= STATE_DEAD | STATE_HIT;
        }
    }
    // Only the first craft in the entity list is examined. If it is not the player and is not
    // already hit, it is marked hit; the break stops the loop either way.
    Entity **list = getEntityList();
    for (int i = 0; i < getEntityCount(); i++) {
        Entity *e = list[i];
        if (e == nullptr || e->kind != KIND_CRAFT)
            continue;
        if ((e->flags & ENTITY_FLAG_PLAYER) == 0 && (e->stateBits & STATE_HIT) == 0)
            e->stateBits |= STATE_HIT;
        break;
    }
    uint32_t n = 0;
    // Every active setting entity except the two kept instances is killed, and this repeats on
    // every victory step.
    Entity **settings = activeEntitiesOfKind(KIND_SETTING, &n);
    for (uint32_t i = 0; i < n; i++) {
        Entity *e = settings[i];
        if (isEntityActive(e) && e->instance != KEPT_DECOR_A && e->instance != KEPT_DECOR_B)
            killEntity(e);
    }
}

// One extra life at the highest newly passed threshold, and the jingle
// when the score to beat is passed.
void checkScores(LevelManager *level)
{
    // The thresholds run from highest to lowest, so the break awards one life for the highest
    // newly passed threshold. Example: previous 9000 and score 160000 pass 150000, 70000 and
    // 10000, but only one life is added.
    static const uint32_t thresholds[] = {600000, 300000, 150000, 70000, 10000};
    int p = level->currentPlayer == 1 ? 1 : 0;
    uint32_t score = level->playerScore[p];
    uint32_t last = level->previousScore[p];
    bool changed = false;
    // previousScore moves forward only when a jingle played. When nothing was crossed, the next
    // call compares against the same older score.
    if (score >= level->scoreToBeat && last < level->scoreToBeat) {
        playJingle(rules.highScoreSample);
        changed = true;
    }
    for (uint32_t t : thresholds) {
        if (score >= t && last < t) {
            level->playerLives[p]++;
            playJingle(rules.extraLifeSample);
            changed = true;
            break;
        }
    }
    if (changed)
        level->previousScore[p] = score;
}

bool inPlayField(const LevelManager *level, const Vec4 &p)
{
    // The bounds are inclusive on both axes; with no level, nothing is inside.
    return level != nullptr && p.x >= level->fieldMinX && p.x <= level->fieldMaxX && p.y >= level->fieldMinY &&
           p.y <= level->fieldMaxY;
}

void setIdentity(PackedQuat &q)
{
    q = PACKED_IDENTITY;
}

// Submits the craft's billboard: the level's third node object, facing the
// view, at the craft's first child node, sized by billboardSize.
void drawBillboard(CraftEntity *craft, LevelManager *level)
{
    NodeSlot *levelNode = getNodeSlot(level->nodeChain, 2);
    NodeSlot *own = getNodeSlot(craft->nodeChain, 0);
    if (levelNode == nullptr || own == nullptr || levelNode->object < 0)
        return;
    // The billboard's transform is overwritten in place: the rotation is taken from the inverted
    // view matrix so it faces the view, and the translation from the child node's matrix.
    float *m = znGetObjectTransform(levelNode->object, 0);
    int view = getFocusNode();
    const float *viewMatrix = view >= 0 ? znGetObjectTransform(view, 0) : nullptr;
    int child = getChildNodeId(own->object, 1);
    const float *childMatrix = child >= 0 ? znGetObjectTransform(child, 0) : nullptr;
    if (m == nullptr || viewMatrix == nullptr || childMatrix == nullptr)
        return;
    Mat4 inverse;
    std::memcpy(inverse.m, viewMatrix, sizeof inverse.m);
    matrixInvertRigid(inverse);
    std::memcpy(m, inverse.m, sizeof inverse.m);
    // Elements 12 to 14 hold the translation of the child node's 4x4 matrix.
    m[12] = childMatrix[12];
    m[13] = childMatrix[13];
    m[14] = childMatrix[14];
    // Each of the first three groups of four elements is scaled by one billboardSize entry times
    // 0.005. Example: a size of 200 gives a factor of 1.0.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            m[row * 4 + col] *= craft->billboardSize[row] * 0.005f;
    znDrawObject(levelNode->object, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

} // namespace

void registerCraftKind(void) { KindCallbacks<craftModule>::registerKind(); }

void setCraftRuleSeams(const CraftRuleSeams *seams)
{
    // Passing null resets every seam to empty, which disables the lifeLost call in remove.
    craftRuleSeams = seams != nullptr ? *seams : CraftRuleSeams{};
}

int craftPlayer(const LevelManager *level, const Entity *craft)
{
    return playerOf(level, craft);
}

void restartCraftLife(CraftEntity *craft, bool livesLeft)
{
    // When lives remain, the craft goes back to glued, starting state at its instance's start
    // position, with unit scale and normal size, and its node transforms are updated.
    if (livesLeft) {
        craft->craftFlags |= CRAFT_GLUE;
        craft->behaviour &= (uint8_t)~CONTACT_DEAD_MARK;
        craft->stateBits = STATE_START;
        resetEntityTracks(craft);
        InstanceRecord *r = getInstanceRecord(craft->instance);
        if (r != nullptr) {
            craft->position.x = r->startPosition[0];
            craft->position.y = r->startPosition[1];
            craft->position.z = r->startPosition[2];
        }
        craft->scale[0] = craft->scale[1] = craft->scale[2] = PACKED_ONE;
        setCraftSizeCode(craft, SIZE_CODE_NORMAL);
        updateEntityNodeTransforms(craft);
    }
    // The weapon levels hand down one level.
    uint64_t &bits = craft->stateBits;
    // Each test replaces the whole stateBits word, not only the weapon bits. The tests run in
    // order, so each later test sees the word the earlier ones left.
    if ((bits & (stateBit(20) | stateBit(21))) != 0)
        bits = STATE_WEAPON;
    if ((bits & (stateBit(23) | stateBit(40))) != 0)
        bits = stateBit(22);
    if ((bits & (stateBit(42) | stateBit(43))) != 0)
        bits = stateBit(41);
}

void resetCraftLevelCounter(void)
{
    rules.victorySteps = 0;
}

CraftEntity *asCraft(Entity *entity)
{
    // Returns null both for a null entity and for an entity of any other kind.
    return entity != nullptr && entity->kind == KIND_CRAFT ? static_cast<CraftEntity *>(entity) : nullptr;
}

int craftSizeCode(const CraftEntity *craft)
{
    return (craft->craftFlags & CRAFT_SIZE_MASK) >> CRAFT_SIZE_SHIFT;
}

void setCraftSizeCode(CraftEntity *craft, int code)
{
    // The code is shifted and then masked, so bits outside the size field are dropped; the other
    // bits of craftFlags are kept.
    craft->craftFlags =
        (uint16_t)((craft->craftFlags & ~CRAFT_SIZE_MASK) | ((code << CRAFT_SIZE_SHIFT) & CRAFT_SIZE_MASK));
}

CollisionVolume craftPassVolume(const Entity *craft, const CollisionVolume &volume)
{
    // When collisionPassFraction supplies a fraction, the copy is moved to the point of the volume
    // at that fraction; otherwise the volume is returned unchanged.
    CollisionVolume placed = volume;
    float f = 0.0f;
    if (collisionPassFraction(craft, &f))
        placed.position = volumePointAt(volume, f);
    return placed;
}

void clampCraftToField(Entity *craft)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    // A craft without a mesh is held by its position alone (the bounds of
    // nothing would be inverted and hold nothing).
    NodeSlot *node = getNodeSlot(craft->nodeChain, 0);
    ZnObject *object = node != nullptr ? znGetObject(node->object) : nullptr;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (object == nullptr || znGetObjectBounds(lo, hi, object) == 0)
        lo[0] = hi[0] = 0.0f;
    // Half the bar's width is the x extent of its bounds times its x scale, halved. Example:
    // bounds -10..10 at scale 1 give w = 10; with fieldMaxX 100, an x of 95 becomes 90.
    float w = (hi[0] - lo[0]) * unpackFloatSM(craft->scale[0]) * 0.5f;
    if (craft->position.x + w > level->fieldMaxX)
        craft->position.x = level->fieldMaxX - w;
    // The minimum is tested after the maximum, so on a field narrower than the bar the left edge
    // wins.
    if (craft->position.x - w < level->fieldMinX)
        craft->position.x = level->fieldMinX + w;
}

void saveCraftBricks(int player, int filter)
{
    InstanceRecord *bricks = brickRecords(currentLevel);
    // A player index other than 0 or 1, or an instance table too small for the bricks, leaves the
    // saved state untouched.
    if (bricks == nullptr || player < 0 || player > 1)
        return;
    InstanceRecord *store = rules.savedBricks[player];
    std::memcpy(store, bricks, sizeof rules.savedBricks[player]);
    rules.bricksSaved[player] = 1;
    if (!filter)
        return;
    // Filtering clears the used bit only in the saved copy; the level's live records are not
    // changed.
    for (InstanceRecord &r : rules.savedBricks[player]) {
        if ((r.state & INSTANCE_USED) == 0)
            continue;
        // Bricks destroyed or dying when the turn ends do not come back.
        bool alive = (r.state & INSTANCE_DORMANT) == 0 && r.entity != nullptr &&
                     (r.entity->stateBits & (STATE_DEAD | STATE_HIT)) == 0;
        if (!alive)
            r.state &= (uint8_t)~INSTANCE_USED;
    }
}

void restoreCraftBricks(int player)
{
    LevelManager *level = currentLevel;
    InstanceRecord *bricks = brickRecords(level);
    if (bricks == nullptr || player < 0 || player > 1)
        return;
    // Entities still bound to the bricks would write back into the
    // restored records, and the level would spawn their bricks twice.
    for (int i = 0; i < SAVED_BRICK_COUNT; i++)
        if ((bricks[i].state & INSTANCE_USED) != 0 && bricks[i].entity != nullptr)
            detachInstanceEntity(bricks[i].entity);
    std::memcpy(bricks, rules.savedBricks[player], sizeof rules.savedBricks[player]);
    for (int i = 0; i < SAVED_BRICK_COUNT; i++) {
        InstanceRecord &r = bricks[i];
        if ((r.state & INSTANCE_USED) == 0)
            continue;
        // Records whose flag bits 1 and 2 read as 2 keep their current pose, links and flags.
        // Example: flags 0x4 gives (0x4 >> 1) & 3 = 2. All other records go back to their start
        // pose, start links and start flags.
        if (((r.flags >> 1) & 3) != 2) {
            std::memcpy(r.position, r.startPosition, sizeof r.position);
            if (isZeroQuat(r.startOrientation))
                setIdentityQuat(r.startOrientation);
            if (isZeroQuat(r.startLocalOrientation))
                setIdentityQuat(r.startLocalOrientation);
            std::memcpy(r.orientation, r.startOrientation, sizeof r.orientation);
            std::memcpy(r.localOrientation, r.startLocalOrientation, sizeof r.localOrientation);
            std::memcpy(r.links, r.startLinks, sizeof r.links);
            r.flags = r.startFlags;
        }
        // Every used brick comes back dormant, with no entity and no recording. Its configuration
        // handle is looked up again by name, so it refers to the configurations loaded now.
        r.entity = nullptr;
        r.state |= INSTANCE_DORMANT;
        r.recording = -1;
        char name[sizeof r.configName + 1];
        r.configHandle = (int16_t)findConfig(configNameOf(r, name), r.kind);
    }
}

int craftBricksSaved(int player)
{
    return player >= 0 && player <= 1 ? rules.bricksSaved[player] : 0;
}

void clearSavedBricks(void)
{
    rules.bricksSaved[0] = rules.bricksSaved[1] = 0;
}

void forgetCraftBricks(int player)
{
    if (player >= 0 && player <= 1)
        rules.bricksSaved[player] = 0;
}

// ---- CraftEntity ----

void CraftEntity::applyOwnConfig(const void *record)
{
    // Both counters start at their reload values, and craftFlags takes the low 16 bits of
    // kindFlags.
    const CraftConfig *c = static_cast<const CraftConfig *>(record);
    for (int i = 0; i < 3; i++)
        billboardSize[i] = unpackFloatSM(c->billboardSize[i]);
    hudCountReload = hudCount = c->hudCountReload;
    hudSubCountReload = hudSubCount = c->hudSubCountReload;
    std::memcpy(craftTargets, c->craftTargets, sizeof craftTargets);
    craftFlags = (uint16_t)c->common.tail.kindFlags;
}

// Only the reload values are stored, not the current counters. Of craftFlags, only the lives bits
// are written back into kindFlags; all other kindFlags bits keep their stored values.
void CraftEntity::storeOwnConfig(void *record) const
{
    CraftConfig *c = static_cast<CraftConfig *>(record);
    for (int i = 0; i < 3; i++)
        c->billboardSize[i] = packFloatSM(billboardSize[i]);
    c->hudCountReload = hudCountReload;
    c->hudSubCountReload = hudSubCountReload;
    std::memcpy(c->craftTargets, craftTargets, sizeof c->craftTargets);
    c->common.tail.kindFlags = (c->common.tail.kindFlags & ~(uint32_t)CRAFT_LIVES_MASK) | (craftFlags & CRAFT_LIVES_MASK);
}

int CraftEntity::spawn()
{
    LevelManager *level = currentLevel;
    // Installed on every spawn, so the craft collision row always uses craftRow.
    setKindCollisionRow(KIND_CRAFT, craftRow);
    resetEntityPadState(this);
    // A craft launched from a child record first turns toward the nearest way-point.
    if (instance < 0 && entitySlot >= 0)
        joinNearestWaypoint(this);
    getConfig();
    // stateBits is cleared before the instance is created and set to STATE_START further down.
    stateBits = 0;
    createEntityInstance(this);
    prevPosition = position;
    setIdentity(orientation);
    alignToTargetSegment(this, 0, 0);
    Entity *aim = target >= 0 ? getInstanceEntity(target) : nullptr;
    if (aim != nullptr)
        turnTowardEntity(this, aim, 0, 0);
    setIdentity(localOrientation);
    setIdentity(animOrientation);
    syncEntityRotationTracks(this);
    if ((effectModes & 0xC) != 0)
        std::memcpy(scale, scaleFrom, sizeof scale);
    if ((effectModes & 0x3) != 0)
        std::memcpy(colour, colourFrom, sizeof colour);

    // The unit scale set here overrides any scale copied from scaleFrom above.
    craftFlags |= CRAFT_GLUE;
    stateBits = STATE_START;
    scale[0] = scale[1] = scale[2] = PACKED_ONE;

    // A player craft starts at a fixed position, looks up both jingle samples and blinks for
    // BLINK_FRAMES display calls.
    if ((flags & ENTITY_FLAG_PLAYER) != 0 && level != nullptr) {
        position.x = 1820.0f;
        position.y = 4091.0f;
        rules.extraLifeSample = findSample("extralife.wav");
        rules.highScoreSample = findSample("highscore.wav");
        stateBits |= STATE_ANIM_LOCK;
        blinkElapsed = blinkToggleTime = 0.0;
        blinkCounter = BLINK_FRAMES;
        uint8_t *lives = level->playerLives;
        // The lives a new game starts with come from the lives bits of craftFlags.
        uint8_t newGameLives = (uint8_t)(craftFlags & CRAFT_LIVES_MASK);
        int player = playerOf(level, this);
        if (player == 0) {
            // Player 0 with no lives left: both players' lives are reset unless player 0 has saved
            // bricks. Then, if it is player 1's turn and player 1 has lives and saved bricks,
            // those bricks are restored.
            bool newLife = lives[0] == 0;
            if (newLife) {
                if (!rules.bricksSaved[0])
                    lives[0] = lives[1] = newGameLives;
                if (level->currentPlayer == 1 && lives[1] != 0 && rules.bricksSaved[1]) {
                    rules.bricksSaved[1] = 0;
                    restoreCraftBricks(1);
                }
            } else if ((level->levelFlags & LEVEL_FLAG_EXIT) == 0 && level->gameType == GAME_TWO_PLAYERS) {
                if (rules.bricksSaved[0] && level->currentPlayer == 0) {
                    rules.bricksSaved[0] = 0;
                    restoreCraftBricks(0);
                }
                if (rules.bricksSaved[1] && level->currentPlayer == 1) {
                    rules.bricksSaved[1] = 0;
                    restoreCraftBricks(1);
                }
            }
        } else if (player == 1) {
            // Player 1 with no lives gets new-game lives; otherwise player 1's saved bricks, if
            // any, are restored.
            if (lives[1] == 0) {
                lives[1] = newGameLives;
            } else if (rules.bricksSaved[1]) {
                rules.bricksSaved[1] = 0;
                restoreCraftBricks(1);
            }
        }
    } else {
        blinkElapsed = blinkToggleTime = 0.0;
        blinkCounter = 0;
    }

    noBounceSteps = NO_BOUNCE_STEPS;
    barScale = 1.0f;
    setCraftSizeCode(this, SIZE_CODE_NORMAL);
    craftFlags |= CRAFT_VISIBLE;
    // Every timer and the bar scale step start from zero on each spawn.
    barScaleStep = glueTimer = sizeTimer = speedUpTimer = weaponTimer = 0;
    craftModeWords[0] = craftModeWords[1] = nullptr;
    if ((flags & ENTITY_FLAG_PLAYER) != 0)
        status = (status & ~PASS_COUNT_MASK) | (PLAYER_PASSES << 10);
    return 0;
}

int CraftEntity::think()
{
    LevelManager *level = currentLevel;
    // Crafts that are not players, and any craft when no level is loaded, only run the standard
    // behaviour.
    if ((flags & ENTITY_FLAG_PLAYER) == 0 || level == nullptr) {
        standardThink(this);
        return 0;
    }
    latchEntityStateFlags(this);
    level->brickCount = (uint16_t)countBricksLeft();
    // Outside "level100", an empty brick count marks both players as ended; inside it, runVictory
    // runs on each step instead.
    if (level->brickCount == 0) {
        if (std::strcmp(level->script.loadedScriptName, "level100") == 0) {
            runVictory(level);
        } else {
            for (int k = 0; k < 2; k++) {
                Entity *player = getInstanceEntity(level->playerInstance[k]);
                if (player != nullptr)
                    player->stateBits |= STATE_END;
            }
        }
    }
    checkScores(level);
    if (hudCount > MAX_HUD_COUNT)
        hudCount = MAX_HUD_COUNT;
    if (hudSubCount > MAX_HUD_SUB_COUNT)
        hudSubCount = MAX_HUD_SUB_COUNT;
    int player = playerOf(level, this);
    if (player >= 0) {
        // The capped counters are published per player so the level can read them.
        level->playerCounterA[player] = hudCount;
        level->playerCounterB[player] = hudSubCount;
    }
    for (uint8_t &lives : level->playerLives)
        if (lives > MAX_LIVES)
            lives = MAX_LIVES;
    // Bit 13 of flags is passed on to followAttachTarget.
    followAttachTarget(this, attachTarget, (flags >> 13) & 1);
    return 0;
}

int CraftEntity::testAttack(Entity *other)
{
    // This craft never attacks crafts that are not players. Any other target is tested with the
    // pass-adjusted attack volume against the target's body volume.
    if (other->kind == KIND_CRAFT && (other->flags & ENTITY_FLAG_PLAYER) == 0)
        return 0;
    CollisionVolume volume = craftPassVolume(this, attackVolume);
    return testVolumes(this, other, &volume, &other->bodyVolume);
}

int CraftEntity::postThink()
{
    // Controllers run first, and the clamp then corrects wherever they moved a player craft,
    // before the node is placed.
    stepEntityControllers(this);
    if ((flags & ENTITY_FLAG_PLAYER) != 0 && (stateBits & STATE_END) == 0) {
        NodeSlot *node = getNodeSlot(nodeChain, 0);
        if (node != nullptr) {
            clampCraftToField(this);
            setNodePositionFromEntity(this, node);
        }
    }
    return 0;
}

int CraftEntity::display()
{
    LevelManager *level = currentLevel;
    if (level != nullptr && level->levelSuspended == 1)
        return 0;
    bool player = (flags & ENTITY_FLAG_PLAYER) != 0;
    if (player) {
        NodeSlot *node = getNodeSlot(nodeChain, 0);
        if (node == nullptr)
            return 0;
        if ((stateBits & STATE_END) == 0)
            clampCraftToField(this);
    }
    int compute = 1;
    // With culling off, the craft is always drawn with compute set, and the blink countdown does
    // not advance.
    if ((flags & ENTITY_FLAG_VIEW_CULLING) == 0) {
        flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
    } else {
        bool outside = updateEntityBounds(this) != 0;
        // The view shows the play field whole, but it tests a bounding
        // sphere that grows with the bar's width: a widened bar at the
        // field's foot reaches out of the view and would not be drawn.
        if (outside && player && inPlayField(level, position)) {
            outside = false;
            getNodeSlot(nodeChain, 0)->nodeFlags &= (uint8_t)~NODE_OUT_OF_VIEW;
        }
        if (outside) {
            flags |= ENTITY_FLAG_OUT_OF_VIEW;
        } else {
            flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
            if (blinkCounter > 0) {
                blinkCounter--;
                status |= STATUS_BLINKING;
                double now = glfwGetTime();
                blinkElapsed = now - blinkToggleTime;
                if (blinkElapsed > BLINK_PERIOD) {
                    blinkToggleTime = now;
                    craftFlags ^= CRAFT_VISIBLE;
                }
            } else {
                craftFlags |= CRAFT_VISIBLE;
                status &= ~STATUS_BLINKING;
            }
        }
        // A craft that is out of view, or blinked off, still calls drawEntityMeshes, with a
        // different set of arguments, and returns.
        if (outside || (craftFlags & CRAFT_VISIBLE) == 0) {
            drawEntityMeshes(this, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
            return 0;
        }
        compute = 0;
    }
    // The colour and texture effect modes apply only while the effect colour status bit is set;
    // otherwise both are 0.
    bool effect = (status & ENTITY_STATUS_EFFECT_COLOUR) != 0;
    int c = effect ? (effectModes & 3) : 0;
    int t = effect ? ((effectModes >> 4) & 1) : 0;
    gatherEntityLights(this);
    drawEntityMeshes(this, 1, compute, 1, 0, 0, 0, 0, c, t, 1);
    uint32_t levelFlags = level != nullptr ? level->levelFlags : 0;
    // Volume markers, and for marked crafts the billboard, are drawn only in the editing overlays.
    if ((levelFlags & LEVEL_FLAG_EDIT_VOLUMES) != 0) {
        drawEntityVolumeMarkers(this);
        if ((levelFlags & LEVEL_FLAG_BILLBOARDS) != 0 && (flags & ENTITY_FLAG_MARKED) != 0)
            drawBillboard(this, level);
    }
    if ((levelFlags & LEVEL_FLAG_EDIT_VIEW_VOLUMES) != 0)
        updateChildBounds(this);
    return 0;
}

int CraftEntity::remove()
{
    LevelManager *level = currentLevel;
    destroyEntityInstance(this);
    // A lost life is reported only for a player craft, and not while the level is updating bricks
    // or releasing.
    bool player = (flags & ENTITY_FLAG_PLAYER) != 0 && level != nullptr &&
                  (level->levelFlags & (LEVEL_FLAG_UPDATING_BRICKS | LEVEL_FLAG_RELEASING)) == 0;
    if (player && craftRuleSeams.lifeLost != nullptr)
        craftRuleSeams.lifeLost(this, level);
    // The entity's state goes back into its instance and configuration after the lifeLost callback
    // has seen it.
    storeEntityInInstance(this);
    storeConfig(config);
    return 0;
}

