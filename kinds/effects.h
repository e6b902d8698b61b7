// The six short-lived kinds: explosion, smoke, fire, grenade, hit and
// missile. Their behaviour comes from the controllers their configurations
// name (the effect animations grow, fade and end them; collision reactions
// and minds throw and steer grenades and missiles).
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// Explosion, fire and hit records (192 bytes in the file).
struct EffectConfig {
    KindConfig common;
};

// Smoke record (176 bytes).
struct SmokeConfig {
    KindConfig common;
};

// Grenade record (160 bytes).
struct GrenadeConfig {
    KindConfig common;
};

// Missile record (160 bytes): the search box's full sizes, sign-magnitude
// PackedFloats.
struct MissileConfig {
    KindConfig common;
    uint16_t searchBox[3];
};

// An explosion, smoke, fire or hit entity.
struct EffectEntity : KindEntity {
    int testBody(Entity *other) override; // the fire never reacts through its body
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;
    int defaultConfigIndex() const override;
    void displayOptions(int options[10]) const override;

    // Bit 0 the facing bit (explosion, fire, smoke) or the sorting bit
    // (hit); bits 1-7 the explosion's configChoice.
    uint8_t effectFlags;
};

struct GrenadeEntity : KindEntity {
    int spawn() override;
    int postThink() override;
    void displayOptions(int options[10]) const override;
};

struct MissileEntity : KindEntity {
    int spawn() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;
    void displayOptions(int options[10]) const override;

    float searchBox[3];     // full sizes of the box the missile's mind searches
    Entity *missileTarget;  // the entity it steers at; none at spawn
};

// The built-in values of the effect records' own fields (also the scroll's):
// scales 1.0, colours 0, colour step 1, effect rate 0.1, lifetime 240,
// timer 32, no map collision and no mind.
void setEffectRecordDefaults(void *record);

// The explosion's configuration choice (bits 1-7 of effectFlags), set by
// the code that creates one before its spawn.
void setExplosionConfigChoice(Entity *explosion, int handle);

extern const KindFormat EXPLOSION_FORMAT;
void registerExplosionKind(void);
extern const KindFormat SMOKE_FORMAT;
void registerSmokeKind(void);
extern const KindFormat FIRE_FORMAT;
void registerFireKind(void);
extern const KindFormat GRENADE_FORMAT;
void registerGrenadeKind(void);
extern const KindFormat HIT_FORMAT;
void registerHitKind(void);
extern const KindFormat MISSILE_FORMAT;
void registerMissileKind(void);
