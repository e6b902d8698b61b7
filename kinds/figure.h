// The three-part figure the character and boss kinds share: legs, bust and
// head on node slots 0, 1 and 2. The legs take the body orientation, the
// bust the local orientation (turned toward what the figure looks at) and
// the head a smoothed look-at orientation of its own. Both kinds pack the
// same flag word: four bits of starting lives and a configuration bit of
// their own around the seventeen configured entity flag bits.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"
#include "platform/vecmath.h"

// kindFlags bits 4-20 carry the configured entity flag bits; bits 21-24 the
// bounce count.
extern const KindFlagMap FIGURE_FLAG_MAP;
constexpr int FIGURE_BOUNCE_SHIFT = 21;

// The figure's own flag byte (characterFlags, bossFlags).
constexpr uint8_t FIGURE_LIVES_MASK = 0x0F; // the player's starting lives (kindFlags bits 0-3)
constexpr uint8_t FIGURE_CONFIG_BIT = 0x10; // kindFlags bit 25
constexpr uint8_t FIGURE_VISIBLE = 0x20;    // the visible phase of the blink
constexpr uint32_t FIGURE_KIND_CONFIG_BIT = 1u << 25;

// The flag byte a record's kindFlags gives (bits 0-3, 25, and 5-7 as they
// stand in the word), and the word with the byte's own bits written back.
uint8_t figureFlagsFromKindFlags(uint32_t kindFlags);
uint32_t kindFlagsWithFigureFlags(uint32_t kindFlags, uint8_t figureFlags);

// The figure's own values of a record (its sight box, ammunition and
// grenades) into both the start and the current copies of an entity, with
// its flag byte; and back from the start copies. Figure and Record are the
// kind's entity and record types.
template <class Figure, class Record>
void applyFigureRecord(Figure &e, const Record &c, uint8_t &flags)
{
    for (int i = 0; i < 3; i++)
        e.sightBox[i] = unpackFloatSM(c.sightBox[i]);
    e.startAmmo = e.ammo = c.ammo;
    e.startGrenades = e.grenades = (uint8_t)c.grenades;
    flags = figureFlagsFromKindFlags(c.common.tail.kindFlags);
}

template <class Figure, class Record>
void storeFigureRecord(const Figure &e, Record &c, uint8_t flags)
{
    for (int i = 0; i < 3; i++)
        c.sightBox[i] = packFloatSM(e.sightBox[i]);
    c.ammo = e.startAmmo;
    c.grenades = e.startGrenades;
    c.common.tail.kindFlags = kindFlagsWithFigureFlags(c.common.tail.kindFlags, flags);
}

// Entity flag bits 14-16: the motion controller of the local turn and of
// the head.
constexpr int FIGURE_TURN_SHIFT = 14;
constexpr uint32_t FIGURE_TURN_MASK = 0x7u << FIGURE_TURN_SHIFT;

// The figure's head: a goal and the smoothed rotation that follows it.
struct FigureHead {
    float goal[4];
    float rotation[4];
};

// 1 when node slots 0, 1 and 2 exist.
int hasFigureNodes(const Entity *entity);
// The orientation step of a figure's post-think once its look target is
// chosen (none: the bust turns back to the body): the bust turns toward
// the target, legs and bust objects take their rotations, the head's goal
// is the look from the head node toward the target's root node, and the
// head follows it through angle tracks 6-8 with the motion controller of
// flags bits 14-16. normaliseLocal: the head's rotation is taken relative
// to the normalised local orientation (the boss) instead of the raw one.
void orientFigure(Entity *entity, Entity *target, FigureHead &head, bool normaliseLocal);

// Draws the figure in view (compute: the draw's matrix option) with the
// level's optional passes: collision volumes and, with them, the billboard
// (levelFlags 0x200), and the child bounds.
void drawFigure(Entity *entity, int compute, const float sightBox[3], bool billboardFacesView);
// The outside-the-view draw every display path shares.
void drawFigureCulled(Entity *entity);
// The level's billboard object placed at the first child node of node
// slot 0 and scaled by the sight box (x 0.005), facing the view or not.
void drawFigureBillboard(Entity *entity, const float sightBox[3], bool facesView);
