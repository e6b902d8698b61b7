/*
 * Drives animateEntity through fake animation and sound seams that each record their call as a
 * short text in animLog, so a test can check which services ran, in what order and with which
 * numbers. SetUp builds one object slot holding two loaded animations (handles 20 and 21, child
 * groups 1 and 2) and one node slot, and points the fixture's entity at both chains. TearDown
 * clears the animation seams again. The later tests exercise state-mask animation selection, child
 * node lookups, scene load error texts, loading with missing files and respawning without touching
 * the animation seams.
 */
#include "entity_fixture.h"

#include "entity/mask.h"
#include "entity/object_resources.h"

using namespace entitytest;

namespace {

// Records every service the animation step calls.
struct AnimLog {
    // Entries such as "seq 5/20" or "kill 1"; tests clear this between steps so they can look at a
    // single step alone.
    std::vector<std::string> calls;
    // Length that fakeAnimState reports; with 10 the looping test sees frames 0 to 9 and then a
    // wrap back to 0 on the eleventh step.
    int length = 10;
    // Returned by fakeSequenceLength; the out-of-view test expects node->length to take this value
    // instead of the anim state length.
    int recordLength = 6;
    // Animation index that fakeEnv hands back as the environment's choice.
    int envAnim = 0;
    int ctrlRuns = 0;
};
// Global because the seams are plain function pointers with no user argument; SetUp resets it so
// no entry carries over between tests.
AnimLog animLog;

// Formats up to two ints into a 64-byte buffer and appends the result; formats that use one %d
// simply ignore b.
void note(const char *fmt, int a, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    animLog.calls.push_back(text);
}

int fakeSetSequence(int object, int sequence, int, ZnFrameCallback cb)
{
    // The " cb" suffix shows whether a frame callback was passed, which the trampoline test
    // expects once the animation has a nodeFn.
    note(cb ? "seq %d/%d cb" : "seq %d/%d", object, sequence);
    return 1;
}
int fakeSetFrame(int, int frame, void *value)
{
    // The " ctx" suffix marks a non-null context, again expected only when a node controller is
    // set.
    note(value ? "frame %d ctx" : "frame %d", frame);
    return 1;
}
int fakeAnimState(int, int out[2])
{
    out[0] = animLog.length;
    out[1] = 0;
    return 1;
}
int fakeSequenceLength(int) { return animLog.recordLength; }
void fakeScale(int, const float *) {}
void fakePosition(int, const float *) {}
// Always returns voice 3, so the sound tests later look for "update 3" and "stop 3".
int fakePlay(Entity *, int sample, int mode, int)
{
    note("play %d mode %d", sample, mode);
    return 3;
}
void fakeUpdateVoice(Entity *, int voice, int) { note("update %d", voice); }
void fakeKill(Entity *, NodeSlot *, int group) { note("kill %d", group); }
void fakeReset(Entity *, NodeSlot *, int group) { note("reset %d", group); }
void fakeSpawn(Entity *, NodeSlot *, int group) { note("spawn %d", group); }
void fakeStopVoice(int voice) { note("stop %d", voice); }
int fakeEnv(Entity *, NodeSlot *, void *) { return animLog.envAnim; }
int fakeCtrl(Entity *, NodeSlot *, void *)
{
    ++animLog.ctrlRuns;
    return 0;
}

struct ObjectResourcesTest : EntityLibTest {
    Entity entity{};
    ObjectSlot *object = nullptr;
    NodeSlot *node = nullptr;
    AnimSlot *anims[2] = {};

    void SetUp() override
    {
        EntityLibTest::SetUp();
        animLog = AnimLog{};
        EntityAnimSeams seams{};
        seams.setObjectSequence = fakeSetSequence;
        seams.setObjectFrame = fakeSetFrame;
        seams.getObjectAnimState = fakeAnimState;
        seams.sequenceLength = fakeSequenceLength;
        seams.setObjectScale = fakeScale;
        seams.setObjectPosition = fakePosition;
        seams.playPositionalSample = fakePlay;
        seams.updatePositionalVoice = fakeUpdateVoice;
        seams.killChildren = fakeKill;
        seams.resetChildSlots = fakeReset;
        seams.spawnChildEntity = fakeSpawn;
        setEntityAnimSeams(&seams);
        EntitySoundSeams sound{};
        sound.stopSampleVoice = fakeStopVoice;
        setEntitySoundSeams(&sound);

        int oc = createObjectSlots(1, -1);
        ASSERT_GE(oc, 0);
        object = getObjectSlot(oc, 0);
        // Object id 5 is what makes every sequence entry read "seq 5/...".
        object->object = 5;
        object->scaleX = object->scaleY = object->scaleZ = 1.0f;
        ASSERT_GE(createAnimSlots(2, oc), 0);
        for (int i = 0; i < 2; ++i) {
            anims[i] = getAnimSlot(object->animChain, i);
            ASSERT_NE(anims[i], nullptr);
            // Handles 20 and 21 show up as the second number in "seq 5/20" and "seq 5/21".
            anims[i]->animHandle = static_cast<int16_t>(20 + i);
            anims[i]->animFlags |= ANIM_LOADED;
            // Child groups 1 and 2 let the log tell apart which animation's children were killed,
            // reset or spawned.
            anims[i]->childGroup = static_cast<int8_t>(1 + i);
            // No sound and no controller chain by default; individual tests switch these on.
            anims[i]->sound = -1;
            anims[i]->ctrlChain = -1;
        }
        int nc = createNodeSlots(1, -1);
        ASSERT_GE(nc, 0);
        initNodeSlots(oc, nc);
        node = getNodeSlot(nc, 0);
        entity.objectChain = static_cast<int16_t>(oc);
        entity.nodeChain = static_cast<int16_t>(nc);
        entity.instance = -1;
    }
    void TearDown() override
    {
        setEntityAnimSeams(nullptr);
        EntityLibTest::TearDown();
    }
    // Exact match over the whole log, so a prefix or a partial text never counts.
    bool logged(const char *text) const
    {
        for (const std::string &c : animLog.calls)
            if (c == text)
                return true;
        return false;
    }
};

TEST_F(ObjectResourcesTest, LoopsAtLengthAndRestartsChildGroup)
{
    std::vector<int> frames;
    // Eleven steps: the first starts the sequence, and the last passes the length of 10 and must
    // restart it.
    for (int step = 0; step < 11; ++step) {
        animLog.calls.clear();
        animateEntity(&entity, 1, 1);
        if (step == 0) {
            EXPECT_TRUE(logged("seq 5/20"));
            EXPECT_TRUE(logged("reset 1"));
        }
        for (const std::string &c : animLog.calls)
            if (c.rfind("frame ", 0) == 0)
                frames.push_back(std::atoi(c.c_str() + 6));
        if (step == 10) {
            EXPECT_TRUE(logged("kill 1"));
            EXPECT_TRUE(logged("seq 5/20"));
            EXPECT_TRUE(logged("reset 1"));
        } else if (step > 0) {
            EXPECT_FALSE(logged("kill 1")) << step;
        }
        EXPECT_TRUE(logged("spawn 1"));
    }
    std::vector<int> want = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    EXPECT_EQ(frames, want);
    // Step 10 posed frame 0 again, and the node already holds the next frame, 1.
    EXPECT_EQ(node->frame, 1);
}

TEST_F(ObjectResourcesTest, SwitchStopsLoopingVoiceAndStartsNewAnimation)
{
    anims[0]->sound = 9;
    // soundFrame 0 makes the sample start on the very first step.
    anims[0]->animFlags |= ANIM_SOUND_LOADED | (1 << 9); // sound mode 1
    anims[0]->soundFrame = 0;
    animateEntity(&entity, 1, 1);
    EXPECT_TRUE(logged("play 9 mode 1"));
    EXPECT_TRUE(node->nodeFlags & NODE_VOICE);
    animateEntity(&entity, 1, 1);
    // The second step only refreshes the running voice 3 instead of playing again.
    EXPECT_TRUE(logged("update 3"));

    animLog.calls.clear();
    // Changing node->anim away from the one playing forces the switch on the next step.
    node->anim = 1;
    animateEntity(&entity, 1, 1);
    // Expected order: stop the looping voice, kill the old child group, start the new sequence,
    // reset the new group, pose frame 0, spawn the new group.
    std::vector<std::string> want = {"stop 3", "kill 1", "seq 5/21", "reset 2", "frame 0", "spawn 2"};
    EXPECT_EQ(animLog.calls, want);
    EXPECT_FALSE(node->nodeFlags & NODE_VOICE);
    EXPECT_EQ(node->prevAnim, 1);
}

TEST_F(ObjectResourcesTest, SampleStartsAtItsFrameThenOnlyUpdates)
{
    anims[0]->sound = 4;
    anims[0]->animFlags |= ANIM_SOUND_LOADED;
    // With frames 0 to 5 over six steps, the sample plays once at frame 3 and is updated at frames
    // 4 and 5, hence two updates.
    anims[0]->soundFrame = 3;
    int plays = 0, updates = 0;
    for (int step = 0; step < 6; ++step) {
        animLog.calls.clear();
        animateEntity(&entity, 1, 1);
        if (logged("play 4 mode 0")) {
            ++plays;
            EXPECT_TRUE(logged("frame 3"));
        }
        if (logged("update 3"))
            ++updates;
    }
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(updates, 2);
}

TEST_F(ObjectResourcesTest, OutOfViewCountsFramesWithoutPosing)
{
    entity.flags |= ENTITY_FLAG_OUT_OF_VIEW;
    // createCtrlSlots fills in anims[0]->ctrlChain, which the next line relies on to reach the new
    // slot.
    registerController(fakeCtrl, "ANM_TEST", CTRL_ANM);
    int cc = createCtrlSlots(1, entity.objectChain, 0);
    ASSERT_GE(cc, 0);
    getCtrlSlot(anims[0]->ctrlChain, 0)->fn = fakeCtrl;
    // Out of view the frame still advances once per step, so three steps end at frame 3 with no
    // frame posted to the object.
    for (int step = 0; step < 3; ++step)
        animateEntity(&entity, 1, 1);
    EXPECT_EQ(node->frame, 3);
    EXPECT_EQ(node->length, animLog.recordLength);
    for (const std::string &c : animLog.calls)
        EXPECT_NE(c.rfind("frame", 0), 0u) << c;
    EXPECT_EQ(animLog.ctrlRuns, 3);
    EXPECT_TRUE(logged("spawn 1"));
    // Without children no spawn and no controllers.
    animLog.calls.clear();
    // The second argument 0 skips both the child spawn and the controller, so ctrlRuns stays at 3.
    animateEntity(&entity, 0, 1);
    EXPECT_FALSE(logged("spawn 1"));
    EXPECT_EQ(animLog.ctrlRuns, 3);
}

TEST_F(ObjectResourcesTest, NotLoadedKeepsFrameZeroAndStatusShowsShapes)
{
    // Leaving out ANIM_LOADED means no sequence or frame is ever set, so frame and length stay 0.
    anims[0]->animFlags = static_cast<uint16_t>(ANIM_USED | (2 << 2)); // not loaded, box body
    entity.status = 0x70;
    animateEntity(&entity, 1, 1);
    EXPECT_EQ(node->frame, 0);
    EXPECT_EQ(node->length, 0);
    EXPECT_EQ(entity.status & 0x70, 0x10u);
    animLog.calls.clear();
    animateEntity(&entity, 1, 1);
    // On the second step only the child services run; no seq or frame entry appears for an
    // unloaded animation.
    std::vector<std::string> want = {"kill 1", "reset 1", "spawn 1"};
    EXPECT_EQ(animLog.calls, want);
}

TEST_F(ObjectResourcesTest, EnvironmentPicksAnimationAndConsoleVariantSkipsIt)
{
    object->envFn = fakeEnv;
    animLog.envAnim = 1;
    animateEntity(&entity, 1, 1);
    // The environment's pick lands both in the node and in the object's startAnim.
    EXPECT_EQ(node->anim, 1);
    EXPECT_EQ(object->startAnim, 1);
    animLog.envAnim = 0;
    // The console variant does not ask the environment, so the 0 returned now changes nothing.
    animateEntityConsoleShown(&entity);
    EXPECT_EQ(node->anim, 1);
}

TEST_F(ObjectResourcesTest, TrampolineCallsNodeControllerWithTheObject)
{
    // Static because a captureless lambda is needed to convert to the nodeFn function pointer.
    static void *seen;
    anims[0]->nodeFn = [](Entity *, NodeSlot *, void *arg) {
        seen = arg;
        return 7;
    };
    animateEntity(&entity, 1, 1);
    EXPECT_TRUE(logged("seq 5/20 cb"));
    EXPECT_TRUE(logged("frame 0 ctx"));
    // Null object and context give 0 without calling any controller.
    EXPECT_EQ(nodeControllerTrampoline(nullptr, nullptr), 0);
    ZnObject dummy{};
    // Context holds entity, node and object pointers in that order; the trampoline passes the
    // object it is given to nodeFn and returns its result, 7.
    struct Context {
        Entity *e;
        NodeSlot *n;
        ObjectSlot *o;
    } context{&entity, node, object};
    EXPECT_EQ(nodeControllerTrampoline(&dummy, &context), 7);
    EXPECT_EQ(seen, &dummy);
}

TEST_F(ObjectResourcesTest, SelectAnimationByStateModes)
{
    // An invalid handle selects animation 0.
    EXPECT_EQ(selectAnimationByState(-1, ~0ull), 0);
    int h = createMask("sel", 5);
    ASSERT_GE(h, 0);
    const MaskSlot *m = getMask(h);
    // A mask of 5 uses mode 0, two words per state bit; the 100-mask below uses mode 1 with four
    // words.
    ASSERT_EQ(maskMode(*m), 0);
    for (int i = 0; i < 64; ++i) {
        m->data[2 * i] = ~0ull;
        m->data[2 * i + 1] = ~0ull;
    }
    EXPECT_EQ(selectAnimationByState(h, 0), 0);
    // Row 2 (state bit 2) now allows only animation 2.
    m->data[2 * 2] = 0b100;
    EXPECT_EQ(selectAnimationByState(h, 1u << 2), 2);
    m->data[2 * 2] = 1ull << 7; // beyond the count: none
    EXPECT_EQ(selectAnimationByState(h, 1u << 2), 0);

    int h1 = createMask("wide", 100);
    ASSERT_GE(h1, 0);
    const MaskSlot *w = getMask(h1);
    ASSERT_EQ(maskMode(*w), 1);
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 4; ++k)
            w->data[4 * i + k] = ~0ull;
    w->data[4 * 3 + 0] = 0;          // state bit 3 set: nothing in the low half
    w->data[4 * 3 + 1] = 1ull << 6;  // ... and animation 70 in the high half
    // Word 1 of row 3 covers animations 64 to 127, so its bit 6 means animation 70.
    EXPECT_EQ(selectAnimationByState(h1, 1u << 3), 70);
    EXPECT_EQ(selectAnimationByState(h1, 0), 0);
}

TEST_F(ObjectResourcesTest, ChildNodeLookupsRefuseBadArguments)
{
    char name[ZN_NAME_SIZE] = "x";
    EXPECT_EQ(getChildNodeId(-1, 0), -1);
    EXPECT_EQ(getChildNodeId(3, -1), -1);
    EXPECT_EQ(findChildNodeId(-1, 0), -1);
    // Each bad argument returns -1; a failed name lookup with a buffer writes "None" into it.
    EXPECT_EQ(getChildNodeName(nullptr, 0, 0), -1);
    EXPECT_EQ(getChildNodeName(name, -1, 0), -1);
    EXPECT_STREQ(name, "None");
    std::strcpy(name, "x");
    EXPECT_EQ(getChildNodeNameOrNone(name, 0, -2), -1);
    EXPECT_STREQ(name, "None");
    EXPECT_EQ(getChildNodeNameOrNone(nullptr, 0, 0), -1);
}

std::string printed;
void capture(const char *text) { printed += text; }

TEST_F(ObjectResourcesTest, SceneLoadErrorTexts)
{
    setEntityPrintFn(capture);
    struct Row {
        int code;
        const char *text;
    };
    const Row rows[] = {
        {-1023, "invalid filename:a\n"},
        {-1021, "file not found:a\n"},
        {-1020, "a is not a valid .znscene file!!\n"},
        {-1019, "a as a wrong version number!!\n"},
        {-1018, "no more scene slots to load a\n"},
        {-1017, "cannot properly load scene header data!\n"},
        {-1016, "cannot properly load scene materials data!\n"},
        {-1015, "cannot properly load scene objects data!\n"},
        {-1014, "cannot properly load scene sequences data!\n"},
        {-1022, "undefined error!\n"},
        {5, "undefined error!\n"},
    };
    for (const Row &r : rows) {
        printed.clear();
        printSceneLoadError(r.code, "a");
        EXPECT_EQ(printed, r.text) << r.code;
    }
    // A null name on -1021 prints both the invalid filename line and the file not found line, with
    // empty names.
    printed.clear();
    printSceneLoadError(-1021, nullptr);
    EXPECT_EQ(printed, "invalid filename:\nfile not found:\n");
    printed.clear();
    // The name is printed as text, never used as a format.
    printSceneLoadError(-1020, "%n%s");
    EXPECT_EQ(printed, "%n%s is not a valid .znscene file!!\n");
}

TEST_F(ObjectResourcesTest, MissingFilesLeaveHandlesNegative)
{
    setEntityPrintFn(capture);
    std::snprintf(object->sceneName, sizeof object->sceneName, "nosuchscene");
    std::snprintf(object->maskName, sizeof object->maskName, "nosuchmask");
    std::snprintf(anims[0]->animName, sizeof anims[0]->animName, "nosuchanim");
    loadObjectSlotResources(entity.objectChain);
    EXPECT_LT(object->scene, 0);
    EXPECT_EQ(object->object, -1);
    EXPECT_EQ(object->mask, -1);
    EXPECT_EQ(anims[0]->animHandle, -1);
    EXPECT_FALSE(anims[0]->animFlags & ANIM_LOADED);
    EXPECT_EQ(anims[0]->sound, -1);
    // envFn is looked up from envId even when every file is missing.
    EXPECT_EQ(object->envFn, getControllerById(object->envId, CTRL_ENV));
    unloadObjectSlotResources(entity.objectChain);
    EXPECT_EQ(object->scene, -1);
}

struct RespawnEntity : Entity {
    int spawns = 0, removes = 0;
    // Counts calls and overwrites position and orientation, so the test can see that respawnEntity
    // puts the old values back afterwards.
    int spawn() override
    {
        ++spawns;
        position = Vec4{0, 0, 0, 1};
        orientation = PackedQuat{};
        return 0;
    }
    int remove() override
    {
        ++removes;
        return 0;
    }
};

TEST_F(ObjectResourcesTest, RespawnKeepsPositionAndOrientations)
{
    RespawnEntity e{};
    e.objectChain = -1;
    e.nodeChain = -1;
    e.position = Vec4{1, 2, 3, 1};
    e.orientation = PackedQuat{1, 2, 3, 4};
    e.animOrientation = PackedQuat{5, 6, 7, 8};
    // Expects exactly one remove and one spawn, with position and both orientations kept from
    // before.
    respawnEntity(&e);
    EXPECT_EQ(e.spawns, 1);
    EXPECT_EQ(e.removes, 1);
    EXPECT_EQ(e.position.y, 2.0f);
    EXPECT_EQ(e.orientation.w, 4);
    EXPECT_EQ(e.animOrientation.x, 5);
}

} // namespace
