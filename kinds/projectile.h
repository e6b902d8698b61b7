// The projectile kind: the brick-breaker's balls and the shots of the
// characters and crafts. A projectile is prepared by who fired it, sweeps
// its collision tests over four sub-steps, and writes its configuration
// back only when a level instance placed it.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// The projectile record (192 bytes in the file). `lifetimeHigh` in the
// common tail is the word its 32-bit store of `lifetime` fills.
struct ProjectileConfig {
    KindConfig common;
};

// `ballFlags`.
constexpr uint8_t BALL_FACING = 0x01;     // drawn camera-facing (kindFlags bit 21)
constexpr uint8_t BALL_GLUED = 0x02;      // waits on the bar
constexpr uint8_t BALL_SIZE_MASK = 0x1C;  // bits 2-4: the size code, 1 normal
constexpr int BALL_SIZE_SHIFT = 2;
constexpr uint8_t BALL_REACTED = 0x20;    // a collision reaction ran this step

// Size codes 0..4 of balls and of the bar.
constexpr int SIZE_CODE_COUNT = 5;
constexpr int SIZE_CODE_NORMAL = 1;

// Limits of a ball's power-up timers, and its size interpolation (0..32).
constexpr uint16_t BALL_BURN_STEPS = 1000;
constexpr uint16_t BALL_WEAPON_STEPS = 2000;
constexpr uint16_t BALL_SIZE_STEPS = 2000;
constexpr uint8_t BALL_SCALE_STEPS = 32;

struct ProjectileEntity : KindEntity {
    int spawn() override;
    int postThink() override;
    int remove() override;
    int testAttack(Entity *other) override;
    int testBody(Entity *other) override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;
    int defaultConfigIndex() const override;
    void displayOptions(int options[10]) const override;

    uint8_t ballFlags;
    // The configuration handle the creating code chose (createProjectile).
    uint8_t configChoice;
    float ballDirection[2]; // x and y factors; a positive factor moves toward negative coordinates
    float ballSpin[2];
    uint16_t burnTimer;
    uint16_t ballWeaponTimer;
    uint16_t ballSizeTimer;
    uint8_t ballScaleStep;  // 0..32 toward the size code's factor
    float ballScale;
};

extern const KindFormat PROJECTILE_FORMAT;
void registerProjectileKind(void);

// A projectile of configuration `handle` under `parent`, created but not
// spawned (the caller places it, then calls spawn); nullptr for a handle
// that is not one of the kind's configurations (a failed findConfig) or
// when the pool or the entity list is full.
ProjectileEntity *createProjectile(Entity *parent, int handle);
// The projectile behind an entity, nullptr for another kind.
ProjectileEntity *asProjectile(Entity *entity);

int ballSizeCode(const ProjectileEntity *ball);
void setBallSizeCode(ProjectileEntity *ball, int code);
// The scale factor of a size code: 0.5, 1, 2, 3, 4; codes above 4 give 0.
float sizeCodeFactor(int code);
// Clears the glued bit of every active projectile: the balls leave the bar.
void releaseGluedBalls(void);
// The volume tested in the collision step's current sub-step: a copy of
// `volume` whose end point lies at k / n of the step's movement (k, n in
// the entity's status bits 15-19 and 10-14); the volume itself when n is 0.
CollisionVolume projectileSubStepVolume(const Entity *entity, const CollisionVolume &volume);
