/*
 * Checks entity lighting, view culling and mesh drawing, with the display and level seams replaced
 * by recording fakes. The first fixture places light entities around a subject and checks the
 * eight slots that gatherEntityLights fills, with cell-linked lights first and box lights after
 * them. The second fixture builds a subject with one object, animation and node under a level
 * entity and installs a view along +z. It then drives updateEntityBounds, drawEntityMeshes and
 * displayEntityStandard, and checks the culling flags and the arguments of each draw. Every fake
 * writes to file-level state that SetUp resets.
 */
#include "entity_fixture.h"

#include "entity/entity_display.h"

using namespace entitytest;

namespace {

struct LightCall {
    int slot, object, enable, intensity;
};
std::vector<LightCall> lightCalls;
// Records each setLight call and returns the object it was passed.
int recordLight(int slot, int object, int enable, int intensity)
{
    lightCalls.push_back({slot, object, enable, intensity});
    return object;
}

// Instance indexes linked to the subject's cell; while cellExists is false the seam reports no
// cell and leaves out[] untouched.
int cellLinks[3];
bool cellExists;
int fakeCellLights(Entity *, const Vec4 *, int out[3])
{
    if (!cellExists)
        return 0;
    for (int k = 0; k < 3; ++k)
        out[k] = cellLinks[k];
    return 1;
}

// The tests store the light mode in lifeCounter, so lightSettings can read it back.
int lightModeOf(Entity *e) { return static_cast<int>(e->lifeCounter); } // test storage
int fakeLightSettings(Entity *light, int *mode, float box[6])
{
    *mode = lightModeOf(light);
    // Every light reports the same six box bounds.
    const float b[6] = {-10, -10, 10, 10, 10, -10};
    for (int k = 0; k < 6; ++k)
        box[k] = b[k];
    return 1;
}

Entity *instanceEntities[8];
// Instance indexes outside 0 to 7 map to no entity.
Entity *instanceEntity(int i) { return i >= 0 && i < 8 ? instanceEntities[i] : nullptr; }

struct EntityDisplayTest : EntityLibTest {
    TestEntity *subject = nullptr;

    void SetUp() override
    {
        EntityLibTest::SetUp();
        registerTestKind(1);
        registerTestKind(KIND_LIGHT, 16);
        runStage2();
        EntityDisplaySeams s{};
        s.cellLights = fakeCellLights;
        s.lightSettings = fakeLightSettings;
        s.setLight = recordLight;
        setEntityDisplaySeams(&s);
        EntityLevelSeams l{};
        l.getInstanceEntity = instanceEntity;
        setEntityLevelSeams(&l);
        lightCalls.clear();
        cellExists = false;
        for (Entity *&e : instanceEntities)
            e = nullptr;
        subject = make(1);
        subject->position = Vec4{0, 0, 0, 1};
    }
    void TearDown() override
    {
        // The seams are cleared so fakes that point at this file's state do not reach other
        // fixtures.
        setEntityDisplaySeams(nullptr);
        setEntityLevelSeams(nullptr);
        EntityLibTest::TearDown();
    }
    // Builds a light with the given mode and position, and one node whose object2 is the object
    // later handed to setLight.
    TestEntity *makeLight(int mode, int object2, Vec4 at)
    {
        TestEntity *l = make(KIND_LIGHT);
        l->lifeCounter = static_cast<int16_t>(mode);
        l->position = at;
        l->nodeChain = static_cast<int16_t>(createNodeSlots(1, -1));
        getNodeSlot(l->nodeChain, 0)->object2 = static_cast<int16_t>(object2);
        return l;
    }
};

TEST_F(EntityDisplayTest, NoLightsFillsAllEightSlotsEmpty)
{
    // -128 and 255 are the object and intensity given to an empty slot.
    gatherEntityLights(subject);
    ASSERT_EQ(lightCalls.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(lightCalls[k].slot, k);
        EXPECT_EQ(lightCalls[k].object, -128);
        EXPECT_EQ(lightCalls[k].intensity, 255);
    }
}

TEST_F(EntityDisplayTest, CellLightsComeFirstThenBoxLightsUpToEight)
{
    for (int k = 0; k < 3; ++k) {
        // The cell lights sit far away at x 1000, so they can reach the subject only through the
        // cell links and never through the box test.
        instanceEntities[k] = makeLight(0, 40 + k, Vec4{1000, 0, 0, 1});
        // lifeCounter holds the mode, so this replaces makeLight's mode 0 with mode 1.
        instanceEntities[k]->lifeCounter = 1;
        cellLinks[k] = k;
    }
    cellExists = true;
    // Seven box lights around the subject (the last two do not fit), one
    // with mode 0, one without a light object and one too far away.
    for (int k = 0; k < 7; ++k)
        makeLight(2, 60 + k, Vec4{1, 1, 1, 1});
    makeLight(0, 90, Vec4{0, 0, 0, 1});
    makeLight(1, -1, Vec4{0, 0, 0, 1});
    makeLight(3, 91, Vec4{50, 0, 0, 1});
    gatherEntityLights(subject);
    ASSERT_EQ(lightCalls.size(), 8u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lightCalls[k].object, 40 + k);
        EXPECT_EQ(lightCalls[k].intensity, k); // the instance index
    }
    // Box lights fill slots 3 to 7 with the first five of the seven lights at (1,1,1), and each
    // one's intensity equals its object number.
    for (int k = 3; k < 8; ++k) {
        EXPECT_EQ(lightCalls[k].slot, k);
        EXPECT_EQ(lightCalls[k].object, 60 + k - 3);
        EXPECT_EQ(lightCalls[k].intensity, 60 + k - 3);
    }
}

TEST_F(EntityDisplayTest, CellLinksToEntitiesOfOtherKindsAreSkipped)
{
    // The kind-1 entity in link 0 is skipped, so link 1's light takes slot 0 and the -1 link adds
    // nothing.
    TestEntity *other = make(1);
    other->lifeCounter = 1;
    other->nodeChain = static_cast<int16_t>(createNodeSlots(1, -1));
    getNodeSlot(other->nodeChain, 0)->object2 = 33;
    instanceEntities[0] = other;
    instanceEntities[1] = makeLight(1, 44, Vec4{1000, 0, 0, 1});
    cellLinks[0] = 0;
    cellLinks[1] = 1;
    cellLinks[2] = -1;
    cellExists = true;
    gatherEntityLights(subject);
    ASSERT_EQ(lightCalls.size(), 8u);
    EXPECT_EQ(lightCalls[0].object, 44);
    EXPECT_EQ(lightCalls[1].object, -128);
}

TEST_F(EntityDisplayTest, LightBoxIsStrictOnEverySide)
{
    // Box x, y from -10 to 10; z bounded above by +10 and below by -10.
    const struct {
        Vec4 at;
        bool lit;
    } cases[] = {
        {{0, 0, 0, 1}, true},   {{9.9f, 0, 0, 1}, true}, {{10, 0, 0, 1}, false},
        {{-10, 0, 0, 1}, false}, {{0, 10, 0, 1}, false}, {{0, 0, 10, 1}, false},
        {{0, 0, -10, 1}, false},
    };
    // One mode-1 light sits at the origin; the subject moves from case to case, and slot 0 shows
    // whether it was lit.
    makeLight(1, 70, Vec4{0, 0, 0, 1});
    for (const auto &c : cases) {
        lightCalls.clear();
        subject->position = c.at;
        gatherEntityLights(subject);
        ASSERT_EQ(lightCalls.size(), 8u);
        EXPECT_EQ(lightCalls[0].object == 70, c.lit) << c.at.x << "," << c.at.y << "," << c.at.z;
    }
}

EntityViewState frontView()
{
    // Camera at the origin looking along -z is not needed: a simple view
    // along +z with 45-degree half angles and planes facing outwards.
    EntityViewState v{};
    v.right[0] = 1;
    v.up[1] = 1;
    v.forward[2] = 1;
    v.halfAngleA = v.halfAngleB = 0.7853982f;
    v.farDistance = 100;
    const float s = 0.70710678f;
    // The first four planes are the side planes, each tilted 45 degrees; the fifth faces -z.
    float planes[5][3] = {{-s, 0, -s}, {0, s, -s}, {s, 0, -s}, {0, -s, -s}, {0, 0, -1}};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            v.planes[i][k] = planes[i][k];
    return v;
}

TEST_F(EntityDisplayTest, SphereViewTest)
{
    EntityViewState v = frontView();
    const float inside[3] = {0, 0, 50};
    const float behind[3] = {0, 0, -5};
    const float beyond[3] = {0, 0, 120};
    const float aside[3] = {80, 0, 50};
    // A centre 50 deep with radius 5 is inside. Centres behind the camera, beyond farDistance 100,
    // or 80 to the side at depth 50 (outside the 45-degree half angle) are out.
    EXPECT_EQ(sphereOutsideView(v, inside, 5), 0);
    EXPECT_EQ(sphereOutsideView(v, behind, 1), 1);
    EXPECT_EQ(sphereOutsideView(v, beyond, 5), 1);
    EXPECT_EQ(sphereOutsideView(v, aside, 5), 1);
    // Touching the far plane from inside counts as out of view.
    const float touching[3] = {0, 0, 90};
    // 90 + 10 = 100 reaches farDistance and counts as out, while 90 + 9 = 99 stays inside.
    EXPECT_EQ(sphereOutsideView(v, touching, 10), 1);
    EXPECT_EQ(sphereOutsideView(v, touching, 9), 0);
}

TEST_F(EntityDisplayTest, SeriesSinMatchesTheFourTerms)
{
    // The four terms are x - x^3/6 + x^5/120 - x^7/5040. At pi/2 that sums to about 1.5708 -
    // 0.64596 + 0.07969 - 0.00468 = 0.99985 rather than 1.
    EXPECT_FLOAT_EQ(seriesSin(0), 0);
    EXPECT_NEAR(seriesSin(0.5f), 0.4794255f, 1e-6);
    EXPECT_NEAR(seriesSin(1.5707964f), 0.9998431f, 1e-5); // the series, not sin
}

TEST_F(EntityDisplayTest, OutOfViewNodeCountsOnlyWhenDrawable)
{
    // The out-of-view flag on node 1 counts only after object slot 1 also gets flag 0x2.
    subject->objectChain = static_cast<int16_t>(createObjectSlots(2, -1));
    subject->nodeChain = static_cast<int16_t>(createNodeSlots(2, -1));
    subject->objectCount = 2;
    EXPECT_EQ(hasOutOfViewNode(subject), 0);
    getNodeSlot(subject->nodeChain, 1)->nodeFlags |= NODE_OUT_OF_VIEW;
    EXPECT_EQ(hasOutOfViewNode(subject), 0);
    getObjectSlot(subject->objectChain, 1)->slotFlags |= 0x2;
    EXPECT_EQ(hasOutOfViewNode(subject), 1);
    EXPECT_EQ(queryRasterParams(), 0);
}

} // namespace

namespace {

// Each fake matrix starts as the identity, with 1 at every fifth of its 16 elements; bodyAt writes
// the body depth into element 14 of matrix 3.
float matrices[8][16];
bool hasMatrix[8];
// Records the compute argument of every matrix request, so a test can see which mode was asked
// for.
std::vector<int> computeModes;
const float *fakeMatrix(int object, int compute)
{
    computeModes.push_back(compute);
    return object >= 0 && object < 8 && hasMatrix[object] ? matrices[object] : nullptr;
}
// Object 1 has child 3 when asked for child 2, which matches the fixture's bodyNode 2; any other
// request has no child.
int fakeChild(int object, int n) { return object == 1 && n == 2 ? 3 : -1; }

struct Draw {
    int object, compute, queue, c, d, m;
};
std::vector<Draw> draws;
// Keeps the object, compute and queue, the two arguments after them and the last one; the rest are
// ignored.
void recordDraw(int object, int compute, int queue, int c, int d, int, int, int, int, int, int, int, int m)
{
    draws.push_back({object, compute, queue, c, d, m});
}

// Returned by the level info fake; tests set recomputeStatic or levelSuspended on it.
EntityLevelDisplay levelInfoValue;
int fakeLevelInfo(Entity *, EntityLevelDisplay *out)
{
    *out = levelInfoValue;
    return 1;
}

struct EntityBoundsTest : EntityLibTest {
    TestEntity *level = nullptr;
    TestEntity *subject = nullptr;
    AnimSlot *anim = nullptr;
    NodeSlot *node = nullptr;

    void SetUp() override
    {
        EntityLibTest::SetUp();
        registerTestKind(1);
        registerTestKind(2);
        runStage2();
        EntityDisplaySeams s{};
        s.objectMatrix = fakeMatrix;
        s.childObject = fakeChild;
        s.drawObject = recordDraw;
        s.levelDisplayInfo = fakeLevelInfo;
        s.setLight = recordLight;
        setEntityDisplaySeams(&s);
        levelInfoValue = EntityLevelDisplay{};
        lightCalls.clear();
        draws.clear();
        computeModes.clear();
        for (int i = 0; i < 8; ++i) {
            hasMatrix[i] = false;
            for (int k = 0; k < 16; ++k)
                matrices[i][k] = k % 5 == 0 ? 1.0f : 0.0f;
        }
        level = make(2);
        subject = make(1);
        subject->level = level;
        for (int k = 0; k < 3; ++k)
            subject->scale[k] = 0x3F80; // 1.0
        subject->objectChain = static_cast<int16_t>(createObjectSlots(1, -1));
        subject->nodeChain = static_cast<int16_t>(createNodeSlots(1, -1));
        subject->objectCount = 1;
        ObjectSlot *slot = getObjectSlot(subject->objectChain, 0);
        slot->scaleX = slot->scaleY = slot->scaleZ = 1;
        // Flag 0x2 marks the object slot as drawable.
        slot->slotFlags |= 0x2;
        createAnimSlots(1, subject->objectChain);
        anim = getAnimSlot(slot->animChain, 0);
        ASSERT_NE(anim, nullptr);
        anim->volumeScale = 1;
        anim->bodyNode = 2;
        node = getNodeSlot(subject->nodeChain, 0);
        // The node shows object 1 with animation 0 and no auxiliary object.
        node->object = 1;
        node->anim = 0;
        node->auxObject = -1;
        hasMatrix[1] = hasMatrix[3] = true;
        // A view along +z from the origin, far 100, 45-degree half angles.
        EntityViewState v{};
        v.forward[2] = 1;
        v.halfAngleA = v.halfAngleB = 0.7853982f;
        v.farDistance = 100;
        const float q = 0.70710678f;
        float planes[5][3] = {{-q, 0, -q}, {0, q, -q}, {q, 0, -q}, {0, -q, -q}, {0, 0, -1}};
        std::memcpy(v.planes, planes, sizeof planes);
        *entityViewState() = v;
    }
    void TearDown() override
    {
        setEntityDisplaySeams(nullptr);
        EntityLibTest::TearDown();
    }
    // Body centre at depth z in front of the camera.
    void bodyAt(float z) { matrices[3][14] = z; }
};

TEST_F(EntityBoundsTest, RadiusFromTheBodySizesDecidesTheFarTest)
{
    // Centre at depth 90: a radius above 10 reaches past the far plane.
    const struct {
        int shape;
        int16_t size[3];
        int outside;
    } cases[] = {
        {1, {0, 0, 40}, 1},  // point with a size: a box of half-extent 20
        {1, {40, 0, 0}, 1},  // a sphere of radius 20
        {1, {0, 0, 0}, 0},   // radius 0
        {3, {18, 0, 0}, 0},  // sphere of radius 9
        {3, {22, 0, 0}, 1},  // sphere of radius 11
        {2, {10, 10, 10}, 0}, // half extents 5: about 8.66
        {5, {90, 90, 90}, 0}, // unknown shape: radius 0
    };
    for (const auto &c : cases) {
        // Bit 0 is set together with the shape, which is stored from bit 2. bodySize gives the
        // radius: the sphere cases show that its first value is the diameter.
        anim->animFlags = static_cast<uint16_t>(c.shape << 2 | 1);
        std::memcpy(anim->bodySize, c.size, sizeof c.size);
        bodyAt(90);
        EXPECT_EQ(updateEntityBounds(subject), c.outside) << c.shape << " " << c.size[0] << "," << c.size[2];
        // The return value and the node's NODE_OUT_OF_VIEW flag must agree in every case.
        EXPECT_EQ((node->nodeFlags & NODE_OUT_OF_VIEW) != 0, c.outside != 0);
    }
}

TEST_F(EntityBoundsTest, MatrixChoiceAndMissingParts)
{
    bodyAt(50);
    updateEntityBounds(subject);
    // The front entry is the mode of the first matrix request. It is 1 while entityCount is 0, 0
    // once the entity has a slot, and -1 for an attached node.
    EXPECT_EQ(computeModes.front(), 1); // no entity slots
    computeModes.clear();
    subject->entityCount = 1;
    updateEntityBounds(subject);
    EXPECT_EQ(computeModes.front(), 0);
    computeModes.clear();
    node->nodeFlags |= NODE_ATTACHED;
    updateEntityBounds(subject);
    EXPECT_EQ(computeModes.front(), -1);

    node->nodeFlags = NODE_USED | NODE_OUT_OF_VIEW;
    hasMatrix[1] = false;
    // Without a matrix for object 1 the update returns 1 and clears NODE_OUT_OF_VIEW instead of
    // keeping it.
    EXPECT_EQ(updateEntityBounds(subject), 1);
    EXPECT_EQ(node->nodeFlags & NODE_OUT_OF_VIEW, 0);

    subject->nodeChain = -1;
    // A missing node chain also gives 1.
    EXPECT_EQ(updateEntityBounds(subject), 1);
}

TEST_F(EntityBoundsTest, StaticEntitiesAreNotRecomputedUnlessTheLevelAsks)
{
    // The entity starts with no speed and counts as static, so its draw gets compute 0. The
    // level's recomputeStatic or a speed on track 1 makes it 1.
    drawEntityMeshes(subject, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].compute, 0);
    draws.clear();
    levelInfoValue.recomputeStatic = 1;
    drawEntityMeshes(subject, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(draws[0].compute, 1);
    draws.clear();
    levelInfoValue.recomputeStatic = 0;
    subject->speedTracks[1].speed = 3;
    drawEntityMeshes(subject, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(draws[0].compute, 1);
    EXPECT_EQ(draws[0].queue, 1);
}

TEST_F(EntityBoundsTest, StandardDisplayCullsAndQueuesOnlyWhatIsSeen)
{
    // With culling on and the body 50 behind the camera, the entity is flagged out of view. It is
    // still drawn, but with queue 0 and c 1 in place of the 7 passed in, and no lights are
    // gathered.
    subject->flags |= ENTITY_FLAG_VIEW_CULLING;
    anim->animFlags = 3 << 2 | 1;
    anim->bodySize[0] = 10;
    bodyAt(-50); // behind the camera
    displayEntityStandard(subject, 7, 8);
    EXPECT_NE(subject->flags & ENTITY_FLAG_OUT_OF_VIEW, 0u);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].queue, 0);
    EXPECT_EQ(draws[0].c, 1);
    EXPECT_TRUE(lightCalls.empty());

    draws.clear();
    lightCalls.clear();
    bodyAt(50);
    // In view, eight lights are set, and the draw is queued with the 7 and 8 passed in.
    displayEntityStandard(subject, 7, 8);
    EXPECT_EQ(subject->flags & ENTITY_FLAG_OUT_OF_VIEW, 0u);
    EXPECT_EQ(lightCalls.size(), 8u);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].queue, 1);
    EXPECT_EQ(draws[0].c, 7);
    EXPECT_EQ(draws[0].d, 8);

    draws.clear();
    levelInfoValue.levelSuspended = 1;
    // A suspended level draws nothing at all.
    displayEntityStandard(subject, 7, 8);
    EXPECT_TRUE(draws.empty());
}

TEST_F(EntityBoundsTest, PlayModeQueuesOnlyDrawableSlots)
{
    subject->speedTracks[0].speed = 1;
    // A moving entity whose slot lacks flag 0x2 is drawn but not queued, unless its level has flag
    // 0x2 set.
    getObjectSlot(subject->objectChain, 0)->slotFlags &= static_cast<uint8_t>(~0x2);
    drawEntityMeshes(subject, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].queue, 0);
    draws.clear();
    level->flags |= 0x2; // edit mode queues it anyway
    drawEntityMeshes(subject, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].queue, 1);
}

} // namespace
