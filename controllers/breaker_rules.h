// The brick-breaker's rules, one copy each: lives and turns, the score a
// brick gives, the balls' speed-up and the exploding bricks' chain.
//
// A lost ball's path to a lost life:
//  1. BALL_BREAKER (breaker_minds.cpp) marks a ball below the play field
//     dead (on "level099" only while its guard piece stands);
//  2. BAR_BREAKER (breaker_minds.cpp) marks the bar dead once it has no
//     ball in play (a COL_DeadBar capsule does so at once);
//  3. the craft kind removes the dead bar, and CraftEntity::remove calls
//     this file's breakerLoseLife through the craft's rule seam
//     (setCraftRuleSeams, installed by installBreakerRules at start-up);
//  4. breakerLoseLife counts the life off, passes the turn in a
//     two-player game or ends the game, and restarts the bar otherwise.
#pragma once

struct CraftEntity;
struct Entity;
struct LevelManager;

// Installs the rules the kinds call up to (the craft's lost life).
void installBreakerRules(void);

// A player craft lost its life: its balls and shots leave the field, the
// lives, the turn and the saved bricks change, then the craft restarts in
// place when the player now playing has lives left. A life lost by a
// player who had none left (a turn begun at no lives) ends his game as his
// last life would. The lives and turns do not change in edit mode or while
// the level switches.
void breakerLoseLife(CraftEntity *craft, LevelManager *level);

// A brick scores on its breaking hit: its last one (a counter of 1 for a
// one-hit brick, else 0).
bool isBreakingHit(const Entity *brick);

// Every ball whose speed along x is below 40 gains 2 on both axes: the
// bar's regular speed-up and the speed capsule.
void speedUpBalls(void);

// The entities of the 3 x 3 cells around an exploding brick's own (its own
// included) that are not hit yet are hit, and explode in turn. The cells
// are numbered as the grid's (instance 1100 + 15 x row + column), columns
// 0 to 14 only, rows unbounded.
void setOffNeighbourBricks(const Entity *brick);
