/*
 * Steps motion tracks one fixed step at a time. Each step unpacks the packed speed, adds gravity
 * when bit 0 of trackFlags is set and adds the acceleration. It then applies friction and the
 * speed limit through one shared helper, folds in and clears the one-shot impulse, and packs the
 * result back. The two step functions differ only in where the impulse enters, and in that the
 * angle step also advances value.
 */
#include "platform/motion_track.h"

#include "platform/vecmath.h"

namespace {

// Friction toward 0 (never past it), then the speed limit.
float applyFrictionAndLimit(float v, const SpeedTrack &track)
{
    float decel = unpackTrackValue(track.decel);
    float maxSpeed = unpackTrackValue(track.maxSpeed);
    if (v < 0.0f) {
        float t = v + decel;
        // Example: v = -3, decel 1, maxSpeed 1 gives t = -2, clamped to -1; v = -0.5 with decel 1
        // gives t = 0.5, so the speed stops at 0.
        v = t > 0.0f ? 0.0f : (t < -maxSpeed ? -maxSpeed : t);
    } else if (v > 0.0f) {
        float t = v - decel;
        v = t < 0.0f ? 0.0f : (t > maxSpeed ? maxSpeed : t);
    }
    return v;
}

} // namespace

int16_t packTrackValue(float value) { return static_cast<int16_t>(packFloatSM(value)); }
float unpackTrackValue(int16_t packed) { return unpackFloatSM(static_cast<uint16_t>(packed)); }

void addTrackSpeed(SpeedTrack &track, float amount)
{
    track.speed = packTrackValue(unpackTrackValue(track.speed) + amount);
}

bool isTrackMoving(const SpeedTrack &track)
{
    return track.speed != 0 || track.accel != 0 || track.impulse != 0 || (track.trackFlags & 1) != 0;
}

void updateAxisSpeed(SpeedTrack &track)
{
    float v = unpackTrackValue(track.speed);
    if (track.trackFlags & 1)
        v += unpackTrackValue(track.gravity);
    v += unpackTrackValue(track.accel);
    v = applyFrictionAndLimit(v, track);
    v += unpackTrackValue(track.impulse);
    track.impulse = 0;
    track.speed = packTrackValue(v);
}

void updateAxisMotion(AngleTrack &track)
{
    float v = unpackTrackValue(track.speed);
    if (track.trackFlags & 1)
        v += unpackTrackValue(track.gravity);
    v += unpackTrackValue(track.accel);
    v += unpackTrackValue(track.impulse);
    track.impulse = 0;
    v = applyFrictionAndLimit(v, track);
    track.speed = packTrackValue(v);
    track.value += v;
}
