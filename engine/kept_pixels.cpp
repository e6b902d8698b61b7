// Kept pixels: the pieces of a material marked kept (a floor under
// everything, that fills much of the screen and shades every pixel of it)
// are drawn first, onto the cleared screen, and the screen's colour and
// depth after them are kept; while nothing that shaped those pixels
// changes, the next frames put them back instead of drawing the pieces
// again. What shapes them is summed up in one key: the clear, the screen,
// the camera's matrices, the render states, fog and ambient light, each kept
// material with its channels and textures, and every piece of it queued
// with its list (and the list's stamp, new at every recording), matrix,
// colour, flags and lights. A kept material is for pieces whose vertices
// stay as recorded: the key does not look into the vertices' memory.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/render_queue.h"
#include "raster/list_memory.h"
#include "raster/raster.h"
#include "raster/texture.h"

namespace {

// FNV-1a over the bytes of everything added.
struct KeySum {
    uint64_t value = 14695981039346656037ull;

    void bytes(const void *data, size_t size)
    {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename T> void add(const T &v) { bytes(&v, sizeof v); }
};

void addTexture(KeySum &sum, int index)
{
    sum.add(index);
    const TextureSlot *slot = index >= 0 ? znGetTextureSlot(index) : nullptr;
    if (!slot)
        return;
    sum.add(slot->glName);
    sum.add(slot->stamp);
}

void addMaterial(KeySum &sum, const ZnMaterial &m)
{
    sum.add(m.flags);
    sum.add(m.blendSource);
    sum.add(m.blendDestination);
    sum.add(m.ambient);
    sum.add(m.diffuse);
    sum.add(m.specular);
    sum.add(m.emission);
    sum.add(m.alpha);
    for (const ZnMaterialChannel *c = m.firstChannel; c; c = c->next) {
        sum.add(c->textureMatrix);
        sum.add(c->envMode);
        sum.add(c->filters);
        sum.add(c->wraps);
        sum.add(c->flags);
        for (int16_t texture : c->textures)
            addTexture(sum, texture);
    }
}

void addLight(KeySum &sum, const ZnObject *light, int intensity)
{
    sum.add(intensity);
    if (!light || !znObjectUsed(light)) {
        sum.add(-1);
        return;
    }
    sum.add((int)(light - engineState.objects));
    sum.add(light->ambient);
    sum.add(light->diffuse);
    sum.add(light->specular);
    sum.add(light->lightParams);
    sum.add(light->stateFlags);
    sum.add(light->kindFlags);
    if (light->matrices)
        sum.add(light->matrices[0]);
}

void addItemLights(KeySum &sum, const ZnRenderItem &item)
{
    const EngineState &e = engineState;
    int slots = e.config.maxLights < ZN_MAX_LIGHTS ? e.config.maxLights : ZN_MAX_LIGHTS;
    if (e.states[ZN_SORT_LIGHTS]) {
        const ZnLightListNode *list = item.lights.lightList;
        for (const ZnLightListNode *node = list; node; node = node->next)
            addLight(sum, node->light, 0);
        if (list)
            sum.add(list->key);
        return;
    }
    for (int j = 0; j < slots; ++j) {
        int index = item.lights.lightObjects[j];
        addLight(sum, index >= 0 && znValidObject(index) ? &e.objects[index] : nullptr, 255);
    }
}

void addItem(KeySum &sum, const ZnRenderItem &item)
{
    const ZnPrimitiveGroup *g = item.group;
    if (g) {
        sum.add(g->list);
        sum.add(znGetListStamp(g->list));
        sum.add(g->vertexCount);
        sum.add(g->flags);
    }
    if (item.matrices)
        sum.add(item.matrices[0]);
    sum.add(item.colour);
    sum.add(item.flags);
    addItemLights(sum, item);
}

} // namespace

bool znMaterialKept(int material)
{
    if (!znValidMaterial(material))
        return false;
    uint32_t flags = engineState.materials[material].flags;
    return (flags & ZN_MATERIAL_KEPT) && (flags & ZN_MATERIAL_USED);
}

uint64_t znKeptPixelsKey(int opaqueMaterials, uint32_t clearColour, float clearDepth)
{
    EngineState &e = engineState;
    KeySum sum;
    sum.add(clearColour);
    sum.add(clearDepth);
    VideoModeInfo mode{};
    znGetVideoModeInfo(&mode);
    sum.add(mode.width);
    sum.add(mode.height);
    int viewport[4] = {};
    znGetViewport(viewport);
    sum.add(viewport);
    sum.bytes(znGetProjectionMatrix(), 16 * sizeof(float));
    sum.bytes(znGetModelviewMatrix(), 16 * sizeof(float));
    sum.add(znGetStateFlags());
    sum.add(znGetModeFlags());
    sum.add(znGetFogColor());
    sum.add(znGetFogStart());
    sum.add(znGetFogEnd());
    sum.add(znGetAmbientLight());
    sum.add(e.states);
    for (int m = 0; m < opaqueMaterials; ++m) {
        if (!znMaterialKept(m))
            continue;
        sum.add(m);
        // The channels as this frame binds them, not as the last bind left
        // them: a copy put back binds nothing, and an animation would stand
        // still.
        znUpdateChannelMatrices(&e.materials[m]);
        addMaterial(sum, e.materials[m]);
        for (int level = 0; level < ZN_BUCKET_LEVELS; ++level) {
            sum.add(level);
            // The texture entry the level binds.
            sum.add(level < ZN_LEVELS ? engineLod.channels[level] : 0);
            for (const ZnRenderItem *item = e.buckets[m][level]; item; item = item->next)
                addItem(sum, *item);
        }
    }
    return sum.value;
}
