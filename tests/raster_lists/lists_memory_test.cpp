// Uploaded copies: the vertex-array-range block (with a test allocator in
// place of the driver's) and its compaction, buffer objects.
#include "lists_fake_gl.h"

namespace liststest {
namespace {

// Each test builds its own state through startRange or startRaster, so SetUp does nothing.
class ListMemory : public FakeRasterTest {
protected:
    void SetUp() override {}

    // In these tests the first size tried is `configured`, and `limit` is the largest block the
    // test allocator grants, with 0 standing for a host without the allocation entry point. The
    // path and mode then make lists take uploaded copies in vertex-array-range memory.
    void startRange(int configured, int64_t limit)
    {
        startRaster(8, 4, configured, limit);
        usePath(RENDER_PATH_VERTEX_ARRAY_RANGE, 4);
        useMode(ZN_LIST_MODE_UPLOADED);
    }

    // Returns a snapshot, so it must be called again after each change to see new values.
    static RasterVertexMemory memory()
    {
        RasterVertexMemory m;
        znGetVertexMemory(&m);
        return m;
    }

    // The copy of a list matches its vertices converted again.
    static void expectCopyMatches(const Recorded &r)
    {
        const RasterList *l = znGetList(r.list);
        ASSERT_TRUE(l->flags & LIST_FLAG_UPLOADED);
        // The unit count sits in three flag bits and sets the uploaded stride.
        int units = (l->flags >> LIST_FLAG_UNITS_SHIFT) & 7;
        std::vector<uint8_t> expected((size_t)l->vertexCount * znGetUploadedStride(units));
        // Converting the recorded block again gives the bytes the copy must hold, so the block
        // must still hold the list's current vertices.
        znConvertRangeVertices(expected.data(), r.block.data(), l->vertexCount, units);
        EXPECT_EQ(memcmp((const void *)l->uploaded, expected.data(), expected.size()), 0) << "list " << r.list;
    }
};

TEST_F(ListMemory, ObtainingStepsDownAKilobyteAtATime)
{
    // The first try, 1024 bytes above the limit, fails; the second, one kilobyte lower, succeeds.
    startRange(2252800, 2251776);
    ASSERT_EQ(znObtainVertexMemory(), 1);
    EXPECT_EQ(memory().size, 2251776);
    EXPECT_EQ(fake().allocTries, (std::vector<int64_t>{2252800, 2251776}));
    // The granted size is passed to the driver, and the range is enabled once.
    EXPECT_EQ(count("VertexArrayRangeNV", 2251776), 1);
    EXPECT_EQ(count("EnableClientState", GL_VERTEX_ARRAY_RANGE_NV), 1);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ(info.vertexCache, 2251776);
    EXPECT_EQ(info.vertexCacheUsed, 0);
    // A second obtaining frees the first block.
    fake().log.clear();
    ASSERT_EQ(znObtainVertexMemory(), 1);
    EXPECT_EQ(count("FreeMemoryNV"), 1);
    // After releasing, no block remains.
    znReleaseVertexMemory();
    EXPECT_EQ(memory().block, nullptr);
}

TEST_F(ListMemory, ObtainingFailsOrIsNotNeeded)
{
    // Nothing at any size, video or AGP memory.
    startRange(4096, 100);
    EXPECT_EQ(znObtainVertexMemory(), 0);
    // Every try fails: eight attempts and no block.
    EXPECT_EQ(fake().allocTries.size(), 8u);
    EXPECT_EQ(memory().block, nullptr);
    // None configured: success without a block.
    startRange(0, 100);
    EXPECT_EQ(znObtainVertexMemory(), 1);
    EXPECT_TRUE(fake().allocTries.empty());
    // This host: no allocation entry at all.
    startRange(4096, 0);
    EXPECT_EQ(znObtainVertexMemory(), 0);
    // Other paths obtain nothing.
    startRange(4096, 4096);
    usePath(RENDER_PATH_BUFFER_OBJECTS, 4);
    // Even with a size that would fit, the buffer-objects path returns 0 without trying.
    EXPECT_EQ(znObtainVertexMemory(), 0);
    EXPECT_TRUE(fake().allocTries.empty());
}

// The vertex-array-range list code takes that path on a driver that has its
// entry points, whatever path was in force: the buffer objects go, the
// memory is obtained and the lists are copied into it. Without the entry
// points the path stays.
TEST_F(ListMemory, TheRangeListCodeTakesThePathWhereTheDriverHasIt)
{
    // With 65536 the allocator grants the whole configured block; with 0 the entry points are
    // absent.
    for (int64_t limit : {65536, 0}) {
        SCOPED_TRACE(limit);
        startRaster(8, 4, 65536, limit);
        usePath(RENDER_PATH_BUFFER_OBJECTS, 4);
        znEnable(ZN_NO_LISTS);
        Recorded r = recordTriangles(6, 1, true, true);
        znSetListVertices(r.list, r.block.data(), nullptr);
        // Under this path the list still takes a copy, although lists were turned off.
        ASSERT_TRUE(znGetList(r.list)->flags & LIST_FLAG_UPLOADED);
        fake().log.clear();
        znEnable(ZN_VERTEX_ARRAY_RANGE_LISTS);
        // The list-mode field, three bits from bit 2 of the mode flags, reads 3 on both hosts, and
        // the one buffer object is deleted on both.
        EXPECT_EQ((znGetModeFlags() >> 2) & 7, 3u);
        EXPECT_EQ(count("DeleteBuffersARB"), 1);
        if (limit > 0) {
            EXPECT_EQ(znGetRenderPath(), RENDER_PATH_VERTEX_ARRAY_RANGE);
            EXPECT_EQ(memory().size, 65536);
            expectCopyMatches(r);
            // Six vertices at 32 bytes each (24 plus 8 for one unit) make 192 bytes used.
            EXPECT_EQ(memory().used, 6 * 32);
        } else {
            EXPECT_EQ(znGetRenderPath(), RENDER_PATH_BUFFER_OBJECTS);
            EXPECT_EQ(memory().block, nullptr);
        }
        // Already in that list mode: nothing happens.
        fake().log.clear();
        znEnable(ZN_VERTEX_ARRAY_RANGE_LISTS);
        // A second enable makes no GL call.
        EXPECT_TRUE(fake().log.empty());
    }
}

TEST_F(ListMemory, AttachingTwiceMakesOneCopy)
{
    startRange(65536, 65536);
    ASSERT_EQ(znObtainVertexMemory(), 1);
    Recorded r = recordTriangles(6, 3, true, true);
    znSetListVertices(r.list, r.block.data(), nullptr);
    expectCopyMatches(r);
    uintptr_t copy = znGetList(r.list)->uploaded;
    EXPECT_EQ((uint8_t *)copy, memory().block);
    // Three units make a 48-byte uploaded vertex, so six vertices use 288 bytes.
    EXPECT_EQ(memory().used, 6 * 48);
    EXPECT_EQ(memory().vertices, 6);
    int deform = 0;
    // Attaching again, now with a deform pointer, keeps the copy and the space used, and only
    // records the pointer and sets the deform flag.
    znSetListVertices(r.list, r.block.data(), &deform);
    EXPECT_EQ(znGetList(r.list)->uploaded, copy);
    EXPECT_EQ(memory().used, 6 * 48);
    EXPECT_TRUE(znGetList(r.list)->flags & LIST_FLAG_DEFORM);
    EXPECT_EQ(znGetList(r.list)->deform, &deform);

    // Updating copies changed vertices into the same copy.
    ((RasterVertex *)r.block.data())->x = 99.0f;
    znUpdateListVertices(r.list, r.block.data());
    // The recheck converts the changed block, so it passes only if the copy took the new x.
    expectCopyMatches(r);

    // Lists recorded without the upload flag get no copy.
    Recorded plain = recordTriangles(3, 0, true, false, 0);
    znSetListVertices(plain.list, plain.block.data(), nullptr);
    EXPECT_FALSE(znGetList(plain.list)->flags & LIST_FLAG_UPLOADED);
}

TEST_F(ListMemory, AFullBlockLeavesTheListDrawnFromItsOwnBlock)
{
    // A 100-byte block cannot hold six 24-byte vertices (144 bytes), so no copy is made and no
    // space is used.
    startRange(100, 100);
    ASSERT_EQ(znObtainVertexMemory(), 1);
    Recorded r = recordTriangles(6, 0, true, false);
    znSetListVertices(r.list, r.block.data(), nullptr);
    EXPECT_FALSE(znGetList(r.list)->flags & LIST_FLAG_UPLOADED);
    EXPECT_EQ(memory().used, 0);
    fake().log.clear();
    // Without a copy, the list is drawn with Begin and one Vertex3f per vertex rather than with
    // DrawArrays.
    znDrawList(r.list, 0, 6, ZN_TRIANGLES, nullptr, nullptr, 0, 0);
    EXPECT_EQ(count("Begin", GL_TRIANGLES), 1);
    EXPECT_EQ(count("Vertex3f"), 6);
    EXPECT_EQ(count("DrawArrays"), 0);
}

TEST_F(ListMemory, CompactionRemovesFreedRunsAndRepointsCopies)
{
    startRange(65536, 65536);
    ASSERT_EQ(znObtainVertexMemory(), 1);
    Recorded r[4];
    for (int i = 0; i < 4; i++) {
        // Lists of 3 to 6 one-unit vertices, 32 bytes each, take 96, 128, 160 and 192 bytes, in
        // that order.
        r[i] = recordTriangles(3 + i, 1, true, false, 1, (float)i);
        znSetListVertices(r[i].list, r[i].block.data(), nullptr);
    }
    int sizes[4];
    for (int i = 0; i < 4; i++)
        sizes[i] = (3 + i) * 32;
    EXPECT_EQ(memory().used, sizes[0] + sizes[1] + sizes[2] + sizes[3]);

    // Two freed lists with adjacent copies at the top go in one move.
    znDeleteList(r[2].list, 0);
    znDeleteList(r[3].list, 0);
    // Deleted lists keep their slots and their space until compaction, so four lists still count
    // as in use.
    EXPECT_EQ(znGetListsInUse(), 4);
    znCompactListMemory();
    // Compaction drops the top 352 bytes, leaving 224, clears both freed slots' flags and frees
    // those slots.
    EXPECT_EQ(memory().used, sizes[0] + sizes[1]);
    EXPECT_EQ(memory().top, memory().block + sizes[0] + sizes[1]);
    EXPECT_EQ(znGetListsInUse(), 2);
    EXPECT_EQ(znGetList(r[2].list)->flags, 0);
    EXPECT_EQ(znGetList(r[3].list)->flags, 0);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ(info.vertexCacheUsed, sizes[0] + sizes[1]);

    // A freed list below an in-use one: the one above moves down.
    znDeleteList(r[0].list, 0);
    Recorded fresh = recordTriangles(4, 2, true, true); // allocation compacts first
    // r[1] has moved from byte 96 to the start of the block.
    EXPECT_EQ((uint8_t *)znGetList(r[1].list)->uploaded, memory().block);
    expectCopyMatches(r[1]);
    znSetListVertices(fresh.list, fresh.block.data(), nullptr);
    // Four two-unit vertices at 40 bytes each add 160 bytes after r[1]'s 128.
    EXPECT_EQ(memory().used, sizes[1] + 4 * 40);
    expectCopyMatches(fresh);
    expectCopyMatches(r[1]);
}

// Six position-only vertices take 144 bytes, so the copies lie at r[2] 0, r[0] 144 and r[1] 288.
// Compaction goes by place in the block rather than by slot order, and moves r[1] down to byte 0.
TEST_F(ListMemory, CompactionFollowsCopiesOutOfIndexOrder)
{
    startRange(65536, 65536);
    ASSERT_EQ(znObtainVertexMemory(), 1);
    Recorded r[3];
    for (int i = 0; i < 3; i++)
        r[i] = recordTriangles(6, 0, true, false, 1, (float)i);
    // Copies in the order 2, 0, 1.
    znSetListVertices(r[2].list, r[2].block.data(), nullptr);
    znSetListVertices(r[0].list, r[0].block.data(), nullptr);
    znSetListVertices(r[1].list, r[1].block.data(), nullptr);
    znDeleteList(r[2].list, 0);
    znDeleteList(r[0].list, 0);
    znCompactListMemory();
    EXPECT_EQ(memory().used, 6 * 24);
    EXPECT_EQ((uint8_t *)znGetList(r[1].list)->uploaded, memory().block);
    expectCopyMatches(r[1]);
}

TEST_F(ListMemory, UploadingAgainRebuildsTheBlock)
{
    startRange(65536, 65536);
    ASSERT_EQ(znObtainVertexMemory(), 1);
    Recorded a = recordTriangles(3, 0, true, false);
    Recorded b = recordTriangles(3, 0, true, false);
    Recorded plain = recordTriangles(3, 0, true, false, 0);
    znSetListVertices(a.list, a.block.data(), nullptr);
    znSetListVertices(b.list, b.block.data(), nullptr);
    znDeleteList(a.list, 0);
    znUploadAllLists();
    // Only in-use uploadable lists come back, from the block's start.
    EXPECT_EQ(memory().used, 3 * 24);
    // b, copied at byte 72 before, now sits at 0, and a's 72 bytes are gone.
    EXPECT_EQ((uint8_t *)znGetList(b.list)->uploaded, memory().block);
    expectCopyMatches(b);
    EXPECT_FALSE(znGetList(plain.list)->flags & LIST_FLAG_UPLOADED);
}

class ListBuffers : public FakeRasterTest {
protected:
    void SetUp() override
    {
        startRaster(8, 4);
        usePath(RENDER_PATH_BUFFER_OBJECTS, 4);
        useMode(ZN_LIST_MODE_UPLOADED);
    }
};

TEST_F(ListBuffers, AtMostTwoUnitsGetABufferObject)
{
    // Three units do not fit the buffer vertex, so no buffer name is generated and the flag stays
    // clear.
    Recorded three = recordTriangles(3, 3, true, true);
    znSetListVertices(three.list, three.block.data(), nullptr);
    EXPECT_FALSE(znGetList(three.list)->flags & LIST_FLAG_UPLOADED);
    EXPECT_EQ(count("GenBuffersARB"), 0);

    // The name the test GL hands out next is stored as the list's uploaded value.
    fake().nextBuffer = 0x12345;
    Recorded two = recordTriangles(5, 2, true, true);
    znSetListVertices(two.list, two.block.data(), nullptr);
    const RasterList *l = znGetList(two.list);
    EXPECT_TRUE(l->flags & LIST_FLAG_UPLOADED);
    EXPECT_EQ(l->uploaded, 0x12345u);
    EXPECT_EQ(count("BindBufferARB", GL_ARRAY_BUFFER_ARB), 2); // bound, then unbound
    ASSERT_EQ(fake().bufferData.size(), 1u);
    // Five vertices of 44 bytes each: 28 for position, normals and colour, and 8 for each of the
    // two units.
    std::vector<uint8_t> expected(5 * 44);
    znConvertBufferVertices(expected.data(), two.block.data(), 5, 2);
    EXPECT_EQ(fake().bufferData[0], expected);

    // Updating fills the same buffer again.
    ((RasterVertex *)two.block.data())->y = -7.0f;
    // Updating uploads a second data set into the existing buffer, and GenBuffersARB has still run
    // only once.
    znUpdateListVertices(two.list, two.block.data());
    ASSERT_EQ(fake().bufferData.size(), 2u);
    znConvertBufferVertices(expected.data(), two.block.data(), 5, 2);
    EXPECT_EQ(fake().bufferData[1], expected);
    EXPECT_EQ(count("GenBuffersARB"), 1);
}

TEST_F(ListBuffers, ReleasingAndUploadingAgain)
{
    Recorded a = recordTriangles(3, 1, true, false);
    znSetListVertices(a.list, a.block.data(), nullptr);
    uintptr_t first = znGetList(a.list)->uploaded;
    fake().log.clear();
    znReleaseListBuffers();
    // Releasing deletes the one buffer and zeroes uploaded, but leaves the uploaded flag set.
    EXPECT_EQ(count("DeleteBuffersARB", 1), 1);
    EXPECT_EQ(znGetList(a.list)->uploaded, 0u);
    EXPECT_TRUE(znGetList(a.list)->flags & LIST_FLAG_UPLOADED);
    // The list then draws from its own block.
    fake().log.clear();
    znDrawList(a.list, 0, 3, ZN_TRIANGLES, nullptr, nullptr, 0, 0);
    EXPECT_EQ(count("DrawArrays"), 1);
    EXPECT_EQ(count("BindBufferARB", GL_ARRAY_BUFFER_ARB), 1);
    // Buffer 0 is bound, so DrawArrays reads from the client block.
    EXPECT_EQ(fake().log[find("BindBufferARB")].args[1], 0);

    znUploadAllLists();
    EXPECT_NE(znGetList(a.list)->uploaded, 0u);
    // Uploading again generates a new name, different from the first.
    EXPECT_NE(znGetList(a.list)->uploaded, first);
}

TEST_F(ListBuffers, DeletingAListDeletesItsBuffer)
{
    Recorded a = recordTriangles(3, 1, true, false);
    znSetListVertices(a.list, a.block.data(), nullptr);
    GLuint name = (GLuint)znGetList(a.list)->uploaded;
    fake().log.clear();
    // Deleting the list deletes its buffer and clears both its name and its flag.
    znDeleteList(a.list, 3);
    EXPECT_EQ(count("DeleteBuffersARB"), 1);
    EXPECT_EQ(znGetList(a.list)->uploaded, 0u);
    EXPECT_FALSE(znGetList(a.list)->flags & LIST_FLAG_UPLOADED);
    (void)name;
}

} // namespace
} // namespace liststest
