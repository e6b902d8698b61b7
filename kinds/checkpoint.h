// The checkpoint kind: a placed marker on a path. Checkpoints chain through
// their previous and next instances; the camera and the walking entities
// run from one to the next. Each carries a settings record handed to the
// level, its focus camera and the mixer when the entity bound to it (the
// first non-player entity to touch it, normally the camera) reaches it:
// fog, ambient and clear colours, field of view, level-of-detail set-up,
// pixel jitter, volumes, reverb, stereo separation, camera offsets, follow
// box and distances, a forced view, the focus camera, music channel mutes
// and a music jump. Passed the other way it restores the previous
// checkpoint's values. While the bound entity runs toward the next
// checkpoint each setting can ramp step by step or follow its position.
// A checkpoint can also end the level and name the one that follows.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// The record (512 bytes in the file). Value sets are indexed [0] value 1,
// [1] value 2; the file holds value 2 first. Colours are bytes, offsets and
// apertures sign-magnitude PackedFloats.
struct CheckpointConfig {
    KindConfig common; // scale at 0, the twelve tracks at 176, the object slots and kindFlags
    uint16_t targetOffset[2][3];
    uint16_t focusOffset[2][3];
    uint16_t boxOffset[3];
    uint8_t ambient[2][4];
    uint8_t clearColour[2][4];
    uint8_t forcedView[4];
    uint16_t aperture[2][3];
    uint8_t fogColour[2][4];
    float fogStart[2];
    float fogEnd[2];
    int16_t previous;
    int16_t next;
    uint32_t settingsA;
    uint32_t settingsB;
    uint16_t lodDistance[4];
    uint16_t fov[2]; // degrees
    float nearDistance;
    float farDistance;
    float reach;
    int32_t viewAngles[2][4];
    uint8_t volume[3][2]; // master, music, effects
    uint8_t reverb[2];
    uint16_t separation[2];
    int8_t volumeStep[3];
    int8_t reverbStep;
    int8_t separationStep;
    uint8_t songPosition;
    uint8_t viewDepth; // cells
    int8_t fovStep;
    int8_t fogStep;
    int8_t ambientStep;
    int8_t targetOffsetStep;
    int8_t viewAnglesStep;
    int8_t clearStep;
    int8_t forcedViewStep;
    uint16_t apertureStep;
    uint32_t channels[2]; // sixteen 2-bit selectors each
    int16_t respawn;
    int16_t cameraAttach;
    uint8_t followFactors[4]; // x, y, z and a byte copied with them
    int16_t focusInstance;
    int16_t cameraTarget;
    char levelName[15]; // may fill the field without a terminator
    int8_t focusOffsetStep;
};

extern const KindFormat CHECKPOINT_FORMAT;
void registerCheckpointKind(void);

// settingsA: 2-bit selectors at the shift, single bits as masks.
enum : uint32_t {
    CHECKPOINT_A_FOG = 0,
    CHECKPOINT_A_AMBIENT = 2,
    CHECKPOINT_A_CLEAR = 4,
    CHECKPOINT_A_FOV = 6,
    CHECKPOINT_A_FORCED_VIEW = 8,
    CHECKPOINT_A_TARGET_OFFSET = 21,
    CHECKPOINT_A_BLEND_FORM = 1u << 10,
    CHECKPOINT_A_SLOWING = 1u << 11,
    CHECKPOINT_A_LOD_SETUP = 1u << 12,
    CHECKPOINT_A_LOD_DISTANCES = 1u << 13,
    CHECKPOINT_A_VIEW_DEPTH = 1u << 14,
    CHECKPOINT_A_FAR = 1u << 15,
    CHECKPOINT_A_NEAR = 1u << 16,
    CHECKPOINT_A_MOTION = 1u << 17,
    CHECKPOINT_A_FOCUS = 1u << 18,
    CHECKPOINT_A_CAMERA_MODE = 1u << 19,
    CHECKPOINT_A_REACH = 1u << 20,
    CHECKPOINT_A_TRACKS = 1u << 31,
};
// settingsB.
enum : uint32_t {
    CHECKPOINT_B_VIEW_ANGLES = 0,
    CHECKPOINT_B_AIM = 2,
    CHECKPOINT_B_MASTER = 6,
    CHECKPOINT_B_MUSIC = 8,
    CHECKPOINT_B_EFFECTS = 10,
    CHECKPOINT_B_REVERB = 17,
    CHECKPOINT_B_SEPARATION = 19,
    CHECKPOINT_B_FOCUS_OFFSET = 26,
    CHECKPOINT_B_APERTURE = 28,
    CHECKPOINT_B_JITTER = 30,
    CHECKPOINT_B_FOLLOW_BOX = 1u << 4,
    CHECKPOINT_B_BOX_OFFSET = 1u << 5,
    CHECKPOINT_B_MUSIC_JUMP = 1u << 12,
    CHECKPOINT_B_EXIT = 1u << 25,
};
inline uint32_t checkpointSelector(uint32_t word, uint32_t shift)
{
    return (word >> shift) & 3;
}

// The record's values as the entity uses them: colours divided by 255,
// PackedFloats unpacked.
struct CheckpointSettings {
    float targetOffset[2][3];
    float focusOffset[2][3];
    float aperture[2][3];
    float boxOffset[3];
    float ambient[2][4];
    float clearColour[2][4];
    float fogColour[2][4];
    float fogStart[2];
    float fogEnd[2];
    float forcedView[4];
    float fov[2];
    float lodDistance[4];
    float nearDistance;
    float farDistance;
    float reach;
    float apertureStep;
    int32_t viewAngles[2][4];
    uint32_t settingsA;
    uint32_t settingsB;
    uint32_t channels[2];
    uint16_t separation[2];
    int16_t previous;
    int16_t next;
    int16_t respawn;
    int16_t cameraAttach;
    int16_t focusInstance;
    int16_t cameraTarget;
    uint8_t volume[3][2];
    uint8_t reverb[2];
    uint8_t followFactors[4];
    uint8_t songPosition;
    uint8_t viewDepth;
    int8_t volumeStep[3];
    int8_t reverbStep;
    int8_t separationStep;
    int8_t fovStep;
    int8_t fogStep;
    int8_t ambientStep;
    int8_t clearStep;
    int8_t targetOffsetStep;
    int8_t focusOffsetStep;
    int8_t viewAnglesStep;
    int8_t forcedViewStep;
};
void decodeCheckpointSettings(const CheckpointConfig &record, CheckpointSettings &out);
// Writes the values back (colours x 255 truncated); the view angles, the
// song position and the level name are left as the record holds them.
void encodeCheckpointSettings(const CheckpointSettings &settings, CheckpointConfig &record);

// A checkpoint. Its `target` is the instance of the entity it is bound to.
struct CheckpointEntity : KindEntity {
    int spawn() override;
    void spawnPlaced() override;
    int think() override;
    int testAttack(Entity *other) override;
    int collideEntity(Entity *other) override;
    int postThink() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    CheckpointSettings settings;
    uint32_t cameraModeApplied;    // the camera mode was handed over on this visit
    uint32_t musicWait;            // a music jump waits for its moment
    uint32_t viewOverrideBlending; // the forced view blends
    uint16_t musicWaitPosition;    // the module's song position and row when the jump was armed
    uint16_t musicWaitRow;
    uint8_t musicJumpPosition;
    uint8_t volumeLevels[3]; // master, music, effects while they ramp
    uint8_t reverbLevel;
    uint16_t separationLevel;
    float viewOverride[4]; // the forced view; [3] the blend
};

// The checkpoint behind an entity, nullptr for another kind.
CheckpointEntity *asCheckpoint(Entity *entity);
// The record a checkpoint entity is bound to.
const CheckpointConfig *checkpointRecord(const Entity *checkpoint);

// Services of the reactions and the entity engine.
// The settings when the bound entity reaches the checkpoint.
void checkpointApply(Entity *checkpoint);
// The camera instances, motion controller, camera mode and motion tracks
// handed to the bound camera and entity.
void checkpointStorePlayerState(Entity *checkpoint);
// View depth and level-of-detail set-up.
void checkpointApplyRenderSettings(Entity *checkpoint);
// The per-step ramps and follows while the bound entity runs between this
// checkpoint and the next, and the waiting music jump.
void checkpointBlendSettings(CheckpointEntity *checkpoint);
void checkpointStepMusic(CheckpointEntity *checkpoint);

// The checkpoint's level name in out (size bytes); 0 when it has a ".."
// component (a name may lie in a folder of the level folder's, never above
// it).
int checkpointLevelName(const Entity *checkpoint, char *out, int size);

// Mixer limits the settings are held to.
constexpr int CHECKPOINT_MAX_VOLUME = 127;
constexpr int CHECKPOINT_MAX_REVERB = 15;
constexpr int CHECKPOINT_MAX_SEPARATION = 128;
