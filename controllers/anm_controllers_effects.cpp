// The effect controllers: scale and colour carried from their start to
// their end values by the entity's effect modes, with a lifetime of their
// own each. None of them moves the entity.
#include "controllers/anm_controllers.h"

#include <algorithm>
#include <cstring>

#include "controllers/anm_controllers_local.h"
#include "engine/object.h"
#include "level/instance_runtime.h"
#include "platform/vecmath.h"
#include "port/fpu.h"

using namespace anm;

namespace {

constexpr uint32_t STATUS_EFFECT = 0x40;
constexpr uint8_t EFFECT_TRANSPARENT = 0x10;

// What happens to the lifetime at the end of the step.
enum class Lifetime {
    Untouched,
    CountDown, // while the console does not hold the entity
    Kill,      // counts down; reaching 0 ends the entity
    PingPong,  // counts down; at 0 reloads and swaps start and end
};

struct EffectStep {
    bool alphaOnly;   // the Alpha pair: transparency, alpha channel only
    float scaleT;     // interpolation factor of scale mode 3
    float colourT;    // interpolation factor of colour mode 3
    Lifetime lifetime;
};

// a / b, 0 when b is 0.
float ratio(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

float lifetimeRatio(const Entity *e)
{
    return ratio((float)e->lifeCounter, (float)e->lifeLength);
}

void stepScale(Entity *e, float t)
{
    switch ((e->effectModes >> 2) & 3) {
    case 1:
        std::memcpy(e->scale, e->scaleTo, sizeof e->scale);
        break;
    case 2: {
        // The packed values order like the floats they hold.
        float step = e->scaleStep;
        for (int i = 0; i < 3; i++) {
            int16_t now = (int16_t)e->scale[i], to = (int16_t)e->scaleTo[i];
            if ((step >= 0.0f && now < to) || (step < 0.0f && now > to))
                e->scale[i] = packFloatSM(unpackFloatSM(e->scale[i]) + step);
        }
        break;
    }
    case 3:
        for (int i = 0; i < 3; i++) {
            float from = unpackFloatSM(e->scaleFrom[i]), to = unpackFloatSM(e->scaleTo[i]);
            e->scale[i] = packFloatSM(to + t * (from - to));
        }
        break;
    default:
        break;
    }
}

void stepColour(Entity *e, NodeSlot *node, float t, bool alphaOnly)
{
    int first = alphaOnly ? 3 : 0;
    switch (e->effectModes & 3) {
    case 1:
        std::memcpy(e->colour, e->colourTo, sizeof e->colour);
        return;
    case 2: {
        int step = e->alphaStep;
        for (int i = first; i < 4; i++) {
            int now = e->colour[i], to = e->colourTo[i];
            if ((step >= 0 && now < to) || (step < 0 && now > to))
                e->colour[i] = (uint8_t)std::clamp(now + step, 0, 255);
        }
        break;
    }
    case 3:
        for (int i = first; i < 4; i++) {
            float span = (float)(e->colourFrom[i] - e->colourTo[i]);
            e->colour[i] = (uint8_t)(e->colourTo[i] + floorFixed16(span * t));
        }
        break;
    default:
        return;
    }
    znSetObjectColor(node->object, e->colour);
}

void stepLifetime(Entity *e, Lifetime rule)
{
    if (rule == Lifetime::Untouched || consoleShown() || isSelectedInstance(e))
        return;
    bool ranOut = false;
    if (e->lifeCounter != 0) {
        e->lifeCounter = (int16_t)(e->lifeCounter - 1);
        ranOut = e->lifeCounter == 0;
    }
    if (rule == Lifetime::Kill && ranOut) {
        detachInstanceEntity(e);
    } else if (rule == Lifetime::PingPong && e->lifeCounter <= 0) {
        e->lifeCounter = e->lifeLength;
        uint16_t scale[4];
        std::memcpy(scale, e->scaleFrom, sizeof scale);
        std::memcpy(e->scaleFrom, e->scaleTo, sizeof scale);
        std::memcpy(e->scaleTo, scale, sizeof scale);
        uint8_t colour[4];
        std::memcpy(colour, e->colourFrom, sizeof colour);
        std::memcpy(e->colourFrom, e->colourTo, sizeof colour);
        std::memcpy(e->colourTo, colour, sizeof colour);
    }
}

int runEffect(Entity *e, NodeSlot *node, const EffectStep &step)
{
    e->status |= STATUS_EFFECT;
    if (step.alphaOnly)
        e->effectModes |= EFFECT_TRANSPARENT;
    else
        e->effectModes &= (uint8_t)~EFFECT_TRANSPARENT;
    stepScale(e, step.scaleT);
    stepColour(e, node, step.colourT, step.alphaOnly);
    stepLifetime(e, step.lifetime);
    return 1;
}

} // namespace

// Ends the entity when its lifetime runs out.
int ANM_Effect(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    float t = lifetimeRatio(e);
    return runEffect(e, node, {false, t, t, Lifetime::Kill});
}

int ANM_SimpleEffect(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    float t = lifetimeRatio(e);
    return runEffect(e, node, {false, t, t, Lifetime::CountDown});
}

// Plays back and forth: start and end trade places each lifetime.
int ANM_SimpleEffectPingPong(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    float t = lifetimeRatio(e);
    return runEffect(e, node, {false, t, t, Lifetime::PingPong});
}

// The colour follows the animation's frames.
int ANM_EffectAnim(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    float colourT = 1.0f - ratio((float)node->frame, (float)node->length);
    return runEffect(e, node, {false, lifetimeRatio(e), colourT, Lifetime::Untouched});
}

int ANM_Alpha(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    float t = lifetimeRatio(e);
    return runEffect(e, node, {true, t, t, Lifetime::Untouched});
}

int ANM_AlphaAnim(Entity *e, NodeSlot *node, void *)
{
    if (e->kind == KIND_CAMERA)
        return 0;
    if (node == nullptr)
        return 1;
    float t = ratio((float)e->lifeCounter, (float)node->length);
    return runEffect(e, node, {true, t, t, Lifetime::Untouched});
}
