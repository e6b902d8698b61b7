// Extension matching and the entry-point families, with a fake procedure
// lookup that, like the system's, answers for any name it is asked.
#include "platform/gl_binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// State the fake hooks share: lookups return null for names in missingProcs, every asked name is
// recorded in order, extensionString is the offered list and contextVersion the reported version.
std::set<std::string> missingProcs;
std::vector<std::string> askedProcs;
std::string extensionString;
int contextVersion;

void *fakeLookup(const char *name)
{
    askedProcs.push_back(name);
    // Any other name gets the same nonnull address; the bound pointers are only compared, never
    // called.
    static char stub;
    return missingProcs.count(name) ? nullptr : &stub;
}

int fakeExtensionTest(const char *name)
{
    // Uses the library's own whole-word matcher on the fake list.
    return glExtensionListHas(extensionString.c_str(), name);
}

int fakeVersion()
{
    return contextVersion;
}

bool asked(const char *name)
{
    return std::find(askedProcs.begin(), askedProcs.end(), name) != askedProcs.end();
}

class GlBinding : public testing::Test {
protected:
    // glExt is zeroed so no pointer survives from an earlier test; the default version is 0x0105
    // and the list offers every group.
    void SetUp() override
    {
        memset(&glExt, 0, sizeof(glExt));
        missingProcs.clear();
        askedProcs.clear();
        contextVersion = 0x0105;
        extensionString = "GL_EXT_compiled_vertex_array GL_ARB_multitexture GL_EXT_fog_coord "
                          "GL_EXT_secondary_color GL_EXT_paletted_texture GLX_SGI_swap_control "
                          "GL_ARB_vertex_program GL_ARB_texture_compression GL_ARB_vertex_buffer_object "
                          "GL_NV_vertex_array_range GL_NV_register_combiners GL_ATI_vertex_array_object";
        setGlBindingHooks(fakeLookup, fakeExtensionTest, fakeVersion);
    }
    void TearDown() override { setGlBindingHooks(nullptr, nullptr, nullptr); }
};

TEST(GlExtensionMatch, WholeWordsOnly)
{
    // A prefix, a leading extra character, other letter case, an empty name, an empty list and a
    // null list all fail; a trailing blank after the name does not matter.
    struct Case {
        const char *list;
        const char *name;
        int expected;
    } cases[] = {
        {"GL_EXT_texture3D GL_ARB_multitexture", "GL_EXT_texture", 0},
        {"GL_EXT_texture3D GL_ARB_multitexture", "GL_EXT_texture3D", 1},
        {"GL_EXT_texture3D GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_EXT_texture3D GL_EXT_texture", "GL_EXT_texture", 1},
        {"GL_EXT_texture3D GL_EXT_texture ", "GL_EXT_texture", 1},
        {"XGL_EXT_texture", "GL_EXT_texture", 0},
        {"GL_EXT_texture3D", "gl_ext_texture3d", 0},
        {"GL_EXT_texture3D", "", 0},
        {"", "GL_EXT_texture", 0},
        {nullptr, "GL_EXT_texture", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glExtensionListHas(c.list, c.name), c.expected) << (c.list ? c.list : "(null)") << " / " << c.name;
}

TEST_F(GlBinding, NamesWithBlanksAreNeverSupported)
{
    EXPECT_EQ(isGlExtensionSupported("GL_ARB_multitexture"), 1);
    EXPECT_EQ(isGlExtensionSupported("GL_ARB_multitexture "), 0);
    // Even with the two names side by side in the list, a name containing a blank is refused.
    extensionString += " GL_ARB_multitexture GL_EXT_compiled_vertex_array";
    EXPECT_EQ(isGlExtensionSupported("GL_ARB_multitexture GL_EXT_compiled_vertex_array"), 0);
    EXPECT_EQ(isGlExtensionSupported(""), 0);
    EXPECT_EQ(isGlExtensionSupported(nullptr), 0);
}

TEST_F(GlBinding, NameTableAndFlags)
{
    loadGlLibrary("opengl32.dll");
    // Loading the library alone certifies version 0x0101.
    EXPECT_EQ(glCertifiedVersion, 0x0101u);
    EXPECT_NE(glLibraryHandle, nullptr);
    EXPECT_STREQ(glExtensionNames[0], "GL_ARB_multitexture");
    EXPECT_STREQ(glExtensionNames[62], "GL_EXT_texture3D");
    EXPECT_STREQ(glExtensionNames[392], "GL_NV_texture_barrier");
    size_t longest = 0;
    for (int i = 0; i < GL_EXTENSION_NAME_COUNT; i++)
        longest = std::max(longest, strlen(glExtensionNames[i]));
    // The longest name in the table has 38 characters.
    EXPECT_EQ(longest, 38u);

    // A null flags array is accepted.
    getGlExtensionFlags(nullptr);
    extensionString = "GL_NV_texture_barrier GL_ARB_multitexture";
    uint8_t flags[GL_EXTENSION_NAME_COUNT];
    // Prefilled with 7 so that every entry must be written; exactly the two listed names get 1.
    memset(flags, 7, sizeof(flags));
    getGlExtensionFlags(flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[392], 1);
    EXPECT_EQ(std::count(flags, flags + GL_EXTENSION_NAME_COUNT, 1), 2);
    freeGlLibrary();
    EXPECT_EQ(glLibraryHandle, nullptr);
    // A second free after the handle is cleared is accepted.
    freeGlLibrary();
}

TEST_F(GlBinding, ExtGroupRaisesTheVersionWhenComplete)
{
    loadGlExtEXT();
    // With the full default list and version 0x0105 the EXT group completes, raising the version
    // to 0x0102.
    EXPECT_EQ(glCertifiedVersion, 0x0102u);
    EXPECT_NE(glExt.glLockArraysEXT, nullptr);
    EXPECT_NE(glExt.glActiveTextureARB, nullptr);
    EXPECT_NE(glExt.glMultiTexCoord4svARB, nullptr);
    EXPECT_NE(glExt.glColorTableEXT, nullptr);
    EXPECT_NE(glExt.glTexImage3D, nullptr);
    // Host names, and groups whose extension is absent stay null unasked.
    EXPECT_NE(glExt.wglSwapIntervalEXT, nullptr);
    EXPECT_TRUE(asked("glXSwapIntervalSGI"));
    EXPECT_EQ(glExt.wglGetSwapIntervalEXT, nullptr);
    EXPECT_EQ(glExt.glPointParameterfEXT, nullptr);
    EXPECT_FALSE(asked("glPointParameterfEXT"));
    EXPECT_EQ(glExt.wglCreateDisplayColorTableEXT, nullptr);
}

TEST_F(GlBinding, MissingMultitextureCoordinateKeepsVersion11)
{
    // Only glMultiTexCoord3fARB is missing: the version stays 0x0101, its fv form stays null while
    // the 3dv one is bound, and glBlendColor is never looked up.
    missingProcs = {"glMultiTexCoord3fARB"};
    loadGlExtEXT();
    EXPECT_EQ(glCertifiedVersion, 0x0101u);
    EXPECT_NE(glExt.glActiveTextureARB, nullptr);
    EXPECT_NE(glExt.glMultiTexCoord3dvARB, nullptr);
    EXPECT_EQ(glExt.glMultiTexCoord3fARB, nullptr);
    EXPECT_EQ(glExt.glMultiTexCoord3fvARB, nullptr);
    EXPECT_EQ(glExt.glBlendColor, nullptr);
    EXPECT_EQ(glExt.glBlendEquation, nullptr);
    EXPECT_EQ(glExt.glTexImage3D, nullptr);
    EXPECT_FALSE(asked("glBlendColor"));
}

TEST_F(GlBinding, MissingLockArraysEndsTheGroupAtOnce)
{
    missingProcs = {"glLockArraysEXT"};
    // Set to 0x0102 beforehand to show the call lowers it again; the failed glLockArraysEXT is the
    // one lookup made.
    glCertifiedVersion = 0x0102;
    loadGlExtEXT();
    EXPECT_EQ(glCertifiedVersion, 0x0101u);
    EXPECT_EQ(askedProcs, std::vector<std::string>({"glLockArraysEXT"}));
    EXPECT_EQ(glExt.glUnlockArraysEXT, nullptr);

    // The same when the extension is not offered: nothing is asked at all.
    askedProcs.clear();
    missingProcs.clear();
    extensionString = "GL_ARB_multitexture";
    // With the extension not offered the group makes no lookups at all.
    loadGlExtEXT();
    EXPECT_TRUE(askedProcs.empty());
    EXPECT_EQ(glCertifiedVersion, 0x0101u);
}

TEST_F(GlBinding, CoreEntriesFollowTheContextVersion)
{
    // At context version 0x0103 glTexImage3D is bound but glBlendColor is not.
    contextVersion = 0x0103;
    loadGlExtEXT();
    EXPECT_EQ(glCertifiedVersion, 0x0102u);
    EXPECT_NE(glExt.glTexImage3D, nullptr);
    EXPECT_EQ(glExt.glBlendColor, nullptr);
}

TEST_F(GlBinding, ArbNeedsTheBufferObjectExtension)
{
    extensionString = "GL_ARB_vertex_program GL_ARB_texture_compression";
    // Without the buffer object extension the call returns 0, yet the vertex program and
    // compression entries are still bound while the buffer entries stay null.
    EXPECT_EQ(loadGlExtARB(), 0);
    EXPECT_NE(glExt.glVertexAttrib1sARB, nullptr);
    EXPECT_NE(glExt.glGetCompressedTexImageARB, nullptr);
    EXPECT_EQ(glExt.glBindBufferARB, nullptr);

    extensionString += " GL_ARB_vertex_buffer_object";
    EXPECT_EQ(loadGlExtARB(), 1);
    EXPECT_NE(glExt.glGetBufferPointervARB, nullptr);

    // glExt is cleared again; with glMapBufferARB missing the call returns 0, glBufferSubDataARB
    // is bound and glUnmapBufferARB is not.
    missingProcs = {"glMapBufferARB"};
    memset(&glExt, 0, sizeof(glExt));
    EXPECT_EQ(loadGlExtARB(), 0);
    EXPECT_NE(glExt.glBufferSubDataARB, nullptr);
    EXPECT_EQ(glExt.glUnmapBufferARB, nullptr);
}

TEST_F(GlBinding, NvAndAtiAreAllOrNothing)
{
    EXPECT_EQ(loadGlExtNV(), 1);
    // The NV group also looks up a host name, glXAllocateMemoryNV.
    EXPECT_TRUE(asked("glXAllocateMemoryNV"));
    EXPECT_EQ(loadGlExtATI(), 1);
    EXPECT_TRUE(asked("glFreeObjectBufferATI"));
    EXPECT_NE(glExt.glDeleteObjectBufferATI, nullptr);

    // One missing register combiner entry makes the whole NV group return 0.
    missingProcs = {"glGetFinalCombinerInputParameterivNV"};
    EXPECT_EQ(loadGlExtNV(), 0);
    // With GL_NV_vertex_array_range no longer offered the group returns 0 without a single lookup.
    extensionString = "GL_NV_register_combiners";
    missingProcs.clear();
    askedProcs.clear();
    EXPECT_EQ(loadGlExtNV(), 0);
    EXPECT_TRUE(askedProcs.empty());
}

} // namespace
