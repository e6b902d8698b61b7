#include "controllers/breaker_rules.h"

#include <cstdio>

#include "controllers/breaker_anm.h"
#include "controllers/breaker_collisions_local.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "kinds/craft.h"
#include "kinds/setting.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"

namespace {

constexpr float BALL_SPEED_UP_LIMIT = 40.0f;
constexpr float BALL_SPEED_UP_STEP = 2.0f;

// The balls and shots of a bar that lost its life leave the field with
// it. A ball it took along in flight (by the death capsule) is only marked
// lost where it was and comes to rest there; left in the field, it would
// keep the bar of the next life alive when that life's ball is lost, since
// a bar dies only once none of its balls is above the field's bottom.
void takeBallsOutOfPlay(const CraftEntity *craft)
{
    breaker::forEachActive(KIND_PROJECTILE, [&](Entity *ball) {
        if (ball->parent == craft)
            detachInstanceEntity(ball);
    });
}

} // namespace

void installBreakerRules(void)
{
    CraftRuleSeams seams{};
    seams.lifeLost = breakerLoseLife;
    setCraftRuleSeams(&seams);
}

void breakerLoseLife(CraftEntity *craft, LevelManager *level)
{
    takeBallsOutOfPlay(craft);
    uint8_t *lives = level->playerLives;
    bool playing = (level->flags & ENTITY_FLAG_PARENT_MODE) == 0 && (level->levelFlags & LEVEL_FLAG_EXIT) == 0;
    if (playing) {
        int who = craftPlayer(level, craft);
        if (who == 0) {
            int p = level->currentPlayer == 1 ? 1 : 0;
            int q = 1 - p;
            level->previousScore[p] = level->playerScore[p];
            // A player without lives cannot restart: a level loaded from
            // the console after a game over begins so (the bricks saved at
            // his last life mark him out until the menu starts a game). His
            // lost bar counts as the loss of his last life, which passes
            // the turn or ends the game; skipped, it would leave the field
            // without bar or ball for good.
            if (lives[p] != 0)
                lives[p]--;
            level->scoreToBeat = level->bestScore;
            // Saved bricks also mark a player out of a running game.
            saveCraftBricks(p, 1);
            if (level->gameType == GAME_TWO_PLAYERS) {
                if (lives[q] != 0) {
                    level->currentPlayer = (uint8_t)q;
                    std::snprintf(level->nextLevelName, sizeof level->nextLevelName, "level%03d",
                                  level->playerLevel[q]);
                    startLevelSwitch(lives[p] != 0 ? LEVEL_SWITCH_TURN : LEVEL_SWITCH_GAME_OVER);
                    return;
                }
                forgetCraftBricks(p);
            }
            if (lives[p] == 0) {
                startLevelSwitch(LEVEL_SWITCH_GAME_OVER);
                return;
            }
        } else if (who == 1 && lives[1] != 0) {
            lives[1]--;
            saveCraftBricks(1, 0);
            if (level->gameType == GAME_TWO_PLAYERS && lives[0] != 0)
                level->currentPlayer = (uint8_t)(level->currentPlayer == 1 ? 0 : 1);
        }
    }
    int turn = level->gameType == GAME_TWO_PLAYERS && level->currentPlayer == 1 ? 1 : 0;
    restartCraftLife(craft, lives[turn] != 0);
}

bool isBreakingHit(const Entity *brick)
{
    return brick->lifeCounter == (brick->lifeLength == 1 ? 1 : 0);
}

void speedUpBalls(void)
{
    breaker::forEachActive(KIND_PROJECTILE, [](Entity *ball) {
        if (breaker::nominalSpeed(ball->speedTracks[1]) >= BALL_SPEED_UP_LIMIT)
            return;
        for (int axis = 0; axis < 2; axis++)
            breaker::setNominalSpeed(ball->speedTracks[axis],
                                     breaker::nominalSpeed(ball->speedTracks[axis]) + BALL_SPEED_UP_STEP);
    });
}

void setOffNeighbourBricks(const Entity *brick)
{
    // The row and column as the grid numbers its instances, rows not
    // bounded: a brick of the first or last row reaches the instances just
    // before and after the grid (1085 to 1099, 1430 to 1444), which the
    // levels keep free.
    int cell = brick->instance - BRICK_INSTANCE_FIRST;
    int row = cell / BRICKS_PER_ROW, column = cell % BRICKS_PER_ROW;
    for (int r = row - 1; r <= row + 1; r++) {
        for (int c = column - 1; c <= column + 1; c++) {
            if (c < 0 || c >= BRICKS_PER_ROW)
                continue;
            Entity *neighbour = getInstanceEntity(BRICK_INSTANCE_FIRST + BRICKS_PER_ROW * r + c);
            if (neighbour != nullptr && (neighbour->stateBits & STATE_HIT) == 0)
                neighbour->stateBits |= STATE_HIT;
        }
    }
}
