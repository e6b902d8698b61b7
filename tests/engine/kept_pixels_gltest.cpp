// Kept pixels on a real context: the pieces of a material marked kept (a
// lit, fogged, textured floor) are drawn first in a frame's own pass, and
// while nothing that shaped their pixels changes the colour and depth they
// left are put back instead of drawing them. Each test runs frames in the
// game's order (clear, begin, render, queue, submit, end), with the queue
// drawn at submit and, with ZN_PARALLELISM, one frame later at render.
#include "engine_gl_fixture.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/render_queue.h"
#include "platform/vecmath.h"
#include "raster/primitives.h"
#include "raster/raster_gl.h"
#include "raster/texture.h"
#include "raster/vertex_list.h"
#include "support/gl_recorder.h"

namespace enginetest {
namespace {

// The OpenGL lights, as the light kind programs them (GL's own spot and
// attenuation defaults serve a directional light).
const ZnLightOps glLights{
    [](int slot, int k, float alpha, float r, float g, float b) {
        const GLfloat c[4] = {r, g, b, alpha};
        if (k != 2)
            glLightfv(GL_LIGHT0 + slot, k == 0 ? GL_DIFFUSE : k == 1 ? GL_AMBIENT : GL_SPECULAR, c);
    },
    nullptr,
    [](int slot, int k, float x, float y, float z, float w) {
        const GLfloat v[4] = {x, y, z, w};
        glLightfv(GL_LIGHT0 + slot, k == 0 ? GL_POSITION : GL_SPOT_DIRECTION, v);
    },
    [](int slot, int on) { (on ? glEnable : glDisable)(GL_LIGHT0 + slot); },
};

using Rgb = std::array<uint8_t, 3>;

// Everything about the scene a test changes between frames.
struct View {
    bool kept = true;            // the floor's material is marked kept
    float floorX = 0.0f;         // the floor's centre
    float floorSize = 200.0f;    // the side of the floor's square, as recorded in its list
    Rgb floorColour{230, 230, 230}; // the floor object's colour
    float cameraX = 0.0f;
    uint32_t clear = 0xFF102030u; // ARGB
    bool fog = false;
    Rgb fogColour{90, 100, 110};
    uint32_t ambient = 0xFF404040u; // ARGB
    Rgb lightColour{220, 200, 180};
    int lightTurn = 300;         // the light's turn about y off the camera's axis, 4096ths
    Rgb materialDiffuse{200, 200, 200};
    Rgb texel{250, 250, 250};    // the light squares of the floor texture
    bool screenInTexture = false; // the floor texture written from the screen
    int lodEntry = 0;            // the texture entry every distance level binds
    int animationFrame = 1;      // the frame of the floor texture's animation
    int width = 320, height = 240;
};

// The floor texture's animation: still from frame 0 to 1, then half the
// texture over at frame 2 (the light and dark squares change places).
constexpr int ANIMATION_LENGTH = 8;
const float animationKeys[3][2] = {{0.0f, 0}, {0.0f, 1}, {0.5f, 2}};

// One frame's outcome: lists drawn, screen copies made or put back, and the
// picture.
struct Shot {
    int lists = 0;
    int copies = 0;
    std::vector<uint8_t> picture;
};

// Where the objects stand (the camera at the origin looking down -z): the
// kept floor, an ordinary square partly in front of it and one partly
// behind it (hidden by the floor's depth where they overlap).
constexpr float FLOOR_Z = -380.0f;
constexpr float FRONT_X = 60.0f, FRONT_Y = 40.0f, FRONT_Z = -250.0f, FRONT_SIZE = 80.0f;
constexpr float BACK_X = -180.0f, BACK_Y = -50.0f, BACK_Z = -600.0f, BACK_SIZE = 200.0f;
// A quad at the top left, clear of every square.
constexpr float QUAD_Z = -200.0f, QUAD_X0 = -130.0f, QUAD_X1 = -100.0f, QUAD_Y0 = 65.0f, QUAD_Y1 = 95.0f;

class KeptPixelsTest : public EngineGlTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        EngineGlTest::SetUp();
        znSetLightOps(&glLights);
        // A context that has drawn, as the game's has by the time a level
        // shows: the game clears before its frame begins, with the states
        // the last frame left.
        View plain;
        plain.kept = false;
        build(plain);
        frame();
        frame();
    }
    void TearDown() override
    {
        stopRecording();
        releaseTextures();
        for (int i = 0; i < ZN_LEVELS; ++i)
            znSetLodChannel(i, i);
        znSetLightOps(nullptr);
        EngineGlTest::TearDown();
    }

    bool parallel() const { return GetParam(); }
    // The first frame whose picture holds the queue.
    int firstDrawn() const { return parallel() ? 2 : 1; }

    // A fresh engine with the scene of v.
    void build(const View &v)
    {
        releaseTextures();
        // The rasteriser's lists go back with the scenes.
        znUnloadAllScenes();
        znCompactVertexMemory();
        znShutdown();
        ZnEngineConfig config = smallConfig();
        config.renderItemMemorySize = 40 * 64;
        config.lightListMemorySize = 24 * 256;
        start(config);
        if (parallel())
            znEnableState(ZN_PARALLELISM);
        else
            znDisableState(ZN_PARALLELISM);
        setMode(v.width, v.height);
        scene_ = znNewScene();
        view_ = v;
        texture_ = makeTexture("plates", v.texel);
        otherTexture_ = makeTexture("plates1", Rgb{60, 160, 220});

        // The floor: one animated channel, a texture per distance level.
        int floor = makeMaterial("floor", ZN_MATERIAL_SMOOTH | ZN_MATERIAL_ANIMATED |
                                              (1u << ZN_MATERIAL_FILE_CHANNELS_SHIFT) |
                                              (24u << ZN_MATERIAL_SHININESS_SHIFT));
        ASSERT_GE(floor, 0);
        int c = znAllocChannel();
        ASSERT_GE(c, 0);
        ZnMaterialChannel *channel = &engineState.channels[c];
        *channel = ZnMaterialChannel{};
        channel->flags = ZN_CHANNEL_USED | ZN_CHANNEL_ANIMATED | (ANIMATION_LENGTH << ZN_CHANNEL_LENGTH_SHIFT);
        channel->envMode = ZN_TEXENV_MODULATE;
        channel->rotation = Quat{0, 0, 0, 1};
        channel->scale = Vec4{1, 1, 1, 0};
        channel->textureMatrix = identityMatrix;
        std::snprintf(channel->textureName, sizeof channel->textureName, "plates");
        channel->textures[0] = (int16_t)texture_;
        for (int level = 1; level < ZN_LEVELS; ++level)
            channel->textures[level] = (int16_t)otherTexture_;
        keys_.clear();
        for (const auto &key : animationKeys) {
            const uint16_t fields[4] = {packFloat(key[0]), packFloat(0.0f), packFloat(0.0f), (uint16_t)key[1]};
            for (uint16_t f : fields) {
                keys_.push_back((uint8_t)(f & 0xFF));
                keys_.push_back((uint8_t)(f >> 8));
            }
        }
        track_ = ZnKeyframe{};
        track_.counts[ZN_KEYS_POSITION] = 3;
        track_.keys[ZN_KEYS_POSITION] = keys_.data();
        channel->keyframe = &track_;
        ZnMaterial &f = engineState.materials[floor];
        f.firstChannel = channel;
        f.alpha = 255;
        for (int i = 0; i < 3; ++i) {
            f.ambient[i] = 255;
            f.specular[i] = 60;
        }
        f.specular[3] = 255;
        f.emission[3] = 255;
        int box = makeMaterial("box", ZN_MATERIAL_SMOOTH);
        ASSERT_GE(box, 0);
        engineState.materials[box].alpha = 255;
        for (uint16_t &a : engineState.materials[box].ambient)
            a = 255;
        // Sorted as a loader leaves them: the blended built-in ones last.
        znSortMaterials();

        floor_ = square(floorMaterial(), v.floorSize, Rgb{255, 255, 255}, "floor");
        front_ = square(znFindMaterialSlot("box"), FRONT_SIZE, Rgb{210, 70, 40}, "front");
        back_ = square(znFindMaterialSlot("box"), BACK_SIZE, Rgb{40, 170, 70}, "back");
        ASSERT_GE(floor_, 0);
        ASSERT_GE(front_, 0);
        ASSERT_GE(back_, 0);
        znSetObjectPosition3(front_, FRONT_X, FRONT_Y, FRONT_Z);
        znSetObjectPosition3(back_, BACK_X, BACK_Y, BACK_Z);

        camera_ = makeSceneObject(scene_, "camera");
        ZnObject *cam = &engineState.objects[camera_];
        cam->kindFlags |= ZN_OBJECT_CAMERA;
        cam->fov = packFloat(45.0f);
        cam->nearZ = packFloat(10.0f);
        cam->farZ = packFloat(100000.0f);

        light_ = makeSceneObject(scene_, "sun");
        ZnObject *light = &engineState.objects[light_];
        light->kindFlags |= ZN_OBJECT_LIGHT;
        light->stateFlags |= ZN_OBJECT_LIGHT_ON | (ZN_LIGHT_DIRECTIONAL << ZN_OBJECT_LIGHT_TYPE_SHIFT);
        for (int i = 0; i < 3; ++i) {
            light->ambient[i] = 0;
            light->specular[i] = 120;
        }
        apply(v, true);
    }

    // Brings the live engine to v, as the game would between frames.
    void apply(const View &v, bool fresh = false)
    {
        if (v.width != view_.width || v.height != view_.height)
            setMode(v.width, v.height);
        ZnMaterial &floor = engineState.materials[floorMaterial()];
        if (v.kept)
            floor.flags |= ZN_MATERIAL_KEPT;
        else
            floor.flags &= ~ZN_MATERIAL_KEPT;
        for (int i = 0; i < 3; ++i)
            floor.diffuse[i] = v.materialDiffuse[i];
        if (!fresh && v.texel != view_.texel) {
            // A new picture in the same slot.
            int slot = texture_;
            znReleaseTexture(texture_);
            texture_ = makeTexture("plates", v.texel);
            ASSERT_EQ(texture_, slot);
        }
        if (!fresh && v.floorSize != view_.floorSize) {
            // The floor's list recorded again, in its slot, from other
            // vertices of the same count: every other free slot is taken
            // by an empty list meanwhile, so the floor's is the one free.
            ZnPrimitiveGroup *g = engineState.objects[floor_].firstGroup;
            int list = g->list;
            uint8_t scratch[64] = {};
            std::vector<int> fillers;
            for (int filler; (filler = znBeginList(scratch, 0, 0)) >= 0;) {
                znEndList();
                fillers.push_back(filler);
            }
            znDeleteList(list, g->vertexCount);
            fillSquare(g->vertices, znMaterialFileChannels(&floor), v.floorSize, Rgb{255, 255, 255});
            g->list = (int16_t)znBuildGroupList(g->vertices, 6, &floor, 0);
            for (int filler : fillers)
                znDeleteList(filler, 0);
            ASSERT_EQ(g->list, list);
        }
        if (v.screenInTexture && (fresh || !view_.screenInTexture)) {
            // The screen cleared to one colour, copied into the same texture.
            const TextureSlot *slot = znGetTextureSlot(texture_);
            znSetClearColor(0xFF30C050u);
            znClear(3);
            znCopyToTexture(texture_, 0, 0, slot->bitmap.width, slot->bitmap.height);
        }
        for (int i = 0; i < ZN_LEVELS; ++i)
            znSetLodChannel(i, v.lodEntry);
        ZnMaterialChannel *channel = floor.firstChannel;
        for (int steps = 0; channel->frame != v.animationFrame && steps < ANIMATION_LENGTH; ++steps)
            znAnimateMaterials();
        ASSERT_EQ(channel->frame, v.animationFrame);

        znSetObjectPosition3(floor_, v.floorX, 0.0f, FLOOR_Z);
        const uint8_t colour[4] = {v.floorColour[0], v.floorColour[1], v.floorColour[2], 255};
        znSetObjectColor(floor_, colour);
        znSetObjectPosition3(camera_, v.cameraX, 0.0f, 0.0f);
        ZnObject *light = &engineState.objects[light_];
        for (int i = 0; i < 3; ++i)
            light->diffuse[i] = v.lightColour[i];
        // Half a turn about y points the light's -z at the camera's side.
        const int angles[3] = {-200, 2048 + v.lightTurn, 0};
        znSetObjectRotationAngles(light_, angles);
        znComputeObjectMatrix(light_);
        view_ = v;
    }

    // One frame in the game's order; `beforeQueue` draws on the screen after
    // the clear, before anything is queued.
    Shot frame(const std::function<void()> &beforeQueue = nullptr)
    {
        const View &v = view_;
        testsupport::glRecorderClear();
        znSetClearColor(v.clear);
        znClear(3);
        znBeginFrame();
        znRenderFrame();
        znSetCamera(camera_, nullptr, nullptr);
        std::memcpy(viewMatrix_, znGetModelviewMatrix(), sizeof viewMatrix_);
        std::memcpy(projection_, znGetProjectionMatrix(), sizeof projection_);
        if (beforeQueue)
            beforeQueue();
        znSetAmbientLight(v.ambient);
        znSetFog(200.0f, 900.0f, 255, v.fogColour[0], v.fogColour[1], v.fogColour[2]);
        if (v.fog)
            znEnable(ZN_FOG);
        else
            znDisable(ZN_FOG);
        znSetLight(0, light_, 0, 255);
        znDrawObject(floor_, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1);
        znDrawObject(front_, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        znDrawObject(back_, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        znSubmitFrame();
        znEndFrame();
        Shot shot;
        RasterInfo info{};
        znGetRasterInfo(&info);
        shot.lists = info.listsDrawn;
        shot.copies = testsupport::glRecorderCount("BlitFramebuffer");
        shot.picture = image();
        return shot;
    }

    // The picture of v drawn by a fresh engine.
    std::vector<uint8_t> freshPicture(const View &v)
    {
        build(v);
        Shot shot;
        for (int i = 0; i < firstDrawn(); ++i)
            shot = frame();
        EXPECT_EQ(shot.lists, 3);
        return shot.picture;
    }

    // Frames of the scene as it stands until the copy is put back.
    Shot untilPutBack()
    {
        Shot shot;
        for (int i = 0; i < firstDrawn() + 2; ++i)
            shot = frame();
        return shot;
    }

    // Counts the screen copies from now on.
    void record()
    {
        if (!recording_)
            previousTable_ = rasterGlInstall(testsupport::glRecorderTable(rasterGlDefault()));
        recording_ = true;
    }
    void stopRecording()
    {
        if (recording_)
            rasterGlInstall(previousTable_);
        recording_ = false;
    }

    // The yellow quad drawn before the queue, the states put back after it
    // (so that nothing but the drawing tells the frame from the last).
    static void drawQuad()
    {
        const uint32_t states = znGetStateFlags();
        znDisable(ZN_LIGHTING);
        znDisable(ZN_CULL_FACE);
        znBindTexture(0, -128, 0);
        znBegin(ZN_TRIANGLE_STRIP, nullptr);
        for (int corner = 0; corner < 4; ++corner)
            znSetQuadColor(1.0f, 1.0f, 0.9f, 0.0f);
        znDrawQuad(QUAD_X0, QUAD_Y0, QUAD_X1, QUAD_Y1, QUAD_Z, QUAD_Z, QUAD_Z, QUAD_Z);
        znEnd();
        znSetStateFlags(states);
    }

    // The pixel (column, row from the top) a world point falls on under
    // the last frame's camera.
    std::array<int, 2> project(float x, float y, float z) const
    {
        float eye[4], clip[4];
        const float p[4] = {x, y, z, 1.0f};
        for (int r = 0; r < 4; ++r) {
            eye[r] = 0.0f;
            for (int k = 0; k < 4; ++k)
                eye[r] += viewMatrix_[k * 4 + r] * p[k];
        }
        for (int r = 0; r < 4; ++r) {
            clip[r] = 0.0f;
            for (int k = 0; k < 4; ++k)
                clip[r] += projection_[k * 4 + r] * eye[k];
        }
        return {(int)((clip[0] / clip[3] + 1.0f) * 0.5f * (float)view_.width),
                (int)((1.0f - clip[1] / clip[3]) * 0.5f * (float)view_.height)};
    }

    // Pixel (x, y) from the top left of a picture, as RGBA.
    std::array<uint8_t, 4> at(const std::vector<uint8_t> &picture, int x, int y) const
    {
        size_t i = ((size_t)(view_.height - 1 - y) * view_.width + x) * 4;
        return {picture[i], picture[i + 1], picture[i + 2], picture[i + 3]};
    }

    int floorMaterial() const { return znFindMaterialSlot("floor"); }

    std::vector<uint8_t> image() const
    {
        std::vector<uint8_t> out((size_t)view_.width * view_.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, view_.width, view_.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // Pixels that differ in any byte.
    static int differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
    {
        if (a.size() != b.size())
            return -1;
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            n += std::memcmp(&a[i], &b[i], 4) != 0;
        return n;
    }

private:
    void setMode(int width, int height)
    {
        VideoModeInfo mode{};
        znGetVideoModeInfo(&mode);
        if (mode.width == width && mode.height == height)
            return;
        // The recording table holds the old context's entries.
        bool wasRecording = recording_;
        stopRecording();
        ASSERT_EQ(znSetVideoMode(width, height, 32, 0, 0), 1);
        if (wasRecording)
            record();
    }

    // A 2 x 2 checker of light and dark squares, kept for a new context.
    static int makeTexture(const char *name, const Rgb &light)
    {
        const Rgb dark{40, 40, 48};
        std::vector<uint8_t> texels;
        for (int i = 0; i < 4; ++i) {
            const Rgb &c = (i == 0 || i == 3) ? light : dark;
            texels.insert(texels.end(), {c[2], c[1], c[0], 255});
        }
        return znCreateTexture(texels.data(), 2, 2, TEX_FORMAT_RGBA, name, TEX_FILTER_NEAREST, TEX_FILTER_NEAREST,
                               TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, 0, 1, nullptr, 1);
    }

    void releaseTextures()
    {
        for (int *t : {&texture_, &otherTexture_})
            if (*t >= 0) {
                znReleaseTexture(*t);
                *t = -1;
            }
    }

    // A square of side `size` facing the camera, in one vertex colour, with
    // texture coordinates 0..1 over it when the material has a channel.
    int square(int material, float size, const Rgb &rgb, const char *name)
    {
        int channels = znMaterialFileChannels(&engineState.materials[material]);
        int o = makeSceneObject(scene_, name);
        ZnPrimitiveGroup *group = o >= 0 ? addGroup(o, material, 6) : nullptr;
        uint8_t *vertices = znAllocVertices(6, channels, 0);
        if (!group || !vertices)
            return -1;
        fillSquare(vertices, channels, size, rgb);
        group->vertices = vertices;
        group->list = (int16_t)znBuildGroupList(vertices, 6, &engineState.materials[material], 0);
        return group->list >= 0 ? o : -1;
    }

    // The six vertices of such a square, as a list is recorded from.
    static void fillSquare(uint8_t *vertices, int channels, float size, const Rgb &rgb)
    {
        const float h = size * 0.5f;
        const float corners[6][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, -h}, {h, h}, {-h, h}};
        int stride = znVertexStride(channels);
        for (int i = 0; i < 6; ++i) {
            ZnVertex *v = reinterpret_cast<ZnVertex *>(vertices + i * stride);
            *v = ZnVertex{corners[i][0], corners[i][1], 0.0f, {rgb[0], rgb[1], rgb[2], 255}, {0, 0, 127}, 0};
            if (channels > 0) {
                znVertexTexCoords(v, 0)[0] = corners[i][0] / size + 0.5f;
                znVertexTexCoords(v, 0)[1] = corners[i][1] / size + 0.5f;
            }
        }
    }

protected:
    View view_;
    float viewMatrix_[16] = {}, projection_[16] = {};
    int scene_ = -1;
    int floor_ = -1, front_ = -1, back_ = -1, camera_ = -1, light_ = -1;
    int texture_ = -1, otherTexture_ = -1;
    std::vector<uint8_t> keys_;
    ZnKeyframe track_{};
    bool recording_ = false;
    RasterGl *previousTable_ = nullptr;
};

std::string modeName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "Deferred" : "AtSubmit";
}

// Frames of a scene that holds still: the first two that show the queue
// draw the floor (the second keeps a copy), every later one puts the copy
// back instead, byte for byte the picture drawn, depth included: the
// square behind the floor stays hidden where they overlap, the one in
// front is drawn over it.
TEST_P(KeptPixelsTest, AStillSceneDrawsTheFloorTwiceThenPutsItBack)
{
    build(View{});
    record();
    std::vector<Shot> shots;
    for (int i = 0; i < 6; ++i)
        shots.push_back(frame());
    const int first = firstDrawn() - 1; // index of the first frame showing the queue
    const std::vector<uint8_t> &drawn = shots[first].picture;

    // The scene is what the test thinks it is.
    const Rgb clear{0x10, 0x20, 0x30};
    auto isClear = [&](int x, int y) {
        auto p = at(drawn, x, y);
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[i] - clear[i]) > 1)
                return false;
        return true;
    };
    auto isClearAt = [&](float x, float y, float z) {
        auto p = project(x, y, z);
        return isClear(p[0], p[1]);
    };
    EXPECT_FALSE(isClearAt(0, -60, FLOOR_Z)) << "the floor";
    EXPECT_FALSE(isClearAt(FRONT_X, FRONT_Y, FRONT_Z)) << "the square in front";
    EXPECT_FALSE(isClearAt(BACK_X - 60, BACK_Y, BACK_Z)) << "the square behind";
    EXPECT_TRUE(isClear(4, 4));

    for (int i = first; i < (int)shots.size(); ++i) {
        SCOPED_TRACE(i + 1);
        bool restored = i >= first + 2;
        EXPECT_EQ(shots[i].lists, restored ? 2 : 3);
        // A copy made in the second frame, one put back in each later one.
        EXPECT_EQ(shots[i].copies, i >= first + 1 ? 1 : 0);
        EXPECT_EQ(differing(shots[i].picture, drawn), 0);
    }
    for (int i = 0; i < first; ++i)
        EXPECT_EQ(shots[i].copies, 0);
}

// Kept and not, the pictures are the same; without the mark the floor is
// drawn every frame and no copy is ever made.
TEST_P(KeptPixelsTest, AMaterialNotMarkedKeptIsDrawnEveryFrame)
{
    const std::vector<uint8_t> kept = freshPicture(View{});
    View plain;
    plain.kept = false;
    build(plain);
    record();
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        Shot shot = frame();
        EXPECT_EQ(shot.copies, 0);
        if (i < firstDrawn())
            continue;
        EXPECT_EQ(shot.lists, 3);
        EXPECT_EQ(differing(shot.picture, kept), 0);
    }
}

// A camera that moves every frame: the floor is drawn each time and no
// copy is ever made, so such a view pays nothing for the keeping.
TEST_P(KeptPixelsTest, AViewThatMovesEveryFrameNeverKeepsACopy)
{
    View v;
    build(v);
    record();
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        v.cameraX = 2.0f * (float)i;
        apply(v);
        Shot shot = frame();
        EXPECT_EQ(shot.copies, 0);
        if (i >= firstDrawn()) {
            EXPECT_EQ(shot.lists, 3);
        }
    }
}

// A quad drawn on the screen before the queue: the screen is no longer
// only its clear, so the copy is not put back over the quad. Once the quad
// is gone the copy comes back.
TEST_P(KeptPixelsTest, SomethingDrawnBeforeTheQueueIsNotCoveredByTheCopy)
{
    const std::vector<uint8_t> plain = freshPicture(View{});
    build(View{});
    ASSERT_EQ(untilPutBack().lists, 2);

    Shot withQuad = frame(drawQuad);
    const auto corner0 = project(QUAD_X0, QUAD_Y1, QUAD_Z), corner1 = project(QUAD_X1, QUAD_Y0, QUAD_Z);
    auto quad = at(withQuad.picture, (corner0[0] + corner1[0]) / 2, (corner0[1] + corner1[1]) / 2);
    EXPECT_GE(quad[0], 250);
    EXPECT_GE(quad[1], 220);
    EXPECT_LE(quad[2], 5);
    // Drawn at submit, the queue comes after the quad: the floor is drawn
    // (the frame's own queue, deferred, is put back before the quad).
    if (!parallel()) {
        EXPECT_EQ(withQuad.lists, 3);
    }
    // Apart from the quad, the picture is the plain one.
    int outside = 0;
    for (int y = 0; y < view_.height; ++y)
        for (int x = 0; x < view_.width; ++x)
            if ((x < corner0[0] - 1 || x > corner1[0] + 1 || y < corner0[1] - 1 || y > corner1[1] + 1) &&
                at(withQuad.picture, x, y) != at(plain, x, y))
                ++outside;
    EXPECT_EQ(outside, 0);

    std::vector<Shot> after;
    for (int i = 0; i < 4; ++i)
        after.push_back(frame());
    for (const Shot &shot : after)
        EXPECT_EQ(differing(shot.picture, plain), 0);
    EXPECT_EQ(after.back().lists, 2) << "the copy is put back again";
}

// Every change to what shapes the floor's pixels: the first frame that
// draws the changed queue draws the floor (it does not put back the old
// copy), and its picture is the one a fresh engine draws of the changed
// scene; a copy of the new picture is then kept and put back.
struct Change {
    const char *name;
    std::function<void(View &)> before, after;
    bool shows = true; // the change shows in the picture
};

const Change changes[] = {
    {"the floor moved", nullptr, [](View &v) { v.floorX = 24.0f; }},
    {"the floor's list recorded again from other vertices", nullptr, [](View &v) { v.floorSize = 150.0f; }},
    {"the floor's colour", nullptr, [](View &v) { v.floorColour = Rgb{120, 230, 90}; }},
    {"the camera moved", nullptr, [](View &v) { v.cameraX = 20.0f; }},
    {"the clear colour", nullptr, [](View &v) { v.clear = 0xFF503010u; }},
    {"fog switched on", nullptr, [](View &v) { v.fog = true; }},
    {"fog switched off", [](View &v) { v.fog = true; }, [](View &v) { v.fog = false; }},
    {"the fog's colour", [](View &v) { v.fog = true; }, [](View &v) { v.fogColour = Rgb{200, 60, 60}; }},
    {"the ambient light", nullptr, [](View &v) { v.ambient = 0xFF905030u; }},
    {"the light's colour", nullptr, [](View &v) { v.lightColour = Rgb{90, 200, 255}; }},
    {"the light's direction", nullptr, [](View &v) { v.lightTurn = -600; }},
    // The pieces' vertex colours give the diffuse colour: the material's
    // own does not show, but it is part of the material.
    {"the material's diffuse colour", nullptr, [](View &v) { v.materialDiffuse = Rgb{90, 90, 255}; }, false},
    {"a texture uploaded again into the floor's slot", nullptr, [](View &v) { v.texel = Rgb{255, 200, 40}; }},
    {"the screen copied into the floor's texture", nullptr, [](View &v) { v.screenInTexture = true; }},
    {"the texture entry of the distance levels", nullptr, [](View &v) { v.lodEntry = 1; }},
    {"a step of the floor's texture animation", nullptr, [](View &v) { v.animationFrame = 2; }},
    {"the window's size", nullptr, [](View &v) {
         v.width = 400;
         v.height = 300;
     }},
};

TEST_P(KeptPixelsTest, EachChangeDrawsTheFloorAgainAndShows)
{
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        View before;
        if (c.before)
            c.before(before);
        View after = before;
        c.after(after);
        const std::vector<uint8_t> expected = freshPicture(after);

        build(before);
        Shot shot = untilPutBack();
        ASSERT_EQ(shot.lists, 2) << "the copy is put back before the change";
        const std::vector<uint8_t> old = shot.picture;

        apply(after);
        // Deferred, the changed queue is drawn one frame later.
        for (int i = 0; i < firstDrawn(); ++i)
            shot = frame();
        EXPECT_EQ(shot.lists, 3) << "the old copy was put back";
        EXPECT_EQ(differing(shot.picture, expected), 0);
        if (c.shows) {
            EXPECT_NE(differing(shot.picture, old), 0);
        }
        // The new picture is kept and put back in turn.
        for (int i = 0; i < 2; ++i)
            shot = frame();
        EXPECT_EQ(shot.lists, 2);
        EXPECT_EQ(differing(shot.picture, expected), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Queue, KeptPixelsTest, ::testing::Bool(), modeName);

} // namespace
} // namespace enginetest
