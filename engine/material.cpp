// The material pool: built-in materials, free searches and name lookups,
// the scene material lists with their reference counts, channel release
// and the sort of the pool by state and texture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/posing.h"
#include "engine/sequence.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "picture/picture.h"
#include "platform/math_tables.h"
#include "raster/primitives.h"
#include "raster/list_memory.h"
#include "raster/texture.h"

static bool channelUsed(const ZnMaterialChannel *c)
{
    return (c->flags & ZN_CHANNEL_USED) != 0;
}

// Compares at most ZN_NAME_SIZE characters, so names that agree that far match even without a
// terminator.
static bool sameName(const char *a, const char *b)
{
    return std::strncmp(a, b, ZN_NAME_SIZE) == 0;
}

// Returns -1 when the pool is full. Nothing is marked here: the slot still reads as free until the
// caller sets ZN_MATERIAL_USED in its flags.
int znAllocMaterial(void)
{
    EngineState &e = engineState;
    int count = e.config.maxMaterials;
    int index = znFindFreeSlot(e.materials, count, e.lastMaterial,
                               [](const ZnMaterial *r) { return !znMaterialUsed(r); });
    if (index < 0)
        return -1;
    e.lastMaterial = index;
    ++e.materialsUsed;
    return index;
}

// Same as the material search, but over the channel pool, where a slot counts as free until
// ZN_CHANNEL_USED is set on it.
int znAllocChannel(void)
{
    EngineState &e = engineState;
    int count = e.config.maxChainedChannels;
    int index = znFindFreeSlot(e.channels, count, e.lastChannel,
                               [](const ZnMaterialChannel *r) { return !channelUsed(r); });
    if (index < 0)
        return -1;
    e.lastChannel = index;
    ++e.channelsUsed;
    return index;
}

// Linear scan that returns the first used slot with a matching name. It returns -1 for a null name
// or when no slot matches.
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

// A missing name falls back to the default material, so callers always get a usable index. The
// stored index field is returned, and swapMaterials keeps that field equal to the slot.
int znFindMaterial(const char *name)
{
    int slot = znFindMaterialSlot(name);
    return slot < 0 ? (int)ZN_DEFAULT_MATERIAL_INDEX : (int)engineState.materials[slot].index;
}

// If the pool is full, nothing is made. The single reference it starts with keeps an unreferenced
// built-in from ever counting as orphaned.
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

// Wipes the three pools and then makes the built-ins in order. The writes after each call go to
// fixed slots: slot 0 for the default, and ZN_FINS_MATERIAL_INDEX through ZN_SHELLS_MATERIAL_INDEX
// for the other two. They therefore rely on those allocations landing there.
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
        // The default material gets mid-level ambient and specular, full specular alpha and full
        // opacity.
        for (int i = 0; i < 3; ++i)
            m->ambient[i] = m->specular[i] = 128;
        m->specular[3] = 255;
        m->alpha = 255;
    }
    makeBuiltIn("ZN_FINS_MATERIAL",
                ZN_MATERIAL_TWO_SIDED | ZN_MATERIAL_BLEND_MASK | ZN_MATERIAL_USED | ZN_MATERIAL_GLOBAL);
    makeBuiltIn("ZN_SHELLS_MATERIAL", ZN_MATERIAL_BLEND_MASK | ZN_MATERIAL_USED | ZN_MATERIAL_GLOBAL);
    // Both the fins and shells built-ins get blend factors 4 and 5, bounded by the pool size.
    // Variants copy these in znGetFinShellMaterial.
    for (int i = ZN_FINS_MATERIAL_INDEX; i <= ZN_SHELLS_MATERIAL_INDEX && i < e.config.maxMaterials; ++i) {
        e.materials[i].blendSource = 4;
        e.materials[i].blendDestination = 5;
    }
}

// Walks file plus extra channels, skipping unused ones but still advancing. It releases each level
// texture, frees animation keys and clears the flags. The chain links and the material's channel
// counts are left as they were.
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
            // next is cut first, so freeing the chain frees only this channel's keyframe.
            c->keyframe->next = nullptr;
            znFreeKeyframeChain(c->keyframe);
            c->keyframe = nullptr;
        }
        c->flags = 0;
    }
}

// Leaves the name and firstChannel in place; only the flags and the use count change.
static void releaseMaterial(ZnMaterial *m)
{
    znReleaseMaterialChannels(m);
    m->flags = 0;
    --engineState.materialsUsed;
}

// Builds prefix plus name cut to ZN_NAME_SIZE - 1 characters, which is the same name variantName
// gives, so it finds the variant that znGetFinShellMaterial made.
static void releaseVariant(const char *prefix, const ZnMaterial *base)
{
    char name[ZN_NAME_SIZE + 2];
    std::snprintf(name, sizeof name, "%s%.*s", prefix, ZN_NAME_SIZE, base->name);
    name[ZN_NAME_SIZE - 1] = '\0';
    int slot = znFindMaterialSlot(name);
    if (slot < 0)
        return;
    // A variant left in use without channels would hand its stale channel
    // links to the next caller: it goes with its base.
    ZnMaterial *v = &engineState.materials[slot];
    znReleaseMaterialChannels(v);
    v->flags = 0;
    v->firstChannel = nullptr;
    --engineState.materialsUsed;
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
    // If the node is not in the list, the list stays as it is, but the counters below are still
    // decremented.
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
    // Any dropped scene reference clears COMPLETE, even when other references remain.
    m->flags &= ~ZN_MATERIAL_COMPLETE;
    if (m->references == 0) {
        // Variants go before their base, while the base's name is still intact to build their
        // names from.
        releaseVariant("S_", m);
        releaseVariant("F_", m);
        releaseMaterial(m);
    }
}

// Frees every used, non-global material with no references, together with its variants. Built-ins
// are global and survive.
void znReleaseOrphanMaterials(void)
{
    EngineState &e = engineState;
    for (int i = 0; i < e.config.maxMaterials; ++i) {
        ZnMaterial *m = &e.materials[i];
        if (!znMaterialUsed(m) || (m->flags & ZN_MATERIAL_GLOBAL) || m->references != 0)
            continue;
        releaseVariant("S_", m);
        releaseVariant("F_", m);
        releaseMaterial(m);
    }
}

static ZnMaterialNode *findNodeByName(ZnScene *scene, const char *name)
{
    int count = 0;
    // Bounded by materialCount as well as by the links, so the walk stops after the counted nodes.
    for (ZnMaterialNode *n = scene->materials; n && count < scene->materialCount; n = n->next, ++count) {
        ZnMaterial *m = materialOf(n->material);
        if (m && sameName(m->name, name))
            return n;
    }
    return nullptr;
}

// Takes the first node without the used bit and counts it. The caller must write the word to mark
// it used.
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

// A global material gains one reference per group. A scene material gets one node per name per
// scene: the node counts groups, while the material gains a single reference, when the node is
// created. For example, two groups sharing "wall" in one scene give a node count of 2 and material
// references +1.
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
            // The node's group count sits above the used bit; dropNodeReference reads it as word
            // >> 1.
            node->word = (uint16_t)(node->word + ZN_MATERIAL_NODE_REFERENCE);
            continue;
        }
        node = takeNode();
        // With no free node, the group is not recorded, and the release that follows by name finds
        // nothing to drop.
        if (!node)
            continue;
        node->material = g->material;
        node->next = nullptr;
        node->word = ZN_MATERIAL_NODE_USED | ZN_MATERIAL_NODE_REFERENCE;
        ZnMaterialNode **link = &scene->materials;
        // New nodes are appended at the tail, which keeps scene order.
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
    // A count above 1 is only decremented; for example, count 2 becomes 1. At count 1 the node
    // itself is removed.
    if ((node->word >> 1) > 1)
        node->word = (uint16_t)(node->word - ZN_MATERIAL_NODE_REFERENCE);
    else
        removeNode(scene, node);
}

// Mirrors registration. A global material is released when its count reaches 0, but a built-in
// starts at 1 and never gets there through groups alone.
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

// Drops one reference from the first node naming the material, and only from that node.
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
    // Next slot to fill while placing sorted keys; it starts at 1 so the default in slot 0 stays
    // put.
    int position;
    // Set once, when animationBound has been written.
    int boundRecorded;
    // Set once, when firstBlended has been written.
    int blendedRecorded;
};
static MaterialSortWalk sortWalk;

// Swaps two records and fixes their index fields. It rewrites every used node and group that
// points at either slot, so references follow the record rather than the slot.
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

// The marker separates the sort prefix from the material name in each key.
static const char SORT_MARK[] = "[zn]";

// Called per key in sorted order. A key with no name after the marker comes from an unused slot:
// it advances the position, and the first one sets animationBound, so animation only walks used
// slots. It always returns 1.
static int placeSortedMaterial(const char *key)
{
    EngineState &e = engineState;
    MaterialSortWalk &w = sortWalk;
    const char *mark = std::strstr(key, SORT_MARK);
    // sizeof counts the terminator, hence the - 1 to step just past the marker.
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
    // Swaps the named material into this position unless it is already there or the name was not
    // found.
    if (m != w.position && m != ZN_DEFAULT_MATERIAL_INDEX)
        swapMaterials(w.position, m);
    // Blended keys start with "b" and sort after the "a" keys, so the first blended material
    // placed marks where the blended run begins.
    if (!w.blendedRecorded && (e.materials[w.position].flags & ZN_MATERIAL_BLEND_MASK)) {
        w.blendedRecorded = 1;
        e.firstBlended = w.position;
    }
    ++w.position;
    // With no unused slot the walk reaches the pool end, and the bound becomes the pool size.
    if (w.position >= e.config.maxMaterials && !w.boundRecorded) {
        w.boundRecorded = 1;
        e.animationBound = w.position;
    }
    return 1;
}

// Gives each slot from 1 a key: "a" or "b" by blending, then the first file texture name (or "a"),
// the marker and the name. Unused slots get "z" and sort last. After sorting, materials are
// swapped into key order: opaque before blended, grouped by texture. The fins and shells indices
// are then stored in entries 4 and 5 of engineLod.channels.
void znSortMaterials(void)
{
    EngineState &e = engineState;
    sortWalk = MaterialSortWalk{1, 0, 0};
    // Room for a one-character prefix, two names, the marker with its terminator, and one spare.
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

// ---- Binding and animation ----

static int channelLength(const ZnMaterialChannel *c)
{
    // The animation length is a 15-bit field, 0 to 32767 frames.
    return (int)((c->flags >> ZN_CHANNEL_LENGTH_SHIFT) & 0x7FFFu);
}

// At frame 0 an animated channel is reset; otherwise it samples position, rotation and scale at
// its frame, and its matrix is rebuilt either way. Channels that are not animated get the
// identity.
static void animateChannels(ZnMaterial *m)
{
    int count = znMaterialFileChannels(m);
    ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < count && c; ++k, c = c->next) {
        if (c->flags & ZN_CHANNEL_ANIMATED) {
            if (c->frame == 0) {
                znResetChannelAnimation(c);
            } else if (c->keyframe) {
                znAnimateChannelPosition(c, c->keyframe, c->frame);
                znAnimateChannelRotation(c, c->keyframe, c->frame);
                znAnimateChannelScale(c, c->keyframe, c->frame);
            }
            znBuildChannelMatrix(c);
        } else {
            c->textureMatrix = identityMatrix;
        }
    }
}

void znUpdateChannelMatrices(ZnMaterial *m)
{
    const EngineState &e = engineState;
    // Animated materials update at most once per frame, checked against a 16-bit stamp of
    // frameCounter. A material unseen for exactly 65536 frames therefore keeps its old matrices
    // once.
    if (m->flags & ZN_MATERIAL_ANIMATED) {
        if (m->frameStamp != (uint16_t)e.frameCounter) {
            m->frameStamp = (uint16_t)e.frameCounter;
            animateChannels(m);
        }
        return;
    }
    // Materials that are not animated have every file channel matrix reset to identity on each
    // call.
    int fileChannels = znMaterialFileChannels(m);
    ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < fileChannels && c; ++k, c = c->next)
        c->textureMatrix = identityMatrix;
}

// Returns 0 for an invalid or unused material, or before the engine has started. It returns 1 once
// the matrices, states, colours and textures for the level are set.
int znBindMaterial(int material, int level)
{
    EngineState &e = engineState;
    if (!znValidMaterial(material) || !e.started)
        return 0;
    ZnMaterial *m = &e.materials[material];
    if (!znMaterialUsed(m))
        return 0;
    int fileChannels = znMaterialFileChannels(m);
    znUpdateChannelMatrices(m);
    // Texture matrices are per unit and another material may have set them
    // since this one's last animation, so each bind sends them again.
    ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < fileChannels && c; ++k, c = c->next)
        znSetTextureMatrix(k, c->textureMatrix.m);

    e.currentMaterial = material;
    znSetShadeModel((m->flags & ZN_MATERIAL_SMOOTH) ? 1 : 0);
    if (m->flags & ZN_MATERIAL_BLEND_MASK) {
        znEnable(ZN_BLEND);
        znSetBlendFunc(m->blendSource, m->blendDestination);
    } else {
        znDisable(ZN_BLEND);
    }
    if (m->flags & ZN_MATERIAL_TWO_SIDED) {
        znDisable(ZN_CULL_FACE);
    } else {
        znEnable(ZN_CULL_FACE);
        znSetModeBit(1);
    }
    // Lighting is on only when the material is lit and the global material lighting state allows
    // it.
    if (!(m->flags & ZN_MATERIAL_UNLIT) && e.states[ZN_MATERIAL_LIGHTING])
        znEnable(ZN_LIGHTING);
    else
        znDisable(ZN_LIGHTING);
    // The ambient colour always goes with alpha 255, while specular and emission use their own
    // alpha. The last argument picks which colour is set.
    znMaterialColor(255, m->ambient[0], m->ambient[1], m->ambient[2], 1);
    znMaterialColor(m->specular[3], m->specular[0], m->specular[1], m->specular[2], 3);
    znMaterialColor(m->emission[3], m->emission[0], m->emission[1], m->emission[2], 2);
    // Shininess is a 7-bit field, 0 to 127.
    znMaterialShininess((float)((m->flags >> ZN_MATERIAL_SHININESS_SHIFT) & 0x7Fu));

    if (e.states[ZN_MATERIAL_TEXTURING]) {
        // The level picks a texture entry through engineLod.channels, and any level or entry out
        // of range falls back to entry 0. For example, level 2 with channels[2] = 1 binds
        // textures[1].
        int entry = (level >= 0 && level < ZN_LEVELS) ? engineLod.channels[level] : 0;
        if (entry < 0 || entry >= ZN_LEVELS)
            entry = 0;
        c = m->firstChannel;
        int k = 0;
        for (; k < fileChannels && c; ++k, c = c->next) {
            znSetTextureEnv(k, c->envMode);
            int texture = c->textures[entry];
            int target = (int)((c->flags >> ZN_CHANNEL_TARGET_SHIFT) & 3u);
            // A missing texture binds -128 on that unit.
            znBindTexture(k, texture >= 0 ? texture : -128, target);
        }
        // The unit after the last file channel is unbound, so a texture from the previous material
        // does not stay on it.
        znBindTexture(k, -128, 0);
    }
    return 1;
}

// Advances animated channels of slots below animationBound, which is 0 after a reset, so nothing
// animates until a sort has run. A channel of length 30 plays frames 0 to 29, then 29 steps to 30
// and wraps to 0 with a reset. A length of 0 wraps back to 0 every frame.
void znAnimateMaterials(void)
{
    EngineState &e = engineState;
    if (!e.started)
        return;
    int bound = e.animationBound < e.config.maxMaterials ? e.animationBound : e.config.maxMaterials;
    for (int i = 0; i < bound; ++i) {
        ZnMaterial *m = &e.materials[i];
        int count = znMaterialFileChannels(m);
        if (!znMaterialUsed(m) || count == 0)
            continue;
        ZnMaterialChannel *c = m->firstChannel;
        for (int k = 0; k < count && c; ++k, c = c->next) {
            if (!(c->flags & ZN_CHANNEL_ANIMATED))
                continue;
            ++c->frame;
            if (c->frame >= channelLength(c))
                c->frame = 0;
            if (c->frame == 0)
                znResetChannelAnimation(c);
        }
    }
}

int znGetCurrentMaterial(void)
{
    return engineState.currentMaterial;
}

// ---- Channel textures ----

enum { LEVEL_NAME_SIZE = 96, BASE_NAME_SIZE = 80 };

static void levelName(char *out, const char *base, int level)
{
    // For example, base "rock" at level 2 gives "rockmp2", bounded to 96 bytes.
    std::snprintf(out, LEVEL_NAME_SIZE, "%smp%d", base, level);
}

// The file name of a path without folder and extension, bounded.
static void baseNameOf(char *out, const char *path)
{
    // Copies at most 79 characters of the file name, then cuts at the last dot; for example,
    // "tex/rock.tga" gives "rock".
    const char *name = getFileName(path);
    int n = 0;
    while (name[n] && n < BASE_NAME_SIZE - 1)
        ++n;
    std::memcpy(out, name, (size_t)n);
    out[n] = '\0';
    char *dot = std::strrchr(out, '.');
    if (dot)
        *dot = '\0';
}

static bool rasterHas(uint32_t bit)
{
    // Checks the capability bits of the raster info cached in engineState.
    return (engineState.raster.caps2 & bit) != 0;
}

// The picture class a channel texture is converted to (0 keeps it), or -1
// for a texture mode that has no rule.
static int channelPictureClass(int type, const ZnMaterialChannel *c)
{
    // Starts from the texture mode and falls to deeper modes when the hardware lacks a format.
    // Mode 0 means mode -1 (16 colours) if 16-colour palettes exist, else mode 2. For example,
    // mode 6 without 565 support becomes mode 8, which converts to 32 bits any type beyond RGB565
    // or any type the hardware cannot take, and otherwise keeps it.
    bool option = (c->flags & ZN_CHANNEL_OPTION) != 0;
    bool p16 = rasterHas(RASTER_CAPS2_PALETTE16), p256 = rasterHas(RASTER_CAPS2_PALETTE256);
    bool c1555 = rasterHas(RASTER_CAPS2_1555), c565 = rasterHas(RASTER_CAPS2_565);
    bool c8888 = rasterHas(RASTER_CAPS2_8888);
    int mode = engineState.textureMode;
    if (mode == 0)
        mode = p16 ? -1 : 2;
    if (mode == -1)
        return PIC_CLASS_16_COLOURS;
    if (mode == 2) {
        bool indexed8 = type == PIC_TYPE_INDEX8 || type == PIC_TYPE_GREY8;
        if (indexed8 && !p256)
            mode = 5;
        else
            return PIC_CLASS_256_COLOURS;
    }
    if (mode == 5) {
        if (option && c8888)
            mode = 8;
        else if (!c1555)
            mode = 6;
        else if (type > PIC_TYPE_GREY8 || (type == PIC_TYPE_INDEX4 && !p16) || (type == PIC_TYPE_INDEX8 && !p256))
            return PIC_CLASS_1555;
        else
            return PIC_CLASS_KEEP;
    }
    if (mode == 6) {
        if (!c565 || (option && c8888))
            mode = 8;
        else if (type > PIC_TYPE_RGB1555 || (type == PIC_TYPE_INDEX4 && !p16) || (type == PIC_TYPE_INDEX8 && !p256) ||
                 (type == PIC_TYPE_RGB1555 && !c1555))
            return PIC_CLASS_565;
        else
            return PIC_CLASS_KEEP;
    }
    if (mode == 8) {
        if (type > PIC_TYPE_RGB565 || (type == PIC_TYPE_INDEX4 && !p16) || (type == PIC_TYPE_INDEX8 && !p256) ||
            (type == PIC_TYPE_RGB1555 && !c1555) || (type == PIC_TYPE_RGB565 && !c565))
            return PIC_CLASS_32BIT;
        return PIC_CLASS_KEEP;
    }
    return -1;
}

static int textureFormatOf(int type)
{
    static const int formats[8] = {-1, 0, 2, 3, 5, 6, 8, 8};
    // Types 1 to 7 map through the table; any other type gives -1.
    return (type >= 1 && type <= 7) ? formats[type] : -1;
}

// Shares the level textures of a channel whose level-0 texture exists.
static int shareChannelTextures(const char *base, ZnMaterialChannel *c)
{
    // A single channel takes only level 0. Otherwise a missing level reuses the last level name
    // found; for example, with mp0 and mp1 present, levels 2 and 3 are looked up as mp1. The id of
    // the last level is returned.
    char name[LEVEL_NAME_SIZE];
    if (c->flags & ZN_CHANNEL_SINGLE) {
        levelName(name, base, 0);
        c->textures[0] = (int16_t)znFindTexture(name, 1);
        return c->textures[0];
    }
    char found[LEVEL_NAME_SIZE] = "";
    int last = -1;
    for (int level = 0; level < ZN_LEVELS; ++level) {
        levelName(name, base, level);
        int id = znFindTexture(name, 1);
        if (id >= 0) {
            std::snprintf(found, sizeof found, "%s", name);
        } else if (found[0]) {
            id = znFindTexture(found, 1);
        }
        c->textures[level] = (int16_t)id;
        last = id;
    }
    return last;
}

int znLoadChannelTexture(const char *path, ZnMaterialChannel *c)
{
    EngineState &e = engineState;
    if (!c)
        return -1;
    // Every level is reset first, so any failure below leaves the channel with no textures.
    for (int16_t &id : c->textures)
        id = -1;
    if (!path)
        return -1;
    char base[BASE_NAME_SIZE];
    baseNameOf(base, path);
    char name[LEVEL_NAME_SIZE];
    levelName(name, base, 0);
    // A texture already made from this base is shared rather than loaded again.
    if (znFindTexture(name, 0) >= 0)
        return shareChannelTextures(base, c);

    ZnFile *file = znFileOpen(path);
    if (!file)
        return -1;
    Picture picture{};
    // Loads in the picture's own class; conversion is decided afterwards from the channel and the
    // hardware.
    if (!picLoadFromStream(path, file, znFileSize(file), &picture, PIC_CLASS_KEEP, 0)) {
        znFileClose(file);
        return -1;
    }
    int target = (int)((c->flags >> ZN_CHANNEL_TARGET_SHIFT) & 3u);
    int option = (int)(c->flags & ZN_CHANNEL_OPTION);
    // This format becomes one 3D indexed texture named after the base rather than a level name.
    // Levels 1 to 3 look it up by that name.
    if (picture.formatCode == PIC_FORMAT_SP3) {
        int id = znCreateTexture(picture.pixels, picture.width, picture.height, TEX_FORMAT_3D_INDEX8, base, 0, 0,
                                 TEX_WRAP_REPEAT, TEX_WRAP_REPEAT, 0, picture.depth, picture.palette, 0);
        // One texture for the four levels, one reference for each.
        for (int level = 0; level < ZN_LEVELS; ++level)
            c->textures[level] = (int16_t)(level == 0 || id < 0 ? id : znFindTexture(base, 1));
        znFileClose(file);
        return id;
    }
    int pictureClass = channelPictureClass(picture.pixelType, c);
    // A mode with no rule or a failed conversion returns -1, after closing the file.
    if (pictureClass < 0 || (pictureClass != PIC_CLASS_KEEP && !picConvert(&picture, pictureClass))) {
        znFileClose(file);
        return -1;
    }
    int format = textureFormatOf(picture.pixelType);
    int last = -1;
    // A single channel makes one texture under the level-0 name, at full size.
    if (c->flags & ZN_CHANNEL_SINGLE) {
        int options = znMakeTextureFlags(option, target == 2, target == 3, 0, 1, e.extraMode);
        last = znCreateTexture(picture.pixels, picture.width, picture.height, format, name, c->filters[0],
                               c->filters[1], c->wraps[0], c->wraps[1], options, 1, picture.palette, 0);
        c->textures[0] = (int16_t)last;
        znFileClose(file);
        return last;
    }
    // Every level is made from a copy of the source picture: the texture
    // manager takes its pixels through the picture library's buffers, which
    // the next level would otherwise find overwritten.
    int64_t bytes = picDataSize(picture.pixelType, picture.width, picture.height, 1, picture.bytesPerPixel);
    uint8_t *copy = bytes > 0 ? static_cast<uint8_t *>(std::malloc((size_t)bytes)) : nullptr;
    uint8_t palette[768];
    if (!copy) {
        znFileClose(file);
        return -1;
    }
    std::memcpy(copy, picture.pixels, (size_t)bytes);
    bool hasPalette = picture.palette != nullptr;
    if (hasPalette)
        std::memcpy(palette, picture.palette, sizeof palette);
    const Picture source = picture;
    int options = znMakeTextureFlags(option, target == 2, target == 3, 0, 0, e.extraMode);
    int widths[ZN_LEVELS] = {}, heights[ZN_LEVELS] = {};
    for (int level = 0; level < ZN_LEVELS; ++level) {
        Picture p = source;
        p.depth = 1;
        p.pixels = copy;
        p.palette = hasPalette ? palette : nullptr;
        // If adopting the buffers fails, the loop stops and -1 is returned; levels already made
        // keep their textures.
        if (!picAdoptBuffers(&p)) {
            last = -1;
            break;
        }
        int w = source.width, h = source.height;
        // Only targets 0 and 1 are capped, each side on its own; for example, 512x256 with a limit
        // of 128 gives 128x128. A limit of 0 or less means no cap.
        if (target < 2) {
            int limit = engineLod.textureSizeLimits[level];
            if (limit > 0) {
                w = w < limit ? w : limit;
                h = h < limit ? h : limit;
            }
            if ((w != p.width || h != p.height) && !picResize(&p, w, h, 1)) {
                last = -1;
                break;
            }
        }
        levelName(name, base, level);
        // A level with the same size as an earlier level takes that earlier level's name.
        for (int earlier = 0; earlier < level; ++earlier)
            if (widths[earlier] == w && heights[earlier] == h) {
                levelName(name, base, earlier);
                break;
            }
        widths[level] = w;
        heights[level] = h;
        last = znCreateTexture(p.pixels, w, h, format, name, c->filters[0], c->filters[1], c->wraps[0], c->wraps[1],
                               options, 1, p.palette, 0);
        c->textures[level] = (int16_t)last;
    }
    // Returns the last level's id, or -1 after a failure.
    std::free(copy);
    znFileClose(file);
    return last;
}

// ---- Fins and shells variants ----

static void variantName(char *out, const char *prefix, const char *base)
{
    // Prefix plus at most ZN_NAME_SIZE - 3 characters of the base, the whole cut to ZN_NAME_SIZE -
    // 1.
    std::snprintf(out, ZN_NAME_SIZE, "%s%.*s", prefix, ZN_NAME_SIZE - 3, base);
}

static void setFileChannels(ZnMaterial *m, int n)
{
    // The file channel count is a 2-bit field, 0 to 3.
    m->flags = (m->flags & ~(3u << ZN_MATERIAL_FILE_CHANNELS_SHIFT)) | ((uint32_t)n << ZN_MATERIAL_FILE_CHANNELS_SHIFT);
}

static int channelKind(const ZnMaterialChannel *c)
{
    return (int)((c->flags >> ZN_CHANNEL_KIND_SHIFT) & 3u);
}

static int copyKeyRun(ZnKeyframe *dst, const ZnKeyframe *src, int array, int kind)
{
    // A missing or empty run leaves a null and succeeds; 0 comes only from a failed key
    // allocation.
    dst->keys[array] = nullptr;
    if (src->counts[array] == 0 || !src->keys[array])
        return 1;
    uint8_t *run = znAllocKeys(src->counts[array], kind);
    if (!run)
        return 0;
    std::memcpy(run, src->keys[array], (size_t)src->counts[array] * znKeySize(kind));
    dst->keys[array] = run;
    return 1;
}

// Copies the channel, then reloads each present level by its level name. It clears the links,
// matrix and cursors. An animated source gets its own keyframe with the position, rotation and
// scale runs copied; if a run cannot be allocated, dst keeps no keyframe.
void znCopyMaterialChannel(ZnMaterialChannel *dst, const ZnMaterialChannel *src, ZnMaterial *)
{
    if (!dst || !src)
        return;
    *dst = *src;
    char base[BASE_NAME_SIZE];
    baseNameOf(base, src->textureName);
    for (int level = 0; level < ZN_LEVELS; ++level) {
        dst->textures[level] = -1;
        if (src->textures[level] < 0)
            continue;
        char name[LEVEL_NAME_SIZE];
        levelName(name, base, level);
        dst->textures[level] = (int16_t)znLoadTexture(name, src->filters[0], src->filters[1], src->wraps[0],
                                                      src->wraps[1], 0, 0);
    }
    dst->next = nullptr;
    dst->textureMatrix = identityMatrix;
    for (const uint8_t *&cursor : dst->cursors)
        cursor = nullptr;
    dst->keyframe = nullptr;
    if (!(src->flags & ZN_CHANNEL_ANIMATED) || !src->keyframe)
        return;
    int index = znAllocKeyframe();
    if (index < 0)
        return;
    ZnKeyframe *k = &engineState.keyframes[index];
    *k = *src->keyframe;
    k->next = k->child = k->sibling = nullptr;
    // Runs are nulled before copying, so freeing a half-copied keyframe never frees the source's
    // keys.
    for (uint8_t *&keys : k->keys)
        keys = nullptr;
    k->flags = ZN_KEYFRAME_USED | ((uint32_t)index << ZN_KEYFRAME_INDEX_SHIFT);
    // Only the three runs up to scale are copied; any later array is emptied.
    for (int a = ZN_KEYS_SCALE + 1; a < ZN_KEY_ARRAYS; ++a)
        k->counts[a] = 0;
    if (!copyKeyRun(k, src->keyframe, ZN_KEYS_POSITION, 0) || !copyKeyRun(k, src->keyframe, ZN_KEYS_ROTATION, 1) ||
        !copyKeyRun(k, src->keyframe, ZN_KEYS_SCALE, 2)) {
        znFreeKeyframeChain(k);
        return;
    }
    dst->keyframe = k;
}

// The variant's channels: copies of the base's file channels, then a copy
// of its channel of the variant's kind. 0 when a channel cannot be had.
static int buildVariantChannels(ZnMaterial *v, ZnMaterial *base, int kind)
{
    // Finds the first channel of the kind among all channels, and fails without one. It copies
    // each file channel, then the kind channel as one more file channel. The count is raised after
    // each copy, so a release after a partial failure covers what was made. For example, 2 file
    // channels plus a shell extra give a variant with 3 file channels.
    EngineState &e = engineState;
    int fileChannels = znMaterialFileChannels(base);
    int all = fileChannels + znMaterialExtraChannels(base);
    const ZnMaterialChannel *kindChannel = nullptr;
    const ZnMaterialChannel *c = base->firstChannel;
    for (int k = 0; k < all && c; ++k, c = c->next)
        if (channelKind(c) == kind) {
            kindChannel = c;
            break;
        }
    v->firstChannel = nullptr;
    setFileChannels(v, 0);
    if (!kindChannel)
        return 0;
    ZnMaterialChannel **link = &v->firstChannel;
    c = base->firstChannel;
    for (int k = 0; k <= fileChannels; ++k) {
        const ZnMaterialChannel *from = k < fileChannels ? c : kindChannel;
        if (!from)
            return 0;
        int index = znAllocChannel();
        if (index < 0)
            return 0;
        ZnMaterialChannel *copy = &e.channels[index];
        znCopyMaterialChannel(copy, from, v);
        copy->flags |= ZN_CHANNEL_USED;
        // A copy that got no keyframe loses its animated flag, so animation never samples through
        // a null keyframe.
        if (!copy->keyframe)
            copy->flags &= ~ZN_CHANNEL_ANIMATED;
        *link = copy;
        link = &copy->next;
        setFileChannels(v, k + 1);
        if (k < fileChannels)
            c = c->next;
    }
    return 1;
}

// Kind 1 gives the "S_" shells variant and kind 2 the "F_" fins variant. An existing variant is
// returned as it is; otherwise one is built from the base and the matching built-in. It returns
// null when a channel or slot cannot be had.
ZnMaterial *znGetFinShellMaterial(ZnMaterial *base, int kind)
{
    EngineState &e = engineState;
    if (!base || (kind != 1 && kind != 2))
        return nullptr;
    char name[ZN_NAME_SIZE];
    variantName(name, kind == 1 ? "S_" : "F_", base->name);
    int slot = znFindMaterialSlot(name);
    if (slot >= 0)
        return &e.materials[slot];
    // The variant adds a channel; the file channel count holds at most 3.
    if (znMaterialFileChannels(base) > 2)
        return nullptr;
    slot = znAllocMaterial();
    if (slot < 0)
        return nullptr;
    ZnMaterial *v = &e.materials[slot];
    *v = *base;
    const ZnMaterial *builtIn =
        &e.materials[znFindMaterial(kind == 1 ? "ZN_SHELLS_MATERIAL" : "ZN_FINS_MATERIAL")];
    v->flags |= (kind == 1 ? ZN_MATERIAL_SHELLS : ZN_MATERIAL_FINS) | builtIn->flags;
    v->blendSource = builtIn->blendSource;
    v->blendDestination = builtIn->blendDestination;
    // USED and both channel counts are cleared, so the slot stays unclaimed and
    // buildVariantChannels sets the counts it makes.
    v->flags &= ~(ZN_MATERIAL_USED | (3u << ZN_MATERIAL_FILE_CHANNELS_SHIFT) | (3u << ZN_MATERIAL_EXTRA_CHANNELS_SHIFT));
    v->index = (int16_t)slot;
    v->references = 1;
    std::memcpy(v->name, name, sizeof v->name);
    // On failure the channels made so far are released and the slot is given back.
    if (!buildVariantChannels(v, base, kind)) {
        znReleaseMaterialChannels(v);
        v->flags = 0;
        --e.materialsUsed;
        return nullptr;
    }
    v->flags |= ZN_MATERIAL_USED;
    return v;
}

// Each existing variant drops its channels and copies them again from the base's current ones. If
// the copy fails, the partial copies are released too.
void znRebuildFinShellMaterials(ZnMaterial *base)
{
    if (!base)
        return;
    for (int kind = 1; kind <= 2; ++kind) {
        char name[ZN_NAME_SIZE];
        variantName(name, kind == 1 ? "S_" : "F_", base->name);
        int slot = znFindMaterialSlot(name);
        if (slot < 0)
            continue;
        ZnMaterial *v = &engineState.materials[slot];
        znReleaseMaterialChannels(v);
        if (!buildVariantChannels(v, base, kind))
            znReleaseMaterialChannels(v);
    }
}

// ---- Sprite material and extra channels ----

ZnMaterial *znCreateSpriteMaterial(ZnObject *object)
{
    EngineState &e = engineState;
    if (!object || !(object->kindFlags & ZN_OBJECT_HAS_MESH))
        return nullptr;
    int slot = znAllocMaterial();
    if (slot < 0)
        return nullptr;
    int first = znAllocChannel();
    int second = first >= 0 ? znAllocChannel() : -1;
    // If the second channel cannot be had, the first is cleared and both counters are restored.
    if (second < 0) {
        if (first >= 0) {
            --e.channelsUsed;
            e.channels[first].flags = 0;
        }
        --e.materialsUsed;
        return nullptr;
    }
    ZnMaterial *m = &e.materials[slot];
    *m = ZnMaterial{};
    m->index = (int16_t)slot;
    for (int i = 0; i < 3; ++i)
        m->ambient[i] = m->specular[i] = 128;
    m->specular[3] = 255;
    m->alpha = 255;
    m->blendSource = 4;
    m->blendDestination = 5;
    m->flags = ZN_MATERIAL_SMOOTH | (1u << 4) | (2u << ZN_MATERIAL_FILE_CHANNELS_SHIFT) | ZN_MATERIAL_COMPLETE;
    ZnMaterialChannel *a = &e.channels[first];
    ZnMaterialChannel *b = &e.channels[second];
    *a = ZnMaterialChannel{};
    *b = ZnMaterialChannel{};
    for (ZnMaterialChannel *c : {a, b}) {
        c->textureMatrix = identityMatrix;
        c->scale = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
        c->rotation = Quat{0.0f, 0.0f, 0.0f, 1.0f};
        c->wraps[0] = c->wraps[1] = TEX_WRAP_REPEAT;
        c->flags = ZN_CHANNEL_USED;
        for (int16_t &id : c->textures)
            id = -1;
    }
    b->filters[0] = b->filters[1] = 1;
    char name[ZN_NAME_SIZE];
    // Five characters are held back for the extension that follows.
    std::snprintf(name, sizeof name, "%.*s", ZN_NAME_SIZE - 5, object->name);
    setFileExtension(name, ".sp3", sizeof name);
    std::memcpy(a->textureName, name, sizeof a->textureName);
    std::snprintf(b->textureName, sizeof b->textureName, "none");
    char path[(int)ZN_TEXTURE_PATH_SIZE + (int)ZN_NAME_SIZE];
    // A path that does not fit would name another file: load nothing then.
    if (std::snprintf(path, sizeof path, "%s%s", e.texturePath, a->textureName) < (int)sizeof path)
        znLoadChannelTexture(path, a);
    a->next = b;
    m->firstChannel = a;
    std::memcpy(m->name, object->name, sizeof m->name);
    m->name[ZN_NAME_SIZE - 1] = '\0';
    // USED is set only once the channels and name are in place.
    m->flags |= ZN_MATERIAL_USED;
    return m;
}

int znAddMaterialChannel(int material)
{
    EngineState &e = engineState;
    if (!znValidMaterial(material) || !znMaterialUsed(&e.materials[material]))
        return 0;
    ZnMaterial *m = &e.materials[material];
    int file = znMaterialFileChannels(m), extra = znMaterialExtraChannels(m);
    // Refused when file + extra + 1 reaches the texture unit count, or when the 2-bit extra count
    // is already 3. For example, with 4 units, file 2 and extra 1 is refused.
    if (file + extra + 1 >= e.config.maxTextureUnits || extra == 3)
        return 0;
    int index = znAllocChannel();
    if (index < 0)
        return 0;
    ZnMaterialChannel *c = &e.channels[index];
    *c = ZnMaterialChannel{};
    c->textureMatrix = identityMatrix;
    c->flags = ZN_CHANNEL_USED | ZN_CHANNEL_EXTRA;
    c->shellLayers = 4;
    c->finHeight = c->finTextureScale = 0x3F80;
    c->spare1[0] = 255;
    for (int16_t &id : c->textures)
        id = -1;
    ZnMaterialChannel **link = &m->firstChannel;
    // The new channel goes after the last counted channel.
    for (int k = 0; k < file + extra && *link; ++k)
        link = &(*link)->next;
    *link = c;
    m->flags = (m->flags & ~(3u << ZN_MATERIAL_EXTRA_CHANNELS_SHIFT)) |
               ((uint32_t)(extra + 1) << ZN_MATERIAL_EXTRA_CHANNELS_SHIFT);
    return 1;
}

// Removes only the last channel, and only when it is flagged both used and extra. Its textures are
// not released.
int znRemoveMaterialChannel(int material)
{
    EngineState &e = engineState;
    if (!znValidMaterial(material) || !znMaterialUsed(&e.materials[material]))
        return 0;
    ZnMaterial *m = &e.materials[material];
    int file = znMaterialFileChannels(m), extra = znMaterialExtraChannels(m);
    if (extra == 0)
        return 0;
    ZnMaterialChannel **link = &m->firstChannel;
    for (int k = 0; k < file + extra - 1 && *link; ++k)
        link = &(*link)->next;
    ZnMaterialChannel *last = *link;
    if (!last || (last->flags & (ZN_CHANNEL_USED | ZN_CHANNEL_EXTRA)) != (ZN_CHANNEL_USED | ZN_CHANNEL_EXTRA))
        return 0;
    last->flags &= ~(ZN_CHANNEL_USED | ZN_CHANNEL_EXTRA);
    --e.channelsUsed;
    *link = nullptr;
    m->flags = (m->flags & ~(3u << ZN_MATERIAL_EXTRA_CHANNELS_SHIFT)) |
               ((uint32_t)(extra - 1) << ZN_MATERIAL_EXTRA_CHANNELS_SHIFT);
    return 1;
}

// ---- Operations the game does not call ----

void znRefreshMaterial(int material)
{
    EngineState &e = engineState;
    if (!znValidMaterial(material) || !znMaterialUsed(&e.materials[material]))
        return;
    ZnMaterial *m = &e.materials[material];
    int fileChannels = znMaterialFileChannels(m);
    ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < fileChannels && c; ++k, c = c->next)
        for (int level = 0; level < ZN_LEVELS; ++level)
            if (c->textures[level] >= 0)
                znSetTextureParams(c->textures[level], c->filters[0], c->filters[1], c->wraps[0], c->wraps[1], 0,
                                   nullptr);
    for (int i = 0; i < e.config.maxLists; ++i) {
        ZnPrimitiveGroup *g = &e.groups[i];
        if (!(g->flags & ZN_GROUP_USED) || g->material != material || !g->vertices || g->list < 0)
            continue;
        // The vertex stride depends on the group's channels, so the alpha byte is found per vertex
        // at that stride.
        int stride = znVertexStride(znGroupChannels(g));
        for (int v = 0; v < g->vertexCount; ++v)
            reinterpret_cast<ZnVertex *>(g->vertices + (size_t)v * stride)->colour[3] = m->alpha;
        znUpdateListVertices(g->list, g->vertices);
    }
}

// Rebinds the current material's matrices, environment modes and textures. Target 2 always binds
// level 0; other targets use the entry in engineLod.channels[0], and an entry out of range binds
// nothing. Like znBindMaterial, it unbinds the unit after the last file channel.
void znBindCurrentMaterialTextures(void)
{
    EngineState &e = engineState;
    int material = e.currentMaterial;
    if (!znValidMaterial(material) || !e.states[ZN_MATERIAL_TEXTURING])
        return;
    ZnMaterial *m = &e.materials[material];
    int fileChannels = znMaterialFileChannels(m);
    ZnMaterialChannel *c = m->firstChannel;
    int k = 0;
    for (; k < fileChannels && c; ++k, c = c->next) {
        znSetTextureMatrix(k, c->textureMatrix.m);
        znSetTextureEnv(k, c->envMode);
        int target = (int)((c->flags >> ZN_CHANNEL_TARGET_SHIFT) & 3u);
        int level = target == 2 ? 0 : engineLod.channels[0];
        int texture = (level >= 0 && level < ZN_LEVELS) ? c->textures[level] : -1;
        znBindTexture(k, texture >= 0 ? texture : -128, target);
    }
    znBindTexture(k, -128, 0);
}
