// The brick-breaker's animations in play: the bar, the capsules, the title
// menu's decor, the bricks with their explosions, and the editor's
// brick-placing cursor; and the list's registration.
#include "controllers/breaker_anm.h"

#include <cstring>

#include "controllers/anm_controllers.h"
#include "controllers/anm_controllers_local.h"
#include "controllers/breaker_anm_local.h"
#include "controllers/breaker_rules.h"
#include "controllers/controllers.h"
#include "entity/controller.h"
#include "entity/entity_step.h"
#include "kinds/craft.h"
#include "kinds/kind_template.h"
#include "kinds/projectile.h"
#include "kinds/setting.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "port/fpu.h"

using namespace anm;

namespace {

constexpr int BRICK_ROWS = (BRICK_INSTANCE_LAST - BRICK_INSTANCE_FIRST + 1) / BRICKS_PER_ROW;

// The demo bar's steering and the bricks' spin phase, shared by every
// entity these controllers run for.
struct BreakerAnmState {
    int32_t demoSteerCountdown;
    int32_t demoSteerDirection; // -1 left, 0 still, +1 right
    int32_t spinToggle;
};
BreakerAnmState anmState;

void resetBreakerAnmState()
{
    anmState.demoSteerCountdown = 4;
    anmState.demoSteerDirection = 0;
    anmState.spinToggle = 1;
}

// A track's configured magnitude as an impulse one way or the other (the
// packed code negated as a 16-bit value).
int16_t nominal(const SpeedTrack &track, int sign)
{
    return sign < 0 ? (int16_t)-track.turnRate : track.turnRate;
}

void translationStep(Entity *e, NodeSlot *node)
{
    runAnimMotionStep(e, node, MOTION_STEP_TRANSLATE);
}

// The first pad pushes the bar along its x track; the second moves it by
// twice its first axis.
void steerByPads(Entity *bar)
{
    SpeedTrack &x = bar->speedTracks[0];
    if ((bar->pad1.current & PAD_LEFT) != 0)
        x.impulse = nominal(x, -1);
    else if ((bar->pad1.current & PAD_RIGHT) != 0)
        x.impulse = nominal(x, 1);
    if ((bar->pad2.current & (PAD_LEFT | PAD_RIGHT)) != 0)
        bar->position.x += 2.0f * (float)bar->pad2.axisX;
}

// The first active entity of a kind (with a parent when one is given).
Entity *firstActiveOfKind(uint32_t kind, const Entity *parent)
{
    uint32_t n = 0;
    Entity **list = activeEntitiesOfKind(kind, &n);
    for (uint32_t i = 0; i < n; i++)
        if (isEntityActive(list[i]) && (parent == nullptr || list[i]->parent == parent))
            return list[i];
    return nullptr;
}

void pushDemoBar(Entity *bar, int direction)
{
    anmState.demoSteerDirection = direction;
    if (direction != 0)
        bar->speedTracks[0].impulse = nominal(bar->speedTracks[0], direction);
}

// The demo bar goes after its ball: it keeps a direction until it reaches
// the ball, then decides again every other step. It stays put under a
// ball it already holds still, and chases the first capsule while the
// ball is far above.
void demoSteer(Entity *bar, const Entity *ball)
{
    BreakerAnmState &s = anmState;
    float x = bar->position.x, bx = ball->position.x;
    if (--s.demoSteerCountdown >= 0) {
        bool before = s.demoSteerDirection < 0 ? x > bx : s.demoSteerDirection > 0 && x < bx;
        if (before) {
            pushDemoBar(bar, s.demoSteerDirection);
        } else if (s.demoSteerDirection != 0) {
            s.demoSteerDirection = 0;
            s.demoSteerCountdown = 1;
        }
        return;
    }
    s.demoSteerCountdown = 1;
    bool under = bx - 150.0f < x && x < bx + 150.0f && unpackTrackValue(bar->speedTracks[0].speed) == 0.0f;
    bool farBelow = bar->position.y + 1000.0f < ball->position.y;
    if (under || farBelow) {
        Entity *capsule = farBelow ? firstActiveOfKind(KIND_BONUS, nullptr) : nullptr;
        pushDemoBar(bar, capsule == nullptr ? 0 : capsule->position.x - 150.0f < x ? -1 : 1);
        return;
    }
    pushDemoBar(bar, x > bx ? -1 : x < bx ? 1 : 0);
}

// The bricks spin one way and the next brick the other: the phase flips
// at every call. With halfThird the third spin is half the packed code of
// its magnitude (taken as an integer) the other way.
void spinBrick(Entity *e, bool halfThird)
{
    SpeedTrack &z = e->speedTracks[2];
    z.impulse = nominal(z, -1);
    AngleTrack *spin = &e->angleTracks[6];
    if (anmState.spinToggle != 0) {
        for (int i = 0; i < 3; i++)
            spin[i].impulse = nominal(spin[i], 1);
    } else {
        spin[0].impulse = nominal(spin[0], -1);
        spin[1].impulse = nominal(spin[1], -1);
        spin[2].impulse = halfThird ? (int16_t)-(spin[2].turnRate / 2) : nominal(spin[2], -1);
    }
    anmState.spinToggle = anmState.spinToggle == 0 ? 1 : 0;
}

// The brick grid's cell under the editor's cursor.
int cursorBrickInstance(const Entity *cursor)
{
    int row = floorFixed16((6330.0f - cursor->position.y) / 90.0f);
    int column = floorFixed16((cursor->position.x - 962.0f) / 120.0f);
    return brickInstanceAt(row, column);
}

// Makes the brick instance a setting of the selected instance's
// configuration, spawned at the cursor, whose state is its start state.
void placeBrick(int index, const Entity *cursor)
{
    LevelManager *level = currentLevel;
    InstanceRecord *selected = getInstanceRecord(level->selectedInstance);
    if (selected == nullptr || getInstanceRecord(index) == nullptr)
        return;
    char configName[sizeof selected->configName];
    std::memcpy(configName, selected->configName, sizeof configName);
    configName[sizeof configName - 1] = '\0';
    setInstanceKind(KIND_SETTING, index);
    InstanceRecord *r = getInstanceRecord(index);
    r->recording = -1;
    r->recordingName[0] = '\0';
    std::memcpy(r->configName, configName, sizeof r->configName);
    resolveInstanceConfig(index);
    if (r->configHandle < 0) {
        clearInstance(index);
        return;
    }
    const float at[4] = {cursor->position.x, cursor->position.y, cursor->position.z, cursor->position.w};
    Entity *brick = spawnInstance(index, at);
    if (brick == nullptr)
        return;
    saveInstanceStart(brick);
    saveInstancePair1(brick);
    saveInstancePair2(brick);
    saveInstanceFlags(brick);
    storeEntityInInstance(brick);
    r->entity = brick;
}

} // namespace

int brickInstanceAt(int row, int column)
{
    if (row < 0 || row >= BRICK_ROWS || column < 0 || column >= BRICKS_PER_ROW)
        return -1;
    return BRICK_INSTANCE_FIRST + BRICKS_PER_ROW * row + column;
}

void registerBreakerAnmControllers(void)
{
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(ANM_Bar, CTRL_ANM),
        CONTROLLER_ROW(ANM_BarStart, CTRL_ANM),
        CONTROLLER_ROW(ANM_BarEnd, CTRL_ANM),
        CONTROLLER_ROW(ANM_BlastBar, CTRL_ANM),
        CONTROLLER_ROW(ANM_BonusArkanoid, CTRL_ANM),
        CONTROLLER_ROW(ANM_BonusMenuDrovek, CTRL_ANM),
        CONTROLLER_ROW(ANM_BrickArkanoid, CTRL_ANM),
        CONTROLLER_ROW(ANM_brickPose, CTRL_ANM),
        CONTROLLER_ROW(ANM_BlastArkanoid, CTRL_ANM),
        CONTROLLER_ROW(ANM_DeathArkanoid, CTRL_ANM),
        CONTROLLER_ROW(ANM_MenuDrovek, CTRL_ANM),
        CONTROLLER_ROW(ANM_HighDrovek, CTRL_ANM),
    };
    registerControllerRows(rows);
    resetBreakerAnmState();
    resetFrontEndState();
}

int ANM_Bar(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CRAFT)
        return 0;
    LevelManager *level = currentLevel;
    if (node == nullptr || level == nullptr)
        return 1;
    bool demo = level->gameType == GAME_DEMO;
    if (demo)
        e->pad1.orMask2 = 0;
    Entity *ball = demo ? firstActiveOfKind(KIND_PROJECTILE, e) : nullptr;
    if (ball != nullptr)
        demoSteer(e, ball);
    else
        steerByPads(e);
    // The launch is a one-step pulse of state bit 9.
    bool release = (e->pad1.released & PAD_JUMP) != 0 || (e->pad2.released & PAD_THROW) != 0;
    if (release && ((e->stateBits | e->prevStateBits) & STATE_JUMP) == 0) {
        e->stateBits |= STATE_JUMP;
        releaseGluedBalls();
    } else {
        e->stateBits &= ~STATE_JUMP;
    }
    if (demo && (getStepCounter() & 15) == 8)
        e->stateBits |= STATE_JUMP;
    unlockAnimation(e);
    translationStep(e, node);
    return 1;
}

int ANM_BarStart(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CRAFT)
        return 0;
    if (node == nullptr || currentLevel == nullptr)
        return 1;
    CraftEntity *bar = asCraft(e);
    if (currentLevel->gameType == GAME_DEMO)
        bar->pad1.orMask2 |= PAD_JUMP;
    if ((bar->pad1.current & PAD_JUMP) != 0 || (bar->pad2.current & PAD_THROW) != 0) {
        bar->craftFlags &= (uint16_t)~CRAFT_GLUE;
        bar->stateBits &= ~STATE_START;
        releaseGluedBalls();
    }
    steerByPads(bar);
    unlockAnimation(bar);
    translationStep(bar, node);
    return 1;
}

// The bar slides out on the side of the field it is on and coasts once
// it is 800 past the edge.
int ANM_BarEnd(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_CRAFT)
        return 0;
    LevelManager *level = currentLevel;
    if (node == nullptr || level == nullptr)
        return 1;
    SpeedTrack &x = e->speedTracks[0];
    float mid = level->fieldMinX + (level->fieldMaxX - level->fieldMinX) * 0.5f;
    if (e->position.x <= mid)
        x.impulse = e->position.x < level->fieldMinX - 800.0f ? 0 : nominal(x, -1);
    else
        x.impulse = e->position.x > level->fieldMaxX + 800.0f ? 0 : nominal(x, 1);
    lockAnimation(e);
    translationStep(e, node);
    return 1;
}

int ANM_BlastBar(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    lockAnimation(e);
    if ((e->pad1.current & PAD_JUMP) != 0 || (e->pad2.current & PAD_THROW) != 0) {
        unlockAnimation(e);
        e->stateBits &= ~STATE_HIT;
        releaseGluedBalls();
    }
    steerByPads(e);
    if (atEnd(node)) {
        unlockAnimation(e);
        e->stateBits &= ~STATE_HIT;
    }
    translationStep(e, node);
    return 1;
}

int ANM_BonusArkanoid(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_BONUS)
        return 0;
    if (node == nullptr)
        return 1;
    Entity *player = currentLevel != nullptr ? getInstanceEntity(currentLevel->playerInstance[0]) : nullptr;
    if (player != nullptr && (player->stateBits & STATE_DEAD) == 0)
        e->position.z = player->position.z;
    int16_t spin = nominal(e->angleTracks[6], -1);
    e->angleTracks[6].impulse = spin;
    e->angleTracks[7].impulse = spin;
    e->speedTracks[1].impulse = nominal(e->speedTracks[1], -1);
    unlockAnimation(e);
    runAnimMotionStep(e, node, MOTION_STEP_FULL);
    return 1;
}

int ANM_BonusMenuDrovek(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SETTING)
        return 0;
    if (node == nullptr)
        return 1;
    AngleTrack &spin = e->angleTracks[7];
    spin.speed = (int16_t)(spin.speed - 4);
    unlockAnimation(e);
    runAnimMotionStep(e, node, MOTION_STEP_ROTATE);
    return 1;
}

int ANM_BrickArkanoid(Entity *e, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 1;
    spinBrick(e, true);
    unlockAnimation(e);
    runAnimMotionStep(e, node, MOTION_STEP_FULL);
    return 1;
}

// The cursor moves a cell at a time on the pad's presses; THROW clears the
// brick under it, JUMP places one there like the selected instance. Off
// the grid it only moves.
int ANM_brickPose(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SETTING)
        return 0;
    if (node == nullptr || currentLevel == nullptr)
        return 1;
    uint16_t pressed = e->pad1.pressed;
    if ((pressed & PAD_UP) != 0)
        e->position.y += 90.0f;
    if ((pressed & PAD_DOWN) != 0)
        e->position.y -= 90.0f;
    if ((pressed & PAD_RIGHT) != 0)
        e->position.x += 120.0f;
    if ((pressed & PAD_LEFT) != 0)
        e->position.x -= 120.0f;
    int index = cursorBrickInstance(e);
    if (index < 0)
        return 1;
    if ((pressed & PAD_THROW) != 0)
        clearInstance(index);
    if ((pressed & PAD_JUMP) != 0)
        placeBrick(index, e);
    return 1;
}

int ANM_BlastArkanoid(Entity *e, NodeSlot *node, void *arg)
{
    return ANM_Blast(e, node, arg);
}

int ANM_DeathArkanoid(Entity *e, NodeSlot *node, void *)
{
    if (node == nullptr)
        return 1;
    spinBrick(e, false);
    unlockAnimation(e);
    runAnimMotionStep(e, node, MOTION_STEP_FULL);
    if (e->lifeCounter > 0)
        e->lifeCounter = (int16_t)(e->lifeCounter - 1);
    if (e->lifeCounter <= 0)
        setOffNeighbourBricks(e);
    // The last level ends when its exploding piece has fallen away.
    LevelManager *level = currentLevel;
    if (level != nullptr && std::strcmp(level->script.loadedScriptName, "level099") == 0 &&
        e->position.z < -10000.0f) {
        Entity *player = getInstanceEntity(level->playerInstance[0]);
        if (player != nullptr)
            player->stateBits |= STATE_END;
    }
    return 1;
}
