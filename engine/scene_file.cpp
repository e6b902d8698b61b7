// Version-301 scene files: the header, the scene information, the
// material section with its channels and channel animations, the object
// section (the walks of these sections serve the version-300 reader too),
// and the loaders, merger and writers built on them.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/posing.h"
#include "engine/record_io.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/scene_sections.h"
#include "engine/sequence.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "platform/math_tables.h"
#include "port/user_paths.h"
#include "raster/raster.h"
#include "raster/texture.h"

// The texts are printf formats. Some take the file name as %s and others take no argument, and any
// code not listed, success 1 included, gives nullptr.
const char *znSceneResultText(int code)
{
    switch (code) {
    case ZN_ERR_NAME: return "invalid filename:%s\n";
    case ZN_ERR_INFO_POINTER: return "undefined error!\n";
    case ZN_ERR_OPEN: return "file not found:%s\n";
    case ZN_ERR_MAGIC: return "%s is not a valid .znscene file!!\n";
    case ZN_ERR_VERSION: return "%s as a wrong version number!!\n";
    case ZN_ERR_SLOT: return "no more scene slots to load %s\n";
    case ZN_ERR_HEADER: return "cannot properly load scene header data!\n";
    case ZN_ERR_MATERIALS: return "cannot properly load scene materials data!\n";
    case ZN_ERR_OBJECTS: return "cannot properly load scene objects data!\n";
    case ZN_ERR_SEQUENCES: return "cannot properly load scene sequences data!\n";
    case ZN_ERR_SCENE: return "undefined error!\n";
    default: return nullptr;
    }
}

// Returns 1 only when the path begins with the root folder's text. A null or empty path, or one
// with a parent component, gives 0. For example, root "/data/game" with path
// "/data/game/a.znscene" matches the prefix and returns 1.
int znWriteBackAllowed(const char *path)
{
    if (!path || !path[0] || hasParentComponent(path))
        return 0;
    // The game's root data folder, else (no folders chosen) the current one,
    // against which a relative path is read.
    const char *root = getUserFolder(USER_FOLDER_DATA);
    char current[USER_PATH_LENGTH];
    // The current directory is fetched only for a relative path or when no root folder is set. If
    // fetching it fails, the write-back is refused.
    if ((path[0] != '/' || !root[0]) && !getCurrentDir(current))
        return 0;
    if (!root[0])
        root = current;
    // An absolute path is compared as it is. For a relative path the current directory is compared
    // against the root instead.
    const char *full = path[0] == '/' ? path : current;
    return std::strncmp(full, root, std::strlen(root)) == 0 ? 1 : 0;
}

static bool usedScene(const ZnScene *scene)
{
    return scene && znSceneUsed(scene);
}

// The pointer must point into the scene pool; the pointer difference is its slot index.
static int sceneIndex(const ZnScene *scene)
{
    return (int)(scene - engineState.scenes);
}

// ---- Header and information ----

int znReadSceneHeader(ZnFile *file, ZnSceneHeader *out)
{
    // The header is four 32-bit words: the version, a reserved word and two magic words. A short
    // read gives 0 and leaves out untouched.
    uint8_t bytes[ZN_SCENE_HEADER_SIZE];
    if (!znReadExact(file, bytes, sizeof bytes))
        return 0;
    out->version = znGetU32(bytes);
    out->reserved = znGetU32(bytes + 4);
    out->magic1 = znGetU32(bytes + 8);
    out->magic2 = znGetU32(bytes + 12);
    return 1;
}

static bool magicOk(const ZnSceneHeader *h)
{
    // Both magic words must match. The version is checked separately in readVersion.
    return h->magic1 == (uint32_t)ZN_SCENE_MAGIC1 && h->magic2 == (uint32_t)ZN_SCENE_MAGIC2;
}

int znWriteSceneHeader(FILE *file, uint32_t version, uint32_t reserved)
{
    uint8_t bytes[ZN_SCENE_HEADER_SIZE];
    znPutU32(bytes, version);
    znPutU32(bytes + 4, reserved);
    znPutU32(bytes + 8, (uint32_t)ZN_SCENE_MAGIC1);
    znPutU32(bytes + 12, (uint32_t)ZN_SCENE_MAGIC2);
    return znWriteExact(file, bytes, sizeof bytes);
}

void znDecodeSceneInfo(const uint8_t in[ZN_SCENE_INFO_SIZE], ZnSceneInfo *out)
{
    out->objectCount = znGetU16(in);
    out->spare1 = znGetU16(in + 2);
    out->sceneWord = znGetU32(in + 4);
    out->meshObjects = znGetU16(in + 8);
    out->spare2 = znGetU16(in + 10);
    out->materialCount = znGetU16(in + 12);
    out->sequenceCount = znGetU16(in + 14);
    out->vertices = znGetU32(in + 16);
    out->groups = znGetU16(in + 20);
    out->triangleListGroups = znGetU16(in + 22);
    out->fanGroups = znGetU16(in + 24);
    out->stripGroups = znGetU16(in + 26);
    // The camera is stored unsigned and cast back to signed, so a camera of -1 survives the round
    // trip.
    out->camera = (int32_t)znGetU32(in + 28);
}

void znEncodeSceneInfo(const ZnSceneInfo *info, uint8_t out[ZN_SCENE_INFO_SIZE])
{
    znPutU16(out, info->objectCount);
    znPutU16(out + 2, info->spare1);
    // Only the bits under ZN_SCENE_WORD_MASK are written, so the scene's used bit never reaches
    // the file.
    znPutU32(out + 4, info->sceneWord & ZN_SCENE_WORD_MASK);
    znPutU16(out + 8, info->meshObjects);
    znPutU16(out + 10, info->spare2);
    znPutU16(out + 12, info->materialCount);
    znPutU16(out + 14, info->sequenceCount);
    znPutU32(out + 16, info->vertices);
    znPutU16(out + 20, info->groups);
    znPutU16(out + 22, info->triangleListGroups);
    znPutU16(out + 24, info->fanGroups);
    znPutU16(out + 26, info->stripGroups);
    znPutU32(out + 28, (uint32_t)info->camera);
}

int znReadSceneInfo301(ZnScene *scene, ZnFile *file, ZnSceneInfo *out)
{
    if (!usedScene(scene) || !file || !out)
        return 0;
    uint8_t bytes[ZN_SCENE_INFO_SIZE];
    if (!znReadExact(file, bytes, sizeof bytes))
        return 0;
    znDecodeSceneInfo(bytes, out);
    // The spare fields are added into the scene's own rather than replacing them, so merging
    // several files sums them modulo 65536.
    scene->spare1 = (uint16_t)(scene->spare1 + out->spare1);
    scene->spare2 = (uint16_t)(scene->spare2 + out->spare2);
    // The used bit is kept. The masked bits become the sum of the scene's and the file's masked
    // words, wrapped by the mask.
    scene->state = ZN_SCENE_USED | ((scene->state + (out->sceneWord & ZN_SCENE_WORD_MASK)) & ZN_SCENE_WORD_MASK);
    return 1;
}

int znWriteSceneInfo(ZnScene *scene, FILE *file)
{
    if (!usedScene(scene) || !file)
        return 0;
    ZnSceneInfo info{};
    // Only top-level objects are counted here. On reading, each top object's chain count tells how
    // many sub-object records follow it.
    info.objectCount = scene->topObjects;
    info.spare1 = scene->spare1;
    info.sceneWord = scene->state & ZN_SCENE_WORD_MASK;
    info.meshObjects = scene->meshObjects;
    info.spare2 = scene->spare2;
    info.materialCount = scene->materialCount;
    info.sequenceCount = scene->sequenceCount;
    info.vertices = scene->vertices;
    info.groups = scene->groups;
    info.triangleListGroups = scene->triangleListGroups;
    info.fanGroups = scene->fanGroups;
    info.stripGroups = scene->stripGroups;
    info.camera = scene->camera;
    uint8_t bytes[ZN_SCENE_INFO_SIZE];
    znEncodeSceneInfo(&info, bytes);
    return znWriteExact(file, bytes, sizeof bytes);
}

// ---- Material and channel records ----

void znDecodeMaterialRecord(const uint8_t in[ZN_MATERIAL_RECORD_SIZE], ZnMaterial *m)
{
    *m = ZnMaterial{};
    m->flags = znGetU32(in);
    m->index = znGetS16(in + 4);
    m->blendSource = in[6];
    m->blendDestination = in[7];
    for (int i = 0; i < 3; ++i)
        m->ambient[i] = znGetU16(in + 8 + 2 * i);
    m->spare = znGetU16(in + 14);
    for (int i = 0; i < 4; ++i) {
        m->diffuse[i] = znGetU16(in + 16 + 2 * i);
        m->specular[i] = znGetU16(in + 24 + 2 * i);
        m->emission[i] = znGetU16(in + 32 + 2 * i);
    }
    // References and frame stamp are decoded here, but znTakeMaterial sets both to 0 for a
    // material it takes.
    m->references = znGetU16(in + 40);
    m->frameStamp = znGetU16(in + 42);
    m->alpha = in[48];
    znCopyName(m->name, sizeof m->name, in + 49);
}

void znEncodeMaterialRecord(const ZnMaterial *m, uint8_t out[ZN_MATERIAL_RECORD_SIZE])
{
    // Zeroing first makes the unwritten gaps zero. It also zero-fills the name field past the at
    // most ZN_NAME_SIZE - 1 name bytes that are copied.
    std::memset(out, 0, ZN_MATERIAL_RECORD_SIZE);
    znPutU32(out, m->flags);
    znPutU16(out + 4, (uint16_t)m->index);
    out[6] = m->blendSource;
    out[7] = m->blendDestination;
    for (int i = 0; i < 3; ++i)
        znPutU16(out + 8 + 2 * i, m->ambient[i]);
    znPutU16(out + 14, m->spare);
    for (int i = 0; i < 4; ++i) {
        znPutU16(out + 16 + 2 * i, m->diffuse[i]);
        znPutU16(out + 24 + 2 * i, m->specular[i]);
        znPutU16(out + 32 + 2 * i, m->emission[i]);
    }
    znPutU16(out + 40, m->references);
    znPutU16(out + 42, m->frameStamp);
    out[48] = m->alpha;
    std::memcpy(out + 49, m->name, strnlen(m->name, ZN_NAME_SIZE - 1));
}

void znDecodeChannelRecord(const uint8_t in[ZN_CHANNEL_RECORD_SIZE], ZnMaterialChannel *c)
{
    *c = ZnMaterialChannel{};
    znGetF32s(in, &c->translation.x, 4);
    znGetF32s(in + 16, &c->rotation.x, 4);
    znGetF32s(in + 32, &c->scale.x, 4);
    znGetF32s(in + 48, c->textureMatrix.m, 16);
    c->envMode = in[112];
    c->spare0 = in[113];
    c->filters[0] = in[114];
    c->filters[1] = in[115];
    c->wraps[0] = in[116];
    c->wraps[1] = in[117];
    c->frame = znGetU16(in + 118);
    for (int i = 0; i < ZN_LEVELS; ++i)
        c->textures[i] = znGetS16(in + 120 + 2 * i);
    c->flags = znGetU32(in + 148);
    znCopyName(c->textureName, sizeof c->textureName, in + 152);
    c->shellLayers = in[183];
    c->finHeight = znGetU16(in + 184);
    c->finTextureScale = znGetU16(in + 186);
    std::memcpy(c->spare1, in + 188, 4);
}

void znEncodeChannelRecord(const ZnMaterialChannel *c, uint8_t out[ZN_CHANNEL_RECORD_SIZE])
{
    std::memset(out, 0, ZN_CHANNEL_RECORD_SIZE);
    znPutF32s(out, &c->translation.x, 4);
    znPutF32s(out + 16, &c->rotation.x, 4);
    znPutF32s(out + 32, &c->scale.x, 4);
    znPutF32s(out + 48, c->textureMatrix.m, 16);
    out[112] = c->envMode;
    out[113] = c->spare0;
    out[114] = c->filters[0];
    out[115] = c->filters[1];
    out[116] = c->wraps[0];
    out[117] = c->wraps[1];
    znPutU16(out + 118, c->frame);
    for (int i = 0; i < ZN_LEVELS; ++i)
        znPutU16(out + 120 + 2 * i, (uint16_t)c->textures[i]);
    znPutU32(out + 148, c->flags);
    std::memcpy(out + 152, c->textureName, strnlen(c->textureName, ZN_NAME_SIZE - 1));
    out[183] = c->shellLayers;
    znPutU16(out + 184, c->finHeight);
    znPutU16(out + 186, c->finTextureScale);
    std::memcpy(out + 188, c->spare1, 4);
}

// The codes of a material record the binding hands to the rasteriser.
static bool materialCodesOk(const ZnMaterial *m)
{
    // These codes go straight to the rasteriser when the material is bound, so a record with
    // out-of-range blend codes is refused before anything is allocated.
    return m->blendSource < ZN_BLEND_FACTORS && m->blendDestination < ZN_BLEND_FACTORS;
}

static bool channelCodesOk(const ZnMaterialChannel *c)
{
    // Filters must be below TEX_FILTERS, while a wrap code equal to TEX_WRAPS is still accepted.
    return c->envMode < ZN_TEXTURE_ENVS && c->filters[0] < TEX_FILTERS && c->filters[1] < TEX_FILTERS &&
           c->wraps[0] <= TEX_WRAPS && c->wraps[1] <= TEX_WRAPS;
}

// Whether a channel block carries an animation: its animated flag, which
// the first channel also takes from its material's.
static bool blockAnimated(uint32_t materialFlags, int k, uint32_t channelFlags)
{
    return (channelFlags & ZN_CHANNEL_ANIMATED) || (k == 0 && (materialFlags & ZN_MATERIAL_ANIMATED));
}

static int64_t channelKeyBytes(const ZnKeyframe *k)
{
    // Each key is 8 bytes, counted over the first three key arrays. For counts 2, 0 and 5, that is
    // 56 bytes. The sum is taken in 64 bits so large counts cannot overflow.
    return ((int64_t)k->counts[0] + k->counts[1] + k->counts[2]) * 8;
}

// Moves past n channel blocks without allocating anything. Each block is a channel record,
// followed by a keyframe record and its key bytes when the block is animated. In legacy mode every
// block follows the material's animated flag.
int znSkipChannelBlocks(ZnFile *file, uint32_t materialFlags, int n, bool legacy)
{
    for (int k = 0; k < n; ++k) {
        uint8_t record[ZN_CHANNEL_RECORD_SIZE];
        if (!znReadExact(file, record, sizeof record))
            return 0;
        bool animated = legacy ? (materialFlags & ZN_MATERIAL_ANIMATED) != 0
                               : blockAnimated(materialFlags, k, znGetU32(record + 148));
        if (!animated)
            continue;
        uint8_t track[ZN_KEYFRAME_RECORD_SIZE];
        if (!znReadExact(file, track, sizeof track))
            return 0;
        ZnKeyframe keyframe;
        znDecodeKeyframeRecord(track, &keyframe);
        if (!znSkipExact(file, channelKeyBytes(&keyframe)))
            return 0;
    }
    return 1;
}

int znReadChannelAnimation(ZnFile *file, ZnMaterialChannel *c)
{
    EngineState &e = engineState;
    // A null keyframe stays on the channel on every path except full success.
    c->keyframe = nullptr;
    uint8_t record[ZN_KEYFRAME_RECORD_SIZE];
    if (!znReadExact(file, record, sizeof record))
        return 0;
    ZnKeyframe read;
    znDecodeKeyframeRecord(record, &read);
    int index = znAllocKeyframe();
    // When no keyframe slot is free, the key bytes are skipped and the skip's result is returned.
    // The channel loads without animation and the load goes on.
    if (index < 0)
        return znSkipExact(file, channelKeyBytes(&read));
    ZnKeyframe *k = &e.keyframes[index];
    *k = read;
    // Counts past the scale array are forced to 0, so only the first three arrays ever receive
    // keys.
    for (int a = ZN_KEYS_SCALE + 1; a < ZN_KEY_ARRAYS; ++a)
        k->counts[a] = 0;
    k->siblingIndex = k->childIndex = -1;
    // The flags hold the used bit plus the keyframe's own pool index, shifted into place.
    k->flags = ZN_KEYFRAME_USED | ((uint32_t)index << ZN_KEYFRAME_INDEX_SHIFT);
    // Each run belongs to the keyframe as soon as it is taken, so that
    // freeing the keyframe gives back the runs taken before a failure.
    for (int a = 0; a < 3; ++a) {
        // When a key run cannot be taken, the keyframe is freed and its keys skipped, so the
        // channel loads unanimated rather than failing the file.
        if (k->counts[a] != 0 && !(k->keys[a] = znAllocKeys(k->counts[a], a))) {
            znFreeKeyframeChain(k);
            return znSkipExact(file, channelKeyBytes(&read));
        }
    }
    for (int a = 0; a < 3; ++a) {
        // A short read here fails the load, because the file position can no longer be trusted.
        if (!znReadExact(file, k->keys[a], k->counts[a] * 8)) {
            znFreeKeyframeChain(k);
            return 0;
        }
    }
    c->keyframe = k;
    return 1;
}

void znLoadChannelTextureNamed(ZnMaterialChannel *c, bool jpg)
{
    // The buffer fits the texture path and the whole name field, with 8 bytes to spare for
    // changing the extension.
    char path[(int)ZN_TEXTURE_PATH_SIZE + (int)sizeof c->textureName + 8];
    // A path that does not fit would name another file: load nothing then.
    bool named = !hasParentComponent(c->textureName) &&
                 std::snprintf(path, sizeof path, "%s%s", engineState.texturePath, c->textureName) < (int)sizeof path;
    if (named && jpg)
        setFileExtension(path, ".jpg", sizeof path);
    // When the name has a parent component or the path would not fit, null is passed instead of a
    // path.
    znLoadChannelTexture(named ? path : nullptr, c);
}

// A version-301 channel block (see ZnChannelBlockReader).
static int readChannelBlock(ZnFile *file, ZnMaterial *m, int k, const uint8_t record[ZN_CHANNEL_RECORD_SIZE],
                            ZnMaterialChannel *c)
{
    znDecodeChannelRecord(record, c);
    // The channel is marked used before any check, so releasing the material's channels on failure
    // also covers this one.
    c->flags |= ZN_CHANNEL_USED;
    if (!channelCodesOk(c)) {
        for (int16_t &id : c->textures)
            id = -1;
        return 0;
    }
    // Only the first channel can switch to a .jpg texture: this happens when byte 182 or byte 183
    // of its record holds '.'.
    bool jpg = k == 0 && (record[152 + 30] == '.' || record[183] == '.');
    znLoadChannelTextureNamed(c, jpg);
    // The texture matrix read from the file is replaced with identity.
    c->textureMatrix = identityMatrix;
    // The first channel inherits the material's animated flag. Any animated channel in turn marks
    // the material animated.
    if (k == 0 && (m->flags & ZN_MATERIAL_ANIMATED))
        c->flags |= ZN_CHANNEL_ANIMATED;
    if (!(c->flags & ZN_CHANNEL_ANIMATED))
        return 1;
    m->flags |= ZN_MATERIAL_ANIMATED;
    if (!znReadChannelAnimation(file, c))
        return 0;
    // The reset runs only after a read that succeeded, including one that skipped its keys and
    // left keyframe null.
    znResetChannelAnimation(c);
    return 1;
}

// Reads n channel blocks into a material; 0 (channels released) on failure.
static int readChannelChain(ZnFile *file, ZnMaterial *m, int n, ZnChannelBlockReader readBlock)
{
    EngineState &e = engineState;
    m->firstChannel = nullptr;
    ZnMaterialChannel **link = &m->firstChannel;
    for (int k = 0; k < n; ++k) {
        uint8_t record[ZN_CHANNEL_RECORD_SIZE];
        int index = znAllocChannel();
        // Each channel is linked into the chain before its block is read, so a failed block is
        // released with the rest. A slot that was taken but never linked is given back by hand by
        // lowering channelsUsed.
        if (index < 0 || !znReadExact(file, record, sizeof record)) {
            if (index >= 0)
                --e.channelsUsed;
            znReleaseMaterialChannels(m);
            return 0;
        }
        ZnMaterialChannel *c = &e.channels[index];
        *link = c;
        link = &c->next;
        if (!readBlock(file, m, k, record, c)) {
            znReleaseMaterialChannels(m);
            return 0;
        }
    }
    return 1;
}

static int channelCount(const ZnMaterial *m)
{
    return znMaterialFileChannels(m) + znMaterialExtraChannels(m);
}

// Copies the decoded record into a new slot. The index comes from the slot, and references and
// frame stamp start at 0. The file's used bit is replaced by flags, and used is set only once
// every channel has been read.
int znTakeMaterial(ZnFile *file, const ZnMaterial *read, uint32_t flags, ZnChannelBlockReader readBlock)
{
    EngineState &e = engineState;
    int slot = znAllocMaterial();
    if (slot < 0)
        return -1;
    ZnMaterial *m = &e.materials[slot];
    *m = *read;
    m->flags = (m->flags & ~ZN_MATERIAL_USED) | flags;
    m->index = (int16_t)slot;
    m->references = 0;
    m->frameStamp = 0;
    if (!readChannelChain(file, m, channelCount(m), readBlock)) {
        // Clearing the flags and the count hands the slot back on failure.
        m->flags = 0;
        --e.materialsUsed;
        return -1;
    }
    m->flags |= ZN_MATERIAL_USED;
    return slot;
}

// A version-301 material record (see ZnMaterialRecordReader). A material
// of that name already in use keeps its channels while it is complete,
// else it takes the file's.
static int readMaterialRecord(ZnFile *file, const uint8_t record[ZN_MATERIAL_RECORD_SIZE])
{
    ZnMaterial read;
    znDecodeMaterialRecord(record, &read);
    if (!materialCodesOk(&read))
        return -1;
    // When a material of the same name exists and is complete, its channel blocks are skipped and
    // its index is returned. An incomplete one drops its channels and takes the file's.
    int slot = znFindMaterialSlot(read.name);
    if (slot < 0)
        return znTakeMaterial(file, &read, ZN_MATERIAL_COMPLETE, readChannelBlock);
    ZnMaterial *m = &engineState.materials[slot];
    int n = channelCount(&read);
    if (m->flags & ZN_MATERIAL_COMPLETE)
        return znSkipChannelBlocks(file, read.flags, n, false) ? m->index : -1;
    znReleaseMaterialChannels(m);
    // The material keeps its own record; the channel counts and the
    // animated flag follow the channels read.
    const uint32_t counts = (3u << ZN_MATERIAL_FILE_CHANNELS_SHIFT) | (3u << ZN_MATERIAL_EXTRA_CHANNELS_SHIFT);
    const uint32_t taken = counts | ZN_MATERIAL_ANIMATED;
    m->flags = (m->flags & ~taken) | (read.flags & taken) | ZN_MATERIAL_COMPLETE;
    if (!readChannelChain(file, m, n, readChannelBlock)) {
        // After a failed read the chain has been released, so the counts are cleared to keep the
        // material at zero channels.
        m->flags &= ~counts;
        return -1;
    }
    m->flags |= ZN_MATERIAL_USED;
    // The fin and shell materials are rebuilt from the newly read channels.
    znRebuildFinShellMaterials(m);
    return m->index;
}

int znReadMaterialSection(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener,
                          ZnMaterialRecordReader readRecord)
{
    if (!usedScene(scene) || !file || !info)
        return 0;
    // A listener that returns 0 gets no more onMaterial calls, while the rest of the section is
    // still read.
    int reportOn = 1;
    for (int i = 0; i < info->materialCount; ++i) {
        uint8_t record[ZN_MATERIAL_RECORD_SIZE];
        if (!znReadExact(file, record, sizeof record))
            return 0;
        int index = readRecord(file, record);
        if (index < 0)
            return 0;
        if (reportOn && listener && listener->onMaterial && !listener->onMaterial(listener, index))
            reportOn = 0;
    }
    // The sort is requested once, after the whole section has been read.
    znRequestMaterialSort();
    return 1;
}

int znReadSceneMaterials(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener)
{
    return znReadMaterialSection(scene, file, info, listener, readMaterialRecord);
}

static int writeMaterial(const ZnMaterial *m, FILE *file)
{
    uint8_t bytes[ZN_MATERIAL_RECORD_SIZE];
    znEncodeMaterialRecord(m, bytes);
    if (!znWriteExact(file, bytes, sizeof bytes))
        return 0;
    int n = znMaterialFileChannels(m) + znMaterialExtraChannels(m);
    const ZnMaterialChannel *c = m->firstChannel;
    for (int k = 0; k < n; ++k) {
        // A chain shorter than its count would shift every later block.
        ZnMaterialChannel blank{};
        const ZnMaterialChannel *out = c ? c : &blank;
        uint8_t record[ZN_CHANNEL_RECORD_SIZE];
        znEncodeChannelRecord(out, record);
        if (!znWriteExact(file, record, sizeof record))
            return 0;
        if (blockAnimated(m->flags, k, out->flags)) {
            ZnKeyframe empty{};
            const ZnKeyframe *keyframe = out->keyframe ? out->keyframe : &empty;
            uint8_t track[ZN_KEYFRAME_RECORD_SIZE];
            znEncodeKeyframeRecord(keyframe, track);
            // Counts past the third key array are written as 0, the same arrays the reader clears.
            for (int a = 3; a < ZN_KEY_ARRAYS; ++a)
                znPutU16(track + 2 * a, 0);
            if (!znWriteExact(file, track, sizeof track))
                return 0;
            for (int a = 0; a < 3; ++a)
                if (keyframe->counts[a] && keyframe->keys[a] &&
                    !znWriteExact(file, keyframe->keys[a], (size_t)keyframe->counts[a] * 8))
                    return 0;
                else if (keyframe->counts[a] && !keyframe->keys[a])
                    return 0;
        }
        if (c)
            c = c->next;
    }
    return 1;
}

int znWriteSceneMaterials(ZnScene *scene, FILE *file)
{
    EngineState &e = engineState;
    if (!usedScene(scene) || !file)
        return 0;
    int count = 0;
    // At most materialCount nodes are written. A node holding an invalid material index fails the
    // whole write.
    for (ZnMaterialNode *n = scene->materials; n && count < scene->materialCount; n = n->next, ++count) {
        if (!znValidMaterial(n->material))
            return 0;
        if (!writeMaterial(&e.materials[n->material], file))
            return 0;
    }
    return 1;
}

// ---- Object records ----

void znDecodeObjectRecord(const uint8_t in[ZN_OBJECT_RECORD_SIZE], ZnObject *o)
{
    // The matrix storage belongs to the pool slot, not the file, so the pointer is kept across the
    // reset. All maxPasses + 1 matrices are then set to identity.
    Mat4 *matrices = o->matrices;
    *o = ZnObject{};
    o->matrices = matrices;
    znGetF32s(in + 0, &o->placementPosition.x, 4);
    znGetF32s(in + 16, &o->placementRotation.x, 4);
    znGetF32s(in + 32, &o->placementScale.x, 4);
    znGetF32s(in + 48, &o->localPosition.x, 4);
    znGetF32s(in + 64, &o->localRotation.x, 4);
    znGetF32s(in + 80, &o->localScale.x, 4);
    znGetF32s(in + 96, &o->animPosition.x, 4);
    znGetF32s(in + 112, &o->animRotation.x, 4);
    znGetF32s(in + 128, &o->animScale.x, 4);
    o->chainCount = znGetU16(in + 148);
    o->index = znGetS16(in + 150);
    // The mesh counts (156..167) are not taken from the file: the mesh
    // reader counts what it really reads, and the scene's counters are
    // added and later subtracted from them.
    o->fov = znGetU16(in + 168);
    o->animScalar = znGetU16(in + 170);
    o->nearZ = znGetU16(in + 172);
    o->farZ = znGetU16(in + 174);
    for (int i = 0; i < 3; ++i) {
        o->ambient[i] = znGetS16(in + 176 + 2 * i);
        o->diffuse[i] = znGetS16(in + 182 + 2 * i);
        o->specular[i] = znGetS16(in + 188 + 2 * i);
    }
    for (int i = 0; i < 5; ++i)
        o->lightParams[i] = znGetU16(in + 194 + 2 * i);
    std::memcpy(o->spare, in + 204, sizeof o->spare);
    o->siblingIndex = znGetS16(in + 256);
    o->childIndex = znGetS16(in + 258);
    znCopyName(o->name, sizeof o->name, in + 276);
    o->kindFlags = in[307];
    o->currentFrame = znGetU16(in + 308);
    // The callback, used and top-level bits from the file are dropped; linking sets them. From the
    // light flags only the two shadow bits are kept.
    o->stateFlags = (uint8_t)(in[310] & ~(ZN_OBJECT_CALLBACK | ZN_OBJECT_USED | ZN_OBJECT_TOP_LEVEL));
    o->lightFlags = (uint8_t)(in[311] & (ZN_LIGHT_CASTS_SHADOW | ZN_LIGHT_SHADOW_UNIT));
    std::memcpy(o->colour, in + 312, 4);
    o->shadowParams[0] = znGetU16(in + 316);
    o->shadowParams[1] = znGetU16(in + 318);
    if (o->matrices)
        for (int i = 0; i <= engineState.config.maxPasses; ++i)
            o->matrices[i] = identityMatrix;
}

// ---- Object section ----

struct ObjectReport {
    ZnLoadListener *listener; // the listener form
    int (*fn)(int);           // the merge form
    // Each switch starts at 1 and drops to 0 at the first callback that returns 0.
    int on[3];                // switches of onObject (and onChildObject), onCamera, onLight
};

static void reportKinds(ObjectReport *r, const ZnObject *o)
{
    ZnLoadListener *l = r->listener;
    if (!l)
        return;
    // A single object may report both as a camera and as a light. Each switch turns off on its
    // own.
    if ((o->kindFlags & ZN_OBJECT_CAMERA) && r->on[1] && l->onCamera && !l->onCamera(l, o->index))
        r->on[1] = 0;
    if ((o->kindFlags & ZN_OBJECT_LIGHT) && r->on[2] && l->onLight && !l->onLight(l, o->index))
        r->on[2] = 0;
}

// Reads an object's mesh and takes its material references; the mesh
// counts go to the scene. Both are taken for the groups read also when the
// mesh fails part way: removing the object gives back what its groups hold.
static int readObjectMesh(ZnScene *scene, ZnObject *o, ZnFile *file, int listFlag, const ZnObjectFormat *format)
{
    if (!(o->kindFlags & ZN_OBJECT_HAS_MESH))
        return 1;
    int ok = format->readMesh(scene, o, file, listFlag);
    // The counts and the material references are taken even when the read fails, because the
    // removal on failure gives back what the groups hold.
    znCountObjectMesh(scene, o, 1);
    ++scene->meshObjects;
    znRegisterObjectMaterials(o, scene);
    return ok;
}

// Takes a slot for a record read from the file.
static ZnObject *takeObject(const uint8_t record[ZN_OBJECT_RECORD_SIZE], const ZnObjectFormat *format)
{
    int index = znAllocObject();
    if (index < 0)
        return nullptr;
    ZnObject *o = &engineState.objects[index];
    znDecodeObjectRecord(record, o);
    if (format->convert)
        format->convert(o);
    // The file's own index is overwritten with the slot after any conversion, so every object's
    // index is its pool position.
    o->index = (int16_t)index;
    return o;
}

// The chain's tree: indices 1 .. chain count, no cycles.
int znCheckChainTree(ZnObject *top)
{
    enum { MAX_CHAIN = 32768 };
    // The buffers are static, so calls must not overlap. The walk covers at most chainCount + 1
    // objects, the top included, and stores any negative index as -1.
    static int16_t siblings[MAX_CHAIN], children[MAX_CHAIN];
    int n = 0;
    ZnObject *o = top;
    for (int k = 0; k <= top->chainCount && o && n < MAX_CHAIN; ++k, o = o->next, ++n) {
        siblings[n] = o->siblingIndex < 0 ? (int16_t)-1 : o->siblingIndex;
        children[n] = o->childIndex < 0 ? (int16_t)-1 : o->childIndex;
    }
    return znCheckTreeIndices(siblings, children, n);
}

static const ZnObjectFormat objectFormat301 = {ZN_OBJECT_RECORD_SIZE, nullptr, znReadMesh301};

static int readObjects(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ObjectReport *r, int listFlag,
                       const ZnObjectFormat *format)
{
    if (!usedScene(scene) || !file || !info)
        return 0;
    int sceneSlot = sceneIndex(scene);
    // A shorter record leaves the end of the buffer zero.
    uint8_t record[ZN_OBJECT_RECORD_SIZE] = {};
    for (int i = 0; i < info->objectCount; ++i) {
        if (!znReadExact(file, record, format->recordSize))
            return 0;
        ZnObject *top = takeObject(record, format);
        if (!top)
            return 0;
        // The chain count from the file is set aside and the live count rebuilt one link at a
        // time. Removing the top object on failure then covers exactly the sub-objects already
        // linked.
        int chainCount = top->chainCount;
        // The chain grows as it is read: a failure removes what is linked.
        top->chainCount = 0;
        znLinkSceneObject(scene, top);
        if (!readObjectMesh(scene, top, file, listFlag, format)) {
            znRemoveObjectFromScene(sceneSlot, top->index);
            return 0;
        }
        if (r->fn) {
            if (r->on[0] && !r->fn(top->index))
                r->on[0] = 0;
        } else if (r->listener) {
            if (r->on[0] && r->listener->onObject && !r->listener->onObject(r->listener, top->index))
                r->on[0] = 0;
            reportKinds(r, top);
        }
        ZnObject *previous = top;
        for (int k = 0; k < chainCount; ++k) {
            ZnObject *o = nullptr;
            if (znReadExact(file, record, format->recordSize))
                o = takeObject(record, format);
            if (!o) {
                znRemoveObjectFromScene(sceneSlot, top->index);
                return 0;
            }
            // A sub-object is marked used but not top-level; it is reached only through its top
            // object's next chain.
            o->stateFlags |= ZN_OBJECT_USED;
            o->chainCount = 0;
            previous->next = o;
            previous = o;
            ++top->chainCount;
            if (!readObjectMesh(scene, o, file, listFlag, format)) {
                znRemoveObjectFromScene(sceneSlot, top->index);
                return 0;
            }
            if (!r->fn && r->listener) {
                // A 0 from onChildObject also turns off later onObject calls.
                if (r->listener->onChildObject && !r->listener->onChildObject(r->listener, o->index))
                    r->on[0] = 0;
                reportKinds(r, o);
            }
        }
        if (!znCheckChainTree(top)) {
            znRemoveObjectFromScene(sceneSlot, top->index);
            return 0;
        }
        // Tree links are built only after the check passes and only for a chain that has
        // sub-objects.
        if (top->chainCount != 0)
            znLinkObjectTree(top);
    }
    return 1;
}

int znReadObjectSection(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener, int listFlag,
                        const ZnObjectFormat *format)
{
    // The loader form reports every kind; each switch starts on.
    ObjectReport r{listener, nullptr, {1, 1, 1}};
    return readObjects(scene, file, info, &r, listFlag, format);
}

int znReadObjects301(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener, int listFlag)
{
    return znReadObjectSection(scene, file, info, listener, listFlag, &objectFormat301);
}

int znMergeObjects301(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, int (*fn)(int), int listFlag)
{
    // The merge form reports top objects to fn alone, with the camera and light reports off.
    ObjectReport r{nullptr, fn, {fn != nullptr, 0, 0}};
    return readObjects(scene, file, info, &r, listFlag, &objectFormat301);
}

// ---- Loaders ----

int znEndSceneLoad(int scene, int result)
{
    // Any result other than 1 unloads the slot and runs znReleaseOrphanMaterials. A result of 1
    // leaves everything in place.
    if (result != 1) {
        znUnloadScene(scene);
        znReleaseOrphanMaterials();
    }
    return result;
}

// The steps shared by every version-301 load into a used slot; 1 or a code.
static int readSections(ZnScene *scene, ZnFile *file, ZnLoadListener *listener, ZnSceneInfo *info, int listFlag,
                        bool sequences)
{
    // The sections are read in file order: information, materials, objects, then sequences.
    // Sequences are read only when asked for and when the count is not 0.
    if (!znReadSceneInfo301(scene, file, info))
        return ZN_ERR_HEADER;
    if (!znReadSceneMaterials(scene, file, info, listener))
        return ZN_ERR_MATERIALS;
    if (!znReadObjects301(scene, file, info, listener, listFlag))
        return ZN_ERR_OBJECTS;
    if (sequences && info->sequenceCount != 0 && !znReadSceneSequences(scene, file, info, listener))
        return ZN_ERR_SEQUENCES;
    return 1;
}

static int loadInto301(ZnFile *file, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag)
{
    // A negative slot gives ZN_ERR_SLOT and an out-of-range one gives ZN_ERR_MATERIALS, both
    // before anything is read.
    if (scene < 0)
        return ZN_ERR_SLOT;
    if (!znValidScene(scene))
        return ZN_ERR_MATERIALS;
    ZnSceneInfo info{};
    ZnScene *record = &engineState.scenes[scene];
    int result;
    // An unused slot: the information is read, the material section refuses it.
    if (!usedScene(record)) {
        uint8_t bytes[ZN_SCENE_INFO_SIZE];
        result = znReadExact(file, bytes, sizeof bytes) ? ZN_ERR_MATERIALS : ZN_ERR_HEADER;
    } else {
        result = readSections(record, file, listener, &info, listFlag, true);
    }
    // On failure the slot is unloaded, the unused-slot case included. infoOut is written only on
    // success.
    if (znEndSceneLoad(scene, result) != 1)
        return result;
    if (infoOut)
        *infoOut = info;
    return 1;
}

// Loads a version-301 body into a new slot; the index or a code.
static int loadNew301(ZnFile *file, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag)
{
    int scene = znNewScene();
    if (scene < 0)
        return ZN_ERR_SLOT;
    int result = loadInto301(file, scene, listener, infoOut, listFlag);
    // Result codes are negative, so callers can tell a slot index from a code.
    return result == 1 ? scene : result;
}

// Reads and checks the header of an open scene file: its version (301 or
// 300) or a code.
static int readVersion(ZnFile *file)
{
    if (!file)
        return ZN_ERR_OPEN;
    ZnSceneHeader header;
    if (!znReadSceneHeader(file, &header) || !magicOk(&header))
        return ZN_ERR_MAGIC;
    if (header.version != ZN_SCENE_VERSION_300 && header.version != ZN_SCENE_VERSION)
        return ZN_ERR_VERSION;
    return (int)header.version;
}

int znLoadSceneStream(ZnFile *file, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag)
{
    int version = readVersion(file);
    if (version == ZN_SCENE_VERSION_300) {
        ZnSceneInfo info{};
        // The version-300 reader ignores listFlag. When infoOut is null, a local record takes the
        // information.
        return znLoadScene300Stream(file, infoOut ? infoOut : &info, listener);
    }
    if (version < 0)
        return version;
    return loadNew301(file, listener, infoOut, listFlag);
}

int znLoadSceneStreamInto(ZnFile *file, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag)
{
    int version = readVersion(file);
    if (version == ZN_SCENE_VERSION_300) {
        ZnSceneInfo info{};
        return znLoadScene300StreamInto(file, scene, infoOut ? infoOut : &info, listener);
    }
    if (version < 0)
        return version;
    return loadInto301(file, scene, listener, infoOut, listFlag);
}

// Opens a scene file and checks its header. Returns 1 with *file open on a
// version-301 file; 0 with *file closed on a version-300 file (to be
// converted); a negative result code otherwise.
static int openSceneFile(const char *name, ZnFile **file)
{
    if (!name)
        return ZN_ERR_NAME;
    *file = znFileOpen(name);
    if (!*file)
        return ZN_ERR_OPEN;
    int version = readVersion(*file);
    if (version == ZN_SCENE_VERSION)
        return 1;
    znFileClose(*file);
    *file = nullptr;
    // Both a bad magic and a bad version close the file. Only version 300 returns 0, which sends
    // the caller to conversion.
    return version == ZN_SCENE_VERSION_300 ? 0 : version;
}

// Loads a version-300 file into a new slot and writes it back as version
// 301, a plain file under the name read (also when that was an archive
// member), when the name lies in the data root; the slot or ZN_ERR_VERSION.
// A write-back that fails is not reported: the load stands.
static int convert300(const char *name, ZnLoadListener *listener)
{
    ZnSceneInfo info{};
    int scene = znLoadScene300(name, &info, listener);
    if (scene < 0)
        return ZN_ERR_VERSION;
    // The file is reopened by name through znLoadScene300. The write-back replaces the file under
    // that same name.
    if (znWriteBackAllowed(name))
        znSaveSceneFile(scene, name);
    return scene;
}

int znLoadSceneFile(const char *name, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag)
{
    ZnFile *file = nullptr;
    int opened = openSceneFile(name, &file);
    if (opened == 0)
        return convert300(name, listener);
    if (opened < 0)
        return opened;
    int result = loadNew301(file, listener, infoOut, listFlag);
    znFileClose(file);
    return result;
}

// A version-300 file converted through a temporary slot, its top-level
// objects copied into the target scene.
static int convertInto(const char *name, int scene, ZnLoadListener *listener, int (*fn)(int))
{
    EngineState &e = engineState;
    if (scene < 0)
        return ZN_ERR_SLOT;
    // The temporary load reports to the listener only when no fn is given. Otherwise fn receives
    // the copies afterwards.
    int temporary = convert300(name, fn ? nullptr : listener);
    if (temporary < 0)
        return temporary;
    // The target is checked only after the conversion; the temporary slot is unloaded whether or
    // not it is used.
    if (!znValidScene(scene) || !znSceneUsed(&e.scenes[scene])) {
        znUnloadScene(temporary);
        return ZN_ERR_VERSION;
    }
    ObjectReport r{listener, fn, {1, 1, 1}};
    for (ZnObjectNode *n = e.scenes[temporary].objects; n; n = n->next) {
        // A top object that fails to copy is skipped. fn's return value is ignored, so every copy
        // is reported.
        int copy = znAddObjectToScene(scene, n->object->index);
        if (copy < 0)
            continue;
        if (fn) {
            fn(copy);
        } else if (listener) {
            if (r.on[0] && listener->onObject && !listener->onObject(listener, copy))
                r.on[0] = 0;
            reportKinds(&r, &e.objects[copy]);
        }
    }
    znUnloadScene(temporary);
    return 1;
}

// Opens a scene file to load into `scene`: 1 with *file open on a
// version-301 file; otherwise *file is null and the result is the load's,
// a version-300 file converted into the scene on the way.
static int openInto(const char *name, int scene, ZnLoadListener *listener, int (*fn)(int), ZnFile **file)
{
    int opened = openSceneFile(name, file);
    return opened == 0 ? convertInto(name, scene, listener, fn) : opened;
}

int znLoadSceneFileInto(const char *name, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag)
{
    ZnFile *file = nullptr;
    int result = openInto(name, scene, listener, nullptr, &file);
    if (!file)
        return result;
    result = loadInto301(file, scene, listener, infoOut, listFlag);
    znFileClose(file);
    return result;
}

int znMergeSceneFile(const char *name, int scene, int (*fn)(int objectIndex), int listFlag)
{
    ZnFile *file = nullptr;
    // The merge reads no sequences and gives the material section no listener.
    int result = openInto(name, scene, nullptr, fn, &file);
    if (!file)
        return result;
    if (scene < 0) {
        result = ZN_ERR_SLOT;
    } else if (!znValidScene(scene) || !usedScene(&engineState.scenes[scene])) {
        // For an invalid or unused slot, znEndSceneLoad is called to unload and release orphan
        // materials, and the code is returned.
        result = znEndSceneLoad(scene, ZN_ERR_MATERIALS);
    } else {
        ZnScene *record = &engineState.scenes[scene];
        ZnSceneInfo info{};
        if (!znReadSceneInfo301(record, file, &info))
            result = ZN_ERR_HEADER;
        else if (!znReadSceneMaterials(record, file, &info, nullptr))
            result = ZN_ERR_MATERIALS;
        else if (!znMergeObjects301(record, file, &info, fn, listFlag))
            result = ZN_ERR_OBJECTS;
        // On success the merged objects stay; any failure unloads the whole target scene,
        // including what it held before.
        znEndSceneLoad(scene, result);
    }
    znFileClose(file);
    return result;
}

// ---- Writers ----

int znSaveSceneStream(int scene, FILE *file)
{
    EngineState &e = engineState;
    if (scene < 0 || !znValidScene(scene) || !znSceneUsed(&e.scenes[scene]))
        return ZN_ERR_SCENE;
    if (!file)
        return ZN_ERR_OPEN;
    ZnScene *record = &e.scenes[scene];
    // The writes follow the reader's order, starting with the header at the current version.
    if (!znWriteSceneHeader(file, ZN_SCENE_VERSION))
        return ZN_ERR_HEADER;
    if (!znWriteSceneInfo(record, file))
        return ZN_ERR_HEADER;
    if (!znWriteSceneMaterials(record, file))
        return ZN_ERR_MATERIALS;
    if (!znWriteSceneObjects(record, file))
        return ZN_ERR_OBJECTS;
    if (!znWriteSceneSequences(record, file))
        return ZN_ERR_SEQUENCES;
    // Buffered data is flushed so that late write errors are caught; they are reported as
    // ZN_ERR_SEQUENCES.
    if (std::fflush(file) != 0 || std::ferror(file))
        return ZN_ERR_SEQUENCES;
    return 1;
}

int znSaveSceneFile(int scene, const char *name)
{
    if (scene < 0 || !znValidScene(scene) || !znSceneUsed(&engineState.scenes[scene]))
        return ZN_ERR_SCENE;
    if (!name)
        return ZN_ERR_NAME;
    // Written whole beside the file it replaces, then renamed over it: a
    // write that fails (a full disk) leaves the old file as it was.
    ReplacementFile out;
    if (!beginReplacement(name, &out))
        return ZN_ERR_OPEN;
    int result = znSaveSceneStream(scene, out.file);
    // endReplacement is told whether the write succeeded. A good write whose replacement fails
    // becomes ZN_ERR_SEQUENCES, while a failed write keeps its own code.
    if (!endReplacement(&out, result == 1) && result == 1)
        result = ZN_ERR_SEQUENCES;
    return result;
}
