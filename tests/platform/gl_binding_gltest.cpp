// The OpenGL binding against a real context (Mesa under Xvfb).
#include "platform/gl_binding.h"
#include "port/glfw2.h"

#include <gtest/gtest.h>

#include "support/patient_connection.h"

namespace {

TEST(GlBindingReal, BindsTheContextsEntryPoints)
{
    ASSERT_EQ(testsupport::connectPatiently(glfwInit), 1);
    // A window gives the later extension and entry-point queries a current context.
    ASSERT_EQ(glfwOpenWindow(64, 64, 8, 8, 8, 8, 24, 0, GLFW_WINDOW), 1);
    // The handle must be set after loading.
    loadGlLibrary("opengl32.dll");
    EXPECT_NE(glLibraryHandle, nullptr);

    EXPECT_EQ(isGlExtensionSupported("GL_ARB_multitexture"), 1);
    // A trailing blank or a shortened name does not match.
    EXPECT_EQ(isGlExtensionSupported("GL_ARB_multitexture "), 0);
    EXPECT_EQ(isGlExtensionSupported("GL_ARB_multitextur"), 0);
    EXPECT_EQ(isGlExtensionSupported("GL_NOT_an_extension"), 0);
    uint8_t flags[GL_EXTENSION_NAME_COUNT];
    getGlExtensionFlags(flags);
    // Entry 0 of the flags is GL_ARB_multitexture, the first name in the table.
    EXPECT_EQ(flags[0], 1);

    loadGlExtEXT();
    // This driver completes the EXT group, raising the certified version to 0x0102.
    EXPECT_EQ(glCertifiedVersion, 0x0102u);
    ASSERT_NE(glExt.glActiveTextureARB, nullptr);
    ASSERT_NE(glExt.glLockArraysEXT, nullptr);
    // A real call through the bound pointer switches the active unit, read back through
    // glGetIntegerv.
    glExt.glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1_ARB);
    glExt.glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    EXPECT_EQ(loadGlExtARB(), 1);
    EXPECT_NE(glExt.glGenBuffersARB, nullptr);
    GLuint buffer = 0;
    glExt.glGenBuffersARB(1, &buffer);
    EXPECT_NE(buffer, 0u);
    glExt.glDeleteBuffersARB(1, &buffer);
    // No vertex array range on this driver.
    EXPECT_EQ(loadGlExtNV(), 0);

    // Freeing clears the handle before the window and GLFW are closed.
    freeGlLibrary();
    EXPECT_EQ(glLibraryHandle, nullptr);
    glfwCloseWindow();
    glfwTerminate();
}

} // namespace
