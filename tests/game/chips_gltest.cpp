// A hit brick's chips in play: smaller than the ball, drawn in the colour of
// the brick they came from, and gone within their lifetime.
#include "game_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "engine/mesh.h"
#include "entity/slot_pool.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "kinds/kind_template.h"
#include "platform/vecmath.h"

namespace {

using gametest::entitiesOfKind;
using gametest::Game;
using gametest::levelScript;
using gametest::lowestBall;

// The 3D object of an entity's first node, nullptr when none.
ZnObject *nodeObject(Entity *e)
{
    NodeSlot *node = getNodeSlot(e->nodeChain, 0);
    return node != nullptr ? znGetObject(node->object) : nullptr;
}

// The vertices of an object's mesh (not its children's), each visited.
template <class Visit>
void forEachVertex(const ZnObject *o, Visit &&visit)
{
    int groups = 0;
    for (const ZnPrimitiveGroup *g = o->firstGroup; g != nullptr && groups < o->groupCount; g = g->next, groups++) {
        int stride = znVertexStride(znGroupChannels(g));
        for (int v = 0; v < g->vertexCount; v++)
            visit(*reinterpret_cast<const ZnVertex *>(g->vertices + (size_t)v * (size_t)stride));
    }
}

// The largest distance of an entity's mesh from its centre along an axis,
// at the entity's scale.
float halfExtent(Entity *e)
{
    ZnObject *o = nodeObject(e);
    float extent = 0.0f;
    if (o == nullptr)
        return extent;
    forEachVertex(o, [&](const ZnVertex &v) {
        extent = std::max({extent, std::fabs(v.x) * unpackFloatSM(e->scale[0]),
                           std::fabs(v.y) * unpackFloatSM(e->scale[1]), std::fabs(v.z) * unpackFloatSM(e->scale[2])});
    });
    return extent;
}

// The colour most of a brick's vertices carry: its paint, which its outline
// and inner plate leave in the minority.
std::array<int, 3> brickPaint(Entity *brick)
{
    std::map<std::array<int, 3>, int> counts;
    if (ZnObject *o = nodeObject(brick))
        forEachVertex(o, [&](const ZnVertex &v) { counts[{v.colour[0], v.colour[1], v.colour[2]}]++; });
    std::array<int, 3> paint{};
    int most = 0;
    for (const auto &[colour, count] : counts)
        if (count > most) {
            most = count;
            paint = colour;
        }
    return paint;
}

class Chips : public Game {
protected:
    // The bar under the ball, Space pressed every other second.
    void steerUnderTheBall()
    {
        perFrame = [] {
            Entity *bar = gametest::playerOneEntity();
            Entity *ball = lowestBall();
            float dx = bar != nullptr && ball != nullptr ? ball->position.x - bar->position.x : 0.0f;
            glfw2FakeSetKey(GLFW_KEY_RIGHT, dx > 12.0f);
            glfw2FakeSetKey(GLFW_KEY_LEFT, dx < -12.0f);
            glfw2FakeSetKey(GLFW_KEY_SPACE, (getMainLoopView().frames / 60) % 2 == 0);
        };
    }
};

// Bricks of several colours broken on the first level: every chip, from
// its first drawn frame, is drawn in its own colour, that of the brick it
// burst from, and is smaller than the ball.
TEST_F(Chips, SmallAndInTheirBricksColour)
{
    press('1');
    ASSERT_TRUE(reachLevel("level000", 900));
    steerUnderTheBall();
    // Each brick's paint, read while all stand whole: a hit brick gives its
    // nodes up as it bursts.
    std::map<Entity *, std::array<int, 3>> paintOf;
    for (Entity *brick : entitiesOfKind(KIND_SETTING))
        paintOf[brick] = brickPaint(brick);
    std::set<Entity *> seen;
    std::set<std::array<int, 3>> paints;
    // New chips with their brick's paint, looked at from their first step
    // on (the frame after the one that spawned them).
    std::vector<std::pair<Entity *, std::array<int, 3>>> fresh;
    int chips = 0;
    float ballExtent = 0.0f;
    for (int frame = 0; frame < 20000 && paints.size() < 3 && !HasFailure(); frame++) {
        frames(1);
        // The ball's full size: a lost ball shrinks as it goes.
        if (Entity *ball = lowestBall())
            ballExtent = std::max(ballExtent, halfExtent(ball));
        for (const auto &[chip, paint] : fresh) {
            if (!isEntityActive(chip) || chip->kind != KIND_SMOKE)
                continue;
            paints.insert(paint);
            chips++;
            SCOPED_TRACE("a chip of the brick painted " + std::to_string(paint[0]) + " " + std::to_string(paint[1]) +
                         " " + std::to_string(paint[2]));
            EXPECT_EQ(effectDrawOption(chip), 1) << "the chip is drawn in its mesh's own colour";
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(chip->colour[c], paint[c], 24) << "channel " << c;
            EXPECT_LT(halfExtent(chip), ballExtent * 0.7f) << "the ball's is " << ballExtent;
            if (HasFailure())
                break;
        }
        fresh.clear();
        for (Entity *chip : entitiesOfKind(KIND_SMOKE)) {
            Entity *brick = chip->parent;
            auto paint = paintOf.find(brick);
            if (seen.insert(chip).second && paint != paintOf.end() && ballExtent > 0.0f)
                fresh.push_back({chip, paint->second});
        }
    }
    perFrame = nullptr;
    releaseAllKeys();
    EXPECT_GE(paints.size(), 3u) << "chips of " << paints.size() << " brick colours seen, " << chips << " chips";
}

} // namespace
