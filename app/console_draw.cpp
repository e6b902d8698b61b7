#include "app/console_draw.h"

#include "app/frame_timer.h"
#include "console/console_screen.h"
#include "engine/text.h"
#include "port/glfw2.h"
#include "raster/primitives.h"
#include "raster/raster.h"
#include "raster/texture.h"
#include "raster/vertex_list.h"

#include <GL/gl.h>

#include <cstring>

namespace {

struct ConsoleDrawState {
    uint32_t savedStates;
    int screenText; // pens are screen pixels from the top left
    int textTexture; // the font texture the console last released
};

ConsoleDrawState drawState;

int screenSize(int *width, int *height)
{
    if (!glfwGetWindowParam(GLFW_OPENED))
        return 0;
    VideoModeInfo mode;
    memset(&mode, 0, sizeof(mode));
    znGetVideoModeInfo(&mode);
    *width = mode.width;
    *height = mode.height;
    return mode.width > 0 && mode.height > 0;
}

int fontHeight(void)
{
    return znGetFontLineHeight();
}

int glyphAdvance(int code)
{
    const uint8_t *glyph = znGetFontGlyph(code);
    return glyph ? glyph[1] : 0;
}

int loadFontMetrics(char *path)
{
    return znLoadFontMetrics(path);
}

int loadFontTexture(char *path)
{
    return znLoadFontTexture(path);
}

void releaseFont(void)
{
    znReleaseFont();
}

void centredView(int width, int height)
{
    znSetOrthoProjection(-(float)width / 2, (float)width / 2, -(float)height / 2, (float)height / 2, 1.0f, 1000.0f,
                         0.0f);
}

void beginConsole(int width, int height, int background)
{
    drawState.savedStates = znGetStateFlags();
    znSetShadeModel(1);
    znBindTexture(0, -128, 0);
    znSetTextureEnv(0, ZN_TEXENV_MODULATE);
    znDisable(ZN_CULL_FACE);
    znDisable(ZN_BLEND);
    znDisable(ZN_LIGHTING);
    znDisable(ZN_FOG);
    znSetDepthFunc(7);
    centredView(width, height);
    if (background) {
        float left = -(float)width / 2, right = (float)width / 2;
        float top = (float)height / 2, bottom = -(float)height / 2;
        znBegin(3, nullptr);
        znSetQuadColor(1, 0, 0, 0);
        znSetQuadColor(1, 0, 0, 0);
        znSetQuadColor(1, 0, 0, 1);
        znSetQuadColor(1, 0, 0, 1);
        znDrawQuad(left, top, right, 0, -200, -200, -200, -200);
        znEnd();
        znBegin(3, nullptr);
        znSetQuadColor(1, 0, 0, 1);
        znSetQuadColor(1, 0, 0, 1);
        znSetQuadColor(1, 0, 0, 0);
        znSetQuadColor(1, 0, 0, 0);
        znDrawQuad(left, 0, right, bottom, -200, -200, -200, -200);
        znEnd();
    }
    znSetShadeModel(0);
    // The glyph strips face away in this y-up view: culling stays off.
    znEnable(ZN_BLEND);
    znSetBlendFunc(0, 0);
}

void endConsole(void)
{
    znSetStateFlags(drawState.savedStates);
}

void beginScreenText(int width, int height)
{
    drawState.savedStates = znGetStateFlags();
    znDisable(ZN_CULL_FACE);
    znDisable(ZN_LIGHTING);
    znDisable(ZN_FOG);
    znSetDepthFunc(7);
    znEnable(ZN_BLEND);
    znSetBlendFunc(0, 0);
    // y up as in the console's view, with the top left corner at (0, 0):
    // glyphs stand the same way in both.
    znSetOrthoProjection(0.0f, (float)width, -(float)height, 0.0f, 1.0f, 1000.0f, 0.0f);
    drawState.screenText = 1;
}

void endScreenText(void)
{
    drawState.screenText = 0;
    znSetStateFlags(drawState.savedStates);
}

// The pen of a text whose top left corner is at screen pixel (x, y).
float screenPenY(float y)
{
    return drawState.screenText ? -(y + (float)znGetFontLineHeight()) : y;
}

void penMatrix(float x, float y)
{
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    znLoadModelviewMatrix(matrix);
}

void drawTextAt(float x, float y, float r, float g, float b, const char *text)
{
    penMatrix(x, screenPenY(y));
    // The text strip takes the current colour; the rasteriser's colour
    // calls only reach GL inside a primitive.
    glColor4f(r, g, b, 1.0f);
    znDrawText(text);
}

void drawTextGradientAt(float x, float y, const int top[3], const int bottom[3], const char *text)
{
    penMatrix(x, screenPenY(y));
    znSetShadeModel(1);
    znDrawTextGradient(top[0], top[1], top[2], bottom[0], bottom[1], bottom[2], text);
}

} // namespace

void installConsoleDraw(void)
{
    static const ConsoleDrawInterface draw = {
        screenSize,  getSeconds,      fontHeight,      glyphAdvance,  loadFontMetrics,
        loadFontTexture, znGetFontName, releaseFont,   beginConsole,  endConsole,
        beginScreenText, endScreenText, drawTextAt,    drawTextGradientAt,
    };
    consoleSetDrawInterface(&draw);
}
