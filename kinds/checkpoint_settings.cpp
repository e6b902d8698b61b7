// What a checkpoint hands over: its settings applied when reached, the
// camera hand-over, the ramps and follows while the bound entity runs to
// the next checkpoint, the render set-up and the music jump.
#include <cstring>

#include <mikmod.h>

#include "engine/engine.h"
#include "entity/motion.h"
#include "entity/targeting.h"
#include "kinds/camera.h"
#include "kinds/checkpoint.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/motion_track.h"
#include "sound/sound_layer.h"

namespace {

constexpr uint32_t CAMERA_MOTION_SHIFT = 26; // settingsA bits 26-28
constexpr uint32_t CAMERA_MODE_SHIFT = 23;   // settingsA bits 23-25
constexpr uint32_t LOD_QUALITY_SHIFT = 29;   // settingsA bits 29-30
constexpr uint32_t ENTITY_FLAG_FOLLOW = 1u << 13;
constexpr uint32_t ENTITY_FLAG_TURN_CONFIGURED = 1u << 12;

// The value set a selector applies: 1 value 1, 2 value 2, else none.
int valueOf(uint32_t selector)
{
    // Selector 3, the follow, also yields -1, so the on-arrival application treats it like 0 and
    // leaves following to checkpointBlendSettings.
    return selector == 1 ? 0 : selector == 2 ? 1 : -1;
}

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

MODULE *levelModule()
{
    // levelMusic is read as a MikMod module; with no current level there is none, and the music
    // steps are skipped.
    return currentLevel != nullptr ? static_cast<MODULE *>(currentLevel->levelMusic) : nullptr;
}

// The mixer, held to its ranges.
void setVolumeLevel(int value, int channel)
{
    setSoundVolume(clampInt(value, 0, CHECKPOINT_MAX_VOLUME), channel);
}

void setReverbLevel(int value)
{
    setReverb(clampInt(value, 0, CHECKPOINT_MAX_REVERB));
}

void setSeparationLevel(int value)
{
    setPanSeparation(clampInt(value, 0, CHECKPOINT_MAX_SEPARATION));
}

template <int N>
void copyValues(float (&out)[N], const float (&in)[N])
{
    std::memcpy(out, in, sizeof out);
}

bool inEditMode1(const LevelManager *level)
{
    // The mode bits under ENTITY_FLAG_PARENT_MODE are compared with LEVEL_MODE_EDIT shifted up by
    // one.
    return (level->flags & ENTITY_FLAG_PARENT_MODE) == (LEVEL_MODE_EDIT << 1);
}

bool focusIsEditCamera(const LevelManager *level)
{
    return level->focusEntity != nullptr && level->focusEntity == level->editCamera;
}

// The record of the checkpoint before this one: its entity's, or its
// instance's configuration; nullptr unless that instance is a checkpoint.
const CheckpointConfig *previousRecord(const CheckpointEntity *cp)
{
    InstanceRecord *r = getInstanceRecord(cp->settings.previous);
    if (r == nullptr || r->kind != KIND_CHECKPOINT)
        return nullptr;
    // The previous record is read from the instance configuration, so it is found whether or not
    // that checkpoint's entity is spawned.
    return static_cast<const CheckpointConfig *>(getInstanceConfigRecord(cp->settings.previous));
}

// r = |P - N|^2 / |C - N|^2: 1 with the bound entity P at this checkpoint
// C, 0 at the next one N, held to [0, 1]. 0 when a position is missing or
// the two checkpoints coincide.
bool blendRatio(CheckpointEntity *cp, bool withZ, float &r)
{
    // The bound entity's instance and the next checkpoint are looked up through this checkpoint;
    // either may be missing.
    Vec4 *p = getInstancePosition(cp, cp->target);
    Vec4 pos = p != nullptr ? *p : Vec4{};
    Vec4 *n = getInstancePosition(cp, cp->settings.next);
    if (p == nullptr || n == nullptr)
        return false;
    float z = withZ ? 1.0f : 0.0f;
    // With withZ false, heights are ignored and the ratio uses horizontal distance only.
    float dpx = pos.x - n->x, dpy = pos.y - n->y, dpz = (pos.z - n->z) * z;
    float dcx = cp->position.x - n->x, dcy = cp->position.y - n->y, dcz = (cp->position.z - n->z) * z;
    float below = dcx * dcx + dcy * dcy + dcz * dcz;
    // The distances are squared, so r is not linear along the path. With C at x=10, N at 0 and P
    // at 5, r = 25/100 = 0.25.
    r = below > 0.0f ? (dpx * dpx + dpy * dpy + dpz * dpz) / below : 0.0f;
    r = r < 0.0f ? 0.0f : r > 1.0f ? 1.0f : r;
    return true;
}

// One ramp step toward value 1: a negative step moves down while above
// it, a positive step up while below it.
float rampToward(float current, float target, float step)
{
    // One step per call, with no clamp to the target. From 10 toward 12 by +5 it gives 15, and the
    // next call leaves 15 because it is already past the target.
    if ((step < 0.0f && current > target) || (step > 0.0f && current < target))
        return current + step;
    return current;
}

int rampToward(int current, int target, int step)
{
    if ((step < 0 && current > target) || (step > 0 && current < target))
        return current + step;
    return current;
}

// Selector 2 ramps the first n components toward value 1, selector 3 sets
// them between the two values by r.
void blendValues(float *current, const float *v1, const float *v2, int n, uint32_t selector, float step,
                 CheckpointEntity *cp, bool withZ)
{
    if (selector == 2) {
        for (int i = 0; i < n; i++)
            current[i] = rampToward(current[i], v1[i], step);
    } else if (selector == 3) {
        float r;
        if (blendRatio(cp, withZ, r))
            for (int i = 0; i < n; i++)
                current[i] = v1[i] + r * (v2[i] - v1[i]);
    }
}

// One mixer level: selector 2 ramps the checkpoint's current level toward
// value 1 and applies each new level; selector 3 follows r (in x, y, z).
template <class Level>
void blendMixerLevel(Level &level, int v1, int v2, int step, uint32_t selector, int maxLevel, CheckpointEntity *cp,
                     void (*apply)(int))
{
    if (selector == 2) {
        int next = rampToward((int)level, v1, step);
        if (next != (int)level) {
            // The ramped level is clamped to [0, maxLevel] before it is stored and applied, and
            // the apply function then clamps it again to its own mixer limit. Selector 3 applies
            // the followed value without storing it in level.
            level = (Level)clampInt(next, 0, maxLevel);
            apply(level);
        }
    } else if (selector == 3) {
        float r;
        if (blendRatio(cp, true, r))
            apply((int)((float)v1 + r * (float)(v2 - v1)));
    }
}

void applyMasterVolume(int v) { setVolumeLevel(v, 0); }
void applyMusicVolume(int v) { setVolumeLevel(v, 1); }
void applyEffectsVolume(int v) { setVolumeLevel(v, 2); }
void (*const APPLY_VOLUME[3])(int) = {applyMasterVolume, applyMusicVolume, applyEffectsVolume};

// The settings of one record applied when a checkpoint is reached; levels
// is the checkpoint whose ramping levels the record's selectors 2 set.
void applyValueSet(CheckpointEntity *cp, const CheckpointSettings &s, CheckpointEntity *levels, CameraEntity *camera,
                   bool own)
{
    LevelManager *level = currentLevel;
    const uint32_t a = s.settingsA, b = s.settingsB;
    int k;
    if (camera != nullptr) {
        if ((k = valueOf(checkpointSelector(a, CHECKPOINT_A_TARGET_OFFSET))) >= 0)
            copyValues(camera->targetOffset, s.targetOffset[k]);
        if ((k = valueOf(checkpointSelector(b, CHECKPOINT_B_FOCUS_OFFSET))) >= 0)
            copyValues(camera->focusOffset, s.focusOffset[k]);
        if ((k = valueOf(checkpointSelector(b, CHECKPOINT_B_APERTURE))) >= 0)
            copyValues(camera->aperture, s.aperture[k]);
        if ((k = valueOf(checkpointSelector(a, CHECKPOINT_A_FOV))) >= 0)
            setViewFov(s.fov[k]);
        if ((k = valueOf(checkpointSelector(b, CHECKPOINT_B_VIEW_ANGLES))) >= 0)
            std::memcpy(camera->viewAngles, s.viewAngles[k], sizeof camera->viewAngles);
        if (b & CHECKPOINT_B_FOLLOW_BOX)
            cameraSetFollowBox(camera, s.followFactors[0], s.followFactors[1], s.followFactors[2]);
        if (b & CHECKPOINT_B_BOX_OFFSET)
            copyValues(camera->boxOffset, s.boxOffset);
    }
    // Fog, ambient, clear colour and jitter are set on the level's mapblock whether or not a focus
    // camera exists; only the offsets, aperture, fov, view angles and follow box need one.
    LevelMapblockDesc &view = level->mapblock;
    if ((k = valueOf(checkpointSelector(a, CHECKPOINT_A_FOG))) >= 0) {
        copyValues(view.fogColour, s.fogColour[k]);
        view.fogStart = s.fogStart[k];
        view.fogEnd = s.fogEnd[k];
    }
    if ((k = valueOf(checkpointSelector(a, CHECKPOINT_A_AMBIENT))) >= 0)
        copyValues(view.ambientColour, s.ambient[k]);
    if ((k = valueOf(checkpointSelector(a, CHECKPOINT_A_CLEAR))) >= 0)
        copyValues(view.clearColour, s.clearColour[k]);
    // Any selector of 1 or 2 zeroes both jitter scales at once; 0 and 3 leave them here.
    if (valueOf(checkpointSelector(b, CHECKPOINT_B_JITTER)) >= 0)
        view.jitterScale[0] = view.jitterScale[1] = 0.0f;

    MODULE *module = levelModule();
    // Arming a jump records where the module is now, so checkpointStepMusic can wait until
    // playback has left that song position before calling Player_SetPosition.
    if (b & CHECKPOINT_B_MUSIC_JUMP) {
        cp->musicWait = 1;
        if (module != nullptr) {
            cp->musicWaitPosition = (uint16_t)module->sngpos;
            cp->musicWaitRow = module->patpos;
        }
        cp->musicJumpPosition = s.songPosition;
    }
    if (module != nullptr) {
        // Thirty-two channels, sixteen per word with two bits each. Channel 20 reads word 1 at
        // shift 8. Selector 0 mutes, 1 unmutes, and 2 and 3 leave the channel as it is.
        for (int n = 0; n < 32; n++) {
            uint32_t selector = (s.channels[n >> 4] >> (2 * (n & 15))) & 3;
            if (selector == 0)
                Player_Mute(n);
            else if (selector == 1)
                Player_Unmute(n);
        }
    }
    for (int ch = 0; ch < 3; ch++) {
        uint32_t selector = checkpointSelector(b, CHECKPOINT_B_MASTER + 2 * ch);
        // Selector 1 sets the mixer at once from value 1. Selector 2 only seeds the ramping level
        // with value 2, which blendSound then steps toward value 1. With no levels checkpoint, a
        // selector 2 does nothing.
        if (selector == 1)
            setVolumeLevel(s.volume[ch][0], ch);
        else if (selector == 2 && levels != nullptr)
            levels->volumeLevels[ch] = s.volume[ch][1];
    }
    uint32_t selector = checkpointSelector(b, CHECKPOINT_B_REVERB);
    if (selector == 1)
        setReverbLevel(s.reverb[0]);
    else if (selector == 2 && levels != nullptr)
        levels->reverbLevel = s.reverb[1];
    selector = checkpointSelector(b, CHECKPOINT_B_SEPARATION);
    if (selector == 1)
        setSeparationLevel(s.separation[0]);
    else if (selector == 2 && levels != nullptr)
        levels->separationLevel = s.separation[1];

    // own is false when the record belongs to the previous checkpoint and is applied on the way
    // back, so the forced view is then left untouched.
    if (!own)
        return;
    selector = checkpointSelector(a, CHECKPOINT_A_FORCED_VIEW);
    // Selector 0 drops any fade and stops blending. Selector 1 shows the forced view at once.
    // Selectors 2 and 3 copy it and leave the per-step work to blendViewOverride.
    if (selector == 0) {
        clearLevelFade();
        cp->viewOverrideBlending = 0;
    } else {
        copyValues(cp->viewOverride, s.forcedView);
        if (selector == 1)
            setLevelFade(cp->viewOverride);
        cp->viewOverrideBlending = selector == 1 ? 0 : 1;
    }
}

// The point the camera looks at from a checkpoint: its position plus its
// orientation applied to (0, -x, 0), raised by y.
Vec4 lookPoint(const Vec4 &position, const Quat &orientation, const float offset[3])
{
    // The rotated vector is built from offset[0] only; offset[1] is added to z after rotation, so
    // it raises the point in world space regardless of the orientation.
    Vec3 v{0.0f, -offset[0], 0.0f};
    quatRotateVec3(v, orientation);
    return Vec4{position.x + v.x, position.y + v.y, position.z + v.z + offset[1], position.w};
}

void blendAimKind(CheckpointEntity *cp, CameraEntity *camera)
{
    const CheckpointSettings &s = cp->settings;
    // Each non-zero aim selector is written into the camera's mode word, but only selector 1 also
    // sets a fixed look point.
    uint32_t selector = checkpointSelector(s.settingsB, CHECKPOINT_B_AIM);
    if (selector == 0)
        return;
    camera->modeWord = (camera->modeWord & ~CAMERA_AIM_MASK) | (selector << CAMERA_AIM_SHIFT);
    if (selector != 1)
        return;
    Quat q;
    quatUnpack(q, cp->orientation);
    Vec4 here = lookPoint(cp->position, q, s.targetOffset[1]);
    // Set first so the camera still has a look point when the next checkpoint's position or the
    // blend ratio is unavailable.
    camera->fixedLookPoint = here;
    Vec4 *nextPosition = getInstancePosition(cp, s.next);
    float r;
    if (nextPosition == nullptr || !blendRatio(cp, true, r))
        return;
    Vec4 nextAt = *nextPosition;
    float *o = getInstanceLocalOrientationPtr(cp, s.next);
    // With no orientation for the next instance, the identity quaternion is used, so its offset
    // applies unrotated.
    Quat nextTurn = o != nullptr ? Quat{o[0], o[1], o[2], o[3]} : Quat{0.0f, 0.0f, 0.0f, 1.0f};
    Vec4 there = lookPoint(nextAt, nextTurn, s.targetOffset[0]);
    // r is 1 at this checkpoint, giving its own point built from value 2 of the target offset. r
    // is 0 at the next checkpoint, giving that point built from value 1.
    camera->fixedLookPoint.x = there.x + r * (here.x - there.x);
    camera->fixedLookPoint.y = there.y + r * (here.y - there.y);
    camera->fixedLookPoint.z = there.z + r * (here.z - there.z);
}

void blendCamera(CheckpointEntity *cp, Entity *bound)
{
    LevelManager *level = currentLevel;
    CameraEntity *camera = asCamera(level->focusEntity);
    // Nothing blends unless the focus entity is a camera bound to an instance and the checkpoint's
    // bound entity is live.
    if (camera == nullptr || camera->instance < 0 || bound == nullptr)
        return;
    const CheckpointSettings &s = cp->settings;
    const uint32_t a = s.settingsA, b = s.settingsB;
    if (a & CHECKPOINT_A_SLOWING) {
        // With slowing set, the speed of track 2 drops by its turn rate on every step for as long
        // as the blend runs.
        SpeedTrack &t = bound->speedTracks[2];
        t.speed = packTrackValue(unpackTrackValue(t.speed) - unpackTrackValue(t.turnRate));
    }
    uint32_t selector = checkpointSelector(a, CHECKPOINT_A_FOV);
    float fov = getViewFov(level->playerSlot);
    float blended = fov;
    // Fov is blended on a copy and pushed only when it changes. A ramp that has stopped, or
    // selector 0 or 1, costs no setViewFov call.
    blendValues(&blended, &s.fov[0], &s.fov[1], 1, selector, (float)s.fovStep, cp, false);
    if (blended != fov)
        setViewFov(blended);
    blendValues(camera->targetOffset, s.targetOffset[0], s.targetOffset[1], 3,
                checkpointSelector(a, CHECKPOINT_A_TARGET_OFFSET), (float)s.targetOffsetStep, cp, false);
    blendValues(camera->focusOffset, s.focusOffset[0], s.focusOffset[1], 3,
                checkpointSelector(b, CHECKPOINT_B_FOCUS_OFFSET), (float)s.focusOffsetStep, cp, false);
    selector = checkpointSelector(b, CHECKPOINT_B_APERTURE);
    // A ramp (selector 2) moves only the first two aperture components; a follow sets all three.
    blendValues(camera->aperture, s.aperture[0], s.aperture[1], selector == 2 ? 2 : 3, selector, s.apertureStep, cp,
                false);
    blendAimKind(cp, camera);
    selector = checkpointSelector(b, CHECKPOINT_B_VIEW_ANGLES);
    if (selector == 2) {
        // Only the first three of the four view angles are blended. The ramp steps each integer
        // angle by viewAnglesStep.
        for (int i = 0; i < 3; i++)
            camera->viewAngles[i] = rampToward(camera->viewAngles[i], s.viewAngles[0][i], s.viewAnglesStep);
    } else if (selector == 3) {
        float r;
        if (blendRatio(cp, false, r))
            for (int i = 0; i < 3; i++)
                camera->viewAngles[i] =
                    (int32_t)((float)s.viewAngles[0][i] + r * (float)(s.viewAngles[1][i] - s.viewAngles[0][i]));
    }
}

void blendSound(CheckpointEntity *cp)
{
    const CheckpointSettings &s = cp->settings;
    const uint32_t b = s.settingsB;
    for (int ch = 0; ch < 3; ch++)
        blendMixerLevel(cp->volumeLevels[ch], s.volume[ch][0], s.volume[ch][1], s.volumeStep[ch],
                        checkpointSelector(b, CHECKPOINT_B_MASTER + 2 * ch), 255, cp, APPLY_VOLUME[ch]);
    blendMixerLevel(cp->reverbLevel, s.reverb[0], s.reverb[1], s.reverbStep,
                    checkpointSelector(b, CHECKPOINT_B_REVERB), 255, cp, setReverbLevel);
    blendMixerLevel(cp->separationLevel, s.separation[0], s.separation[1], s.separationStep,
                    checkpointSelector(b, CHECKPOINT_B_SEPARATION), 0xFFFF, cp, setSeparationLevel);
}

void blendViewOverride(CheckpointEntity *cp)
{
    const CheckpointSettings &s = cp->settings;
    uint32_t selector = checkpointSelector(s.settingsA, CHECKPOINT_A_FORCED_VIEW);
    float &blend = cp->viewOverride[3];
    if (selector == 2) {
        // A non-negative step fades in until the blend reaches 1 and then drops the fade
        // altogether. A negative step fades out until 0 and leaves the last fade set. Either way,
        // blending stops.
        if (s.forcedViewStep >= 0 && blend >= 1.0f) {
            blend = 1.0f;
            clearLevelFade();
            cp->viewOverrideBlending = 0;
            return;
        }
        if (s.forcedViewStep < 0 && blend <= 0.0f) {
            blend = 0.0f;
            cp->viewOverrideBlending = 0;
            return;
        }
        blend += s.forcedViewStep * COLOUR_SCALE;
    } else if (selector == 3) {
        float r;
        if (!blendRatio(cp, false, r))
            return;
        float v = s.forcedView[3];
        // With the blend form bit set, the blend runs from forcedView[3] at this checkpoint to 1
        // at the next; without it, it runs from forcedView[3] down to 0.
        blend = (s.settingsA & CHECKPOINT_A_BLEND_FORM) ? 1.0f + r * (v - 1.0f) : r * v;
    } else {
        return;
    }
    // Reached only by a selector-2 step or a successful follow; the early returns skip it.
    setLevelFade(cp->viewOverride);
}

} // namespace

void checkpointApply(Entity *entity)
{
    CheckpointEntity *cp = asCheckpoint(entity);
    LevelManager *level = currentLevel;
    if (cp == nullptr || level == nullptr)
        return;
    CameraEntity *camera = asCamera(getFocusEntity(cp->target));
    const CheckpointSettings &s = cp->settings;
    // A level exit is ignored in the mode inEditMode1 tests. The switch starts only when
    // checkpointLevelName accepts the name, so a name with a ".." component leaves nextLevelName
    // unchanged.
    if (!inEditMode1(level) && (s.settingsB & CHECKPOINT_B_EXIT)) {
        char name[sizeof level->nextLevelName];
        if (checkpointLevelName(cp, name, sizeof name)) {
            std::memcpy(level->nextLevelName, name, sizeof name);
            startLevelSwitch(LEVEL_SWITCH_EXIT);
        }
    }
    Entity *bound = getInstanceEntity(cp->target);
    if (bound != nullptr) {
        // Matching facing bits count as passing in the checkpoint's own direction. On a mismatch,
        // the previous checkpoint's record is decoded and applied, with that checkpoint's entity
        // receiving the ramp start levels. That entity may be absent, in which case they are
        // skipped.
        if ((bound->behaviour & BEHAVIOUR_FACES_LEFT) == (cp->behaviour & BEHAVIOUR_FACES_LEFT)) {
            applyValueSet(cp, s, cp, camera, true);
        } else if (const CheckpointConfig *previous = previousRecord(cp)) {
            // Passed the other way: the previous checkpoint's values.
            CheckpointSettings back;
            decodeCheckpointSettings(*previous, back);
            applyValueSet(cp, back, asCheckpoint(getInstanceEntity(s.previous)), camera, false);
        }
    }
    // Far, near, focus and reach changes are skipped while the edit camera holds the focus.
    if (camera == nullptr || focusIsEditCamera(level))
        return;
    if (s.settingsA & CHECKPOINT_A_FAR) {
        camera->farDistance = s.farDistance;
        cameraSyncObjectParams(camera);
    }
    if (s.settingsA & CHECKPOINT_A_NEAR) {
        camera->nearDistance = s.nearDistance;
        cameraSyncObjectParams(camera);
    }
    // A focus change is made only when the focus instance is positive and not already in focus.
    // The instance is spawned if it is not live, and it becomes the focus only if it turns out to
    // be a camera.
    if ((s.settingsA & CHECKPOINT_A_FOCUS) && s.focusInstance > 0 &&
        (level->focusEntity == nullptr || level->focusEntity->instance != s.focusInstance)) {
        Entity *focus = getInstanceEntity(s.focusInstance);
        if (focus == nullptr)
            focus = spawnInstance(s.focusInstance, nullptr);
        if (asCamera(focus) != nullptr)
            setFocusEntity(focus);
    }
    if (s.settingsA & CHECKPOINT_A_REACH)
        camera->reach = s.reach;
}

void checkpointStorePlayerState(Entity *entity)
{
    CheckpointEntity *cp = asCheckpoint(entity);
    if (cp == nullptr)
        return;
    Entity *camera = getFocusEntity(cp->target);
    Entity *bound = getInstanceEntity(cp->target);
    if (camera == nullptr || bound == nullptr)
        return;
    const CheckpointSettings &s = cp->settings;
    // A negative instance means no change. Otherwise the old attachment and target are kept in the
    // aux fields before being replaced.
    if (s.cameraAttach >= 0) {
        camera->attachAux = camera->attachTarget;
        camera->attachTarget = s.cameraAttach;
    }
    if (s.cameraTarget >= 0) {
        camera->targetAux = camera->target;
        camera->target = s.cameraTarget;
    }
    // The motion field is taken only by a camera with the turn-configured flag. Bits 26-28 of
    // settingsA become a 3-bit field at bits 14-16 of the camera's flags, and the follow flag is
    // set.
    if ((s.settingsA & CHECKPOINT_A_MOTION) && (camera->flags & ENTITY_FLAG_TURN_CONFIGURED)) {
        camera->flags |= ENTITY_FLAG_FOLLOW;
        camera->flags = (camera->flags & ~(0x7u << 14)) | (((s.settingsA >> CAMERA_MOTION_SHIFT) & 7) << 14);
    }
    CameraEntity *c = asCamera(camera);
    // cameraModeApplied makes the mode hand-over happen once per visit. Only the bits of
    // CAMERA_MODE_MASK are replaced.
    if ((s.settingsA & CHECKPOINT_A_CAMERA_MODE) && cp->cameraModeApplied == 0 && c != nullptr) {
        c->modeWord = (c->modeWord & ~CAMERA_MODE_MASK) | ((s.settingsA >> CAMERA_MODE_SHIFT) & CAMERA_MODE_MASK);
        cp->cameraModeApplied = 1;
    }
    // Nine tracks are copied: three speed tracks, then six angle tracks. Each copy takes the
    // limits, rates and flags, but not the bound entity's current speed.
    if (s.settingsA & CHECKPOINT_A_TRACKS) {
        SpeedTrack *from[9], *to[9];
        for (int i = 0; i < 3; i++) {
            from[i] = &cp->speedTracks[i];
            to[i] = &bound->speedTracks[i];
        }
        for (int i = 0; i < 6; i++) {
            from[3 + i] = &cp->angleTracks[i];
            to[3 + i] = &bound->angleTracks[i];
        }
        for (int i = 0; i < 9; i++) {
            to[i]->maxSpeed = from[i]->maxSpeed;
            to[i]->turnRate = from[i]->turnRate;
            to[i]->impulse = from[i]->impulse;
            to[i]->gravity = from[i]->gravity;
            to[i]->decel = from[i]->decel;
            to[i]->trackFlags = from[i]->trackFlags;
        }
    }
}

void checkpointApplyRenderSettings(Entity *entity)
{
    CheckpointEntity *cp = asCheckpoint(entity);
    LevelManager *level = currentLevel;
    if (cp == nullptr || level == nullptr || focusIsEditCamera(level))
        return;
    const CheckpointSettings &s = cp->settings;
    if (s.settingsA & CHECKPOINT_A_VIEW_DEPTH)
        level->mapblock.viewCells = s.viewDepth;
    if (s.settingsA & CHECKPOINT_A_LOD_SETUP) {
        // The quality q shifts each of the four LOD slots to a coarser channel, capped at 3, and
        // removes q levels. For q=1 the channels are 1, 2, 3, 3 with a count of 2; for q=3 all are
        // 3 with a count of 0.
        int q = (int)((s.settingsA >> LOD_QUALITY_SHIFT) & 3);
        for (int i = 0; i < 4; i++)
            znSetLodChannel(i, i + q < 3 ? i + q : 3);
        znSetLodCount(3 - q);
    }
    if (s.settingsA & CHECKPOINT_A_LOD_DISTANCES)
        for (int i = 0; i < 4; i++)
            znSetLodDistance(i, s.lodDistance[i]);
}

void checkpointBlendSettings(CheckpointEntity *cp)
{
    LevelManager *level = currentLevel;
    if (cp == nullptr || level == nullptr)
        return;
    const CheckpointSettings &s = cp->settings;
    LevelMapblockDesc &view = level->mapblock;
    const uint32_t a = s.settingsA;
    // Colour steps are scaled by COLOUR_SCALE to match the colours decoded from bytes. Fog
    // distances use the raw step.
    blendValues(view.ambientColour, s.ambient[0], s.ambient[1], 3, checkpointSelector(a, CHECKPOINT_A_AMBIENT),
                s.ambientStep * COLOUR_SCALE, cp, false);
    // The pixel jitter's two value sets are 0: a ramp by a step of 0
    // leaves it, a follow sets it to 0.
    if (checkpointSelector(s.settingsB, CHECKPOINT_B_JITTER) == 3)
        view.jitterScale[0] = view.jitterScale[1] = 0.0f;
    blendValues(view.clearColour, s.clearColour[0], s.clearColour[1], 3, checkpointSelector(a, CHECKPOINT_A_CLEAR),
                s.clearStep * COLOUR_SCALE, cp, false);
    uint32_t fog = checkpointSelector(a, CHECKPOINT_A_FOG);
    blendValues(view.fogColour, s.fogColour[0], s.fogColour[1], 3, fog, s.fogStep * COLOUR_SCALE, cp, false);
    blendValues(&view.fogStart, &s.fogStart[0], &s.fogStart[1], 1, fog, (float)s.fogStep, cp, false);
    blendValues(&view.fogEnd, &s.fogEnd[0], &s.fogEnd[1], 1, fog, (float)s.fogStep, cp, false);
    // The camera and sound blends run after the mapblock blends on every call. The render set-up
    // is reapplied each step as well, so its fixed values hold for the whole run.
    blendCamera(cp, getInstanceEntity(cp->target));
    blendSound(cp);
    checkpointApplyRenderSettings(cp);
    // Set only by applyValueSet for forced-view selectors 2 and 3, and cleared once a ramp reaches
    // its end.
    if (cp->viewOverrideBlending == 1)
        blendViewOverride(cp);
}

void checkpointStepMusic(CheckpointEntity *cp)
{
    // Only an armed jump (musicWait 1) is stepped. With no level music, the jump is dropped rather
    // than kept waiting.
    if (cp == nullptr || cp->musicWait != 1)
        return;
    MODULE *module = levelModule();
    if (module == nullptr) {
        cp->musicWait = 0;
        return;
    }
    // The jump waits for the end of the row it was armed on.
    if ((uint16_t)module->sngpos == cp->musicWaitPosition && module->patpos >= cp->musicWaitRow)
        return;
    // The wait returns while playback stays on the armed song position at or past the armed row.
    // Armed at position 4, row 10, it waits through rows 10 onward of position 4 and jumps once
    // the module reaches another position or an earlier row.
    Player_SetPosition(cp->musicJumpPosition);
    cp->musicWait = 0;
}
