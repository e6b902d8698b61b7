// Motion tracks: a speed with its limit, acceleration, one-shot impulse,
// gravity and friction, stepped once per fixed step. Numbers are
// sign-magnitude PackedFloats (vecmath.h). The entity engine owns the
// tracks inside its records; the steps live here because the orientation
// helpers of vecmath.h run them too.
#pragma once

#include <cstdint>

struct SpeedTrack {
    int16_t maxSpeed;
    int16_t speed;
    int16_t turnRate;
    int16_t accel;
    int16_t impulse;
    int16_t gravity;
    int16_t decel;
    uint8_t trackFlags; // bit 0 gravity on, bit 4 accepts added speed
    uint8_t pad;
};

struct AngleTrack : SpeedTrack {
    float value;
};

static_assert(sizeof(SpeedTrack) == 16);
static_assert(sizeof(AngleTrack) == 20);

// True when speed, accel or impulse is non-zero or gravity is on.
bool isTrackMoving(const SpeedTrack &track);

// Translation step: impulse added after the limit, so it can exceed maxSpeed once.
void updateAxisSpeed(SpeedTrack &track);
// Rotation step: impulse added before the limit; value += the unpacked speed.
void updateAxisMotion(AngleTrack &track);

// Sign-magnitude packing of a track number.
int16_t packTrackValue(float value);
float unpackTrackValue(int16_t packed);
// speed += amount, unpacked, added in single precision and packed again.
void addTrackSpeed(SpeedTrack &track, float amount);
