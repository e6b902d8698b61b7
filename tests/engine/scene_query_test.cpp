// Accessors and walks over scenes, chains, sequences and materials.
#include "engine_fixture.h"

#include <string>

#include "engine/sequence.h"

namespace enginetest {
namespace {

// Shared by collect and collectNamed; SetUp clears it before each test.
std::vector<int> visited;
// SetUp sets this to -1, so collect's decrements never reach zero and a walk runs to its end;
// setting it to 1 stops a walk after its first call.
int stopAfter;

// Returns zero, which asks the walk to stop, once the decremented stopAfter reaches 0; with
// stopAfter = 2 the second call returns 0.
int collect(int index)
{
    visited.push_back(index);
    return --stopAfter != 0;
}

std::vector<std::string> names;
// Always returns 1, so every chain member is visited; the name is copied into a std::string.
int collectNamed(int index, const char *name)
{
    visited.push_back(index);
    names.emplace_back(name);
    return 1;
}

// The listener is the first member, so the listener pointer a walk passes back has the same
// address as its Recorder.
struct Recorder {
    ZnLoadListener listener;
    std::vector<std::pair<int, int>> calls; // slot, index
};

// Slot tells which of the six listener callbacks a walk chose; each call stores the slot with the
// index.
template <int Slot> int record(ZnLoadListener *self, int index)
{
    reinterpret_cast<Recorder *>(self)->calls.emplace_back(Slot, index);
    return 1;
}

Recorder makeRecorder()
{
    Recorder r{};
    // Each callback records a different slot from 0 to 5, so a test can tell which callback a walk
    // used.
    r.listener = ZnLoadListener{record<0>, record<1>, record<2>, record<3>, record<4>, record<5>};
    return r;
}

class QueryTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        visited.clear();
        names.clear();
        stopAfter = -1;
        scene_ = znNewScene();
        // Three top-level objects; the second chains a camera and a light.
        first_ = makeSceneObject(scene_, "first");
        second_ = makeSceneObject(scene_, "second");
        camera_ = chainObject(second_, "eye");
        light_ = chainObject(second_, "lamp");
        third_ = makeSceneObject(scene_, "third");
        // Kind flags are set directly: first and third are top-level lights, eye and lamp are
        // chained under second.
        engineState.objects[camera_].kindFlags = ZN_OBJECT_CAMERA;
        engineState.objects[light_].kindFlags = ZN_OBJECT_LIGHT;
        engineState.objects[first_].kindFlags = ZN_OBJECT_LIGHT;
        engineState.objects[third_].kindFlags = ZN_OBJECT_LIGHT;
    }
    int scene_, first_, second_, camera_, light_, third_;
};

TEST_F(QueryTest, AccessorsRefuseOutOfRangeAndUnusedRecords)
{
    EXPECT_EQ(znGetObject(first_), &engineState.objects[first_]);
    // The out-of-range indices rest on the pool sizes the fixture sets up.
    EXPECT_EQ(znGetObject(32), nullptr);
    EXPECT_EQ(znGetObject(-1), nullptr);
    EXPECT_EQ(znGetScene(4), nullptr);
    EXPECT_EQ(znGetScene(-1), nullptr);
    // No sequence has been allocated yet, so index 0 is in range but unused.
    EXPECT_EQ(znGetSequence(0), nullptr);
    EXPECT_EQ(znGetSequence(8), nullptr);
    EXPECT_EQ(znGetMaterial(16), nullptr);
    // Removal leaves the record unused, so the accessor refuses it.
    znRemoveObjectFromScene(scene_, third_);
    EXPECT_EQ(znGetObject(third_), nullptr);
}

TEST_F(QueryTest, MaterialChannelsCountFileAndExtraChannels)
{
    // One file channel plus one extra channel gives a count of two, so index 2 is refused.
    int m = makeMaterial("two", 1u << ZN_MATERIAL_FILE_CHANNELS_SHIFT | 1u << ZN_MATERIAL_EXTRA_CHANNELS_SHIFT);
    int c0 = znAllocChannel();
    int c1 = znAllocChannel();
    ZnMaterialChannel *a = &engineState.channels[c0];
    ZnMaterialChannel *b = &engineState.channels[c1];
    a->flags = b->flags = ZN_CHANNEL_USED;
    // The channel list is linked by hand; an index is reached by following next from firstChannel.
    engineState.materials[m].firstChannel = a;
    a->next = b;
    EXPECT_EQ(znGetMaterialChannel(m, 0), a);
    EXPECT_EQ(znGetMaterialChannel(m, 1), b);
    EXPECT_EQ(znGetMaterialChannel(m, 2), nullptr);
    EXPECT_EQ(znGetMaterialChannel(m, -1), nullptr);
    EXPECT_EQ(znGetMaterialChannel(9, 0), nullptr);
}

TEST_F(QueryTest, SceneObjectsInListOrderUntilACallbackStops)
{
    znForEachSceneObject(scene_, collect);
    EXPECT_EQ(visited, (std::vector<int>{first_, second_, third_}));
    visited.clear();
    stopAfter = 1;
    znForEachSceneObject(scene_, collect);
    EXPECT_EQ(visited.size(), 1u);
    visited.clear();
    // A null callback visits nothing, as does scene 3 (unused) or 4 (out of range).
    znForEachSceneObject(scene_, nullptr);
    znForEachSceneObject(3, collect); // unused scene
    znForEachSceneObject(4, collect);
    EXPECT_TRUE(visited.empty());

    Recorder r = makeRecorder();
    znVisitSceneObjects(scene_, &r.listener);
    ASSERT_EQ(r.calls.size(), 3u);
    // Only the three top-level objects are reported; chained ones are skipped.
    EXPECT_EQ(r.calls[1], std::make_pair(0, second_));
}

TEST_F(QueryTest, ChainWalksGiveIndicesAndNames)
{
    // The walk gives the head object first, then its chain in link order.
    znForEachChainObject(second_, collectNamed);
    EXPECT_EQ(visited, (std::vector<int>{second_, camera_, light_}));
    EXPECT_EQ(names, (std::vector<std::string>{"second", "eye", "lamp"}));
    visited.clear();
    znForEachChainObject(20, collectNamed);
    EXPECT_TRUE(visited.empty());

    Recorder r = makeRecorder();
    znVisitChainObjects(second_, &r.listener);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0], std::make_pair(0, second_));
    EXPECT_EQ(r.calls[1], std::make_pair(1, camera_));
    EXPECT_EQ(r.calls[2], std::make_pair(1, light_));
}

TEST_F(QueryTest, LightAndCameraWalksFollowChains)
{
    znForEachLightObject(scene_, collect, 0);
    // The chained light comes after the second object and before the third.
    EXPECT_EQ(visited, (std::vector<int>{first_, light_, third_}));
    visited.clear();
    // With mode 1 the first argument is an object, and only its chain is searched.
    znForEachLightObject(second_, collect, 1);
    EXPECT_EQ(visited, (std::vector<int>{light_}));
    visited.clear();
    // Mode 2 visits nothing from this scene, for lights or cameras.
    znForEachLightObject(scene_, collect, 2);
    znForEachCameraObject(scene_, collect, 2);
    EXPECT_TRUE(visited.empty());
    znForEachCameraObject(scene_, collect, 0);
    EXPECT_EQ(visited, (std::vector<int>{camera_}));
    visited.clear();
    stopAfter = 2;
    znForEachLightObject(scene_, collect, 0);
    EXPECT_EQ(visited.size(), 2u);

    Recorder r = makeRecorder();
    znVisitLightObjects(scene_, &r.listener, 0);
    znVisitCameraObjects(second_, &r.listener, 1);
    ASSERT_EQ(r.calls.size(), 4u);
    // The three lights come first, reported through slot 2; the camera from the chain walk follows
    // through slot 1.
    EXPECT_EQ(r.calls[2], std::make_pair(2, third_));
    EXPECT_EQ(r.calls[3], std::make_pair(1, camera_));
}

TEST_F(QueryTest, MaterialsBySceneOrWholePool)
{
    int brick = makeMaterial("brick");
    int glass = makeMaterial("glass");
    int other = znNewScene();
    int o = makeSceneObject(other, "user");
    addGroup(o, glass, 3);
    addGroup(o, brick, 3);
    finishMesh(other, o);
    znForEachMaterial(other, collect, 0);
    // Scene order follows the order the groups were added, glass before brick.
    EXPECT_EQ(visited, (std::vector<int>{glass, brick}));
    visited.clear();
    // The whole-pool walk goes in index order and includes materials 0 to 2 already in the pool.
    znForEachMaterial(ZN_ALL_MATERIALS, collect, 7);
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, brick, glass}));
    visited.clear();
    znForEachMaterial(other, collect, 1);
    EXPECT_TRUE(visited.empty());
    Recorder r = makeRecorder();
    znVisitMaterials(other, &r.listener, 0);
    EXPECT_EQ(r.calls.size(), 2u);
    // Materials are reported through slot 4.
    EXPECT_EQ(r.calls[0].first, 4);
}

TEST_F(QueryTest, SceneSequencesInListOrder)
{
    ZnScene *s = znGetScene(scene_);
    // Appending through a pointer to the last next field keeps list order the same as allocation
    // order.
    ZnSequenceNode **link = &s->sequences;
    for (int i = 0; i < 2; ++i) {
        int index = znAllocSequence();
        // State and references are set so the accessor and walks treat the sequence as live.
        engineState.sequences[index].state = ZN_SEQUENCE_USED;
        engineState.sequences[index].references = 1;
        ZnSequenceNode *node = znAllocSequenceNode();
        node->sequence = static_cast<int16_t>(index);
        node->flags = ZN_SEQUENCE_NODE_USED;
        *link = node;
        link = &node->next;
        // The count is kept in step with the nodes linked.
        ++s->sequenceCount;
    }
    znForEachSceneSequence(scene_, collect);
    EXPECT_EQ(visited, (std::vector<int>{0, 1}));
    Recorder r = makeRecorder();
    znVisitSceneSequences(scene_, &r.listener);
    ASSERT_EQ(r.calls.size(), 2u);
    // Sequences are reported through slot 3; the second node holds sequence 1.
    EXPECT_EQ(r.calls[1], std::make_pair(3, 1));
    EXPECT_NE(znGetSequence(1), nullptr);
}

} // namespace
} // namespace enginetest
