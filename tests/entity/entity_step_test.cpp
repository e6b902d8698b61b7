/*
 * Tests the per-step update of a single entity: the step counter, the controller step and the
 * motion step. SetUp resets the global StepWorld, whose fields are what the console, key and level
 * seams return and which counts mind runs and pad reads. It wires a pad device whose only
 * operation is readPad, registers a mind controller and sets identity orientations. Each test then
 * changes seam answers or entity flags and checks which per-step words were rolled, whether the
 * pad was read, and whether the mind ran. TearDown clears the step seams.
 */
#include "entity_fixture.h"

#include "entity/entity_step.h"
#include "entity/motion.h"

using namespace entitytest;

namespace {

// A global because the seam functions are plain function pointers with no context.
struct StepWorld {
    int mode = 0;
    uint32_t levelFlags = 0;
    int console = 0;
    int shiftHeld = 0;
    int minds = 0;
    int reads = 0;
};
StepWorld world;

int consoleShown() { return world.console; }
int keyHeld(int code) { return code == KEY_RIGHT_SHIFT ? world.shiftHeld : 0; }
int levelMode(Entity *) { return world.mode; }
uint32_t levelFlags(Entity *) { return world.levelFlags; }
// The mind writes 0x40 over pad1, so a test can tell whether it ran after the pad read that writes
// 0x11.
int mind(Entity *e, NodeSlot *, void *)
{
    ++world.minds;
    e->pad1.current = 0x40;
    return 1;
}
void readPad(InputDevice *, PadState *pad)
{
    ++world.reads;
    pad->current = 0x11;
}

// Only the sixth operation, the pad read, is provided.
const InputDeviceOps padOps = {nullptr, nullptr, nullptr, nullptr, nullptr, readPad, nullptr, nullptr, nullptr};

struct EntityStepTest : EntityLibTest {
    InputDevice device{};
    Entity level{};
    Entity e{};

    void SetUp() override
    {
        EntityLibTest::SetUp();
        world = StepWorld{};
        EntityStepSeams s{};
        s.consoleShown = consoleShown;
        s.keyHeld = keyHeld;
        s.levelMode = levelMode;
        s.levelFlags = levelFlags;
        setEntityStepSeams(&s);
        device.ops = &padOps;
        e.input1 = &device;
        e.level = &level;
        e.objectChain = -1;
        e.nodeChain = -1;
        e.instance = -1;
        e.kind = KIND_BONUS;
        e.mindCtrl = static_cast<uint16_t>(registerController(mind, "MIND_STEP_TEST", CTRL_MIND));
        // The identity quaternion is packed into all three orientations, so no turn is pending
        // unless a test sets targets.
        Quat id{0, 0, 0, 1};
        quatPack(e.orientation, id);
        quatPack(e.localOrientation, id);
        quatPack(e.animOrientation, id);
    }
    void TearDown() override
    {
        setEntityStepSeams(nullptr);
        EntityLibTest::TearDown();
    }
};

TEST_F(EntityStepTest, StepCounterResetsAndAdvances)
{
    resetStepCounter();
    uint32_t restarts = getStepCounterRestarts();
    advanceStepCounter();
    EXPECT_EQ(getStepCounter(), 1u);
    advanceStepCounter();
    EXPECT_EQ(getStepCounter(), 2u);
    // Advancing leaves the restart count alone, while each reset adds one and zeroes the counter.
    EXPECT_EQ(getStepCounterRestarts(), restarts);
    resetStepCounter();
    EXPECT_EQ(getStepCounter(), 0u);
    EXPECT_EQ(getStepCounterRestarts(), restarts + 1);
}

TEST_F(EntityStepTest, NoInputDeviceLeavesEverything)
{
    e.input1 = nullptr;
    e.position = Vec4{1, 2, 3, 1};
    e.prevPosition = Vec4{9, 9, 9, 9};
    e.contacts = 5;
    e.stateBits = 7;
    // Without an input device the step returns 0 and rolls nothing: prevPosition, contacts and
    // prevStateBits keep their values.
    EXPECT_EQ(stepEntityControllers(&e), 0);
    EXPECT_EQ(e.prevPosition.x, 9.0f);
    EXPECT_EQ(e.contacts, 5u);
    EXPECT_EQ(e.prevStateBits, 0u);
    EXPECT_EQ(world.minds, 0);
}

TEST_F(EntityStepTest, RollsPerStepWordsAndRunsTheMind)
{
    e.position = Vec4{1, 2, 3, 1};
    e.contacts = 5;
    // Bit 32 is set to show all 64 bits are copied into prevStateBits.
    e.stateBits = 0x100000007ull;
    EXPECT_EQ(stepEntityControllers(&e), 1);
    EXPECT_EQ(e.prevPosition.z, 3.0f);
    EXPECT_EQ(e.lastContacts, 5u);
    EXPECT_EQ(e.contacts, 0u);
    EXPECT_EQ(e.prevStateBits, 0x100000007ull);
    EXPECT_EQ(world.minds, 1);
    // The pad is read only for entities with the player flag.
    EXPECT_EQ(world.reads, 0);

    e.flags |= ENTITY_FLAG_PLAYER;
    stepEntityControllers(&e);
    EXPECT_EQ(world.reads, 1);
    EXPECT_EQ(world.minds, 2); // the mind runs after the pads
    // 0x40 rather than 0x11 shows the mind ran after the pad was read.
    EXPECT_EQ(e.pad1.current, 0x40);

    world.console = 1; // no mind while the console is shown
    stepEntityControllers(&e);
    EXPECT_EQ(world.minds, 2);
}

TEST_F(EntityStepTest, EditModeInput)
{
    world.mode = 1;
    e.flags |= ENTITY_FLAG_MARKED;
    // In mode 1 a marked entity reads its pad. With right shift held it is neither read nor sent
    // to the mind, and pad1 is cleared.
    stepEntityControllers(&e);
    EXPECT_EQ(world.reads, 1);
    EXPECT_EQ(e.pad1.current, 0x11);

    world.shiftHeld = 1;
    stepEntityControllers(&e);
    EXPECT_EQ(world.reads, 1);
    EXPECT_EQ(e.pad1.current, 0);
    EXPECT_EQ(world.minds, 0);

    Entity other = e;
    other.flags &= ~ENTITY_FLAG_MARKED;
    // An unmarked copy runs its mind. With the level's minds suspended, the mind is skipped and
    // pad1 is cleared from 0x33 to 0.
    stepEntityControllers(&other);
    EXPECT_EQ(world.minds, 1);
    world.levelFlags = LEVEL_FLAG_MINDS_SUSPENDED;
    other.pad1.current = 0x33;
    stepEntityControllers(&other);
    EXPECT_EQ(world.minds, 1);
    EXPECT_EQ(other.pad1.current, 0);
}

TEST_F(EntityStepTest, ControllerZeroSnapsAndCharacterNeedsPadToTurnWorld)
{
    Quat target;
    quatFromEuler(target, 500, 0, 0);
    quatPack(e.targetOrientation, target);
    quatPack(e.localTargetOrientation, target);
    quatPack(e.animTargetOrientation, target);
    e.kind = KIND_CHARACTER;
    // With controller 0, local and anim orientation snap to their targets and their flags clear.
    // World orientation for a character stays put until the pad allows it.
    e.flags |= ENTITY_FLAG_TURN_LOCAL | ENTITY_FLAG_TURN_WORLD | ENTITY_FLAG_TURN_ANIM; // controller 0 everywhere
    e.pad1.current = 0;
    stepEntityMotion(&e);
    EXPECT_EQ(std::memcmp(&e.localOrientation, &e.localTargetOrientation, sizeof(PackedQuat)), 0);
    EXPECT_EQ(std::memcmp(&e.animOrientation, &e.animTargetOrientation, sizeof(PackedQuat)), 0);
    EXPECT_NE(std::memcmp(&e.orientation, &e.targetOrientation, sizeof(PackedQuat)), 0);
    EXPECT_EQ(e.flags & (ENTITY_FLAG_TURN_LOCAL | ENTITY_FLAG_TURN_ANIM), 0u);
    EXPECT_TRUE(e.flags & ENTITY_FLAG_TURN_WORLD);

    // With behaviour 0x80, pad 0x1 does not let the world turn through, while 0x2 snaps it and
    // clears the flag.
    e.behaviour = 0x80; // then bit 1 of the pad is the one that counts
    e.pad1.current = 0x1;
    stepEntityMotion(&e);
    EXPECT_TRUE(e.flags & ENTITY_FLAG_TURN_WORLD);
    e.pad1.current = 0x2;
    stepEntityMotion(&e);
    EXPECT_EQ(std::memcmp(&e.orientation, &e.targetOrientation, sizeof(PackedQuat)), 0);
    EXPECT_FALSE(e.flags & ENTITY_FLAG_TURN_WORLD);
}

TEST_F(EntityStepTest, TurningOrientationStepsItsTracks)
{
    Quat target;
    quatFromEuler(target, 1000, 0, 0);
    quatPack(e.targetOrientation, target);
    e.flags |= ENTITY_FLAG_TURN_WORLD | (1u << 19); // controller 1
    for (int i = 3; i < 6; ++i) {
        // Tracks 3..5 turn at 4 with a cap of 40. One step gives speed 4 and value 4; the
        // orientation moves, but the flag stays because the target is not reached.
        e.angleTracks[i].turnRate = packTrackValue(4.0f);
        e.angleTracks[i].maxSpeed = packTrackValue(40.0f);
    }
    PackedQuat before = e.orientation;
    stepEntityMotion(&e);
    EXPECT_EQ(unpackTrackValue(e.angleTracks[3].speed), 4.0f);
    EXPECT_EQ(e.angleTracks[3].value, 4.0f);
    EXPECT_NE(std::memcmp(&e.orientation, &before, sizeof before), 0);
    EXPECT_TRUE(e.flags & ENTITY_FLAG_TURN_WORLD);
}

TEST_F(EntityStepTest, LatchAndMoveDirections)
{
    // Latching shifts behaviourPrev into behaviourPrev2 and behaviour into behaviourPrev, returns
    // the entity, and returns null for null.
    EXPECT_EQ(latchEntityStateFlags(nullptr), nullptr);
    e.behaviour = 3;
    e.behaviourPrev = 2;
    EXPECT_EQ(latchEntityStateFlags(&e), &e);
    EXPECT_EQ(e.behaviourPrev2, 2);
    EXPECT_EQ(e.behaviourPrev, 3);

    struct Row {
        Vec4 from, to;
        uint8_t kind;
        uint8_t want;
    };
    const Row rows[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 1}, KIND_BONUS, 0x20},
        {{0, 0, 0, 1}, {1, -1, 1, 1}, KIND_BONUS, 0x10 | 0x04 | 0x02},
        {{0, 0, 0, 1}, {-1, 1, -1, 1}, KIND_BONUS, 0x20 | 0x08 | 0x01},
        {{0, 0, 0, 1}, {1, 1, 1, 1}, KIND_CAMERA, 0},
        {{0, 0, 0, 1}, {1, 1, 1, 1}, KIND_LIGHT, 0},
    };
    for (const Row &r : rows) {
        e.kind = r.kind;
        e.prevPosition = r.from;
        e.position = r.to;
        e.moveDirs = 0xFF;
        updateMoveDirectionFlags(&e);
        // The top bits 0xC0 of the old value survive and the lower six are replaced. Example, row
        // two: 0x10 | 0x04 | 0x02 = 0x16, so 0xD6. Camera and light kinds get no direction bits.
        EXPECT_EQ(e.moveDirs, 0xC0 | r.want) << int(r.kind);
    }
    updateMoveDirectionFlags(nullptr);
}

} // namespace
