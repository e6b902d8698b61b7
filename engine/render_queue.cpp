// The render queue's pools and textures: bucket and light-set reset, the
// shadow maps and pass tiles, and the frame calls.
#include <cstdio>

#include "engine/engine_local.h"
#include "engine/render_queue.h"
#include "raster/texture.h"

void znResetBuckets(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    for (int i = 0; i <= e.config.maxMaterials; ++i)
        for (ZnRenderItem *&head : e.buckets[i])
            head = nullptr;
    for (int i = 0; i < e.config.maxLightSets; ++i)
        e.lightSets[i].first = nullptr;
    e.lightSetsUsed = 0;
}

void znRenderFrame(void)
{
    engineState.renderItemsUsed = 0;
    engineState.lightListsUsed = 0;
}

void znSubmitFrame(void)
{
}

// ---- Shadow maps ----

static int shadowMapCount(void)
{
    return ZN_MAX_LIGHTS * engineState.config.shadowMapsPerLight;
}

void znResetShadowMaps(void)
{
    EngineState &e = engineState;
    for (int i = 0; i < shadowMapCount(); ++i)
        e.shadowMaps[i] = -1;
}

void znReleaseShadowMaps(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    for (int i = 0; i < shadowMapCount(); ++i) {
        if (e.shadowMaps[i] >= 0)
            znReleaseTexture(e.shadowMaps[i]);
        e.shadowMaps[i] = -1;
    }
}

void znRebuildShadowMaps(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    znResetShadowMaps();
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    if (mode.width <= 0 || mode.height <= 0)
        return;
    int perLight = e.config.shadowMapsPerLight;
    int options = znMakeTextureFlags(0, 0, 0, 1, 0, 0);
    for (int slot = 0; slot < ZN_MAX_LIGHTS; ++slot)
        for (int map = 0; map < perLight; ++map) {
            char name[32];
            std::snprintf(name, sizeof name, "shadowMap%2u%2u", (unsigned)slot, (unsigned)map);
            int id = znCreateTexture(nullptr, mode.width, mode.height, TEX_FORMAT_RGBA, name, TEX_FILTER_LINEAR,
                                     TEX_FILTER_LINEAR, TEX_WRAP_CLAMP, TEX_WRAP_CLAMP, options, 1, nullptr, 1);
            if (id < 0)
                return;
            e.shadowMaps[slot * perLight + map] = id;
        }
}

int znGetShadowMap(int map)
{
    EngineState &e = engineState;
    if (!e.started || (unsigned)map >= (unsigned)e.config.shadowMapsPerLight)
        return -1;
    return e.shadowMaps[map];
}

// ---- Pass tiles ----

void znResetPassTextures(void)
{
    EngineState &e = engineState;
    for (auto &pass : e.passTiles)
        for (auto &column : pass)
            for (int16_t &tile : column)
                tile = -1;
    e.passColumns = -1;
    e.passRows = -1;
}

static int lastTileIndex(int size, int limit)
{
    int last = size / 256 + (size % 256 ? 1 : 0);
    return last < limit ? last : limit - 1;
}

int znCreatePassTextures(void)
{
    EngineState &e = engineState;
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    if (mode.width <= 0 || mode.height <= 0)
        return 0;
    e.passColumns = lastTileIndex(mode.width, ZN_MAX_TILE_COLUMNS);
    e.passRows = lastTileIndex(mode.height, ZN_MAX_TILE_ROWS);
    for (int pass = 0; pass < e.jitterCount && pass < ZN_MAX_PASS_TILES; ++pass)
        for (int row = 0; row <= e.passRows; ++row)
            for (int column = 0; column <= e.passColumns; ++column) {
                char name[32];
                std::snprintf(name, sizeof name, "texPass%2u%2d%2d", (unsigned)pass, column, row);
                int id = znCreateTexture(nullptr, 256, 256, TEX_FORMAT_RGBA, name, TEX_FILTER_NEAREST,
                                         TEX_FILTER_NEAREST, TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, 0, 1, nullptr, 1);
                if (id < 0)
                    return 0;
                e.passTiles[pass][column][row] = (int16_t)id;
            }
    return 1;
}

void znReleasePassTextures(void)
{
}
