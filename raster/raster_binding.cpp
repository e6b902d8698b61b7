// The rasteriser's view of the OpenGL binding: the platform binding fetches
// every entry-point group (each only when the context names its extension,
// since GLX hands out a stub for any name); the rasteriser copies the ones
// it calls into the extension part of its GL table.
#include "raster/raster_binding.h"

#include "platform/gl_binding.h"
#include "raster/raster_gl.h"

void rasterBindLibrary(void)
{
    loadGlLibrary("opengl32.dll");
}

void rasterFreeLibrary(void)
{
    freeGlLibrary();
}

int rasterExtensionSupported(const char *name)
{
    return isGlExtensionSupported(name);
}

int rasterCertifiedVersion(void)
{
    return static_cast<int>(glCertifiedVersion);
}

void rasterLoadExtEXT(void)
{
    RasterGl *table = rasterGlDefault();
    loadGlExtEXT();
    table->LockArraysEXT = glExt.glLockArraysEXT;
    table->UnlockArraysEXT = glExt.glUnlockArraysEXT;
    table->ColorTableEXT = isGlExtensionSupported("GL_EXT_paletted_texture") ? glExt.glColorTableEXT : nullptr;
    bool multitexture = isGlExtensionSupported("GL_ARB_multitexture");
    table->ActiveTextureARB = multitexture ? glExt.glActiveTextureARB : nullptr;
    table->ClientActiveTextureARB = multitexture ? glExt.glClientActiveTextureARB : nullptr;
    table->MultiTexCoord2fARB = multitexture ? glExt.glMultiTexCoord2fARB : nullptr;
    table->TexImage3D = glExt.glTexImage3D;
}

int rasterLoadExtNV(void)
{
    // The vertex-array-range allocation has no GLX counterpart on this
    // host's drivers: the group is reported incomplete whatever is fetched.
    loadGlExtNV();
    return 0;
}

int rasterLoadExtARB(void)
{
    RasterGl *table = rasterGlDefault();
    int buffers = loadGlExtARB();
    bool compression = isGlExtensionSupported("GL_ARB_texture_compression");
    table->CompressedTexImage2DARB = compression ? glExt.glCompressedTexImage2DARB : nullptr;
    table->CompressedTexSubImage2DARB = compression ? glExt.glCompressedTexSubImage2DARB : nullptr;
    bool vbo = buffers && isGlExtensionSupported("GL_ARB_vertex_buffer_object");
    table->GenBuffersARB = vbo ? glExt.glGenBuffersARB : nullptr;
    table->BindBufferARB = vbo ? glExt.glBindBufferARB : nullptr;
    table->BufferDataARB = vbo ? glExt.glBufferDataARB : nullptr;
    table->DeleteBuffersARB = vbo ? glExt.glDeleteBuffersARB : nullptr;
    // Framebuffer objects: all of them or none.
    bool fbo = glExt.glGenFramebuffers && glExt.glDeleteFramebuffers && glExt.glBindFramebuffer &&
               glExt.glFramebufferTexture2D && glExt.glFramebufferRenderbuffer && glExt.glCheckFramebufferStatus &&
               glExt.glGenRenderbuffers && glExt.glDeleteRenderbuffers && glExt.glBindRenderbuffer &&
               glExt.glRenderbufferStorage && glExt.glBlitFramebuffer;
    table->GenFramebuffers = fbo ? glExt.glGenFramebuffers : nullptr;
    table->DeleteFramebuffers = fbo ? glExt.glDeleteFramebuffers : nullptr;
    table->BindFramebuffer = fbo ? glExt.glBindFramebuffer : nullptr;
    table->FramebufferTexture2D = fbo ? glExt.glFramebufferTexture2D : nullptr;
    table->FramebufferRenderbuffer = fbo ? glExt.glFramebufferRenderbuffer : nullptr;
    table->CheckFramebufferStatus = fbo ? glExt.glCheckFramebufferStatus : nullptr;
    table->GenRenderbuffers = fbo ? glExt.glGenRenderbuffers : nullptr;
    table->DeleteRenderbuffers = fbo ? glExt.glDeleteRenderbuffers : nullptr;
    table->BindRenderbuffer = fbo ? glExt.glBindRenderbuffer : nullptr;
    table->RenderbufferStorage = fbo ? glExt.glRenderbufferStorage : nullptr;
    table->BlitFramebuffer = fbo ? glExt.glBlitFramebuffer : nullptr;
    return vbo && table->GenBuffersARB && table->BindBufferARB && table->BufferDataARB && table->DeleteBuffersARB;
}
