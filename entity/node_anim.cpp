/*
 * Poses an object tree from its sequence's keyframes. NODE_INTERPOLATION checks the sequence
 * length and passes the tree and the sequence's first track to interpolateNodeTracks. That walk
 * pairs objects with keyframes, siblings in a loop and children by recursion. For each key array
 * that has keys, a cursor kept in the object marks the last key reached; findTargetKey scans
 * forward from it, and the node's value moves the fraction frame / length toward the key found.
 * Position and scale move linearly, while rotation keys, stored as Euler degrees, become a
 * quaternion reached by spherical interpolation.
 */
#include "entity/node_anim.h"

#include <cstddef>

#include "engine/records.h"
#include "entity/controller.h"
#include "entity/slot_pool.h"
#include "platform/math_tables.h"
#include "platform/vecmath.h"
#include "port/fpu.h"

namespace {

int16_t keyWord(const uint8_t *key, int i)
{
    // Little-endian 16-bit word i of a key, from bytes 2i and 2i+1.
    return static_cast<int16_t>(key[2 * i] | (key[2 * i + 1] << 8));
}

int keyFrame(const uint8_t *key)
{
    // Bytes 6-7 as an unsigned little-endian value: the key's frame, after three value words.
    return key[6] | (key[7] << 8);
}

int keyStride(const ZnKeyframe *keyframe, int array)
{
    // Only position keys can be long, at 20 bytes; the frame stays at bytes 6-7 either way.
    if (array == ZN_KEYS_POSITION && (keyframe->flags & ZN_KEYFRAME_LONG_KEYS))
        return 20;
    return 8;
}

// The key the track moves toward at frame, or nullptr. A key reached
// exactly becomes the node's current key.
const uint8_t *findTargetKey(ZnObject *object, const ZnKeyframe *keyframe, int array, int frame)
{
    // A reference, so moving the cursor persists in the object between calls.
    const uint8_t *&cursor = object->keyCursors[array];
    if (cursor == nullptr || keyframe->keys[array] == nullptr)
        return nullptr;
    int stride = keyStride(keyframe, array);
    const uint8_t *end = keyframe->keys[array] + static_cast<size_t>(keyframe->counts[array]) * stride;
    // The scan begins one key past the cursor and stops once fewer than 8 bytes remain. Example:
    // keys at frames 0, 10 and 20 with the cursor on 0: frame 10 moves the cursor to that key and
    // returns it; frame 15 then returns the key at 20; frame 25 returns nullptr and the node is
    // not moved.
    for (const uint8_t *k = cursor + stride; k + 8 <= end; k += stride) {
        int f = keyFrame(k);
        if (f > frame)
            return k;
        if (f == frame) {
            cursor = k;
            return k;
        }
    }
    return nullptr;
}

float progress(int frame, int length)
{
    // A fraction of the whole sequence, not of the span between keys; length is above 0 by
    // NODE_INTERPOLATION's check.
    return static_cast<float>(frame) / static_cast<float>(length);
}

void moveLinear(float *value, const uint8_t *key, float t)
{
    for (int i = 0; i < 3; ++i) {
        float target = unpackFloatSM(static_cast<uint16_t>(keyWord(key, i)));
        // Moves a fraction t of the remaining gap: value 0, target 10 and t 0.25 give 2.5.
        value[i] = value[i] + t * (target - value[i]);
    }
}

// Degrees to whole 4096ths of a turn.
int degreesToUnits(float degrees)
{
    // Example: 90 degrees gives 1024.
    float units = degrees * 2048.0f * 0.0055555557f;
    return floorFixed16(units);
}

float sinSeries(float x)
{
    float x2 = x * x;
    float x3 = x2 * x;
    float x5 = x3 * x2;
    float x7 = x5 * x2;
    // Sine by its series up to the x^7 term; the coefficients are 1/6, 1/120 and 1/5040.
    return x - x3 * 0.16666667f + x5 * 0.008333334f - x7 * 0.0001984127f;
}

} // namespace

void interpolateTranslationKeys(ZnObject *object, ZnKeyframe *keyframe, int frame, int length)
{
    const uint8_t *key = findTargetKey(object, keyframe, ZN_KEYS_POSITION, frame);
    if (key == nullptr)
        return;
    float v[3] = {object->animPosition.x, object->animPosition.y, object->animPosition.z};
    moveLinear(v, key, progress(frame, length));
    object->animPosition.x = v[0];
    object->animPosition.y = v[1];
    object->animPosition.z = v[2];
}

void interpolateScaleKeys(ZnObject *object, ZnKeyframe *keyframe, int frame, int length)
{
    const uint8_t *key = findTargetKey(object, keyframe, ZN_KEYS_SCALE, frame);
    if (key == nullptr)
        return;
    float v[3] = {object->animScale.x, object->animScale.y, object->animScale.z};
    moveLinear(v, key, progress(frame, length));
    object->animScale.x = v[0];
    object->animScale.y = v[1];
    object->animScale.z = v[2];
}

void interpolateRotationKeys(ZnObject *object, ZnKeyframe *keyframe, int frame, int length)
{
    const uint8_t *key = findTargetKey(object, keyframe, ZN_KEYS_ROTATION, frame);
    if (key == nullptr)
        return;
    float t = progress(frame, length);
    int k0 = degreesToUnits(unpackFloat(static_cast<uint16_t>(keyWord(key, 0))));
    int k1 = degreesToUnits(unpackFloat(static_cast<uint16_t>(keyWord(key, 1))));
    int k2 = degreesToUnits(unpackFloat(static_cast<uint16_t>(keyWord(key, 2))));
    // Half angles for the quaternion. The second and third angles are negated before halving, and
    // >> rounds odd negative values down.
    int h0 = k0 >> 1, h1 = (-k1) >> 1, h2 = (-k2) >> 1;
    float s0 = sinAngle(h0), c0 = cosAngle(h0);
    float s1 = sinAngle(h1), c1 = cosAngle(h1);
    float s2 = sinAngle(h2), c2 = cosAngle(h2);
    Quat p;
    p.x = s0 * c1 * c2 - c0 * s1 * s2;
    p.y = -(c0 * s1 * c2 + s0 * c1 * s2);
    p.z = c0 * c1 * s2 - s0 * s1 * c2;
    p.w = c0 * c1 * c2 + s0 * s1 * s2;

    Quat &q = object->animRotation;
    // The dot product of the two quaternions; when it is negative, p's weight is flipped so the
    // shorter arc is taken.
    float cosine = q.x * p.x + q.y * p.y + q.z * p.z + q.w * p.w;
    float sign = 1.0f;
    if (cosine < 0.0f) {
        cosine = -cosine;
        sign = -1.0f;
    }
    float w0, w1;
    // Nearly equal quaternions use plain linear weights, avoiding a division by a sine near 0.
    if (1.0f - cosine < 0.000001f) {
        w0 = 1.0f - t;
        w1 = t;
    } else {
        // pi/2 minus the arcsine of the cosine is the angle between the two quaternions.
        float omega = 1.5707964f - asinFromTable(cosine);
        float sinOmega = sinSeries(omega);
        w0 = sinSeries((1.0f - t) * omega) / sinOmega;
        w1 = sinTaylor(t * omega) / sinOmega;
    }
    w1 *= sign;
    q.x = w0 * q.x + w1 * p.x;
    q.y = w0 * q.y + w1 * p.y;
    q.z = w0 * q.z + w1 * p.z;
    q.w = w0 * q.w + w1 * p.w;
}

void interpolateNodeTracks(ZnObject *object, ZnKeyframe *keyframe, int frame, int length)
{
    // Objects past the end of the keyframe chain get a null keyframe: they and their children are
    // walked but not moved.
    for (ZnObject *o = object; o != nullptr; o = o->sibling) {
        if (keyframe != nullptr) {
            if (keyframe->counts[ZN_KEYS_POSITION] != 0)
                interpolateTranslationKeys(o, keyframe, frame, length);
            if (keyframe->counts[ZN_KEYS_ROTATION] != 0)
                interpolateRotationKeys(o, keyframe, frame, length);
            if (keyframe->counts[ZN_KEYS_SCALE] != 0)
                interpolateScaleKeys(o, keyframe, frame, length);
        }
        if (o->child != nullptr)
            interpolateNodeTracks(o->child, keyframe ? keyframe->child : nullptr, frame, length);
        // The keyframe advances with the object, so each object pairs with the keyframe at the
        // same place in its chain.
        keyframe = keyframe ? keyframe->sibling : nullptr;
    }
}

void walkNodeChildren(ZnObject *object, ZnKeyframe *keyframe)
{
    for (ZnObject *o = object; o != nullptr; o = o->sibling) {
        if (o->child != nullptr)
            walkNodeChildren(o->child, keyframe ? keyframe->child : nullptr);
        keyframe = keyframe ? keyframe->sibling : nullptr;
    }
}

int NODE_INTERPOLATION(Entity *, NodeSlot *node, void *arg)
{
    ZnObject *object = static_cast<ZnObject *>(arg);
    // A length of 0 would give an infinite step: nothing is moved then.
    if (object == nullptr || node == nullptr || object->sequence == nullptr)
        return 1;
    int length = znSequenceLength(object->sequence);
    if (length <= 0)
        return 1;
    // node->frame is the frame being posed.
    interpolateNodeTracks(object, object->sequence->firstTrack, node->frame, length);
    return 1;
}

int NODE_ATTACH(Entity *, NodeSlot *, void *)
{
    return 1;
}

void registerNodeControllers()
{
    // static keeps the row table in existence after this function returns.
    static const ControllerRow rows[] = {
        CONTROLLER_ROW(NODE_INTERPOLATION, CTRL_NODE),
        CONTROLLER_ROW(NODE_ATTACH, CTRL_NODE),
    };
    registerControllerRows(rows);
}
