// A kept copy of the screen: its colour and depth copied into a
// framebuffer object and put back later, so that a picture that did not
// change since the last frame (a lit and fogged floor under a camera that
// holds still) costs two row copies instead of its shading. And whether the
// screen holds nothing but a clear: a copy put back replaces the whole
// screen, which is only right while nothing else was drawn on it.
#include "raster/raster_local.h"
#include "raster/primitives.h"

namespace {

struct KeptScreen {
    GLuint framebuffer;
    GLuint colour; // a texture, so that its format follows the window's byte order
    GLuint depth;  // a renderbuffer of the window's depth format
    int width, height;
    int kept;     // the copy holds a picture
    int refused;  // the driver turned the copy down on this context: no more tries
};

KeptScreen keptScreen;

bool framebuffersBound(void)
{
    return rgl.GenFramebuffers && rgl.BindFramebuffer && rgl.BlitFramebuffer;
}

void deleteKeptScreen(void)
{
    KeptScreen &k = keptScreen;
    if (k.framebuffer)
        rgl.DeleteFramebuffers(1, &k.framebuffer);
    if (k.depth)
        rgl.DeleteRenderbuffers(1, &k.depth);
    if (k.colour)
        rgl.DeleteTextures(1, &k.colour);
    int refused = k.refused;
    k = KeptScreen{};
    k.refused = refused;
}

// The depth format of the copy: the window's, as a copy of depth must be
// between buffers of one format.
GLenum windowDepthFormat(void)
{
    GLint depthBits = 0, stencilBits = 0;
    rgl.GetIntegerv(GL_DEPTH_BITS, &depthBits);
    rgl.GetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (stencilBits > 0)
        return GL_DEPTH24_STENCIL8;
    if (depthBits >= 32)
        return GL_DEPTH_COMPONENT32;
    return depthBits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
}

bool makeKeptScreen(int width, int height)
{
    KeptScreen &k = keptScreen;
    rasterDrainGlErrors();
    // The texture bound on the active unit stays bound.
    GLint bound = 0;
    rgl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    rgl.GenTextures(1, &k.colour);
    rgl.BindTexture(GL_TEXTURE_2D, k.colour);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    rgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    rgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    rgl.BindTexture(GL_TEXTURE_2D, (GLuint)bound);
    GLenum depthFormat = windowDepthFormat();
    rgl.GenRenderbuffers(1, &k.depth);
    rgl.BindRenderbuffer(GL_RENDERBUFFER, k.depth);
    rgl.RenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    rgl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    rgl.GenFramebuffers(1, &k.framebuffer);
    rgl.BindFramebuffer(GL_FRAMEBUFFER, k.framebuffer);
    rgl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, k.colour, 0);
    rgl.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                                depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, k.depth);
    bool complete = rgl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    rgl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || rgl.GetError() != GL_NO_ERROR) {
        rasterDrainGlErrors();
        deleteKeptScreen();
        return false;
    }
    k.width = width;
    k.height = height;
    return true;
}

// One copy between the screen and the kept copy, colour and depth. The
// copy is kept upside down: the window's rows run top first and an
// object's bottom first in the drivers that keep them so (Mesa), so a copy
// that turns the picture over is a plain copy of rows there, and turning it
// over twice gives it back as it was on every driver.
bool copyScreen(bool toKept)
{
    KeptScreen &k = keptScreen;
    bool scissor = (rasterState.stateWord & ZN_STATE_SCISSOR) != 0;
    if (scissor)
        rgl.Disable(GL_SCISSOR_TEST);
    rasterDrainGlErrors();
    GLuint screen = 0;
    rgl.BindFramebuffer(GL_READ_FRAMEBUFFER, toKept ? screen : k.framebuffer);
    rgl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, toKept ? k.framebuffer : screen);
    const GLbitfield buffers = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (toKept)
        rgl.BlitFramebuffer(0, 0, k.width, k.height, 0, k.height, k.width, 0, buffers, GL_NEAREST);
    else
        rgl.BlitFramebuffer(0, k.height, k.width, 0, 0, 0, k.width, k.height, buffers, GL_NEAREST);
    rgl.BindFramebuffer(GL_FRAMEBUFFER, screen);
    bool copied = rgl.GetError() == GL_NO_ERROR;
    rasterDrainGlErrors();
    if (scissor)
        rgl.Enable(GL_SCISSOR_TEST);
    return copied;
}

// The size of the window, which the copy covers whole: the logical screen
// of an arcade monitor is narrower, or turned, and lies anywhere in it.
void windowSize(int *width, int *height)
{
    *width = rasterState.screen.videoWidth;
    *height = rasterState.screen.videoHeight;
}

} // namespace

void rasterMarkScreenDrawn(void)
{
    rasterState.screenIsClear = 0;
}

void rasterNoteClear(int bits)
{
    RasterState &rs = rasterState;
    bool whole = (bits & 3) == 3 && !(rs.stateWord & ZN_STATE_SCISSOR) && (rs.stateWord & ZN_STATE_DEPTH_WRITE) &&
                 rs.colourWrites;
    if (whole) {
        rs.screenIsClear = 1;
        rs.screenClearColour = znGetClearColor();
        rs.screenClearDepth = rs.clearDepth;
    } else if (bits & 3) {
        rs.screenIsClear = 0;
    }
}

int znScreenIsClear(uint32_t *clearColour, float *clearDepth)
{
    const RasterState &rs = rasterState;
    if (!rs.screenIsClear)
        return 0;
    if (clearColour)
        *clearColour = rs.screenClearColour;
    if (clearDepth)
        *clearDepth = rs.screenClearDepth;
    return 1;
}

int znKeepScreen(void)
{
    KeptScreen &k = keptScreen;
    const RasterState &rs = rasterState;
    int width, height;
    windowSize(&width, &height);
    if (!rs.started || k.refused || !framebuffersBound() || width <= 0 || height <= 0 || znIsImmediate())
        return 0;
    k.kept = 0;
    if (k.framebuffer && (k.width != width || k.height != height))
        deleteKeptScreen();
    if (!k.framebuffer && !makeKeptScreen(width, height)) {
        k.refused = 1;
        return 0;
    }
    if (!copyScreen(true)) {
        // A driver that cannot copy between these formats: drawing it is.
        deleteKeptScreen();
        k.refused = 1;
        return 0;
    }
    k.kept = 1;
    return 1;
}

int znRestoreScreen(void)
{
    KeptScreen &k = keptScreen;
    int width, height;
    windowSize(&width, &height);
    if (!k.kept || k.width != width || k.height != height || znIsImmediate())
        return 0;
    if (!copyScreen(false)) {
        k.kept = 0;
        return 0;
    }
    rasterState.screenIsClear = 0;
    return 1;
}

void znReleaseKeptScreen(void)
{
    if (framebuffersBound())
        deleteKeptScreen();
    keptScreen.refused = 0;
}

void rasterForgetKeptScreen(void)
{
    keptScreen = KeptScreen{};
    rasterState.screenIsClear = 0;
}
