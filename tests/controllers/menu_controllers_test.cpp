// The menu entries' controllers on scroll entries: held presses, the
// selection passing between neighbours, self-activation, and a two-entry
// menu that ends in a level switch.
#include "kinds/kinds_fixture.h"

#include <cstring>

#include "controllers/anm_controllers.h"
#include "kinds/scroll.h"
#include "level/instance_runtime.h"
#include "platform/motion_track.h"

namespace {

using kindstest::GameLibs;

constexpr uint16_t UP = 0x4, DOWN = 0x8, THROW = 0x40;

class MenuControllers : public GameLibs {
protected:
    void SetUp() override
    {
        GameLibs::SetUp();
        level->gameType = GAME_DEMO;
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        level->nextLevelName[0] = '\0';
    }

    // A menu entry placed at an instance, with its neighbours.
    ScrollEntity *entry(int instance, int choiceA, int choiceB, bool selected)
    {
        define(instance, KIND_SCROLL);
        ScrollEntity *e = asScroll(spawnInstance(instance, nullptr));
        EXPECT_NE(e, nullptr);
        if (e == nullptr)
            return nullptr;
        e->choiceA = (int16_t)choiceA;
        e->choiceB = (int16_t)choiceB;
        if (selected)
            e->flags |= ENTITY_FLAG_PLAYER;
        e->position = Vec4{0, 0, 0, 1};
        return e;
    }

    // One step of an entry's animation: the pad as the mind leaves it
    // (the raw bits through the masks), then the controller at a frame.
    static void step(const char *name, ScrollEntity *e, uint16_t raw, uint16_t frame, uint16_t length)
    {
        PadState &pad = e->pad1;
        pad.current = (uint16_t)((raw & pad.andMask1 & pad.andMask2 & pad.andMask3) | pad.orMask1 | pad.orMask2 |
                                 pad.orMask3);
        NodeSlot node{};
        node.object = node.object2 = node.auxObject = -1;
        node.frame = frame;
        node.length = length;
        getControllerByName(name, CTRL_ANM)(e, &node, nullptr);
    }

    // A selection animation of `length` frames with the raw pad bits of
    // each frame (missing frames: nothing pressed).
    static void play(const char *name, ScrollEntity *e, uint16_t length, std::vector<uint16_t> raw)
    {
        raw.resize(length, 0);
        for (uint16_t f = 1; f <= length; f++)
            step(name, e, raw[f - 1], f, length);
    }
};

// A press early in the animation is held to its end, where the selection
// moves to the neighbour; without a neighbour it stays; UP and THROW
// together move it up and leave the action state on the entry that gave
// it up.
TEST_F(MenuControllers, SelectionPassesAtTheEndOfTheAnimation)
{
    ScrollEntity *top = entry(70, 71, -1, true);
    ScrollEntity *bottom = entry(71, -1, 70, false);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);

    play("ANM_MenuSelect", top, 4, {DOWN});
    EXPECT_EQ(top->flags & ENTITY_FLAG_PLAYER, 0u);
    EXPECT_NE(bottom->flags & ENTITY_FLAG_PLAYER, 0u);
    EXPECT_NE(bottom->stateBits & 0x4, 0u);
    EXPECT_EQ(top->stateBits & 0x4, 0u);
    EXPECT_EQ(top->pad1.orMask3 & (UP | DOWN), 0);

    play("ANM_MenuSelect", bottom, 4, {0, DOWN}); // no neighbour below
    EXPECT_NE(bottom->flags & ENTITY_FLAG_PLAYER, 0u);

    play("ANM_MenuSelect", bottom, 4, {0, 0, UP | THROW});
    EXPECT_NE(top->flags & ENTITY_FLAG_PLAYER, 0u);
    EXPECT_EQ(bottom->flags & ENTITY_FLAG_PLAYER, 0u);
    EXPECT_NE(bottom->stateBits & 0x80, 0u);
    EXPECT_NE(bottom->pad1.orMask3 & THROW, 0); // THROW stays held
}

// A neighbour without a live entity, or the entry itself, keeps the
// selection where it is.
TEST_F(MenuControllers, AMissingNeighbourKeepsTheSelection)
{
    define(81, KIND_SCROLL);
    ScrollEntity *e = entry(80, 81, 80, true);
    ASSERT_NE(e, nullptr);
    play("ANM_MenuSelect", e, 3, {DOWN});
    EXPECT_NE(e->flags & ENTITY_FLAG_PLAYER, 0u);
    play("ANM_MenuSelect", e, 3, {UP});
    EXPECT_NE(e->flags & ENTITY_FLAG_PLAYER, 0u);
}

// ANM_Menu decides from frame 16 on, in every step: an animation of 10
// frames never chooses.
TEST_F(MenuControllers, MenuChoosesFromFrameSixteen)
{
    ScrollEntity *a = entry(90, 91, -1, true);
    ScrollEntity *b = entry(91, -1, 90, false);
    ASSERT_NE(b, nullptr);
    for (int loop = 0; loop < 5; loop++)
        play("ANM_Menu", a, 10, {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN});
    EXPECT_NE(a->flags & ENTITY_FLAG_PLAYER, 0u);
    step("ANM_Menu", a, 0, 16, 40);
    EXPECT_EQ(a->flags & ENTITY_FLAG_PLAYER, 0u);
    EXPECT_NE(b->flags & ENTITY_FLAG_PLAYER, 0u);
}

// MenuAuto blocks the pad while it plays and activates its entry at the
// end; MenuTransition locks until its end; Move flies to its target.
TEST_F(MenuControllers, AutoTransitionAndMove)
{
    ScrollEntity *e = entry(100, -1, -1, true);
    ASSERT_NE(e, nullptr);
    for (uint16_t f = 1; f < 5; f++) {
        step("ANM_MenuAuto", e, UP | THROW, f, 5);
        if (f > 1) { // blocked by the mask the step before left
            EXPECT_EQ(e->pad1.current & (UP | THROW), 0) << f;
        }
        EXPECT_EQ(e->stateBits & 0x80, 0u);
    }
    step("ANM_MenuAuto", e, 0, 5, 5);
    EXPECT_NE(e->stateBits & 0x80, 0u);
    EXPECT_NE(e->pad1.orMask3 & THROW, 0);
    EXPECT_EQ(e->pad1.andMask3, 0xFFFF);
    EXPECT_EQ(e->behaviour & 0x40, 0);

    step("ANM_MenuTransition", e, 0, 1, 2);
    EXPECT_NE(e->behaviour & 0x40, 0);
    EXPECT_NE(e->stateBits & (1ull << 25), 0u);
    step("ANM_MenuTransition", e, 0, 2, 2);
    EXPECT_EQ(e->behaviour & 0x40, 0);
    EXPECT_EQ(e->stateBits & (1ull << 25), 0u);

    define(101, KIND_SCROLL, 0, 0, -500);
    e->target = 101;
    e->speedTracks[2].speed = packTrackValue(-1.0f);
    e->speedTracks[2].turnRate = 0x10;
    Vec4 before = e->position;
    step("ANM_Move", e, 0, 1, 10);
    EXPECT_EQ(e->speedTracks[2].speed, packTrackValue(-1.0f) - 0x10);
    EXPECT_NE(std::memcmp(&before, &e->position, sizeof before), 0);
    e->target = -1;
    before = e->position;
    step("ANM_Move", e, 0, 2, 10);
    EXPECT_EQ(std::memcmp(&before, &e->position, sizeof before), 0);
}

// A menu of two entries: DOWN moves the selection to the second, whose
// THROW activates it, and its postThink asks for its level.
TEST_F(MenuControllers, ATwoEntryMenuActivatesTheChosenEntry)
{
    ScrollEntity *play1 = entry(110, 111, -1, true);
    ScrollEntity *play2 = entry(111, -1, 110, false);
    ASSERT_NE(play1, nullptr);
    ASSERT_NE(play2, nullptr);
    std::snprintf(play1->nextLevel, sizeof play1->nextLevel, "level000");
    std::snprintf(play2->nextLevel, sizeof play2->nextLevel, "level050");
    play2->activationMode = 1;

    // The entries come in, then the player presses DOWN.
    play("ANM_MenuTransition", play1, 3, {});
    play("ANM_MenuTransition", play2, 3, {});
    play("ANM_MenuSelect", play1, 6, {0, DOWN});
    play1->postThink();
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
    ASSERT_NE(play2->flags & ENTITY_FLAG_PLAYER, 0u);

    play("ANM_MenuSelect", play2, 6, {0, 0, THROW});
    play2->postThink();
    EXPECT_NE(play2->scrollFlags & SCROLL_ACTIVATED, 0);
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
    EXPECT_STREQ(level->nextLevelName, "level050");
    EXPECT_EQ(play1->scrollFlags & SCROLL_ACTIVATED, 0);
}

} // namespace
