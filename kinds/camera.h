// The camera kind: the viewpoints of a level. A camera's first node object
// is a 3D engine camera object; the level copies the focus camera's
// position into it every frame and makes it the engine's camera. In every
// fixed step the camera's mode decides where the camera stands and how
// that object is turned: mode 0 runs the camera's mind (the camera minds,
// or any mind such as "CAM_VIEWER"), modes 1 to 7 are built in (hold, mind
// at a fixed position, aim and follow, approach, move with the target,
// freeze, edit anchor). The follow box around the focus camera bounds the
// level's activity and its sound range fades the positional sounds.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

struct NodeSlot;
struct AngleTrack;

// The configuration record (240 bytes in the file). It has no scale head:
// its twelve motion tracks lie at offset 16 and are held in common.head.
struct CameraConfig {
    KindConfig common;
    uint16_t targetOffset[3]; // sign-magnitude PackedFloats
    uint16_t boxOffset[3];
    TrackConfig extraTracks[3]; // kept with the record, never applied
    uint16_t focusOffset[3];
    uint16_t aperture[3];
    float reach;
    float nearDistance;
    float farDistance;
    float fieldOfView; // degrees
    uint8_t followFactors[3];
    int16_t timerReload; // written by storeConfig, not read by applyConfig
    int16_t extraIndex;
};

extern const KindFormat CAMERA_FORMAT;
void registerCameraKind(void);

// The shooter's play field: the section of the view this share of the way
// from the camera to the far end of the view's depth.
constexpr float SHOOT_FIELD_SCALE = 0.34f;

// `modeWord` bits.
constexpr uint32_t CAMERA_MODE_MASK = 0x7;        // bits 0-2 the camera mode
constexpr int CAMERA_AIM_SHIFT = 3;               // bits 3-4 the aim kind
constexpr uint32_t CAMERA_AIM_MASK = 0x3u << CAMERA_AIM_SHIFT;
constexpr uint32_t CAMERA_TRACKING = 0x20;        // following way-points after a restart
constexpr uint32_t CAMERA_START_MARK = 0x40;      // the minds' first turn toward targetA is done
constexpr int CAMERA_PREVIOUS_SHIFT = 7;          // bits 7-9 the mode of the previous step
constexpr uint32_t CAMERA_PREVIOUS_MASK = 0x7u << CAMERA_PREVIOUS_SHIFT;

// Aim kinds (modeWord bits 3-4).
enum CameraAim : uint32_t {
    CAMERA_AIM_NONE = 0,
    CAMERA_AIM_TARGET = 1,      // the target with targetOffset
    CAMERA_AIM_FIXED_POINT = 2, // fixedLookPoint
    CAMERA_AIM_CONTROLLED = 3,  // the target, always turned through the motion controller
};

// A camera. Base fields with a meaning of their own here: `attachTarget`
// the instance the camera looks at and follows; `target` and `targetAux`
// two way-point instances; `behaviour` bit 7 toggled when they are
// exchanged; the speed tracks the translation along the camera's own axes;
// angle tracks 0-2 the aim angles; `orientation` the held orientation and
// `localOrientation` the aim orientation; `mindCtrl` the mind of mode 0.
struct CameraEntity : KindEntity {
    int spawn() override;
    int think() override;
    int collideEntity(Entity *other) override;
    int display() override;
    int postThink() override;
    int remove() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    float anchorDirection[3];  // unit vector from the camera to its anchor
    Vec4 lookPoint;            // the point of the last cameraAimAtTarget
    Vec4 fixedLookPoint;       // look point of aim kind 2
    float aperture[3];         // depth of field, from the record
    float targetOffset[3];     // x along the target's local Y, y added height, z kept
    float focusOffset[3];
    float boxOffset[3];        // follow-box centre, in units of followFactors
    float followFactors[3];    // whole numbers 0..255
    float followBoxCorner1[3]; // (-h fx, -h fy, +h fz), h half the cell size
    float followBoxCorner2[3]; // (+h fx, +h fy, -h fz)
    int32_t viewAngles[4];     // extra view rotation in 4096ths of a turn; [3] kept 0
    float anchorDistance;
    float soundRange;          // 200 x the largest follow factor
    float inverseSoundRange;
    float inverseSoundRangeSquared;
    Entity *selectedEntity;    // the edit mode's pick through this camera
    float reach;               // stop distance, tracking distance, pick radius
    float nearDistance;
    float farDistance;
    float fieldOfView;         // degrees
    int16_t extraIndex;        // way-point parent read by the craft minds
    uint32_t modeWord;         // CAMERA_* bits above
};

// The camera of an entity, nullptr when it is none.
CameraEntity *asCamera(Entity *entity);
inline uint32_t cameraMode(const CameraEntity *camera) { return camera->modeWord & CAMERA_MODE_MASK; }

// Sets the follow factors, the two follow-box corners and the sound range;
// returns the largest factor.
int cameraSetFollowBox(Entity *camera, uint8_t fx, uint8_t fy, uint8_t fz);
// The same with each float truncated to a byte.
int cameraSetFollowBoxFromVector(Entity *camera, const float factors[3]);
// Field of view, near and far distances into the first node's camera object.
void cameraSyncObjectParams(Entity *camera);

// Mode operations.
// Turns the camera toward its look point; the distance to it (truncated),
// 0 when there is nothing to aim at.
int cameraAimAtTarget(Entity *camera, NodeSlot *node);
// Mode 1, and the fall-back of modes and minds without a target.
void cameraHoldPosition(Entity *camera, NodeSlot *node);
// The way-point follow of the focus camera after its target restarted.
void cameraTrackInstances(Entity *camera);
// Updates anchorDirection and anchorDistance.
void cameraMeasureAnchor(Entity *camera);
// The node object's rotation = the viewAngles rotation x localOrientation.
void cameraApplyViewRotation(CameraEntity *camera, NodeSlot *node);
// Clears every field of three angle tracks, their values included.
void resetAngleTracks(AngleTrack *a, AngleTrack *b, AngleTrack *c);

// The eight mode handlers, in mode order.
using CameraModeFn = void (*)(CameraEntity *camera, NodeSlot *node);
void cameraRunMind(CameraEntity *camera, NodeSlot *node);
void cameraHoldMode(CameraEntity *camera, NodeSlot *node);
void cameraMindFixedPosition(CameraEntity *camera, NodeSlot *node);
void cameraAimAndFollow(CameraEntity *camera, NodeSlot *node);
void cameraApproach(CameraEntity *camera, NodeSlot *node);
void cameraMoveWithTarget(CameraEntity *camera, NodeSlot *node);
void cameraFreeze(CameraEntity *camera, NodeSlot *node);
void cameraEditAnchor(CameraEntity *camera, NodeSlot *node);
extern const CameraModeFn cameraModeHandlers[8];

// The camera minds (registered with the other minds, controllers/default_minds.cpp).
int MIND_CAM_GAME_SEDRIMO(Entity *self, NodeSlot *node, void *arg);
int MIND_CAM_GAME_PABU(Entity *self, NodeSlot *node, void *arg);
int MIND_CAM_GAME_SHOOT(Entity *self, NodeSlot *node, void *arg);
int MIND_CAM_RIDE(Entity *self, NodeSlot *node, void *arg);
int MIND_CAM_BREAKER(Entity *self, NodeSlot *node, void *arg);
// The chase height of "MIND_CAM_GAME_SEDRIMO", one value for the whole
// program: 500 at start.
void initSedrimoCameraOffset(void);
float sedrimoCameraOffset(void);
