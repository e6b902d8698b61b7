// Scene slots, objects copied into scenes and removed, mesh and material
// references, and the pool counters returning to their start.
#include "engine_fixture.h"

#include "engine/mesh.h"
#include "engine/sequence.h"

namespace enginetest {
namespace {

using SceneTest = EngineTest;

// Snapshot of every pool counter plus the reference count of global material 0; the defaulted
// equality lets a test compare its end state with its start in one check.
struct Counters {
    int scenes, objects, groups, materials, materialNodes, sequences, sequenceNodes;
    int defaultRefs;
    bool operator==(const Counters &) const = default;
};

Counters counters()
{
    // Groups are counted by scanning the first config.maxLists group entries for ZN_GROUP_USED,
    // while every other field is read straight from engineState.
    const EngineState &e = engineState;
    int live = 0;
    for (int i = 0; i < e.config.maxLists; ++i)
        if (e.groups[i].flags & ZN_GROUP_USED)
            ++live;
    return Counters{e.scenesUsed, e.objectsUsed, live, e.materialsUsed, e.materialNodesUsed,
                    e.sequencesUsed, e.sequenceNodesUsed, engineState.materials[0].references};
}

// Four scene slots exist: the fifth znNewScene gives -1. After slot 1 is freed, the next
// znNewScene hands back 1, so a freed slot is reused before any later one.
TEST_F(SceneTest, SlotsRotateAndRefuseWhenFull)
{
    EXPECT_EQ(znNewScene(), 0);
    EXPECT_EQ(znNewScene(), 1);
    EXPECT_EQ(znNewScene(), 2);
    EXPECT_EQ(znNewScene(), 3);
    EXPECT_EQ(znNewScene(), -1);
    EXPECT_EQ(engineState.scenesUsed, 4);
    znUnloadScene(1);
    znUnloadScene(4);  // out of range
    znUnloadScene(-1);
    znUnloadScene(1); // already free
    // Only the first unload of slot 1 counts: 4 - 1 = 3. The out-of-range indices 4 and -1 and the
    // second unload of 1 change nothing.
    EXPECT_EQ(engineState.scenesUsed, 3);
    EXPECT_EQ(znGetScene(1), nullptr);
    EXPECT_EQ(znNewScene(), 1);
    ZnScene *s = znGetScene(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->camera, -1);
    EXPECT_EQ(s->state, ZN_SCENE_USED);
    EXPECT_EQ(znGetScene(4), nullptr);
    znUnloadAllScenes();
    EXPECT_EQ(engineState.scenesUsed, 0);

    // znSetCurrentScene returns its argument even for 9, which is past the four slots, yet the
    // getter then reports -1; an in-range 2 is kept as given.
    EXPECT_EQ(znSetCurrentScene(9), 9);
    EXPECT_EQ(znGetCurrentScene(), -1);
    EXPECT_EQ(znSetCurrentScene(2), 2);
    EXPECT_EQ(znGetCurrentScene(), 2);
}

// Builds a chain of four objects under "ship" and copies it into a second scene. Each object gets
// one group of 3 vertices, so the copy totals 4 mesh objects, 4 groups and 4 * 3 = 12 vertices.
TEST_F(SceneTest, CopyingAChainTakesASlotPerObject)
{
    const Counters start = counters();
    int source = znNewScene();
    int target = znNewScene();
    int top = makeSceneObject(source, "ship");
    int wing = chainObject(top, "wing");
    int gun = chainObject(top, "gun", -1, -1);
    int flag = chainObject(top, "flag");
    // childIndex and siblingIndex are chain positions (1 is wing, 2 gun, 3 flag) that
    // znLinkObjectTree turns into the child and sibling pointers checked just below.
    engineState.objects[top].childIndex = 1;
    engineState.objects[wing].siblingIndex = 2;
    engineState.objects[gun].childIndex = 3;
    znLinkObjectTree(&engineState.objects[top]);
    for (int o : {top, wing, gun, flag}) {
        addGroup(o, ZN_DEFAULT_MATERIAL_INDEX, 3);
        finishMesh(source, o);
    }
    EXPECT_EQ(engineState.objects[top].child, &engineState.objects[wing]);
    EXPECT_EQ(engineState.objects[gun].child, &engineState.objects[flag]);

    int copy = znAddObjectToScene(target, top);
    ASSERT_GE(copy, 0);
    ZnScene *t = znGetScene(target);
    EXPECT_EQ(t->topObjects, 1);
    EXPECT_EQ(t->meshObjects, 4);
    EXPECT_EQ(t->vertices, 12u);
    EXPECT_EQ(t->groups, 4);
    EXPECT_EQ(t->triangleListGroups, 4);
    // Four originals plus four copies: the copy takes one object slot per chain member, top
    // included.
    EXPECT_EQ(engineState.objectsUsed, 8);
    // The copies share the groups, and the tree links point into the copy.
    ZnObject *c = znGetObject(copy);
    EXPECT_EQ(c->index, copy);
    EXPECT_TRUE(c->stateFlags & ZN_OBJECT_TOP_LEVEL);
    EXPECT_EQ(c->chainCount, 3);
    EXPECT_EQ(c->firstGroup, engineState.objects[top].firstGroup);
    // The original and the copy point at the same group, so its reference count is 2.
    EXPECT_EQ(znGroupReferences(c->firstGroup), 2);
    ZnObject *cWing = c->next, *cGun = cWing->next, *cFlag = cGun->next;
    EXPECT_EQ(cFlag->next, nullptr);
    EXPECT_EQ(c->child, cWing);
    EXPECT_EQ(cWing->sibling, cGun);
    EXPECT_EQ(cGun->child, cFlag);
    EXPECT_FALSE(cWing->stateFlags & ZN_OBJECT_TOP_LEVEL);
    EXPECT_STREQ(cFlag->name, "flag");
    // Matrices are not shared: each copied object gets its own storage.
    EXPECT_NE(cFlag->matrices, engineState.objects[flag].matrices);
    // Global material 0 counted once per group of each copy.
    EXPECT_EQ(engineState.materials[0].references, 1 + 4 + 4);

    // Unloading the copy drops the shared group back to one reference. Unloading the source then
    // returns every counter, material 0's references included, to its start value.
    znUnloadScene(target);
    EXPECT_EQ(znGroupReferences(engineState.objects[top].firstGroup), 1);
    znUnloadScene(source);
    EXPECT_EQ(counters(), start);
    EXPECT_EQ(znGetObject(copy), nullptr);
}

// Scene 4 and object 32 lie past the ends of their pools. Scene 3 and object 5 are in range but
// not in use, and none of these calls allocates an object.
TEST_F(SceneTest, AddingRefusesBadArgumentsAndAFullPool)
{
    int scene = znNewScene();
    int top = makeSceneObject(scene, "a");
    EXPECT_EQ(znAddObjectToScene(scene, 32), -1);
    EXPECT_EQ(znAddObjectToScene(4, top), -1);
    EXPECT_EQ(znAddObjectToScene(3, top), -1); // scene not in use
    EXPECT_EQ(znAddObjectToScene(scene, 5), -1); // object not in use
    EXPECT_EQ(engineState.objectsUsed, 1);

    // Fill the pool but two slots, then copy a chain of three.
    chainObject(top, "b");
    chainObject(top, "c");
    int filler = znNewScene();
    // The loop stops with 30 objects used and two slots free. Copying the three-object chain of
    // top therefore runs out after two copies.
    while (engineState.objectsUsed < 30)
        ASSERT_GE(makeSceneObject(filler, "x"), 0);
    EXPECT_EQ(znAddObjectToScene(scene, top), -1);
    // The partial copy stays, its chain cut to what was copied.
    ZnScene *s = znGetScene(scene);
    // Two top-level objects: the original "a" and the partial copy, which is the second node of
    // the scene's object list.
    EXPECT_EQ(s->topObjects, 2);
    ZnObject *partial = s->objects->next->object;
    // chainCount counts the objects after the top one (3 for the four-object ship above). The
    // partial copy holds top plus one object, so it is 1 and its chain ends after next.
    EXPECT_EQ(partial->chainCount, 1);
    EXPECT_EQ(partial->next->next, nullptr);
    znUnloadAllScenes();
    EXPECT_EQ(engineState.objectsUsed, 0);
}

// Removal needs a top-level object that belongs to the given scene. The three bad calls leave both
// objects, and removing top frees it together with its chained object (2 -> 0).
TEST_F(SceneTest, RemovingNeedsATopLevelObjectOfTheScene)
{
    int a = znNewScene();
    int b = znNewScene();
    int top = makeSceneObject(a, "top");
    int chained = chainObject(top, "sub");
    znRemoveObjectFromScene(a, chained); // not top-level
    znRemoveObjectFromScene(b, top);     // not in that scene
    znRemoveObjectFromScene(a, 32);
    EXPECT_EQ(engineState.objectsUsed, 2);
    znRemoveObjectFromScene(a, top);
    EXPECT_EQ(engineState.objectsUsed, 0);
    EXPECT_EQ(znGetScene(a)->topObjects, 0);
    EXPECT_EQ(znGetScene(a)->objects, nullptr);
    EXPECT_EQ(znGetObject(chained), nullptr);
}

// Material references are counted once per scene that uses the material, not once per group: brick
// sits in three groups of proto but has one reference. Each scene's material node keeps its own
// group count in word >> 1.
TEST_F(SceneTest, SceneMaterialListsCountReferences)
{
    const Counters start = counters();
    int brick = makeMaterial("brick");
    int glass = makeMaterial("glass");
    int one = znNewScene();
    int two = znNewScene();
    int proto = znNewScene();
    int p = makeSceneObject(proto, "proto");
    addGroup(p, brick, 3);
    addGroup(p, brick, 3);
    addGroup(p, glass, 3);
    int q = makeSceneObject(proto, "other");
    addGroup(q, brick, 3);
    ZnScene *protoScene = znGetScene(proto);
    finishMesh(proto, p);
    finishMesh(proto, q);
    EXPECT_EQ(protoScene->materialCount, 2);
    EXPECT_EQ(protoScene->materials->word >> 1, 3); // brick: three groups
    EXPECT_EQ(engineState.materials[brick].references, 1);

    ASSERT_GE(znAddObjectToScene(one, p), 0);
    ASSERT_GE(znAddObjectToScene(two, p), 0);
    int inTwo = znAddObjectToScene(two, q);
    ASSERT_GE(inTwo, 0);
    // brick is referenced by proto, one and two, so 3. glass, reached only through p, is also in
    // all three scenes.
    EXPECT_EQ(engineState.materials[brick].references, 3);
    EXPECT_EQ(engineState.materials[glass].references, 3);
    EXPECT_EQ(znGetScene(two)->materialCount, 2);
    // In scene two the copy of p brings two brick groups and the copy of q one, giving 3. Removing
    // q's copy drops the count to 2.
    EXPECT_EQ(znGetScene(two)->materials->word >> 1, 3);

    // Removing one object drops references, the node stays while used.
    znRemoveObjectFromScene(two, inTwo);
    EXPECT_EQ(znGetScene(two)->materials->word >> 1, 2);
    // The material stays loaded while any scene still refers to it. After proto, the last user, is
    // unloaded, both materials are gone.
    znUnloadScene(two);
    EXPECT_EQ(engineState.materials[brick].references, 2);
    EXPECT_NE(znGetMaterial(brick), nullptr);
    znUnloadScene(one);
    znUnloadScene(proto);
    EXPECT_EQ(znGetMaterial(brick), nullptr);
    EXPECT_EQ(znGetMaterial(glass), nullptr);
    Counters end = counters();
    EXPECT_EQ(end.materials, start.materials);
    EXPECT_EQ(end, start);
}

// Builds by hand a sequence shared with two references and one scene node pointing at it.
// Releasing the scene's sequences frees the node and drops the sequence to one reference; the
// explicit release then frees the sequence.
TEST_F(SceneTest, UnloadingReleasesSequences)
{
    const Counters start = counters();
    int scene = znNewScene();
    int s = znAllocSequence();
    ASSERT_GE(s, 0);
    ZnSequence *seq = &engineState.sequences[s];
    *seq = ZnSequence{};
    seq->state = ZN_SEQUENCE_USED;
    seq->references = 2; // shared with another scene
    seq->index = static_cast<int16_t>(s);
    ZnSequenceNode *node = znAllocSequenceNode();
    ASSERT_NE(node, nullptr);
    node->sequence = static_cast<int16_t>(s);
    node->flags = ZN_SEQUENCE_NODE_USED;
    ZnScene *record = znGetScene(scene);
    record->sequences = node;
    record->sequenceCount = 1;
    EXPECT_EQ(znLastSequenceNode(record), node);
    znReleaseSceneSequences(scene);
    EXPECT_EQ(record->sequenceCount, 0);
    EXPECT_EQ(seq->references, 1);
    EXPECT_EQ(engineState.sequenceNodesUsed, 0);
    znReleaseSequence(s);
    EXPECT_EQ(znGetSequence(s), nullptr);
    znReleaseSequence(s); // ignored
    znUnloadScene(scene);
    EXPECT_EQ(counters(), start);
}

// Each track takes 2 position keys in 16 bytes and 3 hidden keys in 6 bytes, 22 bytes in all.
// After tracks 0 and 2 are freed, track 1's keys are moved to the start of key memory with their
// contents intact.
TEST_F(SceneTest, FreedTracksGiveBackTheirKeys)
{
    // Three tracks with keys; the outer two are freed, the middle one stays.
    int tracks[3];
    uint8_t *keys[3];
    for (int i = 0; i < 3; ++i) {
        tracks[i] = znAllocKeyframe();
        ASSERT_EQ(tracks[i], i);
        ZnKeyframe *k = &engineState.keyframes[i];
        k->flags = ZN_KEYFRAME_USED;
        k->counts[ZN_KEYS_POSITION] = 2;
        k->keys[ZN_KEYS_POSITION] = keys[i] = znAllocKeys(2, 0);
        k->counts[ZN_KEYS_HIDDEN] = 3;
        k->keys[ZN_KEYS_HIDDEN] = znAllocKeys(3, 7);
        // One memset covers the 16 position bytes and the 6 hidden bytes placed after them, so
        // this relies on the two blocks of a track being contiguous.
        std::memset(keys[i], 0x10 + i, 16 + 6);
    }
    EXPECT_EQ(engineState.keyUsed, 3 * 22);
    int object = znAllocObject();
    // The object's position cursor points 8 bytes into track 2's keys, which are about to be
    // freed; it is cleared again at the end of the test.
    engineState.objects[object].keyCursors[ZN_KEYS_POSITION] = keys[2] + 8;
    ZnKeyframe *first = &engineState.keyframes[0];
    ZnKeyframe *last = &engineState.keyframes[2];
    // With no next links, each znFreeKeyframeChain call frees exactly one track.
    first->next = nullptr;
    last->next = nullptr;
    znFreeKeyframeChain(last);
    znFreeKeyframeChain(first);
    EXPECT_EQ(engineState.keyUsed, 22);
    EXPECT_EQ(engineState.keyframesUsed, 1);
    ZnKeyframe *middle = &engineState.keyframes[1];
    EXPECT_EQ(middle->keys[ZN_KEYS_POSITION], engineState.keyMemory);
    EXPECT_EQ(middle->keys[ZN_KEYS_POSITION][0], 0x11);
    EXPECT_EQ(middle->keys[ZN_KEYS_HIDDEN], engineState.keyMemory + 16);
    EXPECT_EQ(first->keys[ZN_KEYS_POSITION], nullptr);
    EXPECT_EQ(first->counts[ZN_KEYS_HIDDEN], 0);
    // A zero-key request and an oversized one both give null.
    EXPECT_EQ(znAllocKeys(0, 0), nullptr);
    EXPECT_EQ(znAllocKeys(1000, 0), nullptr);
    engineState.objects[object].keyCursors[ZN_KEYS_POSITION] = nullptr;
}

} // namespace
} // namespace enginetest
