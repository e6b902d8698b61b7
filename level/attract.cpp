// The attract pages of the menu level.
#include "level/attract.h"

#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/overlay.h"

#include "entity/entity.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

namespace {

constexpr float CAPTION_X = 0.5f;
constexpr float CAPTION_Y = 0.56f;
// The caption's grey climbs by one each frame up to this frame and then falls by one a frame, so
// it peaks at 128 and is back to 1 on frame 255, just before the page change zeroes it.
constexpr uint32_t FADE_RISE_FRAMES = 128;
// The scale climbs 4 a frame and hits the 128 cap on frame 32, holds until this frame, then drops
// 4 a frame. Frames 225 to 255 only bring it down to 4, and the page change does not reset it, so
// the next page starts from 4.
constexpr uint32_t SCALE_RISE_FRAMES = 224;
constexpr int32_t SCALE_STEP = 4;
constexpr int32_t SCALE_FULL = 128;
// showcaseScale 128 gives 0.9984: the capsules never quite reach full size.
constexpr float SCALE_UNIT = 0.0078f;
// Every capsule is put back here each frame before the page's own capsule is moved, so only the
// page's capsule stands anywhere else.
constexpr float PARKED[3] = {50100.0f, 3600.0f, 6710.0f};
// Where a capsule without an entity is spawned.
constexpr float SPAWN_AT[4] = {50100.0f, 3600.0f, 6720.0f, 1.0f};
// Turn limit and turn speed, packed by packTrackValue into the maxSpeed and speed of each parked
// capsule's three animation-orientation tracks.
constexpr float PARKED_TURN_LIMIT = 100.0f;
constexpr float PARKED_TURN_SPEED = 25.0f;
// The animation orientation's three tracks are the last of the nine.
constexpr int ANIM_TRACK_FIRST = 6;

// One entry per page, matching ATTRACT_PAGE_COUNT. A nullptr caption draws nothing and moves no
// capsule, and capsule -1 shows the caption alone.
const AttractPage PAGES[ATTRACT_PAGE_COUNT] = {
    {nullptr, -1, {0, 0, 0}},
    {nullptr, -1, {0, 0, 0}},
    {"10000 = EXTRA LIFE", -1, {0, 0, 0}},
    {"ball speedup", 1044, {50700, 3600, 6700}},
    {"slow ball", 1045, {50800, 3600, 6700}},
    {"30000 = extra life", -1, {0, 0, 0}},
    {"enlarge bar", 1046, {50740, 3600, 6700}},
    {"minimise bar", 1047, {50700, 3600, 6700}},
    {"70000 = extra life", -1, {0, 0, 0}},
    {"maximise ball", 1050, {50700, 3600, 6700}},
    {"minimise ball", 1051, {50700, 3600, 6700}},
    {"150000 = extra life", -1, {0, 0, 0}},
    {"death", 1043, {50940, 3600, 6700}},
    {"extra life", 1057, {50750, 3600, 6700}},
    {"300000 = extra life", -1, {0, 0, 0}},
    {"destructible bricks", 1054, {50480, 3540, 6750}},
    {"hard bricks", 1055, {50760, 3600, 6735}},
    {"600000 = extra life", -1, {0, 0, 0}},
    {"multi ball", 1048, {50760, 3600, 6700}},
    {"weapon", 1049, {50880, 3600, 6700}},
    {"ball burn", 1052, {50800, 3600, 6700}},
    {"next level", 1053, {50770, 3600, 6700}},
    {nullptr, -1, {0, 0, 0}},
    {"instructions:", -1, {0, 0, 0}},
    {"'f' key = fullscreen/window ", -1, {0, 0, 0}},
    {"'p' key = pause ", -1, {0, 0, 0}},
    {"'esc' key = quit ", -1, {0, 0, 0}},
    {"'+,-' keys = sound volume ", -1, {0, 0, 0}},
    {"'m,s' key = mute/restart sound", -1, {0, 0, 0}},
    {"'insert' key = console", -1, {0, 0, 0}},
    {"look into readme.txt for more!", -1, {0, 0, 0}},
    {nullptr, -1, {0, 0, 0}},
    {nullptr, -1, {0, 0, 0}},
};

void placeEntity(Entity *entity, const float p[3])
{
    entity->position.x = p[0];
    entity->position.y = p[1];
    entity->position.z = p[2];
}

} // namespace

const AttractPage *getAttractPage(uint32_t page)
{
    return page < ATTRACT_PAGE_COUNT ? &PAGES[page] : nullptr;
}

void stepAttractTiming(OverlayState *state)
{
    state->showcaseFrame++;
    if (state->showcaseFrame <= FADE_RISE_FRAMES)
        state->showcaseFade++;
    else
        state->showcaseFade--;
    if (state->showcaseFrame <= SCALE_RISE_FRAMES) {
        state->showcaseScale += SCALE_STEP;
        if (state->showcaseScale > SCALE_FULL)
            state->showcaseScale = SCALE_FULL;
    } else {
        state->showcaseScale -= SCALE_STEP;
        if (state->showcaseScale < 0)
            state->showcaseScale = 0;
    }
    // At the page change, page 32 plus 1 reaches the count of 33, so the last page wraps to 0.
    if (state->showcaseFrame >= ATTRACT_PAGE_FRAMES) {
        state->showcaseFrame = 0;
        state->showcaseFade = 0;
        state->showcasePage = state->showcasePage + 1 >= ATTRACT_PAGE_COUNT ? 0 : state->showcasePage + 1;
    }
}

void parkAttractCapsules(void)
{
    const int16_t turnLimit = packTrackValue(PARKED_TURN_LIMIT);
    const int16_t turnSpeed = packTrackValue(PARKED_TURN_SPEED);
    for (int i = ATTRACT_FIRST_CAPSULE; i <= ATTRACT_LAST_CAPSULE; i++) {
        InstanceRecord *record = getInstanceRecord(i);
        if (record == nullptr)
            continue;
        // A capsule with no entity is spawned at SPAWN_AT and gets no position or turn on this
        // frame.
        if (record->entity == nullptr) {
            spawnInstance(i, SPAWN_AT);
            continue;
        }
        placeEntity(record->entity, PARKED);
        for (int k = ANIM_TRACK_FIRST; k < ANIM_TRACK_FIRST + 3; k++) {
            record->entity->angleTracks[k].maxSpeed = turnLimit;
            record->entity->angleTracks[k].speed = turnSpeed;
        }
    }
}

void resetAttractSequence(OverlayState *state)
{
    state->showcasePage = 0;
    state->showcaseFrame = 0;
    state->showcaseFade = 0;
    state->showcaseScale = 0;
}

// Parking runs after the timing step and before the page's capsule is scaled and placed, so within
// each frame the shown capsule's position overrides the parked one.
void drawAttractPage(LevelManager *, OverlayState *state)
{
    stepAttractTiming(state);
    parkAttractCapsules();
    const AttractPage *page = getAttractPage(state->showcasePage);
    if (page == nullptr || page->caption == nullptr)
        return;
    InstanceRecord *record = page->capsule >= 0 ? getInstanceRecord(page->capsule) : nullptr;
    if (record != nullptr && record->entity != nullptr) {
        Entity *capsule = record->entity;
        // Scale 128 times 0.0078 gives 0.9984 and 64 gives 0.4992; the value is packed with
        // packFloatSM and written to all three axes.
        const uint16_t scale = packFloatSM((float)state->showcaseScale * SCALE_UNIT);
        capsule->scale[0] = capsule->scale[1] = capsule->scale[2] = scale;
        placeEntity(capsule, page->position);
    }
    // The fade value, 0 to 128, is used for all six colour arguments of the caption.
    const int grey = state->showcaseFade;
    overlayTextCentred(CAPTION_X, CAPTION_Y, grey, grey, grey, grey, grey, grey, page->caption);
}
