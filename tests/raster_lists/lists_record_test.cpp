// Recording, the slot cursor, display lists across mode changes, deleting
// and the common part of drawing, against recording GL tables.
#include "lists_fake_gl.h"

namespace liststest {
namespace {

using ListRecord = FakeRasterTest;

// The vertex of a two-unit list recorded at byte `at` of its block: its
// 36 bytes hold the fields up to the second unit's coordinates.
RasterVertex recordedVertex(const std::vector<uint8_t> &block, size_t at)
{
    // Zeroed first, so units past the second read as zero.
    RasterVertex v{};
    // 36 bytes are 20 plus 8 for each of two units.
    std::memcpy(&v, block.data() + at, 36);
    return v;
}

TEST_F(ListRecord, RecordsEveryAttributeAtItsOffset)
{
    // Arrays mode keeps GL out of recording, which is checked at the end.
    useMode(ZN_LIST_MODE_ARRAYS);
    std::vector<uint8_t> block(2 * 36, 0);
    // A third argument of 1 sets the uploadable flag; 0 leaves it clear, as the next test shows.
    int list = znBeginList(block.data(), 2, 1);
    ASSERT_GE(list, 0);
    // The first argument is alpha: 1.0 gives alpha 255, then 0.5, 0.25 and 0.0 give red 127, green
    // 63 and blue 0.
    znColor4f(1.0f, 0.5f, 0.25f, 0.0f);
    // Out-of-range normals clamp: 1.5 gives 127 and -1.5 gives -128, while -0.5 gives -64.
    znNormal3f(1.5f, -1.5f, -0.5f);
    znTexCoord2f(0, 0.125f, 0.25f);
    znTexCoord2f(1, 0.5f, 0.75f);
    znVertex3f(1.0f, 2.0f, 3.0f);
    // The bytes follow the same order: alpha 4, then red 1, green 2 and blue 3.
    znColor4ub(4, 1, 2, 3);
    znNormal3f(0, 0, 1);
    znTexCoord2f(0, 9.0f, 8.0f);
    znTexCoord2f(1, 7.0f, 6.0f);
    znVertex3f(4.0f, 5.0f, 6.0f);
    znEndList();

    const RasterVertex v0 = recordedVertex(block, 0);
    EXPECT_EQ(v0.x, 1.0f);
    EXPECT_EQ(v0.z, 3.0f);
    EXPECT_EQ(v0.red, 127);
    EXPECT_EQ(v0.green, 63);
    EXPECT_EQ(v0.blue, 0);
    EXPECT_EQ(v0.alpha, 255);
    EXPECT_EQ(v0.nx, 127);
    EXPECT_EQ(v0.ny, -128);
    EXPECT_EQ(v0.nz, -64);
    EXPECT_EQ(v0.tex[0][1], 0.25f);
    EXPECT_EQ(v0.tex[1][0], 0.5f);
    // The second vertex starts one 36-byte stride later.
    const RasterVertex v1 = recordedVertex(block, 36);
    EXPECT_EQ(v1.x, 4.0f);
    EXPECT_EQ(v1.red, 1);
    EXPECT_EQ(v1.alpha, 4);
    EXPECT_EQ(v1.tex[1][1], 6.0f);

    const RasterList *l = znGetList(list);
    ASSERT_NE(l, nullptr);
    // All three attribute bits are set, and the unit count is 2 because unit 1 took coordinates.
    EXPECT_EQ(l->flags & 7, 7);
    EXPECT_EQ((l->flags >> LIST_FLAG_UNITS_SHIFT) & 7, 2);
    EXPECT_TRUE(l->flags & LIST_FLAG_IN_USE);
    EXPECT_TRUE(l->flags & LIST_FLAG_UPLOADABLE);
    EXPECT_EQ((l->flags >> LIST_FLAG_MODE_SHIFT) & 7, ZN_LIST_MODE_ARRAYS);
    EXPECT_EQ(l->vertexCount, 2);
    // The list points at the caller's block and has no uploaded copy yet.
    EXPECT_EQ(l->vertices, block.data());
    EXPECT_EQ(l->uploaded, 0u);
    // Nothing reaches GL outside display-list mode.
    EXPECT_EQ(count("Vertex3f"), 0);
}

TEST_F(ListRecord, PositionOnlyListsHaveStride20)
{
    std::vector<uint8_t> block(3 * 20, 0);
    int list = znBeginList(block.data(), 3, 0);
    for (int i = 0; i < 3; i++)
        znVertex3f((float)i, 0, 0);
    znEndList();
    // Floats 5 and 10 are bytes 20 and 40, the x of the second and third vertices.
    EXPECT_EQ(((const float *)block.data())[5], 1.0f);
    EXPECT_EQ(((const float *)block.data())[10], 2.0f);
    EXPECT_EQ(znGetList(list)->flags & (LIST_FLAG_COLOR | LIST_FLAG_NORMAL | LIST_FLAG_TEXCOORD), 0);
    EXPECT_FALSE(znGetList(list)->flags & LIST_FLAG_UPLOADABLE);
}

TEST_F(ListRecord, RecordingStopsAtTheCountGiven)
{
    // Room for two vertices, with 20 extra bytes as a marker.
    std::vector<uint8_t> block(2 * 20 + 20, 0xAB);
    znBeginList(block.data(), 2, 0);
    // The third vertex is past the count and is dropped.
    for (int i = 0; i < 3; i++) {
        znColor4ub(1, 2, 3, 4);
        znVertex3f(9, 9, 9);
    }
    znEndList();
    // The bytes past the block's two vertices stay as they were.
    for (size_t i = 40; i < block.size(); i++)
        EXPECT_EQ(block[i], 0xAB) << i;
    // Texture units beyond seven have no room in a vertex.
    std::vector<uint8_t> small(20 + 8 * 7, 0);
    int list = znBeginList(small.data(), 1, 0);
    // Unit index 7 would need eight units and -1 is negative, so both calls are ignored.
    znTexCoord2f(7, 1, 1);
    znTexCoord2f(-1, 1, 1);
    EXPECT_FALSE(znGetList(list)->flags & LIST_FLAG_TEXCOORD);
    znEndList();
}

TEST_F(ListRecord, FailedBeginLeavesNoCurrentList)
{
    // A null block fails and takes no slot, and the calls that follow have no list to write into.
    EXPECT_EQ(znBeginList(nullptr, 3, 0), -1);
    EXPECT_EQ(znGetListsInUse(), 0);
    znColor4ub(1, 1, 1, 1);
    znVertex3f(1, 1, 1);
    znEndList();
    std::vector<uint8_t> block(20, 0);
    // A negative count fails too.
    EXPECT_EQ(znBeginList(block.data(), -1, 0), -1);

    std::vector<std::vector<uint8_t>> blocks(12, std::vector<uint8_t>(20, 0));
    // Twelve slots fill in order, from 0 to 11.
    for (int i = 0; i < 12; i++)
        ASSERT_EQ(znBeginList(blocks[i].data(), 1, 0), i);
    std::vector<uint8_t> extra(20, 0x11);
    // The thirteenth begin fails, and the vertex after it leaves the spare block untouched.
    EXPECT_EQ(znBeginList(extra.data(), 1, 0), -1);
    znVertex3f(5, 5, 5);
    znEndList();
    EXPECT_EQ(extra[0], 0x11);
    EXPECT_EQ(znGetListsInUse(), 12);
}

// The cases fit one rule. If the slot after the cursor is free it is taken; otherwise the search
// runs from slot 0 for the first free slot, and the slot found becomes the cursor. In the second
// case slot 6 is taken, so 3 is returned rather than 7. With every slot taken the result is -1 and
// the cursor stays.
TEST_F(ListRecord, SlotCursor)
{
    struct Case {
        std::vector<int> inUse;
        int cursor;
        int expected;
        int cursorAfter;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5}, 5, 6, 6},
        {{0, 1, 2, 4, 5, 6}, 5, 3, 3},
        {{}, -1, 0, 0},
        {{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}, 11, 7, 7},
        {{0, 11}, 10, 1, 1},
        {{0}, 9, 10, 10},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3, -1, 3},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 12; i++)
            rasterState.lists[i].flags = 0;
        for (int i : c.inUse)
            rasterState.lists[i].flags = LIST_FLAG_IN_USE;
        listsState.cursor = c.cursor;
        listsState.inUse = (int)c.inUse.size();
        EXPECT_EQ(znAllocListSlot(), c.expected) << "cursor " << c.cursor;
        EXPECT_EQ(znGetListCursor(), c.cursorAfter) << "cursor " << c.cursor;
        // The count rises by one only on success.
        EXPECT_EQ(znGetListsInUse(), (int)c.inUse.size() + (c.expected >= 0)) << "cursor " << c.cursor;
    }
}

TEST_F(ListRecord, DisplayListModeCompilesWhileRecording)
{
    useMode(ZN_LIST_MODE_DISPLAY);
    // Names beyond 16 bits stay whole.
    fake().nextList = 70000;
    fake().log.clear();
    Recorded r = recordTriangles(3, 2, true, true);
    ASSERT_GE(r.list, 0);
    EXPECT_EQ(znGetListName(r.list), 70000u);
    EXPECT_EQ(count("GenLists", 3), 1);
    EXPECT_EQ(count("NewList", 70000), 1);
    EXPECT_EQ(count("Color4ub"), 3);
    // Colour and normal are sent to GL for each of the three vertices.
    EXPECT_EQ(count("Normal3b"), 3);
    // Only unit 0's coordinates are compiled.
    EXPECT_EQ(count("TexCoord2f"), 3);
    EXPECT_EQ(count("Vertex3f"), 3);
    EXPECT_EQ(count("EndList"), 1);
    // NewList comes before the first vertex, so the vertices are compiled into the list.
    EXPECT_LT(find("NewList"), find("Vertex3f"));

    fake().log.clear();
    // The second argument reaches DeleteLists as its second argument.
    znDeleteList(r.list, 3);
    EXPECT_EQ(count("DeleteLists", 70000), 1);
    EXPECT_EQ(fake().log[find("DeleteLists")].args[1], 3);
    EXPECT_EQ(znGetListName(r.list), 0u);
    EXPECT_FALSE(znGetList(r.list)->flags & LIST_FLAG_IN_USE);
}

TEST_F(ListRecord, ModeChangesRebuildAndDropDisplayLists)
{
    useMode(ZN_LIST_MODE_ARRAYS);
    Recorded a = recordTriangles(3, 1, true, false);
    Recorded b = recordTriangles(6, 0, false, true);
    std::vector<uint8_t> before = a.block;
    fake().log.clear();
    // Switching to display lists compiles one GL list for each recorded list, from its vertices.
    znEnable(ZN_DISPLAY_LISTS);
    EXPECT_EQ(count("GenLists"), 2);
    EXPECT_NE(znGetListName(a.list), 0u);
    EXPECT_NE(znGetListName(b.list), 0u);
    // Colour and normal are compiled whatever the flags say; unit 0 only
    // for lists with coordinates.
    EXPECT_EQ(count("Color4ub"), 9);
    EXPECT_EQ(count("Normal3b"), 9);
    EXPECT_EQ(count("TexCoord2f"), 3);
    EXPECT_EQ((znGetList(a.list)->flags >> LIST_FLAG_MODE_SHIFT) & 7, ZN_LIST_MODE_DISPLAY);

    fake().log.clear();
    // Leaving display lists deletes both GL lists and restores arrays mode without touching the
    // recorded blocks.
    znEnable(ZN_VERTEX_ARRAY_LISTS);
    EXPECT_EQ(count("DeleteLists"), 2);
    EXPECT_EQ(znGetListName(a.list), 0u);
    EXPECT_EQ((znGetList(a.list)->flags >> LIST_FLAG_MODE_SHIFT) & 7, ZN_LIST_MODE_ARRAYS);
    EXPECT_EQ(a.block, before);
    EXPECT_EQ(znGetList(a.list)->vertices, a.block.data());
}

TEST_F(ListRecord, DrawCountsAndChecksItsArguments)
{
    usePath(RENDER_PATH_GL12, 1);
    useMode(ZN_LIST_MODE_NONE);
    Recorded r = recordTriangles(6, 0, true, false);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    fake().log.clear();
    // No lists: nothing drawn, but the list is counted.
    znDrawList(r.list, 0, 6, ZN_TRIANGLES, identity, nullptr, 0, 0);
    RasterInfo info;
    znGetRasterInfo(&info);
    EXPECT_EQ(info.listsDrawn, 1);
    EXPECT_EQ(info.primitivesDrawn[ZN_TRIANGLES], 1);
    EXPECT_EQ(info.verticesDrawn, 6);
    EXPECT_EQ(count("Begin") + count("DrawArrays") + count("CallList"), 0);
    // The matrix is still pushed, multiplied and popped around the list.
    EXPECT_EQ(count("PushMatrix"), 1);
    EXPECT_EQ(count("MultMatrixf"), 1);
    EXPECT_EQ(count("PopMatrix"), 1);

    // Out-of-range lists, types and ranges do nothing and count nothing.
    fake().log.clear();
    // Slots run from 0 to 11 and types from 0 to 6. A range must lie within the six vertices and
    // start at 0 or more.
    znDrawList(-1, 0, 6, ZN_TRIANGLES, identity, nullptr, 0, 0);
    znDrawList(12, 0, 6, ZN_TRIANGLES, identity, nullptr, 0, 0);
    znDrawList(r.list, 0, 6, 7, identity, nullptr, 0, 0);
    znDrawList(r.list, 0, 6, -1, identity, nullptr, 0, 0);
    znDrawList(r.list, 0, 7, ZN_TRIANGLES, identity, nullptr, 0, 0);
    znDrawList(r.list, -1, 3, ZN_TRIANGLES, identity, nullptr, 0, 0);
    znGetRasterInfo(&info);
    EXPECT_EQ(info.listsDrawn, 1);
    EXPECT_TRUE(fake().log.empty());

    // Types 5 and 6 draw but have no primitive counter.
    useMode(ZN_LIST_MODE_COMMANDS);
    fake().log.clear();
    znDrawList(r.list, 0, 6, 6, identity, nullptr, 0, 0);
    znDrawList(r.list, 0, 6, 5, identity, nullptr, 0, 0);
    EXPECT_EQ(count("Begin", GL_QUADS), 1);
    EXPECT_EQ(count("Begin", GL_TRIANGLES), 1);
    znGetRasterInfo(&info);
    // Three lists are counted, yet type 5, drawn with GL_TRIANGLES, leaves the triangle counter at
    // 1.
    EXPECT_EQ(info.listsDrawn, 3);
    EXPECT_EQ(info.primitivesDrawn[ZN_TRIANGLES], 1);
}

TEST_F(ListRecord, PrimitiveTable)
{
    usePath(RENDER_PATH_GL12, 1);
    useMode(ZN_LIST_MODE_COMMANDS);
    Recorded r = recordTriangles(4, 0, false, false);
    // Types 2 and 5 both map to GL_TRIANGLES.
    const GLenum expected[7] = {GL_POINTS,         GL_LINES,         GL_TRIANGLES, GL_TRIANGLE_STRIP,
                                GL_TRIANGLE_FAN, GL_TRIANGLES, GL_QUADS};
    for (int type = 0; type < 7; type++) {
        fake().log.clear();
        znDrawList(r.list, 0, 4, type, nullptr, nullptr, 0, 0);
        EXPECT_EQ(count("Begin", expected[type]), 1) << type;
        // Commands mode sends each vertex with its own Vertex3f call.
        EXPECT_EQ(count("Vertex3f"), 4) << type;
    }
}

TEST_F(ListRecord, TwoDimensionalListsStoreWholeCoordinates)
{
    std::vector<uint8_t> block(3 * 24, 0);
    int list = znBegin2DList(block.data(), 3, 0);
    ASSERT_EQ(list, 0);
    // As in 3D lists, the first byte is alpha.
    znColor4ub(9, 1, 2, 3);
    znTexCoord2f(1, 0.5f, 0.25f);
    // The normal is not stored and sets no normal flag.
    znNormal3f(1, 1, 1);
    // Coordinates are stored whole and rounded down: 10.7 gives 10 and -2.3 gives -3.
    znVertex3f(10.7f, -2.3f, 5.0f);
    znVertex3f(3.999999f, -0.000001f, 0); // nearest 1/65536, then down
    znEnd2DList();
    const RasterVertex2D *v = (const RasterVertex2D *)block.data();
    EXPECT_EQ(v[0].x, 10);
    EXPECT_EQ(v[0].y, -3);
    EXPECT_EQ(v[0].red, 1);
    EXPECT_EQ(v[0].alpha, 9);
    EXPECT_EQ(v[0].tex[1][0], 0.5f);
    EXPECT_EQ(v[1].x, 4);
    // -0.000001 becomes 0 at 1/65536 before rounding down, so y is 0, not -1.
    EXPECT_EQ(v[1].y, 0);
    const RasterList *l = znGet2DList(list);
    EXPECT_TRUE(l->flags & LIST_FLAG_2D);
    // Unit 1 took coordinates, so the list has two units.
    EXPECT_EQ((l->flags >> LIST_FLAG_UNITS_SHIFT) & 7, 2);
    EXPECT_FALSE(l->flags & LIST_FLAG_NORMAL);
    EXPECT_TRUE(fake().log.empty());
    znDelete2DList(list);
    EXPECT_FALSE(znGet2DList(list)->flags & LIST_FLAG_IN_USE);
}

TEST_F(ListRecord, ShutdownDeletesEveryList)
{
    useMode(ZN_LIST_MODE_DISPLAY);
    recordTriangles(3, 0, true, false);
    recordTriangles(3, 0, true, false);
    fake().log.clear();
    // Shutdown deletes both GL lists and frees their slots.
    znFreeAllLists();
    EXPECT_EQ(count("DeleteLists"), 2);
    EXPECT_EQ(znGetList(0)->flags & LIST_FLAG_IN_USE, 0);
}

} // namespace
} // namespace liststest

namespace liststest {
namespace {

TEST_F(ListRecord, BeginningAgainClosesAnOpenDisplayList)
{
    useMode(ZN_LIST_MODE_DISPLAY);
    std::vector<uint8_t> a(3 * 20, 0), b(3 * 20, 0);
    // The first list stays open in display-list mode.
    znBeginList(a.data(), 3, 0);
    znVertex3f(1, 1, 1);
    // Beginning again ends the open list before making the next one.
    znBeginList(b.data(), 3, 0);
    EXPECT_EQ(count("NewList"), 2);
    EXPECT_EQ(count("EndList"), 1);
    // The second search starts after the first NewList, so EndList must fall between the two.
    EXPECT_LT(find("EndList"), find("NewList", find("NewList") + 1));
    znEndList();
    EXPECT_EQ(count("EndList"), 2);
    // With no list open, a further end sends nothing.
    znEndList();
    EXPECT_EQ(count("EndList"), 2);
}

} // namespace
} // namespace liststest
