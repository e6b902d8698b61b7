// The menu level's attract pages: one page after another a capsule of the
// brick-breaker comes from its parking place to the front, pulsing in size,
// under the caption of its effect; the pages between announce the
// extra-life scores and explain the keys. The capsules are placed instances
// of the menu level whose entities the overlay moves and scales itself.
#pragma once

#include <cstdint>

struct LevelManager;
struct OverlayState;

constexpr int ATTRACT_PAGE_COUNT = 33;
constexpr int ATTRACT_FIRST_CAPSULE = 1043;
constexpr int ATTRACT_LAST_CAPSULE = 1057;
// Frames a page stays, counting the frame it begins on.
constexpr uint32_t ATTRACT_PAGE_FRAMES = 255;

struct AttractPage {
    const char *caption; // nullptr: the page shows nothing
    int capsule;         // the capsule instance shown, -1 none
    float position[3];   // where the capsule stands while shown
};

// Page n of the sequence, nullptr beyond the last.
const AttractPage *getAttractPage(uint32_t page);

// One frame's advance of the page clock: the caption's grey, the capsule
// scale and, every 255 frames, the next page (the last wraps to page 0).
void stepAttractTiming(OverlayState *state);
// Brings every capsule instance back to its parking place (spawning those
// without an entity) and keeps it turning.
void parkAttractCapsules(void);
// Back to page 0, frame 0; the overlay calls it whenever it draws another
// screen, and each level load does, so the sequence starts over each time
// the menu returns.
void resetAttractSequence(OverlayState *state);
// One frame of the attract step: timing, parking, then the page's capsule
// and caption.
void drawAttractPage(LevelManager *level, OverlayState *state);
