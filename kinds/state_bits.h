// The 64 state bits of an entity (`stateBits`): what the environment
// controllers write from pads and contacts, and what the kinds and the
// other controllers set and read. The animation of a node slot is chosen
// from them by its mask slot.
#pragma once

#include <cstdint>

constexpr uint64_t stateBit(int n) { return 1ull << n; }

// Written by the environment controllers.
constexpr uint64_t STATE_DEAD = stateBit(0);          // dead (the dead mark, or a lost ball)
constexpr uint64_t STATE_UP = stateBit(3);            // UP held, DOWN not
constexpr uint64_t STATE_DOWN = stateBit(4);          // DOWN held
constexpr uint64_t STATE_LEFT = stateBit(5);          // LEFT held
constexpr uint64_t STATE_RIGHT = stateBit(6);         // RIGHT held, LEFT not
constexpr uint64_t STATE_THROW = stateBit(7);         // THROW held; the menu's action state
constexpr uint64_t STATE_EDITOR_MODE = stateBit(8);   // pad bit 7 held
constexpr uint64_t STATE_JUMP = stateBit(9);          // jump request; the bar's launch
constexpr uint64_t STATE_FIRE = stateBit(10);         // fire request
constexpr uint64_t STATE_STANDING = stateBit(11);     // on the ground, not lowered
constexpr uint64_t STATE_FALLING = stateBit(12);      // airborne and going down
constexpr uint64_t STATE_CORNER = stateBit(14);       // corner event
constexpr uint64_t STATE_ALWAYS = stateBit(15);       // set by every environment step but ENV_ARKA's
constexpr uint64_t STATE_NEVER = stateBit(16);        // cleared by them (a ball's burning bit)
constexpr uint64_t STATE_FIRE_LATCH = stateBit(17);   // set with the fire request, cleared by animations
constexpr uint64_t STATE_KUNG_FU = stateBit(18);      // strike; the shape colliders' behind test
constexpr uint64_t STATE_FACES_RIGHT = stateBit(24);  // contact bit 7 clear
constexpr uint64_t STATE_ANIM_LOCK = stateBit(25);    // copy of contact bit 6
constexpr uint64_t STATE_GROUND = stateBit(26);       // map contact state 0
constexpr uint64_t STATE_AIRBORNE = stateBit(27);     // map contact state 1
constexpr uint64_t STATE_BLAST_EVENT = stateBit(38);  // one step, cleared after the animation choice
constexpr uint64_t STATE_OBSTACLE_EVENT = stateBit(39); // one step, cleared after the animation choice
constexpr uint64_t STATE_CHARGED_SHOT = stateBit(45); // the charged shot is released
constexpr uint64_t STATE_CORNER_JUMP = stateBit(56);  // corner-jump event
constexpr uint64_t STATE_FIRING_STANCE = stateBit(57);

// Set and read by the kinds and the other controllers.
constexpr uint64_t STATE_HIT = stateBit(1);           // a collision reaction happened; done
constexpr uint64_t STATE_MENU_CHOICE = stateBit(2);
constexpr uint64_t STATE_BURNING = stateBit(16);      // a ball's burning power-up
constexpr uint64_t STATE_WEAPON = stateBit(19);       // weapon level 1; the bar's and the hero's weapon
constexpr uint64_t STATE_WEAPON_LEVELS_LOW = 0xF80000ull;         // bits 19-23
constexpr uint64_t STATE_WEAPON_LEVELS_HIGH = 0x1F0000000000ull;  // bits 40-44
constexpr uint64_t STATE_SOLID = stateBit(47);        // a solid brick or piece of scenery
constexpr uint64_t STATE_START = stateBit(53);        // start of a life
constexpr uint64_t STATE_END = stateBit(54);          // end: the level exit
constexpr uint64_t STATE_CINEMATIC = stateBit(55);    // inside a cinematic zone
