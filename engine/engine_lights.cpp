// Light slots and the programming of OpenGL lights from light objects.
#include "engine/engine_local.h"

void znSetLightOps(const ZnLightOps *ops)
{
    // A null ops record clears every callback; lights are then still tracked in their slots, but
    // nothing is programmed.
    engineState.lightOps = ops ? *ops : ZnLightOps{};
}

static void enableGlLight(int slot, int on)
{
    // A missing callback is skipped, so each light operation is optional.
    if (engineState.lightOps.enableLight)
        engineState.lightOps.enableLight(slot, on);
}

// Returns the slot's content after the call, or -1 when the engine is not started or the slot is
// out of range. A used object is stored with its intensity and programmed only when enable is set.
// Assigning the object already in the slot returns at once, leaving its intensity and programming
// as they were.
int znSetLight(int slot, int objectIndex, int enable, int intensity)
{
    EngineState &e = engineState;
    if (!e.started || !znValidLightSlot(slot))
        return -1;
    if (znValidObject(objectIndex) && znObjectUsed(&e.objects[objectIndex])) {
        if (e.lightSlots[slot] == objectIndex)
            return objectIndex;
        e.lightSlots[slot] = (int16_t)objectIndex;
        e.lightIntensities[slot] = (uint16_t)intensity;
        e.lightSlotCount = slot + 1;
        if (enable) {
            znApplyLight(slot, &e.objects[objectIndex]);
            ++e.lightsProgrammed;
            if (e.highestLightSlot < slot)
                e.highestLightSlot = slot;
        }
        return objectIndex;
    }
    // An index outside the object pool is stored as given, cast to 16 bits, while a valid but
    // unused object empties the slot to -1. In both cases the light is switched off.
    if (!znValidObject(objectIndex)) {
        if (e.lightSlots[slot] == objectIndex)
            return objectIndex;
        e.lightSlots[slot] = (int16_t)objectIndex;
    } else {
        e.lightSlots[slot] = -1;
    }
    e.lightIntensities[slot] = (uint16_t)intensity;
    enableGlLight(slot, 0);
    e.lightSlotCount = slot;
    return e.lightSlots[slot];
}

int znGetLightSlot(int slot, int *intensity)
{
    EngineState &e = engineState;
    if (!e.started || !znValidLightSlot(slot)) {
        if (intensity)
            *intensity = 0;
        return -1;
    }
    if (intensity)
        *intensity = e.lightIntensities[slot];
    return e.lightSlots[slot];
}

// Passes the light's state to the callbacks: ambient, diffuse and specular colours scaled from
// 0..255 to 0..1 as kinds 1, 0 and 3, then five unpacked scalars, then the position or direction,
// and last on or off from ZN_OBJECT_LIGHT_ON.
void znApplyLight(int slot, ZnObject *object)
{
    if (!object)
        return;
    const ZnLightOps &ops = engineState.lightOps;
    const float inv255 = 1.0f / 255.0f;
    if (ops.setLightColor) {
        const int16_t *colours[3] = {object->ambient, object->diffuse, object->specular};
        static const int kinds[3] = {1, 0, 3}; // ambient, diffuse, specular
        for (int i = 0; i < 3; ++i)
            ops.setLightColor(slot, kinds[i], 0.0f, colours[i][0] * inv255, colours[i][1] * inv255,
                              colours[i][2] * inv255);
    }
    if (ops.setLightScalar)
        for (int k = 0; k < 5; ++k)
            ops.setLightScalar(slot, k, unpackFloat(object->lightParams[k]));
    // Placement comes from the object's first matrix: translation in m[12..14], and the third
    // basis axis m[8..10], negated, as the facing direction. A directional light is sent with w =
    // 0 as a direction only; without matrices, no vector is sent.
    const float *m = object->matrices ? object->matrices[0].m : nullptr;
    if (ops.setLightVector && m) {
        switch ((object->stateFlags >> ZN_OBJECT_LIGHT_TYPE_SHIFT) & 3) {
        case ZN_LIGHT_POINT:
            ops.setLightVector(slot, 0, m[12], m[13], m[14], 1.0f);
            break;
        case ZN_LIGHT_SPOT:
            ops.setLightVector(slot, 0, m[12], m[13], m[14], 1.0f);
            ops.setLightVector(slot, 1, -m[8], -m[9], -m[10], 1.0f);
            break;
        case ZN_LIGHT_DIRECTIONAL:
            ops.setLightVector(slot, 0, -m[8], -m[9], -m[10], 0.0f);
            break;
        default:
            break;
        }
    }
    enableGlLight(slot, (object->stateFlags & ZN_OBJECT_LIGHT_ON) ? 1 : 0);
}
