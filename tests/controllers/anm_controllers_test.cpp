// The general animation controllers: the kinds they refuse, and each one's effect on an entity over a run of fixed steps.
#include "kinds/kinds_fixture.h"

#include <cstring>

#include "console/console_screen.h"
#include "controllers/anm_controllers.h"
#include "level/instance_runtime.h"
#include "platform/motion_track.h"

namespace {

using kindstest::GameLibs;
using kindstest::detachedNode;

// The thirty names handed to getControllerByName under CTRL_ANM. Both passes of
// RefusedKindsAndMissingNodes walk the whole list, so a name added here is checked for refusals
// and for the missing-node case, and a name that does not resolve fails in runController.
const char *const ANM_LIST[30] = {
    "ANM_CTRL_SPECTATOR", "ANM_Death",     "ANM_Blast",          "ANM_BlastLife",
    "ANM_BlastLifeState1", "ANM_BlastLifeState2", "ANM_BlastBounce", "ANM_Powerup",
    "ANM_Cinematic",      "ANM_Wait",      "ANM_Move",           "ANM_Missile",
    "ANM_Bounce",         "ANM_BounceLife", "ANM_BounceLifeDeath", "ANM_Alpha",
    "ANM_AlphaAnim",      "ANM_Effect",    "ANM_EffectAnim",     "ANM_SimpleEffect",
    "ANM_SimpleEffectPingPong", "ANM_Life", "ANM_BonusLife",     "ANM_BonusDeath",
    "ANM_Logo",           "ANM_Grenade",   "ANM_MenuTransition", "ANM_MenuAuto",
    "ANM_MenuSelect",     "ANM_Menu",
};

// A one-bit mask for the 64-bit stateBits. The 1ull keeps shifts as high as bit 55, used by the
// ANM_Cinematic row, from overflowing an int.
constexpr uint64_t bit(int n) { return 1ull << n; }
// P and U let rows state speeds and turn rates as floats. Checks compare packed values, so an
// expected P(-1.0f) matches only when the controller leaves exactly that packed integer.
int16_t P(float v) { return packTrackValue(v); }
float U(int16_t v) { return unpackTrackValue(v); }
// Scales are compared as packed values too, so scaleOf(1.25f) must equal the packed result bit for
// bit.
uint16_t scaleOf(float v) { return packFloatSM(v); }

// A missing controller records a failure and gives -1. That differs from both 0 (refused) and 1
// (acted), so the ASSERT_EQ on 1 in the row loop also stops at an unknown name.
int runController(const char *name, Entity *e, NodeSlot *node)
{
    ControllerFn fn = getControllerByName(name, CTRL_ANM);
    EXPECT_NE(fn, nullptr) << name;
    return fn != nullptr ? fn(e, node, nullptr) : -1;
}

class AnmControllers : public GameLibs {
protected:
    void SetUp() override
    {
        GameLibs::SetUp();
        // Both player instances and the selected instance start at -1, so no entity made here
        // counts as the player or the selected instance unless a test sets it, as
        // TheConsoleHoldsTheSelectedInstance does.
        level->playerInstance[0] = level->playerInstance[1] = -1;
        level->selectedInstance = -1;
        // The console starts hidden because a shown console changes what ANM_Death and
        // ANM_SimpleEffect do.
        consoleHide();
    }

    void TearDown() override
    {
        // Hidden again here, so a test that stops after consoleShow does not leave it shown for
        // the next.
        consoleHide();
        GameLibs::TearDown();
    }

    // A still entity of a kind, at the origin with no turn; placed ones are
    // bound to a level instance.
    Entity *make(uint8_t kind, int instance = -1)
    {
        Entity *e = nullptr;
        // A placed entity needs define before spawnInstance, so that getInstanceRecord and
        // getInstanceEntity have a record to check afterwards.
        if (instance >= 0) {
            define(instance, kind);
            e = spawnInstance(instance, nullptr);
        } else {
            // An unplaced entity is spawned only if creation succeeded; a null result falls
            // through to the EXPECT below.
            e = createEntity(kind, level, 0);
            if (e != nullptr)
                e->spawn();
        }
        EXPECT_NE(e, nullptr);
        if (e == nullptr)
            return nullptr;
        // These fields are overwritten after spawning, so every row starts from the same pose,
        // with no state bits and the same behaviour history, whatever spawn set.
        e->position = Vec4{0, 0, 0, 1};
        e->orientation = PackedQuat{0, 0, 0, 0x3F80};
        e->stateBits = 0;
        e->behaviour = e->behaviourPrev = e->behaviourPrev2 = 1; // airborne
        return e;
    }
};

// Cameras are refused by all but three; the menu controllers take only
// scrolls and the missile's only projectiles and missiles. A refusing
// controller returns 0 and leaves the entity as it was; without a node
// every accepting one returns 1 untouched but for ANM_Life's count.
TEST_F(AnmControllers, RefusedKindsAndMissingNodes)
{
    Entity *e = make(KIND_SMOKE);
    ASSERT_NE(e, nullptr);
    // These nonzero speed, lifetime, timer, effect and landing fields give an accepting controller
    // something to change, so the byte comparison below can tell a refusal from an action.
    e->speedTracks[0].speed = P(1.0f);
    e->lifeCounter = e->lifeLength = 5;
    e->timer = 0;
    e->effectModes = 0xF;
    e->behaviourPrev2 = 1;
    e->behaviourPrev = 0;
    NodeSlot node = detachedNode(3, 3);
    // Mirrors the rule in the comment above. Every name containing "Menu", and ANM_Move, accepts
    // only scrolls.
    auto accepts = [](const char *name, uint8_t kind) {
        bool menu = std::strstr(name, "Menu") != nullptr || std::strcmp(name, "ANM_Move") == 0;
        if (menu)
            return kind == KIND_SCROLL;
        if (std::strcmp(name, "ANM_Missile") == 0)
            return kind == KIND_PROJECTILE || kind == KIND_MISSILE;
        if (kind != KIND_CAMERA)
            return true;
        return std::strcmp(name, "ANM_CTRL_SPECTATOR") == 0 || std::strcmp(name, "ANM_BlastLife") == 0 ||
               std::strcmp(name, "ANM_Life") == 0;
    };
    // Only camera and smoke are tried for refusals. For smoke the refused names are the menu ones,
    // ANM_Move and ANM_Missile.
    for (uint8_t kind : {(uint8_t)KIND_CAMERA, (uint8_t)KIND_SMOKE}) {
        e->kind = kind;
        for (const char *name : ANM_LIST) {
            if (accepts(name, kind))
                continue;
            // The snapshot covers every byte of the entity, so any write by a refusing controller
            // shows up in the memcmp.
            std::vector<uint8_t> before(sizeof(Entity));
            std::memcpy(before.data(), static_cast<void *>(e), sizeof(Entity));
            EXPECT_EQ(runController(name, e, &node), 0) << name << " on kind " << (int)kind;
            EXPECT_EQ(std::memcmp(before.data(), static_cast<void *>(e), sizeof(Entity)), 0) << name;
        }
    }
    // For the null-node pass, e goes back to smoke, which every non-menu controller except
    // ANM_Missile accepts.
    e->kind = KIND_SMOKE;
    Entity *scroll = make(KIND_SCROLL);
    Entity *missile = make(KIND_MISSILE);
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(missile, nullptr);
    for (const char *name : ANM_LIST) {
        // Each name runs on an entity it accepts: smoke first, a scroll for the menu names and
        // ANM_Move, and the missile for ANM_Missile.
        Entity *target = accepts(name, KIND_SMOKE) ? e : accepts(name, KIND_SCROLL) ? scroll : missile;
        // The count is set before the snapshot so ANM_Life's single change can be checked as 5 to
        // 4.
        target->lifeCounter = 5;
        std::vector<uint8_t> before(sizeof(Entity));
        std::memcpy(before.data(), static_cast<void *>(target), sizeof(Entity));
        EXPECT_EQ(runController(name, target, nullptr), 1) << name;
        if (std::strcmp(name, "ANM_Life") == 0) {
            EXPECT_EQ(target->lifeCounter, 4);
            // Restoring 5 lets the byte comparison pass for ANM_Life, whose count is the only
            // change allowed.
            target->lifeCounter = 5;
        }
        EXPECT_EQ(std::memcmp(before.data(), static_cast<void *>(target), sizeof(Entity)), 0) << name;
    }
}

// One row: a controller, the entity it runs on, the animation's length
// (frames 1..length in turn; 0: at its end every step), the number of
// fixed steps and the state afterwards.
struct Row {
    const char *controller;
    // Text joined to the controller name in SCOPED_TRACE, so a failing check names its row.
    const char *what;
    uint8_t kind;
    // Placed rows get a fresh level instance, numbered from 100 upward.
    bool placed;
    uint16_t length;
    int steps;
    // Runs once, after make and before the first step.
    void (*setup)(Entity *e);
    // Runs before every controller call. It either keeps a landing state fresh or checks a bound
    // partway through the run.
    void (*eachStep)(Entity *e);
    // Runs once after the last step.
    void (*check)(Entity *e, LevelManager *level);
};

void onTheGround(Entity *e)
{
    // No airborne state in either previous step, so each call sees the entity resting.
    e->behaviourPrev2 = e->behaviourPrev = 0;
}

void landing(Entity *e)
{
    // Airborne two steps ago and grounded last step. Since eachStep sets this before every call,
    // each step looks like a fresh landing.
    e->behaviourPrev2 = 1;
    e->behaviourPrev = 0;
}

const Row ROWS[] = {
    {"ANM_CTRL_SPECTATOR", "flies with its translation tracks, attached or not", KIND_SMOKE, false, 0, 3,
     [](Entity *e) {
         // A speed of 2 for 3 steps gives x = 6. The angle track is given a speed, but its value
         // must stay 0.
         e->speedTracks[0].speed = P(2.0f);
         e->angleTracks[6].speed = P(100.0f);
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_FLOAT_EQ(e->position.x, 6.0f);
         EXPECT_EQ(e->angleTracks[6].value, 0.0f);
     }},
    {"ANM_Death", "ends the entity and frees its instance", KIND_SMOKE, true, 3, 3,
     [](Entity *e) { e->pad1.orMask3 = 0x200; }, nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_FALSE(isEntityActive(e));
         EXPECT_NE(e->behaviour & 0x4, 0);
         EXPECT_EQ(e->behaviour & 0x40, 0);
         EXPECT_EQ(e->stateBits & bit(25), 0u);
         EXPECT_EQ(e->pad1.orMask3, 0);
         EXPECT_NE(getInstanceRecord(e->instance)->state & INSTANCE_DORMANT, 0);
         EXPECT_EQ(getInstanceEntity(e->instance), nullptr);
     }},
    {"ANM_Death", "keeps its lock while the animation runs", KIND_SMOKE, false, 3, 2, nullptr, nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_TRUE(isEntityActive(e));
         EXPECT_NE(e->behaviour & 0x40, 0);
         EXPECT_NE(e->stateBits & bit(25), 0u);
     }},
    {"ANM_Blast", "moves while it plays, dead at its end", KIND_SMOKE, false, 2, 2,
     [](Entity *e) {
         e->speedTracks[0].speed = P(1.0f);
         e->stateBits = bit(1) | bit(47);
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits, bit(0));
         EXPECT_EQ(e->behaviour & 0x40, 0);
         EXPECT_FLOAT_EQ(e->position.x, 1.0f);
     }},
    {"ANM_BlastLife", "lifetime 2: alive after two ends", KIND_SMOKE, false, 0, 2,
     [](Entity *e) { e->lifeCounter = 2; }, nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits & bit(0), 0u);
         EXPECT_EQ(e->lifeCounter, 0);
     }},
    {"ANM_BlastLife", "lifetime 2: dead at the third end", KIND_SMOKE, false, 0, 3,
     [](Entity *e) { e->lifeCounter = 2; }, nullptr,
     [](Entity *e, LevelManager *) { EXPECT_NE(e->stateBits & bit(0), 0u); }},
    {"ANM_BlastLife", "acts on a camera", KIND_CAMERA, false, 0, 1, [](Entity *e) { e->lifeCounter = 0; }, nullptr,
     [](Entity *e, LevelManager *) { EXPECT_NE(e->stateBits & bit(0), 0u); }},
    {"ANM_BlastLifeState1", "first out: reload and state 47", KIND_SMOKE, false, 0, 1,
     [](Entity *e) {
         e->lifeCounter = 0;
         e->lifeLength = 2;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits & (bit(0) | bit(47)), bit(47));
         EXPECT_EQ(e->lifeCounter, 2);
     }},
    {"ANM_BlastLifeState1", "second out: dead", KIND_SMOKE, false, 0, 4,
     [](Entity *e) {
         e->lifeCounter = 0;
         e->lifeLength = 2;
     },
     nullptr, [](Entity *e, LevelManager *) { EXPECT_NE(e->stateBits & bit(0), 0u); }},
    {"ANM_BlastLifeState2", "reloads for ever with state 48", KIND_SMOKE, false, 0, 7,
     [](Entity *e) {
         e->lifeCounter = 0;
         e->lifeLength = 1;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits & bit(0), 0u);
         EXPECT_NE(e->stateBits & bit(48), 0u);
     }},
    {"ANM_BlastBounce", "bounces on landing, dead at its end", KIND_SMOKE, false, 3, 3,
     [](Entity *e) { e->speedTracks[2].speed = P(1.0f); }, landing,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->speedTracks[2].speed, P(-1.0f));
         EXPECT_FLOAT_EQ(e->position.z, 0.0f); // -1 then +1; no move at the end
         EXPECT_NE(e->stateBits & bit(0), 0u);
     }},
    {"ANM_Powerup", "clears its phase bits at the end", KIND_SMOKE, false, 2, 2,
     [](Entity *e) { e->stateBits = bit(49) | bit(50) | bit(51); }, nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits, bit(51));
         EXPECT_EQ(e->behaviour & 0x40, 0);
     }},
    {"ANM_Cinematic", "never moves", KIND_SMOKE, false, 2, 2,
     [](Entity *e) {
         e->speedTracks[0].speed = P(1.0f);
         e->stateBits = bit(53) | bit(54) | bit(55);
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits, 0u);
         EXPECT_FLOAT_EQ(e->position.x, 0.0f);
     }},
    {"ANM_Wait", "lets RIGHT, LEFT and JUMP through, no longer holds UP", KIND_SMOKE, false, 1, 1,
     [](Entity *e) {
         e->pad1.orMask3 = 0x4 | 0x40;
         e->pad1.andMask3 = 0;
         e->stateBits = bit(17);
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->pad1.orMask3, 0x40);
         EXPECT_EQ(e->pad1.andMask3, 0x103);
         EXPECT_EQ(e->stateBits, 0u);
     }},
    {"ANM_Missile", "no nominal y speed: flies straight", KIND_MISSILE, false, 0, 3,
     [](Entity *e) {
         e->speedTracks[1].speed = P(2.0f);
         e->speedTracks[1].turnRate = 0;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_FLOAT_EQ(e->position.y, 6.0f);
         EXPECT_EQ(e->speedTracks[1].speed, P(2.0f));
     }},
    {"ANM_Missile", "takes its nominal speed off as packed integers", KIND_MISSILE, false, 0, 3,
     [](Entity *e) {
         e->speedTracks[1].speed = P(2.0f);
         e->speedTracks[1].turnRate = 0x10;
     },
     nullptr,
     [](Entity *e, LevelManager *) { EXPECT_EQ(e->speedTracks[1].speed, P(2.0f) - 0x30); }},
    {"ANM_Bounce", "resting: reverses every step, one bounce each", KIND_SMOKE, false, 0, 2,
     [](Entity *e) {
         e->speedTracks[2].speed = P(1.0f);
         e->bounceCount = 3;
     },
     onTheGround,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->speedTracks[2].speed, P(1.0f));
         EXPECT_EQ(e->bounceCount, 1);
         EXPECT_FLOAT_EQ(e->position.z, 0.0f);
         EXPECT_EQ(e->stateBits, 0u);
     }},
    {"ANM_Bounce", "the last bounce: done, no move", KIND_SMOKE, false, 0, 3,
     [](Entity *e) {
         e->speedTracks[2].speed = P(1.0f);
         e->bounceCount = 3;
     },
     onTheGround,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits, bit(1));
         EXPECT_EQ(e->bounceCount, 0);
         EXPECT_FLOAT_EQ(e->position.z, 0.0f);
     }},
    {"ANM_BounceLife", "in the air: done when its lifetime ends", KIND_SMOKE, false, 0, 2,
     [](Entity *e) {
         e->speedTracks[0].speed = P(1.0f);
         e->lifeCounter = 2;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits, bit(1));
         EXPECT_FLOAT_EQ(e->position.x, 1.0f);
     }},
    {"ANM_BounceLifeDeath", "ends the entity where BounceLife is done", KIND_SMOKE, true, 0, 2,
     [](Entity *e) { e->lifeCounter = 2; }, nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_FALSE(isEntityActive(e));
         EXPECT_EQ(e->stateBits & bit(1), 0u);
     }},
    {"ANM_Grenade", "done at the third landing, the speed keeps its sign", KIND_SMOKE, false, 0, 3,
     [](Entity *e) {
         e->speedTracks[2].speed = P(-1.0f);
         e->bounceCount = 3;
         e->lifeCounter = 0;
     },
     landing,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits, bit(1));
         EXPECT_EQ(e->speedTracks[2].speed, P(-1.0f));
         EXPECT_FLOAT_EQ(e->position.z, -2.0f);
     }},
    {"ANM_Life", "lifetime 3: alive for three steps", KIND_SMOKE, false, 0, 3,
     [](Entity *e) { e->lifeCounter = 3; }, nullptr,
     [](Entity *e, LevelManager *) { EXPECT_EQ(e->stateBits, 0u); }},
    {"ANM_Life", "lifetime 3: dead on the fourth", KIND_SMOKE, false, 0, 4,
     [](Entity *e) { e->lifeCounter = 3; }, nullptr,
     [](Entity *e, LevelManager *) { EXPECT_EQ(e->stateBits, bit(0)); }},
    {"ANM_BonusLife", "sways within its bounds, back after four timer reloads", KIND_SMOKE, false, 0, 16,
     [](Entity *e) {
         e->timerReload = 4;
         e->timer = 0;
         e->speedTracks[2].turnRate = P(0.25f);
         e->lifeCounter = 100;
     },
     [](Entity *e) {
         float z = U(e->speedTracks[2].speed);
         EXPECT_GE(z, -2.0f);
         EXPECT_LE(z, 0.0f);
     },
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->speedTracks[2].speed, 0);
         EXPECT_EQ(e->speedTracks[1].speed, P(-0.5f));
         EXPECT_FLOAT_EQ(e->position.y, -8.0f);
         EXPECT_EQ(e->lifeCounter, 84);
     }},
    {"ANM_BonusLife", "state 47 when its lifetime ends, without moving", KIND_SMOKE, false, 0, 3,
     [](Entity *e) {
         e->timerReload = 4;
         e->lifeCounter = 3;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->stateBits, bit(47));
         EXPECT_FLOAT_EQ(e->position.y, -1.0f);
     }},
    {"ANM_BonusDeath", "locked while it plays, gone at its end", KIND_SMOKE, true, 3, 3,
     [](Entity *e) {
         e->timerReload = 2;
         e->timer = 0;
         e->speedTracks[2].turnRate = 0x10;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_FALSE(isEntityActive(e));
         EXPECT_NE(e->behaviour & 0x4, 0);
         EXPECT_EQ(e->speedTracks[2].speed, -0x30); // packed integer sums
     }},
    {"ANM_Logo", "oscillates along x", KIND_SMOKE, false, 0, 8,
     [](Entity *e) {
         e->timerReload = 2;
         e->timer = 0;
         e->speedTracks[0].turnRate = P(0.5f);
     },
     [](Entity *e) {
         float x = U(e->speedTracks[0].speed);
         EXPECT_GE(x, -2.0f);
         EXPECT_LE(x, 0.0f);
     },
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->speedTracks[0].speed, 0);
         EXPECT_FLOAT_EQ(e->position.x, -8.0f);
     }},
    {"ANM_Effect", "colour mode 2: the alpha reaches its end and holds", KIND_SMOKE, false, 0, 3,
     [](Entity *e) {
         e->effectModes = 2;
         e->alphaStep = 4;
         const uint8_t from[4] = {1, 2, 3, 250}, to[4] = {1, 2, 3, 255};
         std::memcpy(e->colour, from, 4);
         std::memcpy(e->colourTo, to, 4);
         e->lifeCounter = 100;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->colour[3], 255);
         EXPECT_EQ(e->colour[0], 1);
         EXPECT_NE(e->status & 0x40, 0u);
         EXPECT_EQ(e->effectModes & 0x10, 0);
     }},
    {"ANM_Effect", "colour mode 3 at t = 0.5 rounds down", KIND_SMOKE, false, 0, 1,
     [](Entity *e) {
         e->effectModes = 3;
         const uint8_t from[4] = {0, 0, 0, 255}, to[4] = {255, 255, 255, 0};
         std::memcpy(e->colourFrom, from, 4);
         std::memcpy(e->colourTo, to, 4);
         e->lifeLength = 2;
         e->lifeCounter = 1;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         for (int i = 0; i < 4; i++)
             EXPECT_EQ(e->colour[i], 127) << i;
     }},
    {"ANM_Effect", "ends the entity with its lifetime", KIND_SMOKE, true, 0, 3,
     [](Entity *e) { e->lifeCounter = e->lifeLength = 3; }, nullptr,
     [](Entity *e, LevelManager *) { EXPECT_FALSE(isEntityActive(e)); }},
    {"ANM_Effect", "scale mode 2 grows to its end and stays", KIND_SMOKE, false, 0, 5,
     [](Entity *e) {
         e->effectModes = 2 << 2;
         e->scaleStep = 0.25f;
         e->scale[0] = e->scale[1] = scaleOf(1.0f);
         e->scale[2] = scaleOf(2.0f);
         e->scaleTo[0] = scaleOf(1.5f);
         e->scaleTo[1] = scaleOf(1.1f);
         e->scaleTo[2] = scaleOf(1.0f);
         e->lifeCounter = 100;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->scale[0], scaleOf(1.5f));
         EXPECT_EQ(e->scale[1], scaleOf(1.25f)); // passes its end by less than a step
         EXPECT_EQ(e->scale[2], scaleOf(2.0f));  // above its end: a growing step leaves it
     }},
    {"ANM_SimpleEffect", "counts its lifetime and lives on", KIND_SMOKE, true, 0, 3,
     [](Entity *e) { e->lifeCounter = 1; }, nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_TRUE(isEntityActive(e));
         EXPECT_EQ(e->lifeCounter, 0);
     }},
    {"ANM_SimpleEffectPingPong", "start and end swap every reload", KIND_SMOKE, false, 0, 10,
     [](Entity *e) {
         e->effectModes = 3 << 2;
         e->lifeCounter = e->lifeLength = 10;
         e->scaleFrom[0] = scaleOf(1.0f);
         e->scaleTo[0] = scaleOf(2.0f);
         e->colourFrom[3] = 0;
         e->colourTo[3] = 255;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->scaleFrom[0], scaleOf(2.0f));
         EXPECT_EQ(e->scaleTo[0], scaleOf(1.0f));
         EXPECT_EQ(e->colourFrom[3], 255);
         EXPECT_EQ(e->colourTo[3], 0);
         EXPECT_EQ(e->lifeCounter, 10);
         EXPECT_EQ(e->scale[0], scaleOf(1.9f)); // t = 1/10 from the end before the swap
     }},
    {"ANM_SimpleEffectPingPong", "and back after two reloads", KIND_SMOKE, false, 0, 20,
     [](Entity *e) {
         e->lifeCounter = e->lifeLength = 10;
         e->scaleFrom[0] = scaleOf(1.0f);
         e->scaleTo[0] = scaleOf(2.0f);
     },
     nullptr, [](Entity *e, LevelManager *) { EXPECT_EQ(e->scaleFrom[0], scaleOf(1.0f)); }},
    {"ANM_EffectAnim", "the colour follows the frames", KIND_SMOKE, false, 4, 1,
     [](Entity *e) {
         e->effectModes = 3;
         e->colourFrom[0] = 200;
         e->colourTo[0] = 0;
         e->lifeCounter = 7;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->colour[0], 150); // frame 1 of 4: t = 0.75
         EXPECT_EQ(e->lifeCounter, 7);
     }},
    {"ANM_Alpha", "transparent, only the alpha moves", KIND_SMOKE, false, 0, 2,
     [](Entity *e) {
         e->effectModes = 2;
         e->alphaStep = -10;
         const uint8_t from[4] = {100, 100, 100, 100}, to[4] = {0, 0, 0, 0};
         std::memcpy(e->colour, from, 4);
         std::memcpy(e->colourTo, to, 4);
         e->lifeCounter = 5;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_NE(e->effectModes & 0x10, 0);
         EXPECT_EQ(e->colour[0], 100);
         EXPECT_EQ(e->colour[3], 80);
         EXPECT_EQ(e->lifeCounter, 5);
     }},
    {"ANM_AlphaAnim", "a length of 0 gives t = 0, the end colour", KIND_SMOKE, false, 0, 1,
     [](Entity *e) {
         e->effectModes = 3;
         e->colourFrom[3] = 255;
         e->colourTo[3] = 40;
         e->colour[0] = 9;
         e->lifeCounter = 3;
     },
     nullptr,
     [](Entity *e, LevelManager *) {
         EXPECT_EQ(e->colour[3], 40);
         EXPECT_EQ(e->colour[0], 9);
     }},
};

TEST_F(AnmControllers, EachControllerOverFixedSteps)
{
    // Placed rows take instances from 100 upward, so each gets its own record, apart from 60 and
    // 61 used by the console test.
    int instance = 100;
    for (const Row &row : ROWS) {
        SCOPED_TRACE(std::string(row.controller) + ": " + row.what);
        uint8_t kind = row.kind == KIND_CAMERA ? (uint8_t)KIND_SMOKE : row.kind;
        Entity *e = make(kind, row.placed ? instance++ : -1);
        ASSERT_NE(e, nullptr);
        if (row.kind == KIND_CAMERA)
            e->kind = KIND_CAMERA;
        if (row.setup != nullptr)
            row.setup(e);
        NodeSlot node = detachedNode(0, row.length);
        for (int step = 0; step < row.steps; step++) {
            // Frames cycle 1..length: with length 3, steps 0, 1 and 2 see frames 1, 2 and 3.
            // Length 0 leaves frame 0, the end, on every step.
            node.frame = row.length == 0 ? 0 : (uint16_t)(step % row.length + 1);
            if (row.eachStep != nullptr)
                row.eachStep(e);
            // An ASSERT here ends the whole test, so later rows do not run after a refusal.
            ASSERT_EQ(runController(row.controller, e, &node), 1) << "step " << step;
        }
        row.check(e, level);
        e->kind = kind;
        // Each row's entity is killed and the lists are compacted before the next row makes its
        // own.
        killEntity(e);
        compactEntityLists();
    }
}

// The attached skip: controllers that skip attached nodes leave the
// entity in place; the spectator and the blasts move it.
TEST_F(AnmControllers, AttachedNodesMoveOnlyWhereTheControllerSaysSo)
{
    struct Case {
        const char *name;
        bool moves;
    } cases[] = {{"ANM_CTRL_SPECTATOR", true}, {"ANM_Blast", true}, {"ANM_Bounce", false},
                 {"ANM_Wait", false},          {"ANM_Logo", false}, {"ANM_BonusDeath", true}};
    for (const Case &c : cases) {
        Entity *e = make(KIND_SMOKE);
        ASSERT_NE(e, nullptr);
        // A y speed of 1 makes any move show as a nonzero y.
        e->speedTracks[1].speed = P(1.0f);
        NodeSlot node = detachedNode(1, 5);
        node.nodeFlags = NODE_ATTACHED;
        // The return value is not checked here; only whether y moved matters.
        runController(c.name, e, &node);
        EXPECT_EQ(e->position.y != 0.0f, c.moves) << c.name;
        killEntity(e);
        compactEntityLists();
    }
}

// While the console is shown, the level's selected instance neither dies
// nor counts its effect's lifetime; other entities carry on.
TEST_F(AnmControllers, TheConsoleHoldsTheSelectedInstance)
{
    // Two placed entities, so only one of them can be the selected instance.
    Entity *selected = make(KIND_SMOKE, 60);
    Entity *other = make(KIND_SMOKE, 61);
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(other, nullptr);
    level->selectedInstance = 60;
    selected->lifeCounter = other->lifeCounter = 4;
    consoleShow();
    NodeSlot node = detachedNode(1, 1);
    // With the console shown and 60 selected, ANM_Death leaves it active and unlocked, and
    // ANM_SimpleEffect leaves its count at 4.
    runController("ANM_Death", selected, &node);
    runController("ANM_SimpleEffect", selected, &node);
    EXPECT_TRUE(isEntityActive(selected));
    EXPECT_EQ(selected->behaviour & 0x40, 0);
    EXPECT_EQ(selected->lifeCounter, 4);
    runController("ANM_SimpleEffect", other, &node);
    EXPECT_EQ(other->lifeCounter, 4); // the console holds every effect's lifetime
    // The unselected entity still dies while the console is shown.
    runController("ANM_Death", other, &node);
    EXPECT_FALSE(isEntityActive(other));
    consoleHide();
    // Once the console is hidden, the same node kills the selected instance.
    runController("ANM_Death", selected, &node);
    EXPECT_FALSE(isEntityActive(selected));
}

// A character's or setting's death counts once, at frame 0, unless it is
// player-controlled; other kinds never count.
TEST_F(AnmControllers, DeathsOfCharactersAndSettingsAreCounted)
{
    Entity *e = make(KIND_SMOKE);
    ASSERT_NE(e, nullptr);
    // The count is reset before each case, so every case is checked on its own.
    level->destroyedCount = 0;
    NodeSlot node = detachedNode(0, 5);
    struct Case {
        uint8_t kind;
        uint32_t flags;
        uint32_t counted;
    } cases[] = {{KIND_SETTING, 0, 1}, {KIND_CHARACTER, 0, 1}, {KIND_SETTING, ENTITY_FLAG_PLAYER, 0},
                 {KIND_SMOKE, 0, 0}};
    for (const Case &c : cases) {
        level->destroyedCount = 0;
        e->kind = c.kind;
        e->flags = c.flags;
        // Frame 0 and then frame 1 on the same node. A count of 1 rather than 2 shows that only
        // frame 0 counts.
        node.frame = 0;
        runController("ANM_Death", e, &node);
        node.frame = 1;
        runController("ANM_Death", e, &node);
        EXPECT_EQ(level->destroyedCount, c.counted) << (int)c.kind;
    }
    // e is left as the smoke it was made as.
    e->kind = KIND_SMOKE;
}

} // namespace
