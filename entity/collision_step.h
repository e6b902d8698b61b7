// The entity engine's collision pass, run once per fixed step after every
// active entity's think and post-think: first the attack and body phase,
// which pairs entities by kind through their test and reaction operations,
// then the entity phase, which offers every allowed ordered pair to the
// first entity's collideEntity.
#pragma once

#include <cstdint>

// Status bits of the collision step.
constexpr uint32_t ENTITY_STATUS_NO_PARTNER = 0x4;   // never offered in the entity phase
constexpr uint32_t ENTITY_STATUS_NO_COLLIDE = 0x8;   // makes no entity-phase calls
constexpr int ENTITY_EXTRA_PASSES_SHIFT = 10;        // bits 10-14: extra passes per step
constexpr int ENTITY_PASS_COUNTER_SHIFT = 15;        // bits 15-19: pass counter
constexpr uint64_t ENTITY_STATE_HOLD_OUT_OF_VIEW = 1ull << 26; // stateBits: held in place while out of view
// Extra passes are capped here: a 5-bit counter could never pass 31.
constexpr uint32_t MAX_EXTRA_PASSES = 30;

void collisionStep();
void collideAttackBody();
void collideEntityPairs();
