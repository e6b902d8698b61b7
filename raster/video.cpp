// Video modes, the default GL state of a fresh context, the screen
// descriptors and the per-frame operations.
#include <cstring>

#include "port/fpu.h"
#include "port/glfw2.h"
#include "raster/raster_binding.h"
#include "raster/raster_local.h"

// Accumulation bits asked for every window: the engine's jittered passes
// accumulate.
enum { ACCUM_BITS = 16 };

// Only 16, 24 and 32 bits have a screen format code; any other depth gives -1, which windowSizeOf
// treats as a refusal.
static int screenFormatOf(int bits)
{
    switch (bits) {
    case 16:
        return 5;
    case 24:
        return 7;
    case 32:
        return 8;
    default:
        return -1;
    }
}

// The window's size for a mode: a window on the arcade monitor is turned on
// its side. 0 when the mode cannot be had, before anything is touched.
static int windowSizeOf(int *width, int *height, int bits, int fullScreen)
{
    if (*width <= 0 || *height <= 0)
        return 0;
    if (!fullScreen) {
        // On monitor 2 a window is swapped to portrait, so 640 by 480 becomes 480 by 640.
        if (rasterMonitor() == 2) {
            int t = *width;
            *width = *height;
            *height = t;
        }
        // Windowed modes need RASTER_CAPS_WINDOWED; full screen skips both this test and the swap.
        if (!(rasterState.info.caps & RASTER_CAPS_WINDOWED))
            return 0;
    }
    // Both sides must fit the 16-bit screen fields that describeScreen fills.
    return screenFormatOf(bits) >= 0 && *width <= 0xFFFF && *height <= 0xFFFF;
}

// Describes the open window's screen (the screen and depth descriptors,
// the desktop, the logical size and aspects of the monitor).
static void describeScreen(int width, int height, int bits, int refresh, int fullScreen)
{
    RasterState *rs = &rasterState;
    rs->fullScreen = fullScreen ? 1 : 0;
    RasterBitmap *screen = &rs->screen;
    screen->formatCode = screenFormatOf(bits);
    screen->bitsPerPixel = (uint8_t)bits;
    // A refresh of 0 asks GLFW for the window's rate, and 60 is used when that is 0 too. The
    // result is clamped to 0..255 for the byte field.
    if (refresh == 0) {
        refresh = glfwGetWindowParam(GLFW_REFRESH_RATE);
        if (refresh == 0)
            refresh = 60;
    }
    screen->refresh = (uint8_t)(refresh > 255 ? 255 : refresh < 0 ? 0 : refresh);
    int monitor = rasterMonitor();
    // Windowed screens carry TEX_FLAG_WINDOW, and the monitor number goes into its own field.
    screen->flags = (uint16_t)((fullScreen ? 0 : TEX_FLAG_WINDOW) | monitor << TEX_FLAG_MONITOR_SHIFT);
    GLFWvidmode desktop;
    glfwGetDesktopMode(&desktop);
    rs->desktop.width = (uint16_t)desktop.Width;
    rs->desktop.height = (uint16_t)desktop.Height;
    // The desktop depth sums the red, green and blue bits only.
    rs->desktop.bitsPerPixel = (uint8_t)(desktop.RedBits + desktop.GreenBits + desktop.BlueBits);
    rs->depthDesc.formatCode = TEX_FORMAT_DEPTH_BUFFER;
    rs->depthDesc.bitsPerPixel = 32;
    rs->depthDesc.flags = 0;
    // The pitch is bytes per pixel times the window width, so 24 bits at 640 wide gives 1920.
    screen->pitch = (uint16_t)(bits / 8 * width);
    rs->windowWidth = width;
    screen->videoWidth = (uint16_t)width;
    screen->videoHeight = (uint16_t)height;

    int logicalWidth = width;
    int logicalHeight = height;
    // Monitor 1 shows a 3:4 area of the window, so a 480-high window is 360 wide. screenAspect is
    // not written on this path and keeps its last value.
    if (monitor == 1) {
        logicalWidth = truncToInt((float)height * 0.75f);
    } else if (monitor == 2) {
        // A full-screen monitor 2 turns its logical size on its side; a window was already swapped
        // by windowSizeOf.
        if (fullScreen) {
            logicalWidth = height;
            logicalHeight = width;
        }
        rs->screenAspect = ZN_ARCADE_ASPECT;
    } else {
        // Other monitors use height over width, so 640 by 480 gives 0.75.
        rs->screenAspect = (float)height / (float)width;
    }
    screen->width = (uint16_t)logicalWidth;
    screen->height = (uint16_t)logicalHeight;
    rs->depthDesc.width = screen->width;
    rs->depthDesc.height = screen->height;
    // Monitor 1 projects with the arcade aspect, whatever its screen aspect.
    rs->projectionAspect = monitor == 1 ? ZN_ARCADE_ASPECT : rs->screenAspect;
}

// The projection, viewport, hints, lighting model, polygon offset and
// texture-coordinate generation every later drawing assumes.
static void setScreenDefaults(void)
{
    RasterState *rs = &rasterState;
    rgl.MatrixMode(GL_PROJECTION);
    rgl.LoadIdentity();
    int logicalWidth = rs->screen.width;
    // On monitor 1 the logical area is centred in the window: a 640-wide window with 360 logical
    // gives x = 140.
    int x = rasterMonitor() == 1 ? (rs->windowWidth - logicalWidth) / 2 : 0;
    setViewportScissor(x, 0, logicalWidth, rs->screen.height);

    if (rasterExtensionSupported("GL_EXT_clip_volume_hint"))
        rgl.Hint(GL_CLIP_VOLUME_CLIPPING_HINT_EXT, GL_DONT_CARE);
    // A software renderer gets the fastest hints, and its linear filter entry is mapped to
    // GL_NEAREST.
    if (rs->softwareRenderer) {
        rgl.Hint(GL_FOG_HINT, GL_FASTEST);
        rgl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
        rs->filterTable[TEX_FILTER_LINEAR] = GL_NEAREST;
    } else {
        rgl.Hint(GL_FOG_HINT, GL_NICEST);
        rgl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
        rs->filterTable[TEX_FILTER_LINEAR] = GL_LINEAR;
    }
    rgl.DrawBuffer(GL_BACK);
    // Pixel rows are read tightly packed, with no padding to 4 bytes.
    rgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    rgl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    rgl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    rgl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    rgl.PolygonOffset(1.1f, 4.0f);
    rgl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    rgl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    rasterDrainGlErrors();
}

int znSetVideoMode(int width, int height, int bits, int refresh, int fullScreen)
{
    RasterState *rs = &rasterState;
    // Everything that can be refused is refused before the window goes.
    if (!windowSizeOf(&width, &height, bits, fullScreen))
        return 0;
    // 16 bits give 5, 6 and 5 with no alpha; 24 and 32 bits give 8 per channel, with 8 alpha bits
    // only at 32.
    int red = bits == 16 ? 5 : 8;
    int green = bits == 16 ? 6 : 8;
    int blue = red;
    int alpha = bits == 32 ? 8 : 0;

    // The state flags are saved here and restored after ZN_RESET_STATES below, so they carry over
    // to the new context.
    uint32_t savedState = znGetStateFlags();
    // Buffer objects belong to the context about to go.
    if (rs->renderPath == RENDER_PATH_BUFFER_OBJECTS)
        znReleaseListBuffers();
    // Closing the window ends the old context, and the forget calls run before a new one exists.
    glfwCloseWindow();
    rasterForgetFrameEffectTiles();
    rasterForgetScreenImage();
    rasterForgetKeptScreen();

    // GLFW applies hints to the next glfwOpenWindow, so they must be set first.
    glfwOpenWindowHint(GLFW_ACCUM_RED_BITS, ACCUM_BITS);
    glfwOpenWindowHint(GLFW_ACCUM_GREEN_BITS, ACCUM_BITS);
    glfwOpenWindowHint(GLFW_ACCUM_BLUE_BITS, ACCUM_BITS);
    glfwOpenWindowHint(GLFW_ACCUM_ALPHA_BITS, ACCUM_BITS);
    int opened;
    // Full screen always asks for 8 alpha bits, a window only at 32 bits; both ask for a 32-bit
    // depth buffer and no stencil.
    if (fullScreen)
        opened = glfwOpenWindow(width, height, red, green, blue, 8, 32, 0, GLFW_FULLSCREEN);
    else
        opened = glfwOpenWindow(width, height, red, green, blue, alpha, 32, 0, GLFW_WINDOW);
    // The old window is already closed, so a failure from here on leaves no window open.
    if (!opened)
        return 0;
    rs->colourWrites = 1;
    describeScreen(width, height, bits, refresh, fullScreen);

    // The render path is chosen for each new context; on failure this returns 0 with the window
    // still open.
    if (!rasterChooseRenderPath())
        return 0;
    // The states are reset first, then the saved flags are reapplied over that known default
    // state.
    znEnable(ZN_RESET_STATES);
    znSetStateFlags(savedState);
    // Textures and lists are rebuilt for the new context; lists are re-uploaded only on the
    // vertex-array-range and buffer-object paths.
    znRecreateTextures();
    if (rs->renderPath == RENDER_PATH_VERTEX_ARRAY_RANGE || rs->renderPath == RENDER_PATH_BUFFER_OBJECTS)
        znUploadAllLists();
    // This runs last, since it reads the screen size that describeScreen set.
    setScreenDefaults();
    return 1;
}

int znEnumVideoModes(int (*callback)(const RasterVideoMode *mode))
{
    enum { MAX_MODES = 256 };
    // One static buffer holds the modes, so the function is not reentrant.
    static GLFWvidmode modes[MAX_MODES];
    // Returns 1 on every path, whether or not the callback was called.
    if (!callback)
        return 1;
    int count = glfwGetVideoModes(modes, MAX_MODES);
    RasterVideoMode record;
    memset(&record, 0, sizeof(record));
    if (count >= 2) {
        for (int i = 0; i < count; i++) {
            int colourBits = modes[i].RedBits + modes[i].GreenBits + modes[i].BlueBits;
            // Modes under 16 colour bits, wider than 4096 or taller than 2048 are skipped.
            if (colourBits < 16 || modes[i].Width > 4096 || modes[i].Height > 2048)
                continue;
            record.width = modes[i].Width;
            record.height = modes[i].Height;
            record.colourBits = colourBits;
            // A callback that returns 0 stops the enumeration.
            if (!callback(&record))
                return 1;
        }
        return 1;
    }
    // A display that lists fewer than two modes gets the fixed list, in the
    // colour bits of its one mode (none when it lists no mode).
    int colourBits = count == 1 ? modes[0].RedBits + modes[0].GreenBits + modes[0].BlueBits : 0;
    if (colourBits < 16)
        return 1;
    // With a single 24-bit mode, the callback sees 640x480, 800x300 and 800x600, each with 24
    // colour bits.
    static const int fixedModes[3][2] = {{640, 480}, {800, 300}, {800, 600}};
    for (const auto &mode : fixedModes) {
        record.width = mode[0];
        record.height = mode[1];
        record.colourBits = colourBits;
        if (!callback(&record))
            return 1;
    }
    return 1;
}

// A null out is ignored; otherwise the whole descriptor is copied.
void znGetScreenDesc(RasterBitmap *out)
{
    if (out)
        memcpy(out, &rasterState.screen, sizeof(RasterBitmap));
}

void znGetVideoModeInfo(VideoModeInfo *out)
{
    if (!out)
        return;
    const RasterBitmap *screen = &rasterState.screen;
    // Width and height are the logical size, not the window's, and pixels is always null.
    out->width = screen->width;
    out->height = screen->height;
    out->pitch = screen->pitch;
    out->bitsPerPixel = screen->bitsPerPixel;
    out->refresh = screen->refresh;
    out->fullScreen = rasterState.fullScreen;
    out->pixels = nullptr;
}

// The fractions apply to the logical screen: 0.5 across a 360-wide screen gives 180.
void znToScreenPixels(int *outX, int *outY, float fx, float fy)
{
    if (!outX || !outY)
        return;
    *outX = truncToInt((float)rasterState.screen.width * fx);
    *outY = truncToInt((float)rasterState.screen.height * fy);
}

void znToScreenPixelsF(float *outX, float *outY, float fx, float fy)
{
    if (!outX || !outY)
        return;
    *outX = (float)rasterState.screen.width * fx;
    *outY = (float)rasterState.screen.height * fy;
}

// The scissor and viewport are kept identical and are recorded for znGetViewport.
void setViewportScissor(int x, int y, int width, int height)
{
    rgl.Scissor(x, y, width, height);
    rgl.Viewport(x, y, width, height);
    rasterState.viewport[0] = x;
    rasterState.viewport[1] = y;
    rasterState.viewport[2] = width;
    rasterState.viewport[3] = height;
}

void znGetViewport(int *out)
{
    if (out)
        memcpy(out, rasterState.viewport, sizeof(rasterState.viewport));
}

float znGetScreenAspect(void)
{
    return rasterState.screenAspect;
}

float znGetProjectionAspect(void)
{
    return rasterState.projectionAspect;
}

void znSetProjectionAspect(float aspect)
{
    // Overrides the aspect chosen by describeScreen until the next mode change writes it again.
    rasterState.projectionAspect = aspect;
}

void znClear(int bits)
{
    // Each bit clears its buffer with its own Clear call (1 colour, 2 depth, 4 accumulation);
    // rasterNoteClear receives the raw bits.
    if (bits & 1)
        rgl.Clear(GL_COLOR_BUFFER_BIT);
    if (bits & 2)
        rgl.Clear(GL_DEPTH_BUFFER_BIT);
    if (bits & 4)
        rgl.Clear(GL_ACCUM_BUFFER_BIT);
    rasterNoteClear(bits);
}

void znSetClearAccum(float r, float g, float b, float a)
{
    rgl.ClearAccum(r, g, b, a);
}

void znAccum(int operation, float value)
{
    // Operations outside the table are ignored.
    if ((unsigned)operation >= ZN_ACCUM_OPS)
        return;
    rgl.ReadBuffer(GL_BACK);
    rgl.Accum(rasterAccumOps[operation], value);
    // Only GL_RETURN writes to the colour buffer, so only it marks the screen drawn.
    if (rasterAccumOps[operation] == GL_RETURN)
        rasterMarkScreenDrawn();
}

void znSwapBuffers(int noWait)
{
    // What the back buffer holds after a swap is the driver's choice.
    rasterMarkScreenDrawn();
    // An interval of 0 swaps at once; 1 waits for one vertical retrace.
    glfwSwapInterval(noWait ? 0 : 1);
    glfwSwapBuffers();
}

// Does nothing; the swap interval set in znSwapBuffers is this file's only retrace wait.
void znWaitVbl(void)
{
}

void znFinish(void)
{
    // The buffer-object path only flushes and does not wait for GL to finish; the other paths
    // block until GL has finished.
    if (rasterState.renderPath == RENDER_PATH_BUFFER_OBJECTS)
        rgl.Flush();
    else
        rgl.Finish();
}

void znRasterBeginFrame(int effectMode)
{
    RasterState *rs = &rasterState;
    rs->effectMode = effectMode;
    rasterPrepareFrameEffect(effectMode);
    RasterInfo *info = &rs->info;
    info->listsDrawn = 0;
    info->verticesDrawn = 0;
    // These counters restart each frame; lists2DDrawn is not among them.
    memset(info->primitivesDrawn, 0, sizeof(info->primitivesDrawn));
    info->textureBinds = 0;
    info->unitsUsed = 0;

    // The units reset are limited by both the hardware's count and unitCount.
    int units = rasterHardwareUnits();
    if (units > rs->unitCount)
        units = rs->unitCount;
    for (int unit = 0; unit < units; unit++) {
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        znSetTextureMatrix(unit, identity);
        // The client-side unit is selected only when multitexture is in use.
        if (rs->renderPath != RENDER_PATH_GL11 && rgl.ClientActiveTextureARB)
            rgl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        znBindTexture(0, -255, 0);
        rasterSelectUnit(unit);
        rgl.MatrixMode(GL_TEXTURE);
        // Each unit's GL texture matrix is reset to identity after that unit is selected.
        rgl.LoadIdentity();
    }
    znBindTexture(0, -128, 0);
    rgl.MatrixMode(GL_MODELVIEW);
    rgl.LoadIdentity();
    // Both matrices start from identity and the projection is left current; list draws select the
    // modelview themselves.
    rgl.MatrixMode(GL_PROJECTION);
    rgl.LoadIdentity();
}

void znRasterEndFrame(void)
{
    // Draws the effect prepared in znRasterBeginFrame, so the two calls pair up each frame.
    rasterDrawFrameEffect();
}
