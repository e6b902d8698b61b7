// The brick-breaker's animation controllers: the bar under the player's
// pads or the demo's own steering, at the start of a life, leaving at the
// end of a level and in its destruction; the falling capsule and the title
// menu's decor; the spinning bricks, their explosion and its chain
// reaction; the editor's brick-placing cursor; and the two front-end
// screens, the mode menu with its attract loop and the high-score page.
// registerBreakerAnmControllers (controllers.h) registers the twelve in
// their data order and puts the module's shared state back to its start.
//
// Each returns 0 for an entity kind it does not serve and 1 otherwise; a
// missing node slot returns 1 at once.
#pragma once

struct Entity;
struct NodeSlot;

// The bar in play (craft): the pads steer it, or in a demo it follows its
// first ball by itself; a released JUMP (or THROW) launches the balls.
int ANM_Bar(Entity *self, NodeSlot *node, void *arg);
// The bar before its balls leave (craft): JUMP or THROW launches them.
int ANM_BarStart(Entity *self, NodeSlot *node, void *arg);
// The bar sliding out of the field at the end of a level (craft).
int ANM_BarEnd(Entity *self, NodeSlot *node, void *arg);
// The bar's destruction (any kind but the camera).
int ANM_BlastBar(Entity *self, NodeSlot *node, void *arg);
// A falling capsule (bonus): it keeps player 1's depth, spins and falls.
int ANM_BonusArkanoid(Entity *self, NodeSlot *node, void *arg);
// The title menu's decor (setting): its spin slows down.
int ANM_BonusMenuDrovek(Entity *self, NodeSlot *node, void *arg);
// A brick at rest (any kind): it spins, one brick of two each way.
int ANM_BrickArkanoid(Entity *self, NodeSlot *node, void *arg);
// The editor's brick-placing cursor (setting) on the brick grid.
int ANM_brickPose(Entity *self, NodeSlot *node, void *arg);
// ANM_Blast under the brick-breaker's name.
int ANM_BlastArkanoid(Entity *self, NodeSlot *node, void *arg);
// An exploding brick (any kind): when its lifetime runs out it sets off
// the bricks of the 3 x 3 cells around its own.
int ANM_DeathArkanoid(Entity *self, NodeSlot *node, void *arg);
// The mode menu (scroll): the one- and two-player keys start a game; idle,
// the attract loop alternates the high-score page and a demo level.
int ANM_MenuDrovek(Entity *self, NodeSlot *node, void *arg);
// The high-score page (scroll): it saves the table and leaves after its
// time or on a key, never while a player is entering a name.
int ANM_HighDrovek(Entity *self, NodeSlot *node, void *arg);

// The instance of the brick in a row and column of the grid (15 columns,
// 22 rows), -1 outside it.
int brickInstanceAt(int row, int column);
