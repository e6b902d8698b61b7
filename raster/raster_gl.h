// The table of GL entry points the rasteriser calls. Every GL call of the
// rasteriser goes through `rgl`, so a test can put a recording table in its
// place (tests/support/gl_recorder.h) and count what a call really sends.
// Core GL 1.1 entries point at the linked library; the extension entries are
// filled by the binding at every mode change and stay null when missing.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// X(return type, member, parameter list, argument list)
#define RASTER_GL_CORE(X)                                                                                     \
    X(void, Enable, (GLenum cap), (cap))                                                                      \
    X(void, Disable, (GLenum cap), (cap))                                                                     \
    X(GLboolean, IsEnabled, (GLenum cap), (cap))                                                              \
    X(void, DepthMask, (GLboolean flag), (flag))                                                              \
    X(void, ShadeModel, (GLenum mode), (mode))                                                                \
    X(void, DepthFunc, (GLenum func), (func))                                                                 \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                  \
    X(void, TexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))                   \
    X(void, TexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))                     \
    X(void, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))                      \
    X(void, LightModelfv, (GLenum pname, const GLfloat *params), (pname, params))                             \
    X(void, LightModeli, (GLenum pname, GLint param), (pname, param))                                         \
    X(void, Fogi, (GLenum pname, GLint param), (pname, param))                                                \
    X(void, Fogf, (GLenum pname, GLfloat param), (pname, param))                                              \
    X(void, Fogfv, (GLenum pname, const GLfloat *params), (pname, params))                                    \
    X(void, ClearDepth, (GLclampd depth), (depth))                                                            \
    X(void, MatrixMode, (GLenum mode), (mode))                                                                \
    X(void, LoadIdentity, (void), ())                                                                         \
    X(void, LoadMatrixf, (const GLfloat *m), (m))                                                             \
    X(void, MultMatrixf, (const GLfloat *m), (m))                                                             \
    X(void, PushMatrix, (void), ())                                                                           \
    X(void, PopMatrix, (void), ())                                                                            \
    X(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))                     \
    X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                         \
    X(void, DepthRange, (GLclampd nearVal, GLclampd farVal), (nearVal, farVal))                               \
    X(void, GetFloatv, (GLenum pname, GLfloat *params), (pname, params))                                      \
    X(void, GetIntegerv, (GLenum pname, GLint *params), (pname, params))                                      \
    X(const GLubyte *, GetString, (GLenum name), (name))                                                      \
    X(GLenum, GetError, (void), ())                                                                           \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                 \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                  \
    X(void, Clear, (GLbitfield mask), (mask))                                                                 \
    X(void, ClearAccum, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                           \
    X(void, Accum, (GLenum op, GLfloat value), (op, value))                                                   \
    X(void, ReadBuffer, (GLenum mode), (mode))                                                                \
    X(void, DrawBuffer, (GLenum mode), (mode))                                                                \
    X(void, Finish, (void), ())                                                                               \
    X(void, Flush, (void), ())                                                                                \
    X(void, Hint, (GLenum target, GLenum mode), (target, mode))                                               \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                                         \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                  \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                   \
    X(void, TexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param))                       \
    X(void, TexGenfv, (GLenum coord, GLenum pname, const GLfloat *params), (coord, pname, params))           \
    X(void, GenTextures, (GLsizei n, GLuint *textures), (n, textures))                                        \
    X(void, DeleteTextures, (GLsizei n, const GLuint *textures), (n, textures))                               \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                                  \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))               \
    X(void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params))   \
    X(void, TexImage2D,                                                                                       \
      (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border, GLenum format,   \
       GLenum type, const GLvoid *pixels),                                                                    \
      (target, level, internalFormat, w, h, border, format, type, pixels))                                    \
    X(void, TexSubImage2D,                                                                                    \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei w, GLsizei h, GLenum format,         \
       GLenum type, const GLvoid *pixels),                                                                    \
      (target, level, xoffset, yoffset, w, h, format, type, pixels))                                          \
    X(void, CopyTexImage2D,                                                                                   \
      (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h,             \
       GLint border),                                                                                         \
      (target, level, internalFormat, x, y, w, h, border))                                                    \
    X(void, CopyTexSubImage2D,                                                                                \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w, GLsizei h),     \
      (target, level, xoffset, yoffset, x, y, w, h))

// Extension entries start null in the default table. The binding assigns them there through
// rasterGlDefault, not in the table in force, and rasterLoadExtEXT and rasterLoadExtARB between
// them assign every member, while rasterLoadExtNV writes none. A member stays null when its
// extension is not named, so a caller has to test it before calling. LockArraysEXT,
// UnlockArraysEXT and TexImage3D are copied as fetched, with no extension test. The buffer entries
// need both a nonzero loadGlExtARB result and the extension name. The eleven framebuffer and
// renderbuffer entries are set all or none, so testing GenFramebuffers alone is enough.
#define RASTER_GL_EXT(X)                                                                                      \
    X(void, ActiveTextureARB, (GLenum texture), (texture))                                                    \
    X(void, ClientActiveTextureARB, (GLenum texture), (texture))                                              \
    X(void, MultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t), (target, s, t))                       \
    X(void, LockArraysEXT, (GLint first, GLsizei count), (first, count))                                      \
    X(void, UnlockArraysEXT, (void), ())                                                                      \
    X(void, ColorTableEXT,                                                                                    \
      (GLenum target, GLenum internalFormat, GLsizei width, GLenum format, GLenum type, const void *table),   \
      (target, internalFormat, width, format, type, table))                                                   \
    X(void, TexImage3D,                                                                                       \
      (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLsizei d, GLint border,       \
       GLenum format, GLenum type, const void *pixels),                                                       \
      (target, level, internalFormat, w, h, d, border, format, type, pixels))                                 \
    X(void, CompressedTexImage2DARB,                                                                          \
      (GLenum target, GLint level, GLenum internalFormat, GLsizei w, GLsizei h, GLint border,                 \
       GLsizei imageSize, const void *data),                                                                  \
      (target, level, internalFormat, w, h, border, imageSize, data))                                         \
    X(void, CompressedTexSubImage2DARB,                                                                       \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei w, GLsizei h, GLenum format,         \
       GLsizei imageSize, const void *data),                                                                  \
      (target, level, xoffset, yoffset, w, h, format, imageSize, data))                                       \
    X(void, GenBuffersARB, (GLsizei n, GLuint *buffers), (n, buffers))                                        \
    X(void, BindBufferARB, (GLenum target, GLuint buffer), (target, buffer))                                  \
    X(void, BufferDataARB, (GLenum target, GLsizeiptrARB size, const void *data, GLenum usage),              \
      (target, size, data, usage))                                                                            \
    X(void, DeleteBuffersARB, (GLsizei n, const GLuint *buffers), (n, buffers))                             \
    X(void, GenFramebuffers, (GLsizei n, GLuint *names), (n, names))                                          \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint *names), (n, names))                                 \
    X(void, BindFramebuffer, (GLenum target, GLuint name), (target, name))                                    \
    X(void, FramebufferTexture2D,                                                                             \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                      \
      (target, attachment, textarget, texture, level))                                                        \
    X(void, FramebufferRenderbuffer,                                                                          \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                     \
      (target, attachment, renderbuffertarget, renderbuffer))                                                 \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                              \
    X(void, GenRenderbuffers, (GLsizei n, GLuint *names), (n, names))                                         \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint *names), (n, names))                                \
    X(void, BindRenderbuffer, (GLenum target, GLuint name), (target, name))                                   \
    X(void, RenderbufferStorage, (GLenum target, GLenum internalFormat, GLsizei w, GLsizei h),               \
      (target, internalFormat, w, h))                                                                         \
    X(void, BlitFramebuffer,                                                                                  \
      (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,             \
       GLint dstY1, GLbitfield mask, GLenum filter),                                                          \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))

// Turns each list entry into a function-pointer member, so X(void, Enable, (GLenum cap), (cap))
// becomes void (APIENTRY *Enable)(GLenum cap);. APIENTRY gives the pointer the GL calling
// convention, which the core initialisers in raster_gl.cpp need so that gl##name converts to the
// member type without a cast. For a core entry, the return type and parameter list have to match
// the GL prototype or the table will not compile. A new core entry needs a linked gl function of
// that name. A new extension entry starts null and is only ever set if the binding assigns it.
#define RASTER_GL_MEMBER(ret, name, params, args) ret(APIENTRY *name) params;

// A plain aggregate of function pointers: all core members first, then all extension members, each
// in list order. The static initialiser in raster_gl.cpp is positional and relies on this order,
// so members have to come from the two lists and in this sequence. Because every member is a
// pointer, a test can copy the default table into its own RasterGl, replace chosen entries with
// recording functions and install the copy. Extension members copied this way keep whatever the
// last binding set, and later binding passes write to the default table, not to the copy.
struct RasterGl {
    // The core block. In the default table each member holds the address of a linked function,
    // found through gl##name, so Enable starts at glEnable. Such an address is not null, so
    // callers call these members without testing them, unlike the extension members.
    // rasterLoadExtEXT and rasterLoadExtARB write only extension members, so the core members keep
    // their initial values across mode changes.
    RASTER_GL_CORE(RASTER_GL_MEMBER)
    RASTER_GL_EXT(RASTER_GL_MEMBER)
};

#undef RASTER_GL_MEMBER

// The table in force. Points at the library's own table unless a test
// installed another one.
extern RasterGl *rglTable;
// Reads rglTable at every use, so rgl.Enable(GL_BLEND) calls through whichever table is installed
// at that moment, and an install takes effect on the next call. The parentheses make the member
// access apply to the dereferenced table. rglTable starts at the default table, and
// rasterGlInstall maps null back to it. A test installs its table, runs the code, then passes the
// returned previous pointer back to rasterGlInstall to restore it. Nested installs unwind the same
// way, in reverse order.
#define rgl (*rglTable)

// The rasteriser's own table: core entries of the linked library, extension
// entries as last bound.
RasterGl *rasterGlDefault(void);
// Installs a table (null: the default one) and returns the previous one.
RasterGl *rasterGlInstall(RasterGl *table);
