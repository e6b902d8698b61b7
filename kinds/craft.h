// The craft kind: the brick-breaker's bar and wandering enemy, and the
// ships of the craft shooter. A player craft (entity flag bit 30) carries
// the player's side of the rules that live in a kind: the start of a life,
// the count of bricks left, the end of a level, extra lives and the
// high-score jingle, and each player's bricks saved and restored between
// turns. The loss of a life and the change of turn are the brick-breaker's
// rules (controllers/breaker_rules.cpp), called through CraftRuleSeams.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

struct LevelManager;

// The craft record (224 bytes in the file) beyond the common fields.
struct CraftConfig {
    KindConfig common;
    uint16_t billboardSize[3]; // PackedFloats
    uint16_t hudCountReload;   // shots at spawn
    uint8_t hudSubCountReload; // grenades at spawn
    uint8_t craftTargets[16];  // way-points of the craft-mode minds; 255 ends the list
    uint8_t effectModesHigh;   // the unused high byte of the file's 16-bit effect modes
};

// `craftFlags`: the low half of the record's kindFlags, with run-time bits.
constexpr uint16_t CRAFT_LIVES_MASK = 0x000F;   // lives of a new game
constexpr uint16_t CRAFT_VISIBLE = 0x0010;
constexpr uint16_t CRAFT_GLUE = 0x0020;         // the balls stick to the bar
constexpr uint16_t CRAFT_SIZE_MASK = 0x01C0;    // bits 6-8: size code, 1 normal
constexpr int CRAFT_SIZE_SHIFT = 6;
constexpr uint16_t CRAFT_TOUCHING_BRICK = 0x0200; // the wandering enemy

// Timer limits of the bar's power-ups.
constexpr uint16_t CRAFT_GLUE_STEPS = 3000;
constexpr uint16_t CRAFT_SIZE_STEPS = 3000;
constexpr uint16_t CRAFT_SPEED_UP_STEPS = 2400;
constexpr uint16_t CRAFT_WEAPON_STEPS = 300;
// Bar width interpolation: barScaleStep runs 0..16.
constexpr uint16_t CRAFT_SCALE_STEPS = 16;

struct CraftEntity : KindEntity {
    int spawn() override;
    int think() override;
    int testAttack(Entity *other) override;
    int display() override;
    int postThink() override;
    int remove() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    float billboardSize[3];     // the billboard's size; the turrets' firing box
    Entity *craftModeWords[2];  // the craft-mode minds' current and previous way-point
    double blinkElapsed;        // seconds since the last visibility toggle
    double blinkToggleTime;     // getSeconds() at the last toggle
    uint16_t hudCountReload;
    uint16_t hudCount;          // shots left, at most 999
    uint8_t blinkCounter;       // drawn frames of blinking left
    // The bar width's interpolation step (0..16). Named apart from the
    // entity's `scaleStep`, which is the effect rate.
    uint16_t barScaleStep;
    uint16_t glueTimer;
    uint16_t sizeTimer;
    uint16_t speedUpTimer;
    uint16_t weaponTimer;
    float barScale;             // settled width factor
    uint16_t craftFlags;
    uint8_t hudSubCountReload;
    uint8_t hudSubCount;        // grenades left, at most 99
    uint8_t craftTargets[16];
    int32_t noBounceSteps;      // steps the wandering enemy ignores the field's bounds
};

extern const KindFormat CRAFT_FORMAT;
void registerCraftKind(void);

// The craft behind an entity, nullptr for another kind.
CraftEntity *asCraft(Entity *entity);
inline bool isPlayerCraft(const Entity *e)
{
    return e != nullptr && e->kind == KIND_CRAFT && (e->flags & ENTITY_FLAG_PLAYER) != 0;
}

int craftSizeCode(const CraftEntity *craft);
void setCraftSizeCode(CraftEntity *craft, int code);

// The volume the craft's attack test uses in the collision step's current
// pass: a copy of `volume` whose point lies at b / c of the way from its
// start to its end (c, b in the status bits 10-14 and 15-19); the volume
// itself when c is 0.
CollisionVolume craftPassVolume(const Entity *craft, const CollisionVolume &volume);

// Holds a craft's whole scaled width inside the level's play field (its
// first node object's bounds; without one, its position).
void clampCraftToField(Entity *craft);

// Each player's bricks (instances 1100..1429) kept between turns.
constexpr int SAVED_BRICK_COUNT = 330;
// Copies the level's bricks into the player's store and marks it saved;
// with `filter` a brick stays in use only while its entity lives.
void saveCraftBricks(int player, int filter);
// Copies the player's store back over the level's bricks, resetting each
// record to its start state unless it keeps its state, so the level
// spawns them again.
void restoreCraftBricks(int player);
int craftBricksSaved(int player);
// Forgets both players' saved bricks (a new game from the menu).
void clearSavedBricks(void);
// Forgets one player's saved bricks (a level left through its exit).
void forgetCraftBricks(int player);

// The rule a player craft's removal (its life lost) calls up to: the
// brick-breaker's lives and turns (controllers/breaker_rules.cpp), set at
// start-up. Unset, a removed craft changes no lives.
struct CraftRuleSeams {
    void (*lifeLost)(CraftEntity *craft, LevelManager *level);
};
void setCraftRuleSeams(const CraftRuleSeams *seams);
// The player whose instance the craft is: 0, 1, or -1 for neither.
int craftPlayer(const LevelManager *level, const Entity *craft);
// After a lost life: back at its start (glued, start state, normal size)
// when the player now playing has lives left; its weapon down one level.
void restartCraftLife(CraftEntity *craft, bool livesLeft);
