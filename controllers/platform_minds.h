// The platform mode's minds: the pirates (computer-driven characters),
// which press pad actions the way a player's device would, a hero's homing
// missile and the bobbing bonus. registerPlatformMinds (controllers.h)
// registers the thirteen in their data order.
//
// A pirate mind is a table of steps indexed by the entity's mindStep; each
// step calls the shared step functions below, which look for the player,
// walk, turn, jump, throw grenades and shoot by writing padState1's
// current word; the frame around them clears the words first and makes the
// pad edges after. Timers (the entity's timer and its reload) count the
// steps a step function may last. After its last step a mind restarts:
// its timer, grenades and ammunition come back from their start values
// and THROW and JUMP are allowed again.
//
// Each mind returns 0 for an entity not of its kind (character; the
// missile for "HERO_MISSILE"; the bonus for "BONUS_PABU") and 1 otherwise.
#pragma once

struct Entity;
struct NodeSlot;

int PIRAT_DEFAULT(Entity *self, NodeSlot *node, void *arg);
int PIRAT_DEFAULT_CLIP(Entity *self, NodeSlot *node, void *arg);
int PIRAT_ATTACK(Entity *self, NodeSlot *node, void *arg);
int PIRAT_WAIT(Entity *self, NodeSlot *node, void *arg);
int PIRAT_RUSH(Entity *self, NodeSlot *node, void *arg);
int PIRAT_FLEE(Entity *self, NodeSlot *node, void *arg);
int PIRAT_TUNNEL(Entity *self, NodeSlot *node, void *arg);
int PIRAT_HOP2(Entity *self, NodeSlot *node, void *arg);
int MIND_ALERT(Entity *self, NodeSlot *node, void *arg);
int MIND_SLUG(Entity *self, NodeSlot *node, void *arg);
int HERO_MISSILE(Entity *self, NodeSlot *node, void *arg);
int BONUS_PABU(Entity *self, NodeSlot *node, void *arg);
int PIRAT_WALK(Entity *self, NodeSlot *node, void *arg);

// The step functions, for a pirate (a character entity; others are left
// alone and give 1). The player P they react to is the level's alternating
// player query, asked once per call; without one, piratApproach and
// piratHop keep their rules that need no player, piratTurnToPlayer only
// counts its timer down and the others do nothing. Each returns 1, but
// piratUseWeapon (and piratFaceOrAttack through it) returns 0 when the
// pirate has neither rounds nor grenades to use.
int piratUseWeapon(Entity *pirate);
int piratFaceOrAttack(Entity *pirate);
int piratWalkToZone(Entity *pirate);
int piratChasePlayer(Entity *pirate);
int piratTurnToPlayer(Entity *pirate);
int piratApproach(Entity *pirate);
int piratRush(Entity *pirate);
int piratGrenadeAttack(Entity *pirate);
int piratPressForward(Entity *pirate);
int piratWalkOrJump(Entity *pirate);
int piratShootAttack(Entity *pirate);
int piratThrowPair(Entity *pirate);
int piratFlee(Entity *pirate);
int piratHop(Entity *pirate);
int piratTurnBack(Entity *pirate);
int piratWaitInZone(Entity *pirate);
