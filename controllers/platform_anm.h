// The platform mode's animation controllers: what the hero's and the
// pirates' animations do in every fixed step while they run. Run, walk,
// turn, crouch, stand up, jump, the two halves of the flight and the
// landing turn held directions into speeds along the character's running
// axis (local y) and move it; the throws, shots and kung-fu strikes hold
// their action and block directions or JUMP until their animation ends.
// registerPlatformAnmControllers (controllers.h) registers the twenty-one in
// their data order.
//
// Each returns 0 for an entity that is not a character and 1 otherwise (a
// missing node slot returns 1 at once). Their pad words are padState1's:
// they block an action by clearing it in the third AND mask, hold it by
// setting it in the third OR mask; "forward" is RIGHT while the character
// faces right (state bit 24), else LEFT. An animation ends in the step in
// which its node's frame counter reaches its length; that step runs the
// per-step work first, then the end.
#pragma once

struct Entity;
struct NodeSlot;

int ANM_PabuRun(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuWalk(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuTurn(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuGoDown(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuGoUp(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuJump(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirUp(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirDown(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuLand(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuGrenade(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuRunGrenade(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirGrenade(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirRunGrenade(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuShoot(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuRunShoot(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirShoot(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirRunShoot(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuKungfu(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuRunKungfu(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirKungfu(Entity *self, NodeSlot *node, void *arg);
int ANM_PabuAirRunKungfu(Entity *self, NodeSlot *node, void *arg);

