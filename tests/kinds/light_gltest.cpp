// A light entity on a real context (Mesa under Xvfb): the light object its
// spawn programs lights a test quad through the OpenGL light setters, and
// its reach box decides which entities are given it.
#include "light_fixture.h"

#include <GL/gl.h>

#include <vector>

#include "engine/engine.h"
#include "entity/entity_display.h"
#include "picture/picture.h"
#include "port/glfw2.h"
#include "raster/primitives.h"
#include "support/patient_connection.h"

namespace {

constexpr int SIZE = 64;

class LightGl : public lighttest::LightLibs {
protected:
    void SetUp() override
    {
        static std::vector<uint8_t> pictureBlock;
        if (pictureBlock.empty()) {
            static PicLibConfig pic{256, 256, 4, 0, nullptr};
            picComputeMemorySize(&pic);
            pictureBlock.assign((size_t)pic.memorySize, 0);
            pic.memoryBase = pictureBlock.data();
            picInit(&pic);
        }
        ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
        RasterConfig config{};
        config.textures = 16;
        config.textureUnits = 2;
        config.lists = 16;
        config.lists2D = 4;
        ASSERT_EQ(znRasterMemorySize(&config), 1);
        rasterBlock.assign((size_t)config.memorySize + (1 << 20), 0);
        config.memorySize += 1 << 20;
        config.memoryBase = rasterBlock.data();
        ASSERT_EQ(znRasterInit(&config), 1);
        ASSERT_EQ(znSetVideoMode(SIZE, SIZE, 32, 0, 0), 1);
        LightLibs::SetUp();
    }

    void TearDown() override
    {
        LightLibs::TearDown();
        znRasterShutdown();
        glfwCloseWindow();
    }

    // A white quad facing +z at depth -5, lit only by what the GL lights
    // give it (no ambient); the centre pixel's red.
    static int drawQuad()
    {
        glViewport(0, 0, SIZE, SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (GLenum cap : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_CULL_FACE, GL_BLEND, GL_FOG, GL_COLOR_MATERIAL})
            glDisable(cap);
        glEnable(GL_LIGHTING);
        const GLfloat none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        // Small, so that its lit corners face the light nearly as its centre.
        glVertex3f(-0.5f, -0.5f, -5);
        glVertex3f(0.5f, -0.5f, -5);
        glVertex3f(0.5f, 0.5f, -5);
        glVertex3f(-0.5f, 0.5f, -5);
        glEnd();
        glFinish();
        uint8_t rgba[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }

    std::vector<uint8_t> rasterBlock;
};

TEST_F(LightGl, TheProgrammedLightLightsAQuadInItsReach)
{
    LightConfig record = defaultRecord();
    record.spotCutoff = 180.0f;        // a plain point light
    record.constantAttenuation = 1.0f; // no fall-off
    int handle = writeLight("lamp", record, {"spot"});
    ASSERT_GE(handle, 0);
    LightEntity *light = spawnLight(1, handle, 0, 0, 0);
    ASSERT_NE(light, nullptr);
    NodeSlot *node = firstNode(light);
    ASSERT_NE(node, nullptr);
    updateEntityNodeTransforms(light);
    ASSERT_NE(znComputeObjectMatrix(node->object), nullptr);
    int lightObject = node->object2;
    ZnObject *object = znGetObject(lightObject);
    ASSERT_NE(object, nullptr);

    // An entity inside the reach box is given the light; one outside none.
    Entity *probe = spawnTarget(2, 0, 0, -150);
    ASSERT_NE(probe, nullptr);
    gatherEntityLights(probe);
    ASSERT_EQ(znGetLightSlot(0, nullptr), lightObject);
    probe->position.z = -250.0f;
    gatherEntityLights(probe);
    EXPECT_EQ(znGetLightSlot(0, nullptr), -128);
    EXPECT_EQ(drawQuad(), 0); // slot 0 switched off: unlit

    // The light pass programs GL light 0 from the light object.
    znApplyLight(0, object);
    int lit = drawQuad();
    EXPECT_GE(lit, 240);
    GLfloat position[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_EQ(position[3], 1.0f);
    float kept[4];
    znGetLightPosition(0, kept);
    EXPECT_EQ(kept[3], 1.0f);

    // Any on value but 1 switches the light off.
    enableLight(0, 2);
    EXPECT_EQ(drawQuad(), 0);
    enableLight(0, 1);
    EXPECT_EQ(drawQuad(), lit);

    // An off light object programs the light switched off.
    object->stateFlags &= (uint8_t)~ZN_OBJECT_LIGHT_ON;
    znApplyLight(0, object);
    EXPECT_EQ(drawQuad(), 0);
    glDisable(GL_LIGHTING);
}

} // namespace
