// The rasteriser's binding of the GL extension entry points. Entry points
// come from the window library's procedure-address query; since GLX hands
// out a stub for any name, each group is fetched only when the context
// names its extension.
#include "raster/raster_binding.h"

#include "port/glfw2.h"
#include "raster/raster_gl.h"

struct RasterBindingState {
    int libraryBound;
    int certifiedVersion;
};

static RasterBindingState bindingState;

template <typename Fn>
static Fn fetch(const char *name)
{
    return reinterpret_cast<Fn>(glfwGetProcAddress(name));
}

#define FETCH(table, member, name) (table)->member = fetch<decltype((table)->member)>(name)

void rasterBindLibrary(void)
{
    // The GL library is linked; only the version word starts here.
    bindingState.libraryBound = 1;
    bindingState.certifiedVersion = 0x0101;
}

void rasterFreeLibrary(void)
{
    bindingState.libraryBound = 0;
}

int rasterExtensionSupported(const char *name)
{
    if (!name)
        return 0;
    return glfwExtensionSupported(name) ? 1 : 0;
}

int rasterCertifiedVersion(void)
{
    return bindingState.certifiedVersion;
}

void rasterLoadExtEXT(void)
{
    RasterGl *table = rasterGlDefault();
    bindingState.certifiedVersion = 0x0101;
    table->LockArraysEXT = nullptr;
    table->UnlockArraysEXT = nullptr;
    table->ColorTableEXT = nullptr;
    table->ActiveTextureARB = nullptr;
    table->ClientActiveTextureARB = nullptr;
    table->MultiTexCoord2fARB = nullptr;
    table->TexImage3D = nullptr;
    if (!rasterExtensionSupported("GL_EXT_compiled_vertex_array"))
        return;
    FETCH(table, LockArraysEXT, "glLockArraysEXT");
    FETCH(table, UnlockArraysEXT, "glUnlockArraysEXT");
    if (!table->LockArraysEXT || !table->UnlockArraysEXT)
        return;
    if (rasterExtensionSupported("GL_EXT_paletted_texture"))
        FETCH(table, ColorTableEXT, "glColorTableEXT");
    if (!rasterExtensionSupported("GL_ARB_multitexture"))
        return;
    FETCH(table, ActiveTextureARB, "glActiveTextureARB");
    FETCH(table, ClientActiveTextureARB, "glClientActiveTextureARB");
    FETCH(table, MultiTexCoord2fARB, "glMultiTexCoord2fARB");
    if (!table->ActiveTextureARB || !table->ClientActiveTextureARB || !table->MultiTexCoord2fARB)
        return;
    int major = 0, minor = 0, rev = 0;
    glfwGetGLVersion(&major, &minor, &rev);
    if (major > 1 || (major == 1 && minor >= 2) || rasterExtensionSupported("GL_EXT_texture3D"))
        FETCH(table, TexImage3D, "glTexImage3D");
    bindingState.certifiedVersion = 0x0102;
}

int rasterLoadExtNV(void)
{
    // The vertex-array-range entry points are Windows allocation calls
    // (wglAllocateMemoryNV); no GLX driver offers the group.
    if (!rasterExtensionSupported("GL_NV_vertex_array_range"))
        return 0;
    return 0;
}

int rasterLoadExtARB(void)
{
    RasterGl *table = rasterGlDefault();
    table->CompressedTexImage2DARB = nullptr;
    table->CompressedTexSubImage2DARB = nullptr;
    if (rasterExtensionSupported("GL_ARB_texture_compression")) {
        FETCH(table, CompressedTexImage2DARB, "glCompressedTexImage2DARB");
        FETCH(table, CompressedTexSubImage2DARB, "glCompressedTexSubImage2DARB");
    }
    table->GenBuffersARB = nullptr;
    table->BindBufferARB = nullptr;
    table->BufferDataARB = nullptr;
    table->DeleteBuffersARB = nullptr;
    if (!rasterExtensionSupported("GL_ARB_vertex_buffer_object"))
        return 0;
    FETCH(table, BindBufferARB, "glBindBufferARB");
    FETCH(table, DeleteBuffersARB, "glDeleteBuffersARB");
    FETCH(table, GenBuffersARB, "glGenBuffersARB");
    FETCH(table, BufferDataARB, "glBufferDataARB");
    return table->BindBufferARB && table->DeleteBuffersARB && table->GenBuffersARB && table->BufferDataARB;
}
