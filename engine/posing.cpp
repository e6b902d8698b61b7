// Posing of object trees at a frame of their sequence, the binding of a
// sequence to an object, the texture animation of material channels and
// the Euler and slerp rotation functions.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/posing.h"
#include "engine/record_io.h"
#include "platform/math_tables.h"
#include "port/fpu.h"

// ---- Keys ----

// Bytes per key of each key array in key-array order; a position key is
// 20 bytes when the track has long keys.
static const int arrayKeyBytes[ZN_KEY_ARRAYS] = {8, 8, 8, 8, 4, 4, 2, 4};

// Position arrays whose track has the long-keys flag step 20 bytes per key, and every other array
// uses the table's size. For example, three long position keys end 60 bytes after the array start.
static int keyStride(const ZnKeyframe *track, int array)
{
    if (array == ZN_KEYS_POSITION && (track->flags & ZN_KEYFRAME_LONG_KEYS))
        return 20;
    return arrayKeyBytes[array];
}

// This points one past the last key. The scanning loops stop before any key that would read beyond
// it.
static const uint8_t *arrayEnd(const ZnKeyframe *track, int array)
{
    return track->keys[array] + (size_t)track->counts[array] * keyStride(track, array);
}

// An array counts only when it has both a key count and key data. The start pose, the callback
// binding and the per-frame posing all skip an array that fails this test.
static bool hasArray(const ZnKeyframe *track, int array)
{
    return track->counts[array] != 0 && track->keys[array] != nullptr;
}

// Frame of an 8-byte key (also the first 8 bytes of a long key) and of a
// 4-byte key.
static int frame8(const uint8_t *key)
{
    // The three packed 16-bit components sit at bytes 0, 2 and 4, and the frame comes after them
    // at byte 6.
    return znGetU16(key + 6);
}

static int frame4(const uint8_t *key)
{
    // The 16-bit value sits at byte 0, so the frame is at byte 2.
    return znGetU16(key + 2);
}

static void decode3(const uint8_t *key, float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = unpackFloat(znGetU16(key + 2 * i));
}

static Quat eulerKey(const uint8_t *key)
{
    float a[3];
    decode3(key, a);
    Quat q;
    znEulerToQuat(&q, a[0], a[1], a[2]);
    return q;
}

// Equal frames give 1 so the next key is used whole, with no division by zero. For example, f = 15
// between keys at frames 10 and 20 gives 0.5.
static float lerpT(int f, int from, int to)
{
    if (to == from)
        return 1.0f;
    return (float)(f - from) / (float)(to - from);
}

// ---- Rotation functions ----

void znEulerToQuat(Quat *out, float x, float y, float z)
{
    const float unitsPerDegree = 2048.0f * 0.0055555557f;
    int ux = floorFixed16(x * unitsPerDegree);
    int uy = floorFixed16(y * unitsPerDegree);
    int uz = floorFixed16(z * unitsPerDegree);
    // The quaternion is built from half angles. The y and z angles are negated before they are
    // halved.
    int hx = ux >> 1, hy = (-uy) >> 1, hz = (-uz) >> 1;
    float sx = sinAngle(hx), cx = cosAngle(hx);
    float sy = sinAngle(hy), cy = cosAngle(hy);
    float sz = sinAngle(hz), cz = cosAngle(hz);
    // These are the products of the three axis half-angle sines and cosines, combined into a
    // single rotation.
    out->x = cy * cz * sx - sy * sz * cx;
    out->y = -(sy * cx * cz + cy * sx * sz);
    out->z = cy * cx * sz - sy * sx * cz;
    out->w = cx * cy * cz + sx * sy * sz;
}

void znQuatSlerp(Quat *out, const Quat *q0, const Quat *q1, float t)
{
    float d = q0->x * q1->x + q0->y * q1->y + q0->z * q1->z + q0->w * q1->w;
    // When the dot product is negative, q1's weight is negated later so the blend takes the
    // shorter arc. The dot product itself is made positive before the angle is taken.
    bool negate = d < 0.0f;
    if (negate)
        d = -d;
    float w0, w1;
    // Nearly equal rotations fall back to plain linear weights, which avoids dividing by a sine
    // close to zero.
    if (1.0f - d < 0.000001f) {
        w0 = 1.0f - t;
        w1 = t;
    } else {
        // The angle between the two rotations is the arccosine of d, computed here as pi/2 minus
        // the arcsine.
        float theta = 1.5707964f - asinFromTable(d);
        float s = sinTaylor(theta);
        if (s == 0.0f) {
            w0 = 1.0f - t;
            w1 = t;
        } else {
            w0 = sinTaylor((1.0f - t) * theta) / s;
            w1 = sinTaylor(t * theta) / s;
        }
    }
    if (negate)
        w1 = -w1;
    // The weighted sum is not renormalised, so linear weights can give a quaternion that is not
    // unit length.
    Quat r{w0 * q0->x + w1 * q1->x, w0 * q0->y + w1 * q1->y, w0 * q0->z + w1 * q1->z,
           w0 * q0->w + w1 * q1->w};
    *out = r;
}

// ---- Start pose ----

static void applyFirstKey(ZnObject *o, const ZnKeyframe *track, int array)
{
    // This reads the array's first key, so callers must first check with hasArray.
    const uint8_t *key = track->keys[array];
    float v[3];
    switch (array) {
    case ZN_KEYS_POSITION:
        decode3(key, v);
        o->animPosition.x = v[0];
        o->animPosition.y = v[1];
        o->animPosition.z = v[2];
        break;
    case ZN_KEYS_ROTATION:
        o->animRotation = eulerKey(key);
        break;
    case ZN_KEYS_SCALE:
        decode3(key, v);
        o->animScale.x = v[0];
        o->animScale.y = v[1];
        o->animScale.z = v[2];
        break;
    case ZN_KEYS_HIDDEN:
        // Bit 0 of a hidden key is the hidden state. poseHidden reads the key's frame from the
        // remaining bits.
        if (znGetU16(key) & 1)
            o->stateFlags |= ZN_OBJECT_HIDDEN;
        else
            o->stateFlags &= (uint8_t)~ZN_OBJECT_HIDDEN;
        break;
    case ZN_KEYS_LIGHT_COLOUR:
        // Light colour components are signed 16-bit values stored as they are, not unpacked to
        // floats.
        for (int i = 0; i < 3; ++i)
            o->diffuse[i] = znGetS16(key + 2 * i);
        break;
    case ZN_KEYS_FOV:
        // The field of view keeps the packed 16-bit form, and poseScalar writes values back in the
        // same form with packFloat.
        o->fov = znGetU16(key);
        break;
    case ZN_KEYS_SPOT_CUTOFF:
        o->lightParams[1] = znGetU16(key);
        break;
    case ZN_KEYS_SCALAR:
        o->animScalar = znGetU16(key);
        break;
    }
}

void znStartPose(ZnObject *object, ZnKeyframe *track)
{
    // Objects and tracks are walked in step, sibling by sibling. The walk stops when either list
    // runs out, so extra objects keep their current state.
    for (ZnObject *o = object; o && track; o = o->sibling, track = track->sibling) {
        o->keyframe = track;
        o->currentFrame = 0;
        // Cursors are cleared first, so any array this track lacks stays null and is skipped by
        // every later pose of the track.
        for (const uint8_t *&cursor : o->keyCursors)
            cursor = nullptr;
        // Only x, y and z are reset, and each w component is kept.
        o->animPosition = Vec4{0.0f, 0.0f, 0.0f, o->animPosition.w};
        o->animRotation = Quat{0.0f, 0.0f, 0.0f, 1.0f};
        o->animScale = Vec4{1.0f, 1.0f, 1.0f, o->animScale.w};
        for (int a = 0; a < ZN_KEY_ARRAYS; ++a) {
            if (!hasArray(track, a))
                continue;
            o->keyCursors[a] = track->keys[a];
            applyFirstKey(o, track, a);
        }
        if (o->child)
            znStartPose(o->child, track->child);
    }
}

// Unlike znStartPose, this leaves position, rotation, light colour and the scalar fields as they
// were. Of the first keys, only the hidden and scale ones are applied.
void znBindCallbackPose(ZnObject *object, ZnKeyframe *track)
{
    for (ZnObject *o = object; o && track; o = o->sibling, track = track->sibling) {
        o->keyframe = track;
        o->currentFrame = 0;
        for (int a = 0; a < ZN_KEY_ARRAYS; ++a) {
            o->keyCursors[a] = hasArray(track, a) ? track->keys[a] : nullptr;
            if (o->keyCursors[a] && (a == ZN_KEYS_HIDDEN || a == ZN_KEYS_SCALE))
                applyFirstKey(o, track, a);
        }
        if (o->child)
            znBindCallbackPose(o->child, track->child);
    }
}

// ---- Per-frame arrays ----

// Position or scale between the cursor and the next keys (8-byte layout
// at the array's own stride).
static void poseLinear(const uint8_t *&cursor, const uint8_t *end, int stride, int f, float *value)
{
    // A cursor moves only when the frame equals a later key's frame. Between keys the value is
    // blended from the cursor key, and past the last key the value is left unchanged. For example,
    // with keys at frames 0, 10 and 20 and the cursor at 0, f = 5 gives the halfway value between
    // the first two keys, and f = 10 takes the second key and moves the cursor to it.
    if (!cursor)
        return;
    int fc = frame8(cursor);
    // The k + 8 test keeps each 8-byte read inside the array.
    for (const uint8_t *k = cursor + stride; k + 8 <= end; k += stride) {
        int fk = frame8(k);
        if (fk > f) {
            float t = lerpT(f, fc, fk);
            float c[3], n[3];
            decode3(cursor, c);
            decode3(k, n);
            for (int i = 0; i < 3; ++i)
                value[i] = c[i] + t * (n[i] - c[i]);
            return;
        }
        if (fk == f) {
            decode3(k, value);
            cursor = k;
            return;
        }
    }
}

// Quadratic Bezier through the cursor key and the two after it.
static void poseCurved(const uint8_t *&cursor, const uint8_t *end, int stride, int f, float *value)
{
    // The middle key acts as a control point, so the curve generally does not pass through it, and
    // t runs from the first key's frame to the third's. For example, frames 0, 10 and 20 with f =
    // 10 give t = 0.5, which yields a quarter of a, half of b and a quarter of c.
    const uint8_t *p0 = cursor, *p1 = cursor + stride, *p2 = cursor + 2 * stride;
    int f0 = frame8(p0), f1 = frame8(p1), f2 = frame8(p2);
    float t = lerpT(f, f0, f2);
    float a[3], b[3], c[3];
    decode3(p0, a);
    decode3(p1, b);
    decode3(p2, c);
    float u = 1.0f - t;
    for (int i = 0; i < 3; ++i)
        value[i] = u * u * a[i] + 2.0f * t * u * b[i] + t * t * c[i];
    // Once the frame reaches the middle key, the cursor steps forward by one key. It does not step
    // when the third key is the last one, so the final three keys keep shaping the end of the
    // motion.
    bool p2Last = p2 + stride >= end;
    if (!p2Last && f >= f1)
        cursor = p1;
}

static void posePosition(ZnObject *o, const ZnKeyframe *track, int f)
{
    // The cursor is taken by reference so the helpers can advance the object's own cursor.
    const uint8_t *&cursor = o->keyCursors[ZN_KEYS_POSITION];
    if (!cursor)
        return;
    int stride = keyStride(track, ZN_KEYS_POSITION);
    const uint8_t *end = arrayEnd(track, ZN_KEYS_POSITION);
    // The curve or linear helper starts from the current value, so a frame with no matching key
    // leaves the position as it was.
    float v[3] = {o->animPosition.x, o->animPosition.y, o->animPosition.z};
    // A curve needs three keys from the cursor on; shorter arrays go straight.
    if ((track->flags & ZN_KEYFRAME_CURVED) && cursor + 3 * stride <= end)
        poseCurved(cursor, end, stride, f, v);
    else
        poseLinear(cursor, end, stride, f, v);
    o->animPosition.x = v[0];
    o->animPosition.y = v[1];
    o->animPosition.z = v[2];
}

// Rotation keys are always 8 bytes. Both neighbouring Euler keys are converted to quaternions on
// every call, then slerped.
static void poseRotation(const uint8_t *&cursor, const uint8_t *end, int f, Quat *value)
{
    if (!cursor)
        return;
    int fc = frame8(cursor);
    for (const uint8_t *k = cursor + 8; k + 8 <= end; k += 8) {
        int fk = frame8(k);
        if (fk > f) {
            Quat q0 = eulerKey(cursor), q1 = eulerKey(k);
            znQuatSlerp(value, &q0, &q1, lerpT(f, fc, fk));
            return;
        }
        if (fk == f) {
            *value = eulerKey(k);
            cursor = k;
            return;
        }
    }
}

// Each 2-byte key holds the frame in its upper 15 bits and the hidden flag in bit 0. The state
// changes only on an exact frame match and is never blended. For example, 0x15 means frame 10,
// hidden.
static void poseHidden(ZnObject *o, const ZnKeyframe *track, int f)
{
    const uint8_t *&cursor = o->keyCursors[ZN_KEYS_HIDDEN];
    if (!cursor)
        return;
    const uint8_t *end = arrayEnd(track, ZN_KEYS_HIDDEN);
    for (const uint8_t *k = cursor + 2; k + 2 <= end; k += 2) {
        uint16_t v = znGetU16(k);
        if ((v >> 1) == f) {
            if (v & 1)
                o->stateFlags |= ZN_OBJECT_HIDDEN;
            else
                o->stateFlags &= (uint8_t)~ZN_OBJECT_HIDDEN;
            cursor = k;
            return;
        }
    }
}

static void poseLightColour(ZnObject *o, const ZnKeyframe *track, int f)
{
    const uint8_t *&cursor = o->keyCursors[ZN_KEYS_LIGHT_COLOUR];
    if (!cursor)
        return;
    const uint8_t *end = arrayEnd(track, ZN_KEYS_LIGHT_COLOUR);
    int fc = frame8(cursor);
    for (const uint8_t *k = cursor + 8; k + 8 <= end; k += 8) {
        int fk = frame8(k);
        if (fk > f) {
            float t = lerpT(f, fc, fk);
            for (int i = 0; i < 3; ++i) {
                int c = znGetS16(cursor + 2 * i), n = znGetS16(k + 2 * i);
                // Components are blended as floats and truncated back to 16 bits. For example, 100
                // to 200 at t = 0.25 gives 125.
                o->diffuse[i] = (int16_t)truncToInt((float)c + t * (float)(n - c));
            }
            return;
        }
        if (fk == f) {
            for (int i = 0; i < 3; ++i)
                o->diffuse[i] = znGetS16(k + 2 * i);
            cursor = k;
            return;
        }
    }
}

// Field of view, spot cut-off and animated scalar: 4-byte keys.
static void poseScalar(const uint8_t *&cursor, const uint8_t *end, int f, uint16_t *field)
{
    // An exact frame match copies the raw packed value and moves the cursor. Between keys the
    // values are unpacked, blended and repacked, and two equal values leave the field untouched.
    if (!cursor)
        return;
    for (const uint8_t *k = cursor + 4; k + 4 <= end; k += 4) {
        int fk = frame4(k);
        if (fk == f) {
            *field = znGetU16(k);
            cursor = k;
            return;
        }
        if (fk > f) {
            float c = unpackFloat(znGetU16(cursor)), n = unpackFloat(znGetU16(k));
            if (c == n)
                return;
            float t = lerpT(f, frame4(cursor), fk);
            *field = packFloat(c + t * (n - c));
            return;
        }
    }
}

static void poseObject(ZnObject *o, const ZnKeyframe *track, int f)
{
    if (hasArray(track, ZN_KEYS_POSITION))
        posePosition(o, track, f);
    if (hasArray(track, ZN_KEYS_ROTATION))
        poseRotation(o->keyCursors[ZN_KEYS_ROTATION], arrayEnd(track, ZN_KEYS_ROTATION), f, &o->animRotation);
    if (hasArray(track, ZN_KEYS_SCALE)) {
        float v[3] = {o->animScale.x, o->animScale.y, o->animScale.z};
        // Scale keys use the fixed 8-byte stride; only position keys can be long.
        poseLinear(o->keyCursors[ZN_KEYS_SCALE], arrayEnd(track, ZN_KEYS_SCALE), 8, f, v);
        o->animScale.x = v[0];
        o->animScale.y = v[1];
        o->animScale.z = v[2];
    }
    if (hasArray(track, ZN_KEYS_HIDDEN))
        poseHidden(o, track, f);
    if (hasArray(track, ZN_KEYS_LIGHT_COLOUR))
        poseLightColour(o, track, f);
    if (hasArray(track, ZN_KEYS_FOV))
        poseScalar(o->keyCursors[ZN_KEYS_FOV], arrayEnd(track, ZN_KEYS_FOV), f, &o->fov);
    if (hasArray(track, ZN_KEYS_SPOT_CUTOFF))
        poseScalar(o->keyCursors[ZN_KEYS_SPOT_CUTOFF], arrayEnd(track, ZN_KEYS_SPOT_CUTOFF), f,
                   &o->lightParams[1]);
    if (hasArray(track, ZN_KEYS_SCALAR))
        poseScalar(o->keyCursors[ZN_KEYS_SCALAR], arrayEnd(track, ZN_KEYS_SCALAR), f, &o->animScalar);
}

int znPoseObjectTree(ZnObject *object, ZnKeyframe *track, int frame, void *value)
{
    // The track list can run out before the object list does. Objects without a track are not
    // posed, but their children are still visited with a null track.
    for (ZnObject *o = object; o; o = o->sibling, track = track ? track->sibling : nullptr) {
        // A callback-driven object ends this level's walk at once, including its own children and
        // any later siblings, and returns the callback's result or 0. The results of nested calls
        // are ignored.
        if (o->stateFlags & ZN_OBJECT_CALLBACK)
            return o->frameCallback ? o->frameCallback(o, value) : 0;
        if (track)
            poseObject(o, track, frame);
        if (o->child)
            znPoseObjectTree(o->child, track ? track->child : nullptr, frame, value);
    }
    return 1;
}

// ---- Binding to objects ----

static ZnObject *topObject(int object)
{
    if (!znValidObject(object))
        return nullptr;
    ZnObject *o = &engineState.objects[object];
    const uint8_t want = ZN_OBJECT_USED | ZN_OBJECT_TOP_LEVEL;
    // The object must carry both the used flag and the top-level flag.
    return (o->stateFlags & want) == want ? o : nullptr;
}

static bool sequenceInUse(const ZnSequence *s)
{
    return s && (s->state & ZN_SEQUENCE_USED);
}

// The third argument is ignored.
int znSetObjectSequence(int object, int sequence, int, ZnFrameCallback callback)
{
    ZnObject *o = topObject(object);
    if (!o)
        return 0;
    // The binding is cleared before the sequence is checked, so a failed call leaves the object
    // with no sequence.
    o->sequence = nullptr;
    if (!znValidSequence(sequence) || !sequenceInUse(&engineState.sequences[sequence]))
        return 0;
    ZnSequence *s = &engineState.sequences[sequence];
    o->sequence = s;
    if (!callback) {
        o->stateFlags &= (uint8_t)~ZN_OBJECT_CALLBACK;
        znStartPose(o, s->firstTrack);
    } else {
        o->frameCallback = callback;
        o->stateFlags |= ZN_OBJECT_CALLBACK;
        znBindCallbackPose(o, s->firstTrack);
    }
    return 1;
}

int znGetObjectSequence(int object)
{
    ZnObject *o = topObject(object);
    if (!o || !sequenceInUse(o->sequence))
        return -1;
    return o->sequence->index;
}

int znSetObjectFrame(int object, int frame, void *value)
{
    ZnObject *o = topObject(object);
    if (!o || !sequenceInUse(o->sequence))
        return 0;
    // Cursors only move forward, so returning to the start needs frame 0, which rebuilds the start
    // pose. Callback-driven objects are not reset here.
    if (frame == 0 && !(o->stateFlags & ZN_OBJECT_CALLBACK))
        znStartPose(o, o->sequence->firstTrack);
    znPoseObjectTree(o, o->sequence->firstTrack, frame, value);
    // The frame is stored in 16 bits.
    o->currentFrame = (uint16_t)frame;
    return 1;
}

int znGetObjectAnimState(int object, int out[2])
{
    // Unlike the other getters, this one needs only a valid object index, not a used top-level
    // object.
    if (!znValidObject(object) || !out)
        return 0;
    ZnObject *o = &engineState.objects[object];
    if (!o->sequence) {
        out[0] = out[1] = 0;
        return 0;
    }
    out[0] = znSequenceLength(o->sequence);
    out[1] = o->currentFrame;
    return 1;
}

// ---- Channel texture animation ----

void znResetChannelAnimation(ZnMaterialChannel *c)
{
    if (!c)
        return;
    // With every cursor null, the next animate call takes the first-key path.
    for (const uint8_t *&cursor : c->cursors)
        cursor = nullptr;
    c->translation = Vec4{0.0f, 0.0f, 0.0f, c->translation.w};
    c->rotation = Quat{0.0f, 0.0f, 0.0f, 1.0f};
    c->scale = Vec4{1.0f, 1.0f, 1.0f, c->scale.w};
}

// Translation or scale of a channel: as the object arrays once a cursor
// exists; before that the value moves from the first key toward the next.
static void animateChannelVector(const uint8_t *&cursor, const ZnKeyframe *track, int array, int f, Vec4 *value)
{
    if (!track || !hasArray(track, array))
        return;
    const uint8_t *first = track->keys[array];
    // Channel arrays are always stepped at 8 bytes, including position arrays.
    const uint8_t *end = first + (size_t)track->counts[array] * 8;
    float v[3] = {value->x, value->y, value->z};
    if (cursor) {
        poseLinear(cursor, end, 8, f, v);
    } else {
        // With no cursor yet, the value starts at the first key and the scan begins at that same
        // key. The blend fraction is measured from frame 0, not from the first key's frame. For
        // example, a first key at frame 0 with value 0 and a next key at frame 10 with value 4
        // give 2 at f = 5. At f = 0 the first key matches and becomes the cursor.
        decode3(first, v);
        for (const uint8_t *k = first; k + 8 <= end; k += 8) {
            int fk = frame8(k);
            float n[3];
            decode3(k, n);
            if (fk > f) {
                float t = (float)f / (float)fk;
                for (int i = 0; i < 3; ++i)
                    v[i] += t * (n[i] - v[i]);
                break;
            }
            if (fk == f) {
                for (int i = 0; i < 3; ++i)
                    v[i] = n[i];
                cursor = k;
                break;
            }
        }
    }
    value->x = v[0];
    value->y = v[1];
    value->z = v[2];
}

void znAnimateChannelPosition(ZnMaterialChannel *c, const ZnKeyframe *track, int frame)
{
    if (c)
        animateChannelVector(c->cursors[0], track, ZN_KEYS_POSITION, frame, &c->translation);
}

void znAnimateChannelScale(ZnMaterialChannel *c, const ZnKeyframe *track, int frame)
{
    if (c)
        animateChannelVector(c->cursors[2], track, ZN_KEYS_SCALE, frame, &c->scale);
}

void znAnimateChannelRotation(ZnMaterialChannel *c, const ZnKeyframe *track, int f)
{
    if (!c || !track || !hasArray(track, ZN_KEYS_ROTATION))
        return;
    const uint8_t *first = track->keys[ZN_KEYS_ROTATION];
    const uint8_t *end = first + (size_t)track->counts[ZN_KEYS_ROTATION] * 8;
    if (c->cursors[1]) {
        poseRotation(c->cursors[1], end, f, &c->rotation);
        return;
    }
    // Rotation follows the same first-key path, slerping from the first key toward the key found,
    // with a fraction measured from frame 0.
    c->rotation = eulerKey(first);
    for (const uint8_t *k = first; k + 8 <= end; k += 8) {
        int fk = frame8(k);
        if (fk > f) {
            Quat target = eulerKey(k), from = c->rotation;
            znQuatSlerp(&c->rotation, &from, &target, (float)f / (float)fk);
            return;
        }
        if (fk == f) {
            c->rotation = eulerKey(k);
            c->cursors[1] = k;
            return;
        }
    }
}

void znBuildChannelMatrix(ZnMaterialChannel *c)
{
    const Quat &q = c->rotation;
    // The 2/|q|² factor lets a non-unit quaternion still give a rotation. A zero quaternion gives
    // k = 0, which leaves only the scale on the diagonal.
    float sum = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    float k = sum > 0.0f ? 2.0f / sum : 0.0f;
    float a = c->scale.x, b = c->scale.y, s = c->scale.z;
    float *e = c->textureMatrix.m;
    // In this layout, elements 0 to 2 are scaled by scale.x, 4 to 6 by scale.y and 8 to 10 by
    // scale.z.
    e[0] = (1.0f - k * (q.y * q.y + q.z * q.z)) * a;
    e[1] = k * (q.x * q.y - q.z * q.w) * a;
    e[2] = k * (q.x * q.z + q.y * q.w) * a;
    e[3] = 0.0f;
    e[4] = k * (q.x * q.y + q.z * q.w) * b;
    e[5] = (1.0f - k * (q.z * q.z + q.x * q.x)) * b;
    e[6] = k * (q.y * q.z - q.x * q.w) * b;
    e[7] = 0.0f;
    e[8] = k * (q.x * q.z - q.y * q.w) * s;
    e[9] = k * (q.y * q.z + q.x * q.w) * s;
    e[10] = (1.0f - k * (q.y * q.y + q.x * q.x)) * s;
    e[11] = 0.0f;
    // The translation terms combine the channel's translation with half of the first two rows'
    // rotated entries.
    e[12] = c->translation.x - 0.5f + 0.5f * e[4] - 0.5f * e[0];
    e[13] = c->translation.y - 0.5f + 0.5f * e[5] - 0.5f * e[1];
    e[14] = c->translation.z + 0.5f * e[6] - 0.5f * e[2];
    e[15] = 1.0f;
}
