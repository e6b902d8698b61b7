/*
 * Turns an orientation toward a target by driving three SpeedTrack records, one per Euler axis,
 * and fills angle tracks from orientations. Each turning controller converts both quaternions to
 * whole Euler angles and wraps each axis pair to the shorter way round. It then writes accel,
 * speed or impulse per axis and returns 1 only when every axis counts as arrived.
 * runMotionController picks a controller from the motionControllers table by index. The
 * translation helpers step the moving tracks and add their speeds, rotated by a quaternion, to a
 * position.
 */
#include "entity/motion.h"

#include <cmath>

#include "entity/entity.h"
#include "platform/math_tables.h"
#include "port/fpu.h"

namespace {

float trackNumber(int16_t word)
{
    return unpackTrackValue(word);
}

// Negates the packed word itself, through 32 bits, rather than the unpacked number; the callers
// use it to point turnRate the other way.
int16_t negated(int16_t word)
{
    return static_cast<int16_t>(-static_cast<int32_t>(word));
}

void unpackQuat(float out[4], const PackedQuat &p)
{
    out[0] = unpackFloat(p.x);
    out[1] = unpackFloat(p.y);
    out[2] = unpackFloat(p.z);
    out[3] = unpackFloat(p.w);
}

// Rotation rows of q scaled by 2/|q|^2.
SpeedTrack *trackOf(SpeedTrack *x, SpeedTrack *y, SpeedTrack *z, int i)
{
    // Index 0 selects x, 1 selects y and any other index z, so callers loop i over 0..2.
    return i == 0 ? x : (i == 1 ? y : z);
}

// The three axes of controllers 2, 3 and 4 in whole degrees after the wrap.
void degreeDifferences(const float current[4], const float target[4], int cur[3], int tgt[3])
{
    // Radians go to 4096ths first, so the wrap works in 4096ths; only then are the values cut to
    // whole degrees, up to 359 for a value wrapped to 4095.
    quatToDegreeAngles(cur, current);
    quatToDegreeAngles(tgt, target);
    wrapShortestAngles(cur, tgt);
    for (int i = 0; i < 3; ++i) {
        cur[i] = anglesToDegrees(cur[i]);
        tgt[i] = anglesToDegrees(tgt[i]);
    }
}

int exactTurn(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z,
              bool toleranceIsMaxSpeed)
{
    int cur[3], tgt[3];
    degreeDifferences(current, target, cur, tgt);
    int arrived = 1;
    // Every axis is visited even after one fails, so all three get their accel written this step.
    for (int i = 0; i < 3; ++i) {
        SpeedTrack *t = trackOf(x, y, z, i);
        // axisTurnStepExact looks only at the tolerance's sign, so the choice between maxSpeed and
        // turnRate matters only when one of them unpacks negative.
        float tolerance = trackNumber(toleranceIsMaxSpeed ? t->maxSpeed : t->turnRate);
        if (!axisTurnStepExact(cur[i], tgt[i], tolerance, t))
            arrived = 0;
    }
    return arrived;
}

int accelTurn(int cur[3], int tgt[3], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z, bool toleranceIsMaxSpeed)
{
    int arrived = 1;
    for (int i = 0; i < 3; ++i) {
        SpeedTrack *t = trackOf(x, y, z, i);
        float tolerance = trackNumber(toleranceIsMaxSpeed ? t->maxSpeed : t->turnRate);
        // axisTurnStep has already cleared accel on arrival; speed is zeroed here as well, so an
        // arrived axis keeps neither.
        if (axisTurnStep(cur[i], tgt[i], tolerance, t))
            t->speed = 0;
        else
            arrived = 0;
    }
    return arrived;
}

float stopSpeed(float decel, int distance)
{
    // Example: decel 2.0 and distance 100 give sqrt(420), about 20.5.
    return fastSqrt(2.1f * decel * static_cast<float>(distance));
}

} // namespace

// The order fixes each controller's index: 0 is motionDone through 6, which is motionTurnImpulse.
const MotionControllerFn motionControllers[MOTION_CONTROLLER_COUNT] = {
    motionDone, motionTurnAccel, motionTurnAccelDegrees, motionTurnExact,
    motionTurnExactStop, motionTurnAllAxes, motionTurnImpulse,
};

void wrapShortestAngles(int current[3], int target[3])
{
    // Example: current -100 and target 2000 differ in sign; the plain distance 2100 is not less
    // than |2000 - 3996| = 1996, so current becomes 3996. With -10 and 10 the plain distance 20
    // wins and nothing changes. On a tie the wrapped pair is used.
    for (int i = 0; i < 3; ++i) {
        int a = current[i], b = target[i];
        if ((a < 0) == (b < 0))
            continue;
        int wa = a < 0 ? a + 4096 : a;
        int wb = b < 0 ? b + 4096 : b;
        if (std::abs(b - a) < std::abs(wb - wa))
            continue;
        current[i] = wa;
        target[i] = wb;
    }
}

int axisTurnStep(int current, int target, float, SpeedTrack *track)
{
    int d = target - current;
    if (d == 0) {
        track->accel = 0;
        return 1;
    }
    // accel is set before the check so an axis that has not arrived keeps its push; the arrival
    // threshold is turnRate itself. Example: turnRate unpacking to 5 and d = 3 arrive with accel
    // 0, while d = -12 leaves accel at -turnRate.
    track->accel = d > 0 ? track->turnRate : negated(track->turnRate);
    if (static_cast<float>(std::abs(d)) <= trackNumber(track->turnRate)) {
        track->accel = 0;
        return 1;
    }
    return 0;
}

int axisTurnStepExact(int current, int target, float tolerance, SpeedTrack *track)
{
    int d = target - current;
    if (d == 0 && tolerance >= 0.0f)
        return 1;
    // A zero difference with a negative tolerance ends up here and gets +turnRate, since only d <
    // 0 picks the negated rate.
    track->accel = d < 0 ? negated(track->turnRate) : track->turnRate;
    return 0;
}

int axesTurnStep(const int current[3], const int target[3], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    int arrived = 1;
    for (int i = 0; i < 3; ++i) {
        SpeedTrack *t = trackOf(x, y, z, i);
        int d = target[i] - current[i];
        // Unlike axisTurnStep, an axis within turnRate keeps its accel; arrival shows only in the
        // return value.
        t->accel = d < 0 ? negated(t->turnRate) : t->turnRate;
        if (static_cast<float>(std::abs(d)) > trackNumber(t->turnRate))
            arrived = 0;
    }
    return arrived;
}

void axesStopImpulse(const int current[3], const int target[3], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    for (int i = 0; i < 3; ++i) {
        SpeedTrack *t = trackOf(x, y, z, i);
        int d = target[i] - current[i];
        float v = stopSpeed(trackNumber(t->decel), std::abs(d));
        t->impulse = packTrackValue(d < 0 ? -v : v);
    }
}

void quatToAngles(int out[3], const float q[4])
{
    quatToEuler(out, Quat{q[0], q[1], q[2], q[3]});
}

int degreesToAngles(float degrees)
{
    // 0.0055555557 is about 1/180, so 90 degrees gives 1024 and -90 gives -1024 before
    // floorFixed16.
    float units = degrees * 2048.0f * 0.0055555557f;
    return floorFixed16(units);
}

int anglesToDegrees(int angles)
{
    // Integer division truncates toward zero: 1024 gives 90, 11 gives 0 and -11 gives 0.
    return (angles * 180) / 2048;
}

void quatToDegreeAngles(int out[3], const float q[4])
{
    // These controllers take the second branch only below 0.000001.
    float radians[3];
    quatToEulerRadians(radians, Quat{q[0], q[1], q[2], q[3]}, 0.000001f);
    float ax = radians[0], ay = radians[1], az = radians[2];
    // 180 x 0.31830987 is about 57.3, the number of degrees in a radian.
    const float toDegrees = 180.0f * 0.31830987f;
    out[0] = degreesToAngles(ax * toDegrees);
    out[1] = degreesToAngles(ay * toDegrees);
    out[2] = degreesToAngles(az * toDegrees);
}

int motionDone(const float *, const float *, SpeedTrack *, SpeedTrack *, SpeedTrack *)
{
    // Reports arrival every time and touches no track.
    return 1;
}

int motionTurnAccel(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    int cur[3], tgt[3];
    // Works in 4096ths throughout, whereas motionTurnAccelDegrees cuts the angles to whole
    // degrees.
    quatToAngles(cur, current);
    quatToAngles(tgt, target);
    wrapShortestAngles(cur, tgt);
    return accelTurn(cur, tgt, x, y, z, false);
}

int motionTurnAccelDegrees(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y,
                           SpeedTrack *z)
{
    int cur[3], tgt[3];
    degreeDifferences(current, target, cur, tgt);
    return accelTurn(cur, tgt, x, y, z, true);
}

int motionTurnExact(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    return exactTurn(current, target, x, y, z, false);
}

int motionTurnExactStop(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    // Arrival needs every axis exactly on target; only then are speed and accel of all three
    // tracks cleared.
    if (!exactTurn(current, target, x, y, z, true))
        return 0;
    for (int i = 0; i < 3; ++i) {
        SpeedTrack *t = trackOf(x, y, z, i);
        t->speed = 0;
        t->accel = 0;
    }
    return 1;
}

int motionTurnAllAxes(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    int cur[3], tgt[3];
    quatToAngles(cur, current);
    quatToAngles(tgt, target);
    wrapShortestAngles(cur, tgt);
    return axesTurnStep(cur, tgt, x, y, z);
}

int motionTurnImpulse(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    // Waits while any axis still has speed, so a new impulse is given only from rest.
    if (x->speed != 0 || y->speed != 0 || z->speed != 0)
        return 0;
    int cur[3], tgt[3];
    quatToAngles(cur, current);
    quatToAngles(tgt, target);
    wrapShortestAngles(cur, tgt);
    bool within = true;
    for (int i = 0; i < 3; ++i) {
        // An axis counts as arrived when its difference is within the magnitude of its current
        // accel.
        float limit = std::fabs(trackNumber(trackOf(x, y, z, i)->accel));
        if (static_cast<float>(std::abs(tgt[i] - cur[i])) > limit)
            within = false;
    }
    if (within)
        return 1;
    // Impulses are written to all three axes, including any already within their limit.
    axesStopImpulse(cur, tgt, x, y, z);
    return 0;
}

int runMotionController(const float current[4], const float target[4], SpeedTrack *x, SpeedTrack *y, SpeedTrack *z,
                        int index)
{
    if (index < 0 || index >= MOTION_CONTROLLER_COUNT)
        index = 0;
    return motionControllers[index](current, target, x, y, z);
}

int runMotionControllerPacked(const PackedQuat &current, const float target[4], SpeedTrack *x, SpeedTrack *y,
                              SpeedTrack *z, int index)
{
    float cur[4];
    unpackQuat(cur, current);
    return runMotionController(cur, target, x, y, z, index);
}

int turnTowardTarget(const PackedQuat &current, const PackedQuat &target, SpeedTrack *x, SpeedTrack *y,
                     SpeedTrack *z, int index)
{
    float cur[4], tgt[4];
    unpackQuat(cur, current);
    unpackQuat(tgt, target);
    return runMotionController(cur, tgt, x, y, z, index);
}

AngleTrack *setAngleTrackValues(AngleTrack *a, AngleTrack *b, AngleTrack *c, float va, float vb, float vc)
{
    a->value = va;
    b->value = vb;
    c->value = vc;
    // Returns the first track so calls can be chained.
    return a;
}

void copySpeedTrack(SpeedTrack *destination, const SpeedTrack *source)
{
    *destination = *source;
}

void addTrackImpulse(SpeedTrack *track, const SpeedTrack *other)
{
    // 0x10 is bit 4; without it the speed is left unchanged. Both speeds are unpacked, summed and
    // repacked.
    if (track->trackFlags & 0x10)
        track->speed = packTrackValue(trackNumber(track->speed) + trackNumber(other->speed));
}

void addTrackValue(SpeedTrack *track, float value)
{
    // value is in unpacked units and is added the same way.
    if (track->trackFlags & 0x10)
        track->speed = packTrackValue(trackNumber(track->speed) + value);
}

void quatToAngleTracks(AngleTrack *a, AngleTrack *b, AngleTrack *c, const float q[4])
{
    int angles[3];
    // The values are whole 4096ths stored as floats.
    quatToAngles(angles, q);
    setAngleTrackValues(a, b, c, static_cast<float>(angles[0]), static_cast<float>(angles[1]),
                        static_cast<float>(angles[2]));
}

void packedQuatToAngleTracks(AngleTrack *a, AngleTrack *b, AngleTrack *c, const PackedQuat &q)
{
    float f[4];
    unpackQuat(f, q);
    quatToAngleTracks(a, b, c, f);
}

void syncEntityRotationTracks(Entity *entity)
{
    // Targets are copied first, so each current orientation equals its target after this call.
    entity->targetOrientation = entity->orientation;
    entity->localTargetOrientation = entity->localOrientation;
    entity->animTargetOrientation = entity->animOrientation;
    AngleTrack *t = entity->angleTracks;
    // Tracks 3-5 take the world angles, 0-2 the local ones and 6-8 the animation ones.
    packedQuatToAngleTracks(&t[3], &t[4], &t[5], entity->orientation);
    packedQuatToAngleTracks(&t[0], &t[1], &t[2], entity->localOrientation);
    packedQuatToAngleTracks(&t[6], &t[7], &t[8], entity->animOrientation);
}

void applyTranslationTracks(Vec4 &position, const Quat &q, SpeedTrack *x, SpeedTrack *y, SpeedTrack *z)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    bool moved = false;
    for (int i = 0; i < 3; ++i) {
        SpeedTrack *t = trackOf(x, y, z, i);
        // A track that is not moving contributes 0; if none moves, no matrix is built and position
        // is left as it was.
        if (!isTrackMoving(*t))
            continue;
        updateAxisSpeed(*t);
        // speed is read after updateAxisSpeed, so the step uses the new speed.
        v[i] = trackNumber(t->speed);
        moved = true;
    }
    if (!moved)
        return;
    Mat4 m;
    quatToMatrix(m, q);
    // The three speeds are combined through q's rotation matrix, so the step follows q's
    // orientation rather than the fixed axes.
    position.x += v[0] * m.m[0] + v[1] * m.m[4] + v[2] * m.m[8];
    position.y += v[0] * m.m[1] + v[1] * m.m[5] + v[2] * m.m[9];
    position.z += v[0] * m.m[2] + v[1] * m.m[6] + v[2] * m.m[10];
}

void getTrackDirection(Vec3 &out, Entity *entity)
{
    Quat q;
    quatUnpack(q, entity->orientation);
    // The step is applied to a copy of position, so the entity stays in place.
    Vec4 moved = entity->position;
    applyTranslationTracks(moved, q, &entity->speedTracks[0], &entity->speedTracks[1], &entity->speedTracks[2]);
    Vec3 d{moved.x - entity->position.x, moved.y - entity->position.y, moved.z - entity->position.z};
    out = Vec3{0.0f, 0.0f, 0.0f};
    // A zero step leaves out at zero instead of normalising a zero vector.
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f)
        vec3NormalizeTo(out, d);
}

int16_t stopImpulseSize(const Vec3 &a, const Vec3 &b, const SpeedTrack *x, const SpeedTrack *y,
                        const SpeedTrack *z)
{
    float diff[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const SpeedTrack *tracks[3] = {x, y, z};
    int16_t largest = 0;
    for (int i = 0; i < 3; ++i) {
        // Example: decel 2 and differences 0, 50 and 8 give 0, about 14.5 and about 5.8.
        float v = fastSqrt(2.1f * trackNumber(tracks[i]->decel) * std::fabs(diff[i]));
        int16_t packed = static_cast<int16_t>(packFloat(v));
        // The comparison is on the signed packed words, not the floats; i == 0 seeds largest with
        // the x axis.
        if (i == 0 || packed > largest)
            largest = packed;
    }
    return largest;
}
