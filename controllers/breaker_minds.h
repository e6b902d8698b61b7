// The brick-breaker's minds (family 2): the ball, the bar, the wandering
// enemy and the title menu's decor. Each runs once per fixed step before
// the entity's motion and animation controllers and ends with the pad step.
#pragma once

struct Entity;
struct NodeSlot;

// The wandering enemy (a craft that is not player-controlled).
int ARKANOID(Entity *self, NodeSlot *node, void *arg);
// A ball (projectile).
int BALL_BREAKER(Entity *self, NodeSlot *node, void *arg);
// The bar (the player craft).
int BAR_BREAKER(Entity *self, NodeSlot *node, void *arg);
// The title menu's decor items (settings).
int MENU_BONUS_DROVEK(Entity *self, NodeSlot *node, void *arg);
