// The general animation controllers: per-animation behaviour that the
// data's animation slots name in their controller chains and the entity
// engine runs every fixed step for the current animation (free flight,
// waiting, dying and blasting, bouncing, lifetimes, scale and colour
// effects, the falling capsules' sway, the logo, grenades, missiles), and
// the menu entries' movement and selection. registerAnmControllers
// (controllers.h) registers the thirty in their data order.
//
// Each returns 0 for an entity kind it does not serve and 1 otherwise; a
// missing node slot returns 1 at once (ANM_Life counts its lifetime
// regardless). Results signal through the state bits: bit 0 dead, bit 1
// done or hit, bit 7 action, bit 25 a dying or transition animation runs,
// bits 47-50 and 53-55 phase bits; the animation lock is bit 6 of the
// entity's contact byte.
#pragma once

struct Entity;
struct NodeSlot;

int ANM_CTRL_SPECTATOR(Entity *self, NodeSlot *node, void *arg);
int ANM_Death(Entity *self, NodeSlot *node, void *arg);
int ANM_Blast(Entity *self, NodeSlot *node, void *arg);
int ANM_BlastLife(Entity *self, NodeSlot *node, void *arg);
int ANM_BlastLifeState1(Entity *self, NodeSlot *node, void *arg);
int ANM_BlastLifeState2(Entity *self, NodeSlot *node, void *arg);
int ANM_BlastBounce(Entity *self, NodeSlot *node, void *arg);
int ANM_Powerup(Entity *self, NodeSlot *node, void *arg);
int ANM_Cinematic(Entity *self, NodeSlot *node, void *arg);
int ANM_Wait(Entity *self, NodeSlot *node, void *arg);
int ANM_Move(Entity *self, NodeSlot *node, void *arg);
int ANM_Missile(Entity *self, NodeSlot *node, void *arg);
int ANM_Bounce(Entity *self, NodeSlot *node, void *arg);
int ANM_BounceLife(Entity *self, NodeSlot *node, void *arg);
int ANM_BounceLifeDeath(Entity *self, NodeSlot *node, void *arg);
int ANM_Alpha(Entity *self, NodeSlot *node, void *arg);
int ANM_AlphaAnim(Entity *self, NodeSlot *node, void *arg);
int ANM_Effect(Entity *self, NodeSlot *node, void *arg);
int ANM_EffectAnim(Entity *self, NodeSlot *node, void *arg);
int ANM_SimpleEffect(Entity *self, NodeSlot *node, void *arg);
int ANM_SimpleEffectPingPong(Entity *self, NodeSlot *node, void *arg);
int ANM_Life(Entity *self, NodeSlot *node, void *arg);
int ANM_BonusLife(Entity *self, NodeSlot *node, void *arg);
int ANM_BonusDeath(Entity *self, NodeSlot *node, void *arg);
int ANM_Logo(Entity *self, NodeSlot *node, void *arg);
int ANM_Grenade(Entity *self, NodeSlot *node, void *arg);
int ANM_MenuTransition(Entity *self, NodeSlot *node, void *arg);
int ANM_MenuAuto(Entity *self, NodeSlot *node, void *arg);
int ANM_MenuSelect(Entity *self, NodeSlot *node, void *arg);
int ANM_Menu(Entity *self, NodeSlot *node, void *arg);
