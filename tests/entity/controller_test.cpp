/*
 * Checks the controller registry and the default controllers. The registry keeps named function
 * records in fixed-size families, each record looked up by index, by name or by the name's hash.
 * The registry tests cover registration limits, lookup fallbacks and the allocation cursor. The
 * entity tests build a craft entity with no object or node chain and a node with mask 3, call the
 * default controllers directly and inspect the pad, state, motion and collision fields they
 * change.
 */
#include "entity_fixture.h"

#include "fs/crc.h"
#include "platform/motion_track.h"

using namespace entitytest;

namespace {

// Two controller functions told apart by their addresses; their different return values make a
// mix-up visible.
int ctrlA(Entity *, NodeSlot *, void *) { return 10; }
int ctrlB(Entity *, NodeSlot *, void *) { return 20; }

using ControllerTest = EntityLibTest;

// The defaults' names and ids are in tests/controllers/controller_ids_test.cpp;
// here, what their rows give beyond the name.
TEST_F(ControllerTest, DefaultsOfTheMapAndNodeFamilies)
{
    // Index 0 of each family holds its default record.
    EXPECT_EQ(getControllerByIndex(0, CTRL_MAP), &COL_CTRL_NONE_MAP);
    EXPECT_EQ(getControllerByIndex(0, CTRL_BODY), &COL_CTRL_NONE);
    // Registered, but without a function.
    EXPECT_EQ(getControllerById(nameHash("NODE_CTRL_NONE"), CTRL_NODE), nullptr);
    EXPECT_EQ(getControllerIndexById(nameHash("NODE_CTRL_NONE"), CTRL_NODE), 0);
}

TEST_F(ControllerTest, RegistrationRulesAndLimits)
{
    // The first new ANM record is 2, after the family's defaults.
    int a = registerController(ctrlA, "ANM_TEST", CTRL_ANM);
    EXPECT_EQ(a, 2);
    // Registering a name that is already present returns the existing index and keeps the first
    // function.
    EXPECT_EQ(registerController(ctrlB, "ANM_TEST", CTRL_ANM), a);
    EXPECT_EQ(getControllerByIndex(a, CTRL_ANM), &ctrlA);
    // A null name and the family ids 8 and -1 are refused.
    EXPECT_EQ(registerController(ctrlA, nullptr, CTRL_ANM), -1);
    EXPECT_EQ(registerController(ctrlA, "X", 8), -1);
    EXPECT_EQ(registerController(ctrlA, "X", -1), -1);
    // 30 characters fit; 31 would be cut into another name.
    EXPECT_GE(registerController(ctrlA, "ANM_456789012345678901234567890", CTRL_ANM), -1);
    EXPECT_EQ(registerController(ctrlA, std::string(31, 'Z').c_str(), CTRL_ANM), -1);
    EXPECT_GE(registerController(ctrlA, std::string(30, 'Z').c_str(), CTRL_ANM), 0);

    // Family 3 holds four records; the default is one of them.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(registerController(ctrlA, ("NODE_" + std::to_string(i)).c_str(), CTRL_NODE), i);
    EXPECT_EQ(registerController(ctrlA, "NODE_4", CTRL_NODE), -1);

    EntityLibConfig report{};
    // The library report counts the node records in use: the default plus three.
    getEntityLibConfig(&report);
    EXPECT_EQ(report.nodeUsed, 4u);
}

TEST_F(ControllerTest, TheSeventyFifthAnimationControllerIsRefused)
{
    int last = 0;
    // Records 2 to 73 fill the family to 74 entries, defaults included. The next registration and
    // a bare allocation both fail.
    for (int i = 2; i < 74; ++i)
        last = registerController(ctrlA, ("ANM_" + std::to_string(i)).c_str(), CTRL_ANM);
    EXPECT_EQ(last, 73);
    EXPECT_EQ(registerController(ctrlA, "ANM_74", CTRL_ANM), -1);
    EXPECT_EQ(allocControllerRecord(CTRL_ANM), -1);
}

TEST_F(ControllerTest, LookupsFallBackAsStated)
{
    // b is the index of the new ENV record, and its id is the name hash of ENV_TEST.
    int b = registerController(ctrlB, "ENV_TEST", CTRL_ENV);
    uint16_t id = nameHash("ENV_TEST");
    EXPECT_EQ(getControllerIdByName("ENV_TEST", CTRL_ENV), id);
    EXPECT_EQ(findControllerById(id, CTRL_ENV), b);
    EXPECT_EQ(getControllerById(id, CTRL_ENV), &ctrlB);
    EXPECT_EQ(getControllerByIdCopy(id, CTRL_ENV), &ctrlB);
    EXPECT_EQ(getControllerIndexByName("ENV_TEST", CTRL_ENV), b);
    EXPECT_EQ(getControllerNameById(id, CTRL_ENV), std::string("ENV_TEST"));

    // Each lookup handles a miss differently. An unknown name's id falls back to the default's
    // hash, and an unknown id's name falls back to the family's none name. Function lookups give
    // null and index lookups give -1.
    EXPECT_EQ(getControllerIdByName("ENV_NOBODY", CTRL_ENV), nameHash("ENV_CTRL_DEFAULT"));
    EXPECT_STREQ(getControllerNameById(0x1234, CTRL_ANM), "ANM_CTRL_NONE");
    EXPECT_EQ(getControllerByName("ENV_NOBODY", CTRL_ENV), nullptr);
    EXPECT_EQ(getControllerById(0x1234, CTRL_ENV), nullptr);
    EXPECT_EQ(getControllerIndexByName("ENV_NOBODY", CTRL_ENV), -1);
    EXPECT_EQ(getControllerIndexById(0x1234, CTRL_ENV), -1);

    // Index lookups stay inside the family.
    EXPECT_EQ(getControllerIdByIndex(32, CTRL_ATTACK), 0);
    EXPECT_EQ(getControllerIdByIndex(5, CTRL_ATTACK), 0); // a free record
    // -1 and 74 fall outside the ANM family's indices 0 to 73.
    EXPECT_EQ(getControllerNameByIndex(-1, CTRL_ANM), nullptr);
    EXPECT_EQ(getControllerNameByIndex(74, CTRL_ANM), nullptr);
    EXPECT_EQ(getControllerByIndex(-1, CTRL_ANM), nullptr);
    EXPECT_EQ(getControllerByIndex(100000, CTRL_ANM), nullptr);
}

TEST_F(ControllerTest, AllocationRotatesFromTheCursor)
{
    // After the defaults, the ANM cursor sits on record 1.
    EXPECT_EQ(allocControllerRecord(CTRL_ANM), 2);
    // Record 2 was never marked used, but the cursor moves on to 3.
    EXPECT_EQ(allocControllerRecord(CTRL_ANM), 3);
    // clearControllers removes the defaults as well: the first registration gets index 0, and
    // ANM_CTRL_NONE is no longer found.
    clearControllers();
    EXPECT_EQ(registerController(ctrlA, "FIRST", CTRL_ANM), 0);
    EXPECT_EQ(findControllerByName("ANM_CTRL_NONE", CTRL_ANM), -1);
}

class ControllerEntityTest : public EntityLibTest {
protected:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        ASSERT_EQ(registerTestKind(KIND_CRAFT), 1);
        runStage2();
        e = make(KIND_CRAFT);
        ASSERT_NE(e, nullptr);
        // -1 leaves the entity with no object or node chain until a test builds one.
        e->objectChain = -1;
        e->nodeChain = -1;
        node = NodeSlot{};
        // ENV_CTRL_DEFAULT passes this mask on to selectAnimationByState.
        node.mask = 3;
    }
    TestEntity *e = nullptr;
    NodeSlot node{};
};

TEST_F(ControllerEntityTest, MindNoneLatchesAndMasksThePads)
{
    e->pad1 = PadState{};
    e->pad1.current = 0x0F;
    e->pad1.andMask1 = e->pad1.andMask2 = e->pad1.andMask3 = 0xFFFF;
    // pad2 is a copy of pad1 taken before pad1's masks are changed.
    e->pad2 = e->pad1;
    // Not player-controlled: current becomes previous, and the masks apply.
    e->pad1.orMask2 = 0x30;
    e->pad1.andMask3 = 0xFFFE;
    // The old current 0x0F becomes previous, and the new current 0x30 comes from orMask2. That
    // gives pressed 0x30 for the new bits and released 0x0F for the dropped bits. pad2 has no
    // or-masks, so its current becomes 0.
    EXPECT_EQ(MIND_CTRL_NONE(e, nullptr, nullptr), 1);
    EXPECT_EQ(e->pad1.previous, 0x0F);
    EXPECT_EQ(e->pad1.current, 0x30);
    EXPECT_EQ(e->pad1.pressed, 0x30);
    EXPECT_EQ(e->pad1.released, 0x0F);
    EXPECT_EQ(e->pad2.current, 0);

    // A player's pads keep their current bits; the level hook may take over.
    e->flags |= ENTITY_FLAG_PLAYER;
    // With previous 0x4 and current 0x5, the pad keeps 0x5 and pressed is the one newly set bit,
    // 0x1.
    e->pad2.current = 0x5;
    e->pad2.previous = 0x4;
    MIND_CTRL_NONE(e, nullptr, nullptr);
    EXPECT_EQ(e->pad2.current, 0x5);
    EXPECT_EQ(e->pad2.pressed, 0x1);

    EntityLevelSeams seams{};
    // A level hook that returns 1 takes over, so the pad is not recomputed and pressed stays 0x1
    // even though current is now 0x2.
    seams.updateEntityInLevel = [](Entity *) { return 1; };
    setEntityLevelSeams(&seams);
    e->pad2.current = 0x2;
    MIND_CTRL_NONE(e, nullptr, nullptr);
    EXPECT_EQ(e->pad2.pressed, 0x1); // untouched
}

TEST_F(ControllerEntityTest, EnvDefaultPicksByStateAndResetsBits)
{
    static int askedMask;
    EntityPartSeams parts{};
    // The stub records the mask it receives and returns the low four bits of the state, so the
    // controller's result of 3 comes from the state bits 0x3.
    parts.selectAnimationByState = [](int mask, uint64_t state) {
        askedMask = mask;
        return (int)(state & 0xF);
    };
    setEntityPartSeams(&parts);
    // With behaviour 0, bits 38, 39 and 25 are all cleared, and the pad masks are reset to
    // andMask1 0xFFFF and orMask1 0.
    e->stateBits = (1ull << 38) | (1ull << 39) | (1ull << 25) | 0x3;
    e->behaviour = 0;
    e->pad1.andMask1 = 0;
    e->pad1.orMask1 = 0x55;
    EXPECT_EQ(ENV_CTRL_DEFAULT(e, &node, nullptr), 3);
    EXPECT_EQ(askedMask, 3);
    EXPECT_EQ(e->stateBits, 0x3u);
    EXPECT_EQ(e->pad1.andMask1, 0xFFFF);
    EXPECT_EQ(e->pad1.orMask1, 0);
    // Bit 25 was cleared by the first call, so with behaviour 0x40 the controller sets it again
    // itself.
    e->behaviour = 0x40;
    ENV_CTRL_DEFAULT(e, &node, nullptr);
    EXPECT_EQ(e->stateBits, 0x3u | (1ull << 25));
}

TEST_F(ControllerEntityTest, AnimDefaultMovesAlongTheOrientation)
{
    static int transforms;
    transforms = 0;
    EntityPartSeams parts{};
    parts.applyEntityNodeTransform = [](Entity *, NodeSlot *) { ++transforms; };
    setEntityPartSeams(&parts);
    e->position = Vec4{1, 2, 3, 1};
    // 0x3F80 is the packed form of 1.0 in w, which makes this the identity rotation.
    e->orientation = PackedQuat{0, 0, 0, 0x3F80};
    for (SpeedTrack &t : e->speedTracks)
        t = SpeedTrack{};
    for (AngleTrack &t : e->angleTracks)
        t = AngleTrack{};
    // A speed of 2.0 on track 1 moves the entity along the orientation's y axis: y goes from 2 to
    // 4 while x stays at 1.
    e->speedTracks[1].speed = packTrackValue(2.0f);
    e->speedTracks[1].maxSpeed = packTrackValue(10.0f);
    e->angleTracks[8].speed = packTrackValue(4128.0f);
    e->angleTracks[8].maxSpeed = packTrackValue(5000.0f);

    EXPECT_EQ(ANM_CTRL_DEFAULT(e, &node, nullptr), 1);
    EXPECT_FLOAT_EQ(e->position.y, 4.0f);
    EXPECT_FLOAT_EQ(e->position.x, 1.0f);
    EXPECT_EQ(transforms, 1);
    // 4128 wraps to 32; the animation orientation turns about z.
    EXPECT_EQ(e->angleTracks[8].value, 32.0f);
    EXPECT_NE(e->animOrientation.z, 0);

    // Attached or missing nodes are left alone.
    node.nodeFlags |= NODE_ATTACHED;
    ANM_CTRL_DEFAULT(e, &node, nullptr);
    ANM_CTRL_NONE(e, &node, nullptr);
    ANM_CTRL_NONE(e, nullptr, nullptr);
    EXPECT_EQ(transforms, 1);
    EXPECT_FLOAT_EQ(e->position.y, 4.0f);
    node.nodeFlags = 0;
    // Once the flag is cleared, ANM_CTRL_NONE applies the node transform once.
    ANM_CTRL_NONE(e, &node, nullptr);
    EXPECT_EQ(transforms, 2);
}

TEST_F(ControllerEntityTest, CollisionControllerOfTheCurrentAnimation)
{
    int bodyIndex = registerController(ctrlA, "COL_BODY", CTRL_BODY);
    int attackIndex = registerController(ctrlB, "COL_HIT", CTRL_ATTACK);
    ASSERT_GE(bodyIndex, 0);
    ASSERT_GE(attackIndex, 0);
    // Two object slots and two node slots are built; the first object gets two animations and the
    // second gets one.
    e->objectChain = (int16_t)createObjectSlots(2, -1);
    e->nodeChain = (int16_t)createNodeSlots(2, -1);
    int first = e->objectChain;
    int second = getNextObjectSlotIndex(first);
    ASSERT_GE(createAnimSlots(2, first), 0);
    ASSERT_GE(createAnimSlots(1, second), 0);
    AnimSlot *mesh = getAnimSlot(getObjectSlot(first, 0)->animChain, 1);
    // The shapes sit at bit 2 and bit 5 of animFlags. The mesh animation is given a bodyFn, but
    // the test expects that function never to be returned.
    mesh->animFlags |= (SHAPE_MESH << 2) | (SHAPE_MESH << 5);
    mesh->bodyFn = ctrlB;
    AnimSlot *box = getAnimSlot(getObjectSlot(first, 1)->animChain, 0);
    box->animFlags |= (SHAPE_BOX << 2) | (SHAPE_POINT << 5);
    box->bodyFn = ctrlA;
    box->attackFn = ctrlB;
    getNodeSlot(e->nodeChain, 0)->anim = 1; // the mesh animation: no controller
    getNodeSlot(e->nodeChain, 1)->anim = 0;
    // Node 0 shows the first object's mesh animation and node 1 the second object's box animation.
    // Argument 0 gives the box's bodyFn and argument 1 its attackFn.
    EXPECT_EQ(getCollisionController(e, 0), &ctrlA);
    EXPECT_EQ(getCollisionController(e, 1), &ctrlB);
    // When node 1 points at a missing animation, no controller is found at all.
    getNodeSlot(e->nodeChain, 1)->anim = 5; // no such animation
    EXPECT_EQ(getCollisionController(e, 0), nullptr);
    EXPECT_EQ(getCollisionController(nullptr, 0), nullptr);
}

} // namespace
