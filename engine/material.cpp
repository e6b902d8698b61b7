// The material pool: built-in materials, free searches and name lookups,
// the scene material lists with their reference counts, channel release
// and the sort of the pool by state and texture.
#include <cstdio>
#include <cstring>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/sequence.h"
#include "fs/filename.h"
#include "platform/math_tables.h"
#include "raster/texture.h"

static bool channelUsed(const ZnMaterialChannel *c)
{
    return (c->flags & ZN_CHANNEL_USED) != 0;
}

static bool sameName(const char *a, const char *b)
{
    return std::strncmp(a, b, ZN_NAME_SIZE) == 0;
}

int znAllocMaterial(void)
{
    EngineState &e = engineState;
    int count = e.config.maxMaterials;
    int index = -1;
    int next = e.lastMaterial + 1;
    if (next >= 0 && next < count && !znMaterialUsed(&e.materials[next])) {
        index = next;
    } else {
        for (int i = 0; i < count; ++i)
            if (!znMaterialUsed(&e.materials[i])) {
                index = i;
                break;
            }
    }
    if (index < 0)
        return -1;
    e.lastMaterial = index;
    ++e.materialsUsed;
    return index;
}

int znAllocChannel(void)
{
    EngineState &e = engineState;
    int count = e.config.maxChainedChannels;
    int index = -1;
    int next = e.lastChannel + 1;
    if (next >= 0 && next < count && !channelUsed(&e.channels[next])) {
        index = next;
    } else {
        for (int i = 0; i < count; ++i)
            if (!channelUsed(&e.channels[i])) {
                index = i;
                break;
            }
    }
    if (index < 0)
        return -1;
    e.lastChannel = index;
    ++e.channelsUsed;
    return index;
}

int znFindMaterialSlot(const char *name)
{
    EngineState &e = engineState;
    if (!name)
        return -1;
    for (int i = 0; i < e.config.maxMaterials; ++i)
        if (znMaterialUsed(&e.materials[i]) && sameName(e.materials[i].name, name))
            return i;
    return -1;
}

int znFindMaterial(const char *name)
{
    int slot = znFindMaterialSlot(name);
    return slot < 0 ? (int)ZN_DEFAULT_MATERIAL_INDEX : (int)engineState.materials[slot].index;
}

static void makeBuiltIn(const char *name, uint32_t flags)
{
    int index = znAllocMaterial();
    if (index < 0)
        return;
    ZnMaterial *m = &engineState.materials[index];
    *m = ZnMaterial{};
    m->flags = flags;
    m->index = (int16_t)index;
    m->references = 1;
    std::snprintf(m->name, sizeof m->name, "%s", name);
}

void znResetMaterials(void)
{
    EngineState &e = engineState;
    std::memset(e.materials, 0, sizeof(ZnMaterial) * (size_t)e.config.maxMaterials);
    std::memset(e.channels, 0, sizeof(ZnMaterialChannel) * (size_t)e.config.maxChainedChannels);
    std::memset(e.materialNodes, 0, sizeof(ZnMaterialNode) * (size_t)e.config.maxChainedMaterials);
    e.materialsUsed = e.channelsUsed = e.materialNodesUsed = 0;
    e.lastMaterial = e.lastChannel = -1;
    e.sortPending = 0;
    e.animationBound = 0;
    e.firstBlended = 0;

    makeBuiltIn("ZN_DEFAULT_MATERIAL", ZN_MATERIAL_SMOOTH | ZN_MATERIAL_UNLIT | ZN_MATERIAL_USED | ZN_MATERIAL_GLOBAL);
    if (e.config.maxMaterials > 0) {
        ZnMaterial *m = &e.materials[0];
        for (int i = 0; i < 3; ++i)
            m->ambient[i] = m->specular[i] = 128;
        m->specular[3] = 255;
        m->alpha = 255;
    }
    makeBuiltIn("ZN_FINS_MATERIAL",
                ZN_MATERIAL_TWO_SIDED | ZN_MATERIAL_BLEND_MASK | ZN_MATERIAL_USED | ZN_MATERIAL_GLOBAL);
    makeBuiltIn("ZN_SHELLS_MATERIAL", ZN_MATERIAL_BLEND_MASK | ZN_MATERIAL_USED | ZN_MATERIAL_GLOBAL);
    for (int i = ZN_FINS_MATERIAL_INDEX; i <= ZN_SHELLS_MATERIAL_INDEX && i < e.config.maxMaterials; ++i) {
        e.materials[i].blendSource = 4;
        e.materials[i].blendDestination = 5;
    }
}

void znReleaseMaterialChannels(ZnMaterial *m)
{
    EngineState &e = engineState;
    int count = znMaterialFileChannels(m) + znMaterialExtraChannels(m);
    ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < count && c; ++k, c = c->next) {
        if (!channelUsed(c))
            continue;
        --e.channelsUsed;
        for (int level = 0; level < ZN_LEVELS; ++level) {
            if (c->textures[level] >= 0)
                znReleaseTexture(c->textures[level]);
            c->textures[level] = -1;
        }
        if ((c->flags & ZN_CHANNEL_ANIMATED) && c->keyframe) {
            c->keyframe->next = nullptr;
            znFreeKeyframeChain(c->keyframe);
            c->keyframe = nullptr;
        }
        c->flags = 0;
    }
}

static void releaseMaterial(ZnMaterial *m)
{
    znReleaseMaterialChannels(m);
    m->flags = 0;
    --engineState.materialsUsed;
}

static void releaseVariant(const char *prefix, const ZnMaterial *base)
{
    char name[ZN_NAME_SIZE + 2];
    std::snprintf(name, sizeof name, "%s%.*s", prefix, ZN_NAME_SIZE, base->name);
    name[ZN_NAME_SIZE - 1] = '\0';
    int slot = znFindMaterialSlot(name);
    if (slot >= 0)
        znReleaseMaterialChannels(&engineState.materials[slot]);
}

static ZnMaterial *materialOf(int index)
{
    return znValidMaterial(index) ? &engineState.materials[index] : nullptr;
}

// Unlinks a scene's material node and drops the scene's reference on its
// material; the material goes when its count reaches 0.
static void removeNode(ZnScene *scene, ZnMaterialNode *node)
{
    EngineState &e = engineState;
    ZnMaterialNode **link = &scene->materials;
    while (*link && *link != node)
        link = &(*link)->next;
    if (*link)
        *link = node->next;
    node->next = nullptr;
    node->word = 0;
    --e.materialNodesUsed;
    --scene->materialCount;
    ZnMaterial *m = materialOf(node->material);
    if (!m)
        return;
    if (m->references > 0)
        --m->references;
    m->flags &= ~ZN_MATERIAL_COMPLETE;
    if (m->references == 0) {
        releaseVariant("S_", m);
        releaseVariant("F_", m);
        releaseMaterial(m);
    }
}

static ZnMaterialNode *findNodeByName(ZnScene *scene, const char *name)
{
    int count = 0;
    for (ZnMaterialNode *n = scene->materials; n && count < scene->materialCount; n = n->next, ++count) {
        ZnMaterial *m = materialOf(n->material);
        if (m && sameName(m->name, name))
            return n;
    }
    return nullptr;
}

static ZnMaterialNode *takeNode(void)
{
    EngineState &e = engineState;
    for (int i = 0; i < e.config.maxChainedMaterials; ++i)
        if (!(e.materialNodes[i].word & ZN_MATERIAL_NODE_USED)) {
            ++e.materialNodesUsed;
            return &e.materialNodes[i];
        }
    return nullptr;
}

void znRegisterObjectMaterials(ZnObject *object, ZnScene *scene)
{
    if (!object || !scene || !(object->kindFlags & ZN_OBJECT_HAS_MESH))
        return;
    for (ZnPrimitiveGroup *g = object->firstGroup; g; g = g->next) {
        ZnMaterial *m = materialOf(g->material);
        if (!m)
            continue;
        if (m->flags & ZN_MATERIAL_GLOBAL) {
            ++m->references;
            continue;
        }
        ZnMaterialNode *node = findNodeByName(scene, m->name);
        if (node) {
            node->word = (uint16_t)(node->word + ZN_MATERIAL_NODE_REFERENCE);
            continue;
        }
        node = takeNode();
        if (!node)
            continue;
        node->material = g->material;
        node->next = nullptr;
        node->word = ZN_MATERIAL_NODE_USED | ZN_MATERIAL_NODE_REFERENCE;
        ZnMaterialNode **link = &scene->materials;
        while (*link)
            link = &(*link)->next;
        *link = node;
        ++scene->materialCount;
        ++m->references;
    }
}

// Drops one of the node's references; the last one removes the node.
static void dropNodeReference(ZnScene *scene, ZnMaterialNode *node)
{
    if ((node->word >> 1) > 1)
        node->word = (uint16_t)(node->word - ZN_MATERIAL_NODE_REFERENCE);
    else
        removeNode(scene, node);
}

void znReleaseObjectMaterials(ZnObject *object, ZnScene *scene)
{
    if (!object || !scene || !(object->kindFlags & ZN_OBJECT_HAS_MESH))
        return;
    for (ZnPrimitiveGroup *g = object->firstGroup; g; g = g->next) {
        ZnMaterial *m = materialOf(g->material);
        if (!m)
            continue;
        if (m->flags & ZN_MATERIAL_GLOBAL) {
            if (m->references > 0 && --m->references == 0)
                releaseMaterial(m);
            continue;
        }
        ZnMaterialNode *node = findNodeByName(scene, m->name);
        if (node)
            dropNodeReference(scene, node);
    }
}

void znRemoveSceneMaterial(int scene, int material)
{
    EngineState &e = engineState;
    if (!znValidScene(scene) || !znValidMaterial(material))
        return;
    ZnScene *record = &e.scenes[scene];
    int count = 0;
    for (ZnMaterialNode *n = record->materials; n && count < record->materialCount; n = n->next, ++count)
        if (n->material == material) {
            dropNodeReference(record, n);
            return;
        }
}

// ---- Sort ----

struct MaterialSortWalk {
    int position;
    int boundRecorded;
    int blendedRecorded;
};
static MaterialSortWalk sortWalk;

static void swapMaterials(int p, int m)
{
    EngineState &e = engineState;
    ZnMaterial t = e.materials[p];
    e.materials[p] = e.materials[m];
    e.materials[m] = t;
    e.materials[p].index = (int16_t)p;
    e.materials[m].index = (int16_t)m;
    for (int i = 0; i < e.config.maxChainedMaterials; ++i) {
        ZnMaterialNode *n = &e.materialNodes[i];
        if (!(n->word & ZN_MATERIAL_NODE_USED))
            continue;
        if (n->material == p)
            n->material = (int16_t)m;
        else if (n->material == m)
            n->material = (int16_t)p;
    }
    for (int i = 0; i < e.config.maxLists; ++i) {
        ZnPrimitiveGroup *g = &e.groups[i];
        if (!(g->flags & ZN_GROUP_USED))
            continue;
        if (g->material == p)
            g->material = (int16_t)m;
        else if (g->material == m)
            g->material = (int16_t)p;
    }
}

static const char SORT_MARK[] = "[zn]";

static int placeSortedMaterial(const char *key)
{
    EngineState &e = engineState;
    MaterialSortWalk &w = sortWalk;
    const char *mark = std::strstr(key, SORT_MARK);
    const char *name = mark ? mark + sizeof SORT_MARK - 1 : "";
    if (*name == '\0') {
        ++w.position;
        if (!w.boundRecorded) {
            w.boundRecorded = 1;
            e.animationBound = w.position;
        }
        return 1;
    }
    if (w.position >= e.config.maxMaterials)
        return 1;
    int m = znFindMaterial(name);
    if (m != w.position && m != ZN_DEFAULT_MATERIAL_INDEX)
        swapMaterials(w.position, m);
    if (!w.blendedRecorded && (e.materials[w.position].flags & ZN_MATERIAL_BLEND_MASK)) {
        w.blendedRecorded = 1;
        e.firstBlended = w.position;
    }
    ++w.position;
    if (w.position >= e.config.maxMaterials && !w.boundRecorded) {
        w.boundRecorded = 1;
        e.animationBound = w.position;
    }
    return 1;
}

void znSortMaterials(void)
{
    EngineState &e = engineState;
    sortWalk = MaterialSortWalk{1, 0, 0};
    char key[2 + 2 * ZN_NAME_SIZE + sizeof SORT_MARK];
    for (int i = 1; i < e.config.maxMaterials; ++i) {
        const ZnMaterial *m = &e.materials[i];
        if (!znMaterialUsed(m)) {
            std::snprintf(key, sizeof key, "z%s", SORT_MARK);
        } else {
            const char *texture = "a";
            if (znMaterialFileChannels(m) > 0 && m->firstChannel)
                texture = m->firstChannel->textureName;
            std::snprintf(key, sizeof key, "%s%.*s%s%.*s", (m->flags & ZN_MATERIAL_BLEND_MASK) ? "b" : "a",
                          ZN_NAME_SIZE, texture, SORT_MARK, ZN_NAME_SIZE, m->name);
        }
        nameListAdd(key);
    }
    nameListSort();
    nameListForEach(placeSortedMaterial);
    engineLod.channels[4] = znFindMaterial("ZN_FINS_MATERIAL");
    engineLod.channels[5] = znFindMaterial("ZN_SHELLS_MATERIAL");
    e.sortPending = 0;
}

void znRequestMaterialSort(void)
{
    engineState.sortPending = 1;
}
