// The menu left alone: what floats behind its title moves, and the attract
// loop's high-score page answers '1'.
#include "game_fixture.h"

#include <cmath>
#include <cstring>
#include <vector>


namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::levelScript;

// The menu's floating pieces: its settings other than the music holder
// (those with a mesh to draw).
std::vector<Entity *> floatingPieces()
{
    std::vector<Entity *> pieces;
    for (Entity *e : entitiesOfKind(KIND_SETTING))
        if (e->instance >= 0 && e->instance != 3)
            pieces.push_back(e);
    return pieces;
}

float distance(const Vec4 &a, const Vec4 &b)
{
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

bool turned(const PackedQuat &a, const PackedQuat &b)
{
    return std::memcmp(&a, &b, sizeof a) != 0;
}

using Menu = Game;

// Every floating piece moves within two seconds, by some pixels (it
// sways, and a panel turns too), stays near its place over twenty seconds:
// the menu is never a still picture, and it does not drift apart.
TEST_F(Menu, TheFloatingPiecesMoveAndStayInPlace)
{
    std::vector<Entity *> pieces = floatingPieces();
    ASSERT_FALSE(pieces.empty()) << "the menu's floating pieces are missing";
    std::vector<Vec4> place;
    std::vector<PackedQuat> turn;
    for (Entity *e : pieces) {
        place.push_back(e->position);
        turn.push_back(e->animOrientation);
    }
    std::vector<float> farthest(pieces.size(), 0.0f);
    std::vector<bool> moved(pieces.size(), false);
    for (int frame = 0; frame < 1200; frame++) {
        frames(1);
        for (size_t i = 0; i < pieces.size(); i++) {
            float d = distance(pieces[i]->position, place[i]);
            farthest[i] = std::max(farthest[i], d);
            if (frame < 120 && (d >= 8.0f || turned(pieces[i]->animOrientation, turn[i])))
                moved[i] = true;
        }
    }
    for (size_t i = 0; i < pieces.size(); i++) {
        SCOPED_TRACE("the piece of instance " + std::to_string(pieces[i]->instance));
        EXPECT_TRUE(moved[i]) << "it stood still for two seconds";
        EXPECT_LT(farthest[i], 100.0f) << "it wandered from its place";
    }
}

// On the attract loop's high-score page '1' leaves for the menu (a key
// leaves the page), where '1' starts a game. The loop's first page comes
// before any demo: it keeps the game type the game starts with.
TEST_F(Menu, OneOnTheAttractPageLeavesForTheMenuWhereOneStarts)
{
    ASSERT_TRUE(reachLevel("high", 20000)) << "the attract loop showed no high-score page";
    frames(120);
    EXPECT_EQ(currentLevel->gameType, 1u);
    press('1');
    ASSERT_TRUE(reachLevel("test", 600)) << "'1' did not leave the page; level " << levelScript();
    frames(90);
    press('1');
    EXPECT_TRUE(reachLevel("level000", 900)) << "'1' in the menu started no game";
    EXPECT_EQ(currentLevel->gameType, 1u);
}

} // namespace
