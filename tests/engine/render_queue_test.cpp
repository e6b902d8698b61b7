// Filing into the render queue without drawing: distance levels, bucket
// chains, the item and light-list memories, item flags, hidden objects,
// the camera's matrix and the light slots carried by each item.
#include "engine_fixture.h"

#include "engine/render_queue.h"
#include "raster/raster.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace enginetest {
namespace {

class RenderQueueTest : public EngineTest {
protected:
    // A used scene object with one triangle group of the material, at z.
    int meshObject(int material, float z, const char *name = "o")
    {
        if (scene_ < 0)
            scene_ = znNewScene();
        int o = makeSceneObject(scene_, name);
        addGroup(o, material, 3);
        znSetObjectPosition3(o, 0.0f, 0.0f, z);
        return o;
    }

    static void queue(int o, int byDistance = 1, int mirror = 0)
    {
        znDrawObject(o, 1, 1, byDistance, 0, 0, 0, 0, 0, 0, mirror, mirror, 1);
    }

    static int chainLength(const ZnRenderItem *item)
    {
        int n = 0;
        for (; item; item = item->next)
            ++n;
        return n;
    }

    int scene_ = -1;
};

TEST_F(RenderQueueTest, ItemsLandInTheirDistanceLevel)
{
    struct Case {
        float z;
        int levels;
        int level;
    };
    const Case cases[] = {
        {-300.0f, 3, 0}, {-400.0f, 3, 1}, {-2500.0f, 3, 2}, {-5000.0f, 3, 3},
        {-2500.0f, 1, 1}, {-300.0f, 0, 0}, {-5000.0f, 9, 3}, // the count is clamped to the four heads
    };
    for (const Case &c : cases) {
        znResetBuckets();
        znResetRenderMemories();
        znSetLodCount(c.levels);
        int o = meshObject(ZN_DEFAULT_MATERIAL_INDEX, c.z);
        queue(o);
        for (int level = 0; level < ZN_BUCKET_LEVELS; ++level) {
            const ZnRenderItem *head = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, level);
            EXPECT_EQ(head != nullptr, level == c.level) << "z " << c.z << " levels " << c.levels;
        }
        EXPECT_EQ(znDistanceLevel(c.z), c.level);
    }
    int levels = -1;
    znGetLodCount(&levels);
    EXPECT_EQ(levels, 3);
}

TEST_F(RenderQueueTest, FlatQueueingUsesLevelZeroAndChainsInOrder)
{
    int m = makeMaterial("m");
    int a = meshObject(m, -5000.0f, "a");
    int b = meshObject(m, -300.0f, "b");
    int c = meshObject(m, -2500.0f, "c");
    for (int o : {a, b, c})
        queue(o, 0);
    const ZnRenderItem *head = znGetBucket(m, 0);
    ASSERT_EQ(chainLength(head), 3);
    EXPECT_EQ(head->group, engineState.objects[a].firstGroup);
    EXPECT_EQ(head->next->group, engineState.objects[b].firstGroup);
    EXPECT_EQ(head->next->next->group, engineState.objects[c].firstGroup);
    EXPECT_EQ(head->tail, head->next->next);
    for (int level = 1; level < ZN_BUCKET_LEVELS; ++level)
        EXPECT_EQ(znGetBucket(m, level), nullptr);
    // The item's matrix is a copy of the object's at queueing time.
    EXPECT_FLOAT_EQ(head->matrices[0].m[14], -5000.0f);
    znSetObjectPosition3(a, 0, 0, 1.0f);
    znComputeObjectMatrix(a);
    EXPECT_FLOAT_EQ(head->matrices[0].m[14], -5000.0f);
}

TEST_F(RenderQueueTest, RenderItemMemoryKeepsItsLastRecord)
{
    ZnEngineConfig config = smallConfig();
    config.renderItemMemorySize = 40 * 10;
    znShutdown();
    start(config);
    int o = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f);
    for (int i = 1; i < 12; ++i)
        addGroup(o, ZN_DEFAULT_MATERIAL_INDEX, 3);
    queue(o);
    EXPECT_EQ(engineState.renderItemsUsed, 9);
    EXPECT_EQ(chainLength(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0)), 9);
    EXPECT_EQ(znAllocRenderItem(), nullptr);
    // Emptying the memories gives all nine back and empties the buckets.
    znRenderFrame();
    EXPECT_EQ(engineState.renderItemsUsed, 0);
    EXPECT_EQ(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0), nullptr);
    ZnEngineInfo info;
    znEndFrame();
    znGetEngineInfo(&info);
    EXPECT_EQ(info.renderItemBytesUsed, 0);
}

TEST_F(RenderQueueTest, HiddenRootQueuesOnlyItsVisibleSubObjects)
{
    int root = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f, "root");
    int sub = chainObject(root, "sub");
    int hiddenSub = chainObject(root, "hidden");
    addGroup(sub, ZN_DEFAULT_MATERIAL_INDEX, 3);
    addGroup(hiddenSub, ZN_DEFAULT_MATERIAL_INDEX, 3);
    engineState.objects[root].stateFlags |= ZN_OBJECT_HIDDEN;
    engineState.objects[hiddenSub].stateFlags |= ZN_OBJECT_HIDDEN;
    queue(root);
    const ZnRenderItem *head = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0);
    ASSERT_EQ(chainLength(head), 1);
    EXPECT_EQ(head->group, engineState.objects[sub].firstGroup);
}

TEST_F(RenderQueueTest, ItemFlagsFollowTheArguments)
{
    int root = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f, "root");
    int sub = chainObject(root, "sub");
    addGroup(sub, ZN_DEFAULT_MATERIAL_INDEX, 3);
    const uint8_t colour[4] = {1, 2, 3, 4};
    znSetObjectColor(root, colour);

    // Flat: the root without the mirror flags, its sub-objects with them.
    znDrawObject(root, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0);
    const ZnRenderItem *head = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0);
    ASSERT_EQ(chainLength(head), 2);
    EXPECT_EQ(head->flags & 0x1Fu, ZN_ITEM_COLOUR | ZN_ITEM_ALPHA | ZN_ITEM_UNLIT);
    EXPECT_EQ(head->next->flags & 0x1Fu, 0x1Fu);
    EXPECT_EQ(0, std::memcmp(head->colour, engineState.objects[root].colour, 4));

    znResetBuckets();
    znDrawObject(root, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1);
    head = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0);
    ASSERT_EQ(chainLength(head), 2);
    EXPECT_EQ(head->flags & 0x1Fu, ZN_ITEM_MIRROR_X);
    EXPECT_EQ(head->next->flags & 0x1Fu, ZN_ITEM_MIRROR_X);

    // queue 0 files nothing; an unused or out-of-range object does nothing.
    znResetBuckets();
    znResetRenderMemories();
    znDrawObject(root, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    znDrawObject(-1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    znDrawObject(engineState.config.maxObjects, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(engineState.renderItemsUsed, 0);
}

TEST_F(RenderQueueTest, QueueingTheCameraKeepsItsMatrix)
{
    int cam = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f, "cam");
    Mat4 marked = identityMatrix;
    marked.m[12] = 77.0f;
    engineState.objects[cam].matrices[0] = marked;
    engineState.currentCamera = cam;
    queue(cam);
    EXPECT_EQ(engineState.objects[cam].matrices[0].m[12], 77.0f);
    // The item got the composed matrix, not the saved one.
    const ZnRenderItem *head = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_FLOAT_EQ(head->matrices[0].m[14], -300.0f);
    EXPECT_EQ(head->matrices[0].m[12], 0.0f);
}

TEST_F(RenderQueueTest, ItemsCarryTheLightSlotsOrALightList)
{
    ZnEngineConfig config = smallConfig();
    config.lightListMemorySize = 24 * 16;
    znShutdown();
    start(config);
    int l0 = meshObject(ZN_DEFAULT_MATERIAL_INDEX, 0.0f, "l0");
    int l2 = meshObject(ZN_DEFAULT_MATERIAL_INDEX, 0.0f, "l2");
    int o = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f, "o");
    znSetLight(0, l0, 0, 10);
    znSetLight(1, -128, 0, 20);
    znSetLight(2, l2, 0, 30);

    znDisableState(ZN_SORT_LIGHTS);
    znDrawObject(o, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    const ZnRenderItem *item = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0);
    ASSERT_NE(item, nullptr);
    const int16_t expected[8] = {(int16_t)l0, -128, (int16_t)l2, -1, -1, -1, -1, -1};
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(item->lights.lightObjects[j], expected[j]) << j;

    // Switching the state empties the buckets.
    znEnableState(ZN_SORT_LIGHTS);
    EXPECT_EQ(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0), nullptr);
    znDrawObject(o, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    item = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0);
    ASSERT_NE(item, nullptr);
    const ZnLightListNode *node = item->lights.lightList;
    ASSERT_NE(node, nullptr);
    // The key holds the last slot's intensity first.
    const uint16_t key[8] = {255, 255, 255, 255, 255, 30, 20, 10};
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(node->key[j], key[j]) << j;
    const ZnObject *objects[8] = {&engineState.objects[l0], nullptr, &engineState.objects[l2]};
    int n = 0;
    for (; node; node = node->next, ++n)
        EXPECT_EQ(node->light, objects[n]) << n;
    EXPECT_EQ(n, 8);
}

// Items queued under the same light slots read one list; a slot that
// changes (its light or its intensity) starts a new one. A level's pieces
// are all lit by the same lamps, so its lists take a few nodes, not a list
// for every piece.
TEST_F(RenderQueueTest, ItemsUnderTheSameLightsShareOneList)
{
    ZnEngineConfig config = smallConfig();
    config.maxLights = 4;
    config.lightListMemorySize = 24 * 13; // twelve nodes: three lists
    znShutdown();
    start(config);
    int l0 = meshObject(ZN_DEFAULT_MATERIAL_INDEX, 0.0f, "l0");
    int l1 = meshObject(ZN_DEFAULT_MATERIAL_INDEX, 0.0f, "l1");
    int objects[6];
    for (int &o : objects)
        o = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f);
    znSetLight(0, l0, 0, 10);
    queue(objects[0]);
    queue(objects[1]);
    znSetLight(0, l1, 0, 10); // another light
    queue(objects[2]);
    queue(objects[3]);
    znSetLight(1, -128, 0, 40); // another intensity
    queue(objects[4]);
    znSetLight(0, l0, 0, 10);
    queue(objects[5]);
    std::vector<const ZnLightListNode *> lists;
    for (const ZnRenderItem *item = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0); item; item = item->next)
        lists.push_back(item->lights.lightList);
    ASSERT_EQ(lists.size(), 6u);
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_NE(lists[2], lists[1]);
    EXPECT_EQ(lists[2], lists[3]);
    EXPECT_NE(lists[4], lists[3]);
    // Only the previous list is shared: back to the first lights, a list
    // of their own, until the memory runs out (the fourth list gets none).
    EXPECT_EQ(lists[5], nullptr);
    EXPECT_EQ(engineState.lightListsUsed, 12);
    EXPECT_EQ(lists[0]->light, &engineState.objects[l0]);
    EXPECT_EQ(lists[2]->light, &engineState.objects[l1]);
    const uint16_t key[8] = {255, 255, 40, 10, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(lists[4]->key, key, sizeof key), 0);
}

TEST_F(RenderQueueTest, LightListMemoryRunsOutNodeByNode)
{
    ZnEngineConfig config = smallConfig();
    config.maxLights = 4;
    config.lightListMemorySize = 24 * 6; // five nodes
    znShutdown();
    start(config);
    int a = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f, "a");
    int b = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f, "b");
    int c = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f, "c");
    // Each item under other lights (one more slot switched off), so none
    // shares the previous list.
    int slot = 0;
    for (int o : {a, b, c}) {
        znSetLight(slot, -128, 0, 10 * (slot + 1));
        ++slot;
        queue(o);
    }
    const ZnRenderItem *head = znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0);
    ASSERT_EQ(chainLength(head), 3);
    int lengths[3];
    int k = 0;
    for (const ZnRenderItem *item = head; item; item = item->next, ++k) {
        lengths[k] = 0;
        for (const ZnLightListNode *node = item->lights.lightList; node; node = node->next)
            ++lengths[k];
    }
    EXPECT_EQ(lengths[0], 4);
    EXPECT_EQ(lengths[1], 1);
    EXPECT_EQ(lengths[2], 0);
    EXPECT_EQ(head->next->next->lights.lightList, nullptr);
}

TEST_F(RenderQueueTest, GroupsWithoutAValidMaterialAreNotFiled)
{
    int o = meshObject(ZN_DEFAULT_MATERIAL_INDEX, -300.0f);
    engineState.objects[o].firstGroup->material = (int16_t)engineState.config.maxMaterials;
    addGroup(o, ZN_DEFAULT_MATERIAL_INDEX, 3);
    queue(o);
    EXPECT_EQ(engineState.renderItemsUsed, 1);
    EXPECT_EQ(chainLength(znGetBucket(ZN_DEFAULT_MATERIAL_INDEX, 0)), 1);
}

TEST_F(RenderQueueTest, DepthComparisonSortsBackToFrontUnderTheView)
{
    int m = makeMaterial("m");
    int near = meshObject(m, -300.7f, "near");
    int far = meshObject(m, -5000.0f, "far");
    int middle = meshObject(m, -2500.0f, "middle");
    int nearToo = meshObject(m, -300.2f, "nearToo");
    for (int o : {near, far, middle, nearToo})
        queue(o, 0);
    ZnRenderItem *items[4];
    int n = 0;
    for (ZnRenderItem *item = znGetBucket(m, 0); item && n < 4; item = item->next)
        items[n++] = item;
    ASSERT_EQ(n, 4);
    const ZnPrimitiveGroup *groupOf[4] = {engineState.objects[near].firstGroup, engineState.objects[far].firstGroup,
                                          engineState.objects[middle].firstGroup,
                                          engineState.objects[nearToo].firstGroup};

    // Identity view: the farthest (lowest z) first.
    float *view = znGetModelviewMatrix();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(view, identity, sizeof identity);
    std::qsort(items, 4, sizeof items[0], znCompareItemDepth);
    EXPECT_EQ(items[0]->group, groupOf[1]);
    EXPECT_EQ(items[1]->group, groupOf[2]);
    // -300.7 and -300.2 have the same integer part: they compare equal.
    EXPECT_EQ(znCompareItemDepth(&items[2], &items[3]), 0);
    EXPECT_LT(znCompareItemDepth(&items[0], &items[3]), 0);
    EXPECT_GT(znCompareItemDepth(&items[3], &items[0]), 0);

    // A view turned half round about y reverses the order.
    const float turned[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(view, turned, sizeof turned);
    std::qsort(items, 4, sizeof items[0], znCompareItemDepth);
    EXPECT_EQ(items[2]->group, groupOf[2]);
    EXPECT_EQ(items[3]->group, groupOf[1]);
    std::memcpy(view, identity, sizeof identity);
}

} // namespace
} // namespace enginetest
