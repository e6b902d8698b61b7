// The bonus kind: the capsules that fall from broken bricks and the
// pick-ups of the other modes. A capsule made at run time takes the
// configuration its creator chose; it spawns upright, is no longer drawn
// once its life or its bounces are over, and writes the third speed
// track's nominal speed back as a positive value (its swing flips it).
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// The bonus record (160 bytes in the file) beyond the common fields: what
// the pick-up reactions give.
struct BonusConfig {
    KindConfig common;
    uint8_t grenadeBonus;
    uint8_t lifeBonus;
    int16_t ammoBonus;
};

// `bonusFlags`.
constexpr uint8_t BONUS_CAPSULE = 0x01; // the record's capsule bit (kindFlags bit 17)

struct BonusEntity : KindEntity {
    void spawnPlaced() override;
    int display() override;
    int remove() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;
    int defaultConfigIndex() const override;

    uint8_t bonusFlags;
    uint8_t grenadeBonus; // grenades a grenade capsule gives
    uint8_t lifeBonus;    // lives an extra-life capsule gives
    int16_t ammoBonus;    // shots a weapon capsule gives
    // The configuration handle the creating code chose (createBonus).
    int8_t configChoice;
    // Direction factors (+1 or -1) of the shooter's pick-up mind along the
    // second and the first speed track.
    int8_t bounceDirY;
    int8_t bounceDirX;
};

extern const KindFormat BONUS_FORMAT;
void registerBonusKind(void);

// A capsule of configuration `handle` under `parent`, created but not
// spawned (the caller places it, then calls spawn); nullptr for a handle
// that is not one of the kind's configurations (a failed findConfig) or
// when the pool or the entity list is full.
BonusEntity *createBonus(Entity *parent, int handle);
// The capsule behind an entity, nullptr for another kind.
BonusEntity *asBonus(Entity *entity);
