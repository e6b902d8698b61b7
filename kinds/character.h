// The character kind: the platform mode's walking figure. One kind serves
// two roles, told apart by the player-controlled bit (30) of the entity's
// flags: the hero, whose pads are the player's devices, who loses a life
// when removed, blinks after each spawn and feeds the overlay's ammunition
// and grenade counters; and a pirate, whose mind writes its pad and whose
// think re-opens its walking directions while no other character stands
// against it. Both turn bust and head toward what they look at.
#pragma once

#include <cstdint>

#include "kinds/figure.h"
#include "kinds/kind_template.h"

// The record (176 bytes in the file) beyond the common fields.
struct CharacterConfig {
    KindConfig common;
    uint16_t sightBox[3]; // sign-magnitude PackedFloats
    uint16_t grenades;    // the low byte is used
    uint16_t ammo;
};

extern const KindFormat CHARACTER_FORMAT;
void registerCharacterKind(void);

// A level's hero and its pirates; the hero's configuration and the pirates'.
constexpr int CHARACTER_POOL = 4;
constexpr int CHARACTER_CONFIGS = 2;
// Displayed frames a hero blinks (and is protected) after its spawn.
constexpr uint8_t CHARACTER_BLINK_FRAMES = 120;
constexpr double CHARACTER_BLINK_PERIOD = 0.1; // seconds between phase changes
constexpr uint16_t CHARACTER_MAX_AMMO = 999;
constexpr uint8_t CHARACTER_MAX_GRENADES = 99;

// `status` bit 0: blinking, immune to the damage reactions.
constexpr uint32_t ENTITY_STATUS_PROTECTED = 0x1;

struct CharacterEntity : KindEntity {
    int spawn() override;
    int think() override;
    int testAttack(Entity *other) override;
    int display() override;
    int postThink() override;
    int remove() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    uint8_t startGrenades;
    uint8_t grenades;       // at most 99 for the hero
    uint8_t characterFlags; // FIGURE_* bits
    float sightBox[3];      // the look-target search box; the billboard's size
    FigureHead head;
    double blinkElapsed;    // seconds since the last phase change
    double blinkToggleTime; // the clock at the last phase change
    uint16_t startAmmo;
    uint16_t ammo;          // at most 999 for the hero
    uint8_t blinkCount;     // displayed frames of blinking left
};

// The character behind an entity, nullptr for another kind.
CharacterEntity *asCharacter(Entity *entity);
inline bool isPlayerControlled(const Entity *e)
{
    return e != nullptr && (e->flags & ENTITY_FLAG_PLAYER) != 0;
}

// A grenade thrown by a character takes one of its grenades; with none
// left the character can no longer throw (THROW leaves its third AND mask).
// Other throwers are left alone.
void takeCharacterGrenade(Entity *thrower);
