// Draw-path tables and the flagged paths, the overlay, immediate
// primitives, quads, materials and texture-coordinate generation, against
// recording GL tables.
#include <cmath>
#include <cstring>

#include "lists_fake_gl.h"

namespace liststest {
namespace {

using ListDraw = FakeRasterTest;

// Each case sets a render path and a hardware unit count, then checks the draw path picked for
// list modes 0 to 4, in useMode's order: commands, display, arrays, uploaded, none. Path 0 gives
// the same row with 0 or 4 units. Path 1 moves the array modes to the multi-unit path only from 2
// units. Path 3 sends uploaded lists to the range path. Path 4 uses the buffer path for uploaded
// lists with 2 units but falls back to plain arrays with 1.
TEST_F(ListDraw, TableByRenderPathAndUnits)
{
    struct Case {
        int path, units;
        // Indexed by list mode; entry 4, the no-lists mode, is LIST_PATH_NOTHING in every row.
        int modes[5];
    } cases[] = {
        {0, 0, {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS, LIST_PATH_ARRAYS, LIST_PATH_NOTHING}},
        {0, 4, {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS, LIST_PATH_ARRAYS, LIST_PATH_NOTHING}},
        {1, 1, {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS, LIST_PATH_ARRAYS, LIST_PATH_NOTHING}},
        {1, 2,
         {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS_MULTI, LIST_PATH_ARRAYS_MULTI, LIST_PATH_NOTHING}},
        {2, 4,
         {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS_MULTI, LIST_PATH_ARRAYS_MULTI, LIST_PATH_NOTHING}},
        {3, 1, {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS_MULTI, LIST_PATH_RANGE, LIST_PATH_NOTHING}},
        {3, 4, {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS_MULTI, LIST_PATH_RANGE, LIST_PATH_NOTHING}},
        {4, 1, {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS, LIST_PATH_ARRAYS, LIST_PATH_NOTHING}},
        {4, 2,
         {LIST_PATH_COMMANDS, LIST_PATH_DISPLAY, LIST_PATH_ARRAYS_MULTI, LIST_PATH_BUFFER, LIST_PATH_NOTHING}},
    };
    for (const Case &c : cases) {
        usePath(c.path, c.units);
        for (int m = 0; m < 5; m++)
            EXPECT_EQ(znGetListDrawPath(m), c.modes[m]) << "path " << c.path << " units " << c.units << " mode " << m;
        // Modes 5 to 7 lie past the five list modes and must also read as nothing.
        for (int m = 5; m < 8; m++)
            EXPECT_EQ(znGetListDrawPath(m), LIST_PATH_NOTHING);
    }
    // 2D lists have their own table. On path 0 even the arrays mode draws immediately. Path 4 with
    // 2 units gives the immediate, arrays and uploaded 2D paths for modes 1, 2 and 3, and nothing
    // for the no-lists mode.
    usePath(0, 0);
    EXPECT_EQ(znGet2DListDrawPath(2), LIST_PATH_2D_IMMEDIATE);
    usePath(4, 2);
    EXPECT_EQ(znGet2DListDrawPath(1), LIST_PATH_2D_IMMEDIATE);
    EXPECT_EQ(znGet2DListDrawPath(2), LIST_PATH_2D_ARRAYS);
    EXPECT_EQ(znGet2DListDrawPath(3), LIST_PATH_2D_UPLOADED);
    EXPECT_EQ(znGet2DListDrawPath(4), LIST_PATH_NOTHING);
}

// With the uploaded mode on path 4 and 2 units, the table alone gives the buffer path (flags 0),
// and every other case replaces it. The mixed cases fix a ranking: 0x0C holds both 0x08 and 0x04
// yet picks emboss. 0x60 and 0x44 pick the deformed path although they also hold 0x20 or 0x04, so
// 0x40 outranks both. 0x01, 0x02, 0x20 and 0x80 alone each choose the flagged path.
TEST_F(ListDraw, FlagsChooseBeforeTheTable)
{
    usePath(4, 2);
    struct Case {
        int flags, path;
    } cases[] = {
        {0x00, LIST_PATH_BUFFER},   {0x01, LIST_PATH_FLAGGED},  {0x02, LIST_PATH_FLAGGED},
        {0x20, LIST_PATH_FLAGGED},  {0x08, LIST_PATH_MIRRORED}, {0x10, LIST_PATH_MIRRORED},
        {0x18, LIST_PATH_MIRRORED}, {0x0C, LIST_PATH_EMBOSS},   {0x04, LIST_PATH_EMBOSS},
        {0x60, LIST_PATH_DEFORMED}, {0x44, LIST_PATH_DEFORMED}, {0x80, LIST_PATH_FLAGGED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(znChooseListDrawPath(ZN_LIST_MODE_UPLOADED, c.flags), c.path) << c.flags;
}

// The Vertex3f and Normal3b arguments of the log, in order.
static std::vector<std::vector<double>> argsOf(const char *name)
{
    // Collects the argument lists of every logged call whose name matches exactly, in log order;
    // callers use it for colours too. Pointer arguments were never recorded, so only numbers
    // appear.
    std::vector<std::vector<double>> out;
    for (const Call &c : fake().log)
        if (c.name == name)
            out.push_back(c.args);
    return out;
}

TEST_F(ListDraw, MirroredFlippedAxesAndTint)
{
    usePath(1, 2);
    useMode(ZN_LIST_MODE_ARRAYS);
    // Vertices are (i, i % 3, 0) with colour (10i, 20, 30) and alpha 255, since znColor4ub takes
    // alpha first. The normal (0, 0, 1) goes out as the byte normal (0, 0, 127).
    Recorded r = recordTriangles(3, 0, true, true);
    const uint8_t tint[4] = {200, 100, 50, 7};
    fake().log.clear();
    // Flags 0x18 | 0x01 flip both x and y, so vertex 1 at (1, 1, 0) is sent as (-1, -1, 0). The
    // tint's red, green and blue replace the vertex's, but alpha stays the vertex's 255 rather
    // than the tint's 7.
    znDrawList(r.list, 0, 3, ZN_TRIANGLES, nullptr, tint, 0, 0x18 | 0x01);
    auto vertices = argsOf("Vertex3f");
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[1], (std::vector<double>{-1, -1, 0}));
    auto normals = argsOf("Normal3b");
    ASSERT_EQ(normals.size(), 3u);
    EXPECT_EQ(normals[0], (std::vector<double>{0, 0, 127}));
    auto colours = argsOf("Color4ub");
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[2], (std::vector<double>{200, 100, 50, 255})); // the vertex's alpha
    // The mode flag is set again at the end.
    EXPECT_TRUE(znGetModeFlags() & (1u << 5));

    fake().log.clear();
    // Flag 0x08 alone flips only x: vertex 2 at (2, 2, 0) becomes (-2, 2, 0). With no tint each
    // vertex keeps its recorded colour.
    znDrawList(r.list, 0, 3, ZN_TRIANGLES, nullptr, nullptr, 0, 0x08);
    vertices = argsOf("Vertex3f");
    EXPECT_EQ(vertices[2], (std::vector<double>{-2, 2, 0}));
    EXPECT_EQ(argsOf("Color4ub")[1], (std::vector<double>{10, 20, 30, 255}));
}

TEST_F(ListDraw, FlaggedColoursAndLighting)
{
    usePath(1, 2);
    useMode(ZN_LIST_MODE_ARRAYS);
    // One texture unit, drawn under each colour flag with the data bytes {1, 2, 3, 4}. Every draw
    // still sends three colours, coordinates and normals; only the colour values and the lighting
    // switch change.
    Recorded r = recordTriangles(3, 1, true, true);
    const uint8_t data[4] = {1, 2, 3, 4};
    struct Case {
        int flags;
        // Vertex 1 was recorded as (10, 20, 30) with alpha 255. 0x01 takes all four data bytes,
        // and 0x02 keeps the vertex's colour but takes the fourth byte as alpha. 0x03 matches
        // 0x02, so 0x02 wins when both are set, and 0x20 leaves the colour alone.
        std::vector<double> colour; // of vertex 1
    } cases[] = {
        {0x01, {1, 2, 3, 4}},
        {0x02, {10, 20, 30, 4}},
        {0x03, {10, 20, 30, 4}},
        {0x20, {10, 20, 30, 255}},
    };
    for (const Case &c : cases) {
        fake().log.clear();
        znDrawList(r.list, 0, 3, ZN_TRIANGLES, nullptr, data, 0, c.flags);
        auto colours = argsOf("Color4ub");
        ASSERT_EQ(colours.size(), 3u) << c.flags;
        EXPECT_EQ(colours[1], c.colour) << c.flags;
        EXPECT_EQ(count("TexCoord2f"), 3) << c.flags;
        EXPECT_EQ(count("Normal3b"), 3) << c.flags;
        // Only flag 0x20 turns lighting off, once per draw.
        EXPECT_EQ(count("Disable", GL_LIGHTING), (c.flags & 0x20) ? 1 : 0) << c.flags;
    }
}

TEST_F(ListDraw, EmbossNeedsThreeUnitsOnBothSides)
{
    usePath(1, 2);
    useMode(ZN_LIST_MODE_ARRAYS);
    // The list carries three texture units; with only 2 hardware units the emboss flag is not
    // honoured.
    Recorded r = recordTriangles(3, 3, true, true);
    fake().log.clear();
    znDrawList(r.list, 0, 3, ZN_TRIANGLES, nullptr, nullptr, 0x3F80, 0x04);
    // Drawn as a command list: unit 0 immediate, no bump coordinates.
    EXPECT_EQ(count("Begin", GL_TRIANGLES), 1);
    EXPECT_EQ(count("MultiTexCoord2fARB"), 0);
    EXPECT_EQ(count("GetFloatv", GL_MODELVIEW_MATRIX), 0);

    // With 4 units the emboss path runs. The modelview matrix is read once and the triangles are
    // sent in two Begin passes. Unit 1 gets one coordinate per vertex (3), and unit 0 one per
    // vertex in each pass (6). A single source-colour blend and a single equal depth test are set.
    usePath(1, 4);
    fake().log.clear();
    znDrawList(r.list, 0, 3, ZN_TRIANGLES, nullptr, nullptr, 0x3F80, 0x04);
    EXPECT_EQ(count("GetFloatv", GL_MODELVIEW_MATRIX), 1);
    EXPECT_EQ(count("Begin", GL_TRIANGLES), 2);
    EXPECT_EQ(count("MultiTexCoord2fARB", GL_TEXTURE1_ARB), 3);
    EXPECT_EQ(count("MultiTexCoord2fARB", GL_TEXTURE0_ARB), 6);
    EXPECT_EQ(count("BlendFunc", GL_SRC_COLOR), 1);
    EXPECT_EQ(count("DepthFunc", GL_EQUAL), 1);
}

TEST_F(ListDraw, EmbossShift)
{
    // 0x12343E80 still gives 0.25, so the 0x1234 above the low 16 bits plays no part. 0xBF80
    // differs from 0x3F80 only in the 0x8000 bit and gives -1.0.
    EXPECT_FLOAT_EQ(znUnpackScale(0x3F80), 1.0f);
    EXPECT_FLOAT_EQ(znUnpackScale(0xBF80), -1.0f);
    EXPECT_FLOAT_EQ(znUnpackScale(0x12343E80), 0.25f);
    const float p[3] = {0, 0, 0};
    const float a[3] = {2, 0, 0};
    const float b[3] = {0, 3, 0};
    const float light[3] = {10, 0, 0};
    float ds, dt;
    // With p at the origin the edges run to a and b. The light (10, 0, 0) normalises to (1, 0, 0),
    // and the edges of lengths 2 and 3 to unit x and y, so each shift is the scale times a dot
    // product: ds = 0.5 × 1, dt = 0.5 × 0.
    znEmbossShift(light, p, a, b, 0.5f, &ds, &dt);
    EXPECT_FLOAT_EQ(ds, 0.5f);
    EXPECT_FLOAT_EQ(dt, 0.0f);
    const float diagonal[3] = {5, 5, 0};
    // The light at (5, 5, 0) normalises to (√0.5, √0.5, 0), so at scale 1 both shifts are √0.5,
    // about 0.707.
    znEmbossShift(diagonal, p, a, b, 1.0f, &ds, &dt);
    EXPECT_NEAR(ds, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(dt, std::sqrt(0.5f), 1e-6);
    // A zero-length edge stays unnormalised: no shift along it.
    znEmbossShift(light, p, p, b, 1.0f, &ds, &dt);
    EXPECT_FLOAT_EQ(ds, 0.0f);
}

TEST_F(ListDraw, FaceNormalOverlayOnlyForTriangleLists)
{
    usePath(1, 2);
    useMode(ZN_LIST_MODE_COMMANDS);
    std::vector<uint8_t> block(3 * 24, 0);
    int list = znBeginList(block.data(), 3, 0);
    znColor4ub(255, 200, 100, 0);
    znVertex3f(0, 0, 0);
    znColor4ub(255, 0, 0, 0);
    znVertex3f(3, 0, 0);
    znVertex3f(0, 3, 0);
    znEndList();
    znEnable(ZN_FACE_NORMALS);
    fake().log.clear();
    znDrawList(list, 0, 3, ZN_TRIANGLES, nullptr, nullptr, 0, 0);
    // After the three vertices the draw adds one GL_LINES pair. It runs from the centroid ((0 + 3
    // + 0) / 3, (0 + 0 + 3) / 3, 0) = (1, 1, 0) to a point 50 further along +z, the face's normal
    // here.
    ASSERT_EQ(count("Begin", GL_LINES), 1);
    auto vertices = argsOf("Vertex3f");
    ASSERT_EQ(vertices.size(), 5u);
    EXPECT_EQ(vertices[3], (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(vertices[4], (std::vector<double>{1, 1, 50}));
    // The colour bytes taken as signed.
    EXPECT_EQ(argsOf("Color3b")[0], (std::vector<double>{-56, 100, 0}));
    fake().log.clear();
    // A strip gets no overlay.
    znDrawList(list, 0, 3, ZN_TRIANGLE_STRIP, nullptr, nullptr, 0, 0);
    EXPECT_EQ(count("Begin", GL_LINES), 0);
}

TEST_F(ListDraw, ImmediatePrimitivePushesAndPops)
{
    // On path 0 with no matrix, znBegin loads an identity and pushes a matrix before Begin, and
    // znEnd closes the primitive and pops it.
    usePath(0, 0);
    znBegin(ZN_TRIANGLES, nullptr);
    EXPECT_TRUE(znIsImmediate());
    znColor4ub(1, 2, 3, 4);
    znColor4f(0.5f, 1, 0, 0);
    znNormal3f(0, 1, 0);
    znTexCoord2f(1, 0.25f, 0.75f);
    znVertex3f(1, 2, 3);
    znEnd();
    EXPECT_FALSE(znIsImmediate());
    std::vector<std::string> names;
    for (const Call &c : fake().log)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"MatrixMode", "LoadIdentity", "MatrixMode", "PushMatrix", "Begin",
                                               "Color4ub", "Color4f", "Normal3f", "TexCoord2f", "Vertex3f", "End",
                                               "MatrixMode", "PopMatrix"}));
    // Both colour calls take alpha first and send it last: znColor4ub(1, 2, 3, 4) goes out as (2,
    // 3, 4, 1) and znColor4f(0.5, 1, 0, 0) as (1, 0, 0, 0.5). On path 0 the unit-1 coordinate goes
    // out as plain TexCoord2f.
    EXPECT_EQ(fake().log[5].args, (std::vector<double>{2, 3, 4, 1}));
    EXPECT_EQ(fake().log[6].args, (std::vector<double>{1, 0, 0, 0.5}));
    fake().log.clear();
    // znEnd with no open primitive and znBegin with primitive 7 are both ignored: no GL call, and
    // immediate mode stays off.
    znEnd();
    znBegin(7, nullptr);
    EXPECT_TRUE(fake().log.empty());
    EXPECT_FALSE(znIsImmediate());

    usePath(1, 2);
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // On path 1 a given matrix is loaded and multiplied once each, and the unit-1 coordinate now
    // reaches unit 1 through MultiTexCoord2fARB.
    znBegin(ZN_QUADS, matrix);
    znTexCoord2f(1, 0.25f, 0.75f);
    znEnd();
    EXPECT_EQ(count("LoadMatrixf"), 1);
    EXPECT_EQ(count("MultMatrixf"), 1);
    EXPECT_EQ(count("Begin", GL_QUADS), 1);
    EXPECT_EQ(count("MultiTexCoord2fARB", GL_TEXTURE1_ARB), 1);
}

TEST_F(ListDraw, QuadsSendCornersInStripOrder)
{
    usePath(1, 2);
    znBegin(ZN_TRIANGLE_STRIP, nullptr);
    znSetQuadTexCoords(0, 0.0f, 0.1f, 1.0f, 0.9f);
    znSetQuadTexCoords(1, 2.0f, 3.0f, 4.0f, 5.0f);
    for (int k = 0; k < 4; k++)
        znSetQuadColor(1.0f, 0.25f * k, 0, 0);
    fake().log.clear();
    // Arguments are x0, y0, x1, y1 and then one depth per corner, in the order (x0, y0), (x0, y1),
    // (x1, y0), (x1, y1). The corners go out in strip order (x0, y0), (x1, y0), (x0, y1), (x1,
    // y1), hence depths 1, 3, 2, 4.
    znDrawQuad(10, 20, 30, 40, 1, 2, 3, 4);
    auto vertices = argsOf("Vertex3f");
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[0], (std::vector<double>{10, 20, 1}));
    EXPECT_EQ(vertices[1], (std::vector<double>{30, 20, 3}));
    EXPECT_EQ(vertices[2], (std::vector<double>{10, 40, 2}));
    EXPECT_EQ(vertices[3], (std::vector<double>{30, 40, 4}));
    // The two units' coordinates alternate per corner, unit 0 first, and znSetQuadTexCoords takes
    // s0, t0, s1, t1. The second corner sent, (x1, y0), gets (1.0, 0.1) on unit 0, and the third,
    // (x0, y1), gets (2.0, 5.0) on unit 1.
    auto coords = argsOf("MultiTexCoord2fARB");
    ASSERT_EQ(coords.size(), 8u);
    EXPECT_EQ(coords[2], (std::vector<double>{GL_TEXTURE0_ARB, 1.0, 0.1f}));
    EXPECT_EQ(coords[5], (std::vector<double>{GL_TEXTURE1_ARB, 2.0, 5.0}));
    // The k-th znSetQuadColor, alpha first, belongs to the k-th corner sent, so the fourth gets
    // red 0.75 with alpha 1. Each corner gets a zero normal.
    EXPECT_EQ(argsOf("Color4f")[3], (std::vector<double>{0.75, 0, 0, 1}));
    EXPECT_EQ(argsOf("Normal3f")[0], (std::vector<double>{0, 0, 0}));

    // A second quad without new coordinates sends none.
    fake().log.clear();
    znDrawQuad(0, 0, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(count("MultiTexCoord2fARB"), 0);
    EXPECT_EQ(count("Vertex3f"), 4);
    znEnd();
}

TEST_F(ListDraw, MaterialColour)
{
    // Static so the lambda needs no captures and converts to the table's plain function pointer.
    static float captured[4];
    static GLenum face, pname;
    RasterListGl *table = fakeListGl();
    table->Materialfv = [](GLenum f, GLenum p, const GLfloat *v) {
        face = f;
        pname = p;
        memcpy(captured, v, sizeof(captured));
    };
    // The four values are alpha, red, green and blue, each divided by 255, and alpha lands last;
    // 128 becomes about 0.502. The selector 3 picks the front specular colour.
    znMaterialColor(255, 255, 128, 0, 3);
    EXPECT_EQ(face, (GLenum)GL_FRONT);
    EXPECT_EQ(pname, (GLenum)GL_SPECULAR);
    EXPECT_FLOAT_EQ(captured[0], 1.0f);
    EXPECT_NEAR(captured[1], 0.502f, 0.0005f);
    EXPECT_FLOAT_EQ(captured[2], 0.0f);
    EXPECT_FLOAT_EQ(captured[3], 1.0f);
    // Only the low 16 bits, as signed values.
    znMaterialColor(0x10000 + 255, -255, 0, 0, 0);
    EXPECT_EQ(pname, (GLenum)GL_DIFFUSE);
    // 0x10000 + 255 keeps only 255, so alpha is 1.0, and −255 gives red −1.0. Selector 0 picks
    // diffuse.
    EXPECT_FLOAT_EQ(captured[0], -1.0f);
    EXPECT_FLOAT_EQ(captured[3], 1.0f);
    pname = 0;
    // Selector 4 sets no material, so pname keeps the 0 written above.
    znMaterialColor(1, 1, 1, 1, 4);
    EXPECT_EQ(pname, 0u);
    // Rebuilds the shared static table's recording entries after the replacement above.
    fakeListGl();
}

TEST_F(ListDraw, CubeMapOnUnitOneGeneratesReflectionCoordinates)
{
    usePath(1, 2);
    useMode(ZN_LIST_MODE_ARRAYS);
    Recorded r = recordTriangles(3, 2, true, true);
    // Unit 1 bound as a cube map makes the arrays draw turn on R coordinate generation around
    // DrawArrays: the enable comes before the draw and the disable after it.
    rasterState.unitBindMode[1] = TEX_BIND_CUBE;
    fake().log.clear();
    znDrawList(r.list, 0, 3, ZN_TRIANGLES, nullptr, nullptr, 0, 0);
    // find matches names only, so this steps through Enable calls to the first one for
    // GL_TEXTURE_GEN_R, or −1.
    int on = find("Enable");
    while (on >= 0 && fake().log[on].args[0] != GL_TEXTURE_GEN_R)
        on = find("Enable", on + 1);
    ASSERT_GE(on, 0);
    EXPECT_EQ(count("TexGeni", GL_R), 2); // reflection map, then eye linear
    int draw = find("DrawArrays");
    int off = find("Disable", draw);
    while (off >= 0 && fake().log[off].args[0] != GL_TEXTURE_GEN_R)
        off = find("Disable", off + 1);
    EXPECT_LT(on, draw);
    EXPECT_GT(off, draw);
    // The unit was made active for both.
    int select = on;
    while (select >= 0 && fake().log[select].name != "ActiveTextureARB")
        select--;
    ASSERT_GE(select, 0);
    EXPECT_EQ(fake().log[select].args[0], GL_TEXTURE1_ARB);
    // Path 0 generates nothing for cube maps.
    usePath(0, 0);
    fake().log.clear();
    // On path 0, applying and resetting generation for the cube unit log nothing.
    znApplyTexGen(1);
    znResetTexGen(1);
    EXPECT_TRUE(fake().log.empty());
}

} // namespace
} // namespace liststest

namespace liststest {
namespace {

TEST_F(ListDraw, TwoDimensionalListsDrawByTheirOwnTable)
{
    // 24 bytes per 2D vertex; the three vertices sit at x 0, 10, 20 and y 20.
    std::vector<uint8_t> block(3 * 24, 0);
    int list = znBegin2DList(block.data(), 3, 0);
    for (int i = 0; i < 3; i++) {
        znColor4ub(255, 1, 2, 3);
        znTexCoord2f(0, 0.5f, 0.5f);
        znVertex3f(10.0f * i, 20.0f, 0);
    }
    znEnd2DList();
    usePath(0, 0);
    useMode(ZN_LIST_MODE_ARRAYS);
    fake().log.clear();
    // Path 0 maps the arrays mode to the immediate 2D path, which sends integer Vertex2i pairs, so
    // vertex 2 goes out as (20, 20).
    znDraw2DList(list, 0, 3, ZN_TRIANGLES, nullptr);
    auto vertices = argsOf("Vertex2i");
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[2], (std::vector<double>{20, 20}));
    EXPECT_EQ(count("Color4ub"), 3);
    EXPECT_EQ(count("TexCoord2f"), 3);

    usePath(4, 2);
    fake().log.clear();
    znDraw2DList(list, 0, 3, ZN_TRIANGLES, nullptr);
    EXPECT_EQ(count("VertexPointer", 2), 1);
    // The pointer argument is not numeric and is not logged, leaving size 2, GL_SHORT and stride
    // 24.
    EXPECT_EQ(fake().log[find("VertexPointer")].args, (std::vector<double>{2, GL_SHORT, 24}));
    EXPECT_EQ(count("DrawArrays", GL_TRIANGLES), 1);
    RasterInfo info;
    znGetRasterInfo(&info);
    // Both 2D draws count in the 2D counter, and the 3D counter stays 0.
    EXPECT_EQ(info.lists2DDrawn, 2);
    EXPECT_EQ(info.listsDrawn, 0);
    // Out of range: nothing.
    fake().log.clear();
    // Index 4 is one past the four 2D lists the fixture configures, and 9 is not an accepted
    // primitive; neither logs anything.
    znDraw2DList(4, 0, 3, ZN_TRIANGLES, nullptr);
    znDraw2DList(list, 0, 3, 9, nullptr);
    EXPECT_TRUE(fake().log.empty());
}

TEST_F(ListDraw, IndexedMeshesDrawInIndexOrderByThePathsEntry)
{
    // Four vertices at (i, i % 3, 0) with one texture unit and no normals. On path 0 the indexed
    // draw sends Vertex3f in index order, so entry i is vertex order[i].
    Recorded r = recordTriangles(4, 1, true, false);
    const uint16_t order[6] = {2, 0, 1, 3, 2, 1};

    usePath(0, 0);
    EXPECT_EQ(znGetIndexedDrawPath(), LIST_PATH_INDEXED_IMMEDIATE);
    fake().log.clear();
    EXPECT_EQ(znDrawIndexedList(r.list, order, 6, ZN_TRIANGLES, nullptr), 1);
    std::vector<std::vector<double>> vertices = argsOf("Vertex3f");
    ASSERT_EQ(vertices.size(), 6u);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(vertices[i], (std::vector<double>{(double)order[i], (double)(order[i] % 3), 0})) << i;
    EXPECT_EQ(count("Begin", GL_TRIANGLES), 1);
    EXPECT_EQ(count("DrawElements"), 0);

    // Every path from 1 to 4 with 2 units uses the indexed arrays entry.
    for (int path = 1; path <= 4; path++) {
        usePath(path, 2);
        EXPECT_EQ(znGetIndexedDrawPath(), LIST_PATH_INDEXED_ARRAYS) << path;
    }
    fake().log.clear();
    // One DrawElements carries primitive, count and type; the index pointer is not logged. The
    // coordinate array is switched on and off once for the list's single unit, and pushes match
    // pops.
    EXPECT_EQ(znDrawIndexedList(r.list, order, 6, ZN_TRIANGLE_STRIP, nullptr), 1);
    ASSERT_EQ(count("DrawElements"), 1);
    const Call &draw = fake().log[find("DrawElements")];
    EXPECT_EQ(draw.args, (std::vector<double>{GL_TRIANGLE_STRIP, 6, GL_UNSIGNED_SHORT}));
    EXPECT_EQ(count("EnableClientState", GL_TEXTURE_COORD_ARRAY), 1);
    EXPECT_EQ(count("DisableClientState", GL_TEXTURE_COORD_ARRAY), 1);
    EXPECT_EQ(count("PushMatrix"), count("PopMatrix"));

    // An index past the block, no indices or a bad type: nothing is sent.
    const uint16_t outside[3] = {0, 1, 4};
    fake().log.clear();
    // Index 4 is past the four recorded vertices. Since nothing at all is logged, every index is
    // checked before any call goes out. Each bad input returns 0.
    EXPECT_EQ(znDrawIndexedList(r.list, outside, 3, ZN_TRIANGLES, nullptr), 0);
    EXPECT_EQ(znDrawIndexedList(r.list, nullptr, 3, ZN_TRIANGLES, nullptr), 0);
    EXPECT_EQ(znDrawIndexedList(r.list, order, 0, ZN_TRIANGLES, nullptr), 0);
    EXPECT_EQ(znDrawIndexedList(r.list, order, 3, 7, nullptr), 0);
    EXPECT_EQ(znDrawIndexedList(-1, order, 3, ZN_TRIANGLES, nullptr), 0);
    EXPECT_TRUE(fake().log.empty());
}

TEST_F(ListDraw, ViewVolumeKeepsTrianglesThatMayBeSeen)
{
    RasterViewVolume volume;
    znBuildViewVolume(&volume, 90.0f, 0.5f, 10.0f); // x within -z, y within -z / 2
    struct Case {
        const char *what;
        float a[3], b[3], c[3];
        int in;
    } cases[] = {
        {"ahead", {-1, -1, -100}, {1, -1, -100}, {0, 1, -100}, 1},
        {"behind", {-1, -1, 100}, {1, -1, 100}, {0, 1, 100}, 0},
        {"nearer than near", {-1, -1, -5}, {1, -1, -5}, {0, 1, -5}, 0},
        {"left", {-150, 0, -100}, {-120, 10, -100}, {-110, -10, -100}, 0},
        {"right", {150, 0, -100}, {120, 10, -100}, {110, -10, -100}, 0},
        {"above", {0, 60, -100}, {10, 70, -100}, {-10, 55, -100}, 0},
        {"below", {0, -60, -100}, {10, -70, -100}, {-10, -55, -100}, 0},
        {"inside the wide angle only vertically", {0, 40, -100}, {10, 45, -100}, {-10, 45, -100}, 1},
        // Every corner is outside some plane, but no plane has all three.
        {"straddling", {-500, 0, -100}, {500, 0, -100}, {0, 0, 100}, 1},
    };
    // A triangle is dropped only when all three corners lie outside the same plane. At z = −100
    // that means x beyond ±100 or y beyond ±50, and the cases also cover z = 100 behind and z = −5
    // nearer than 10. y from 40 to 45 stays within 50.
    for (const Case &c : cases)
        EXPECT_EQ(znTriangleInViewVolume(&volume, c.a, c.b, c.c), c.in) << c.what;
}

TEST_F(ListDraw, TrianglesInViewAreDrawnAtOnce)
{
    usePath(1, 2);
    // Three triangles at z = -100 under the identity view: x from 0, 300, -5.
    std::vector<uint8_t> block((size_t)9 * 20, 0);
    int list = znBeginList(block.data(), 9, 1);
    const float offsets[3] = {0.0f, 300.0f, -5.0f};
    for (int t = 0; t < 3; t++)
        for (int k = 0; k < 3; k++)
            znVertex3f(offsets[t] + (float)k, (float)(k == 2), 0.0f);
    znEndList();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float pushed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
    std::memcpy(rasterState.modelview, identity, sizeof identity);
    RasterViewVolume volume;
    znBuildViewVolume(&volume, 90.0f, 1.0f, 10.0f);

    fake().log.clear();
    // pushed moves everything to z = −100, where the 90-degree, aspect-1 volume allows x within
    // ±100. The triangle at x 300 to 302 is dropped, and the other two go out in one Begin, the x
    // 0 one first, then the x −5 one; 2 is returned.
    EXPECT_EQ(znDrawListInView(list, 0, 9, ZN_TRIANGLES, pushed, &volume), 2);
    EXPECT_EQ(count("Begin", GL_TRIANGLES), 1);
    std::vector<std::vector<double>> sent = argsOf("Vertex3f");
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0][0], 0);
    EXPECT_EQ(sent[3][0], -5);
    // One passing triangle is enough for 1; vertices 3 to 5 alone are the x-300 triangle and give
    // 0.
    EXPECT_EQ(znListAnyInView(list, 0, 9, ZN_TRIANGLES, pushed, &volume), 1);
    EXPECT_EQ(znListAnyInView(list, 3, 3, ZN_TRIANGLES, pushed, &volume), 0);

    // The cached view counts too: moved away to the left, nothing is seen
    // and nothing is sent.
    float moved[16];
    std::memcpy(moved, identity, sizeof moved);
    moved[12] = -1000.0f;
    // The view test combines the cached modelview with pushed: shifting x by −1000 puts every
    // triangle left of the volume.
    std::memcpy(rasterState.modelview, moved, sizeof moved);
    fake().log.clear();
    EXPECT_EQ(znDrawListInView(list, 0, 9, ZN_TRIANGLES, pushed, &volume), 0);
    EXPECT_EQ(znListAnyInView(list, 0, 9, ZN_TRIANGLES, pushed, &volume), 0);
    EXPECT_TRUE(fake().log.empty());
    std::memcpy(rasterState.modelview, identity, sizeof identity);

    // Strips and fans are walked triangle by triangle; lines are not walked.
    EXPECT_EQ(znDrawListInView(list, 0, 5, ZN_TRIANGLE_STRIP, pushed, &volume), 3);
    EXPECT_EQ(znDrawListInView(list, 0, 4, ZN_TRIANGLE_FAN, pushed, &volume), 2);
    EXPECT_EQ(znDrawListInView(list, 0, 9, ZN_LINES, pushed, &volume), 0);
    EXPECT_EQ(znDrawListInView(list, 6, 4, ZN_TRIANGLES, pushed, &volume), 0);
    EXPECT_EQ(znListAnyInView(list, 0, 9, ZN_TRIANGLES, pushed, nullptr), 0);
}

} // namespace
} // namespace liststest
