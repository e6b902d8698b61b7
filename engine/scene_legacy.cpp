// Version-300 scene and animation files: their readers convert every
// record into the engine's current records as it is read.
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
#include "raster/raster.h"

// Reads version-300 scene and animation files by converting each legacy record into the engine's
// current material, channel, object, sequence and keyframe records as it is read. open300 checks
// the magic words and then the version. The loaders pass the stream to readSections300, which
// reads the information, material, object and, when there are any, sequence sections in that
// order, and hand its result to znEndSceneLoad. Materials and objects go through the shared
// section readers: materials through the readMaterial300 and readChannel300 callbacks, objects
// through the objectFormat300 table. A sequence whose name is already loaded is skipped in the
// stream and gains a reference instead of being read again.
enum { OBJECT_RECORD_300 = 316 };

// A null scene counts as unused, so callers test a single condition.
static bool usedScene(const ZnScene *scene)
{
    return scene && znSceneUsed(scene);
}

// The information record is read by the version-301 reader, so both versions share its checks and
// the counts it adds to the scene.
int znReadSceneInfo300(ZnScene *scene, ZnFile *file, ZnSceneInfo *info)
{
    return znReadSceneInfo301(scene, file, info);
}

// ---- Materials ----

static void convertMaterial(const uint8_t in[ZN_MATERIAL_RECORD_SIZE], ZnMaterial *m)
{
    *m = ZnMaterial{};
    // Keeps the low five flag bits, the animated bit, the two-bit file-channel field and the
    // seven-bit shininess field; every other legacy bit is cleared.
    const uint32_t carried = 0x1Fu | ZN_MATERIAL_ANIMATED | (3u << ZN_MATERIAL_FILE_CHANNELS_SHIFT) |
                             (0x7Fu << ZN_MATERIAL_SHININESS_SHIFT);
    m->flags = znGetU32(in) & carried;
    m->blendSource = in[6];
    m->blendDestination = in[7];
    // Colours start at byte 8. Ambient takes only the first three words and diffuse all four, so
    // with i = 3 the word at byte 14 goes to diffuse alone. Specular is read from byte 24 and
    // emission from byte 32.
    for (int i = 0; i < 4; ++i) {
        uint16_t colour = znGetU16(in + 8 + 2 * i);
        if (i < 3)
            m->ambient[i] = colour;
        m->diffuse[i] = colour;
        m->specular[i] = znGetU16(in + 24 + 2 * i);
        m->emission[i] = znGetU16(in + 32 + 2 * i);
    }
    m->alpha = in[48];
    // The name is copied from byte 49 and bounded by the destination's size.
    znCopyName(m->name, sizeof m->name, in + 49);
}

static void convertChannel(const uint8_t in[ZN_CHANNEL_RECORD_SIZE], ZnMaterialChannel *c)
{
    // Decodes with the current channel decoder, then copies only the fields the legacy record
    // carries into a zeroed record.
    ZnMaterialChannel read;
    znDecodeChannelRecord(in, &read);
    *c = ZnMaterialChannel{};
    c->translation = read.translation;
    c->rotation = read.rotation;
    c->scale = read.scale;
    c->textureMatrix = identityMatrix;
    // Only the first 12 floats come from the file; the remaining four keep the identity's values.
    std::memcpy(c->textureMatrix.m, read.textureMatrix.m, 12 * sizeof(float));
    c->envMode = read.envMode;
    c->spare0 = read.spare0;
    // Any nonzero filter value becomes 1.
    c->filters[0] = read.filters[0] ? 1 : 0;
    c->filters[1] = read.filters[1] ? 1 : 0;
    c->wraps[0] = read.wraps[0];
    c->wraps[1] = read.wraps[1];
    // Keeps the option bit and the 15-bit length field.
    c->flags = read.flags & (ZN_CHANNEL_OPTION | (0x7FFFu << ZN_CHANNEL_LENGTH_SHIFT));
    std::memcpy(c->textureName, read.textureName, sizeof c->textureName);
    c->shellLayers = read.shellLayers;
    c->finHeight = read.finHeight;
    c->finTextureScale = read.finTextureScale;
    c->spare1[0] = read.spare1[0];
    // Every texture id starts at -1 before a texture is loaded by name.
    for (int16_t &id : c->textures)
        id = -1;
}

// A channel block: every channel of an animated material is animated.
static int readChannel300(ZnFile *file, ZnMaterial *m, int, const uint8_t record[ZN_CHANNEL_RECORD_SIZE],
                          ZnMaterialChannel *c)
{
    bool animated = (m->flags & ZN_MATERIAL_ANIMATED) != 0;
    convertChannel(record, c);
    c->flags |= ZN_CHANNEL_USED | (animated ? ZN_CHANNEL_ANIMATED : 0u);
    // The environment mode and both wrap values are range-checked before any texture is loaded;
    // wraps above 2 fail the channel.
    if (c->envMode >= ZN_TEXTURE_ENVS || c->wraps[0] > 2 || c->wraps[1] > 2)
        return 0;
    znLoadChannelTextureNamed(c, false);
    if (!animated)
        return 1;
    // An animated channel's matrix is reset to the identity, its animation is read from the
    // stream, and then the animation is reset.
    c->textureMatrix = identityMatrix;
    if (!znReadChannelAnimation(file, c))
        return 0;
    znResetChannelAnimation(c);
    return 1;
}

static int readMaterial300(ZnFile *file, const uint8_t record[ZN_MATERIAL_RECORD_SIZE])
{
    ZnMaterial read;
    convertMaterial(record, &read);
    // A blend factor out of range fails the record with -1.
    if (read.blendSource >= ZN_BLEND_FACTORS || read.blendDestination >= ZN_BLEND_FACTORS)
        return -1;
    // When a material of that name already exists, its channel blocks are skipped so the stream
    // stays aligned for the next record, and the existing slot is returned.
    int slot = znFindMaterialSlot(read.name);
    if (slot < 0)
        return znTakeMaterial(file, &read, 0, readChannel300);
    return znSkipChannelBlocks(file, read.flags, znMaterialFileChannels(&read), true) ? slot : -1;
}

// ---- Objects ----

// The record has no w components, spare bytes or colour.
static void convertObject(ZnObject *o)
{
    // The legacy record has no w components, so all six are set to 0.
    o->placementPosition.w = o->localPosition.w = o->animPosition.w = 0.0f;
    o->placementScale.w = o->localScale.w = o->animScale.w = 0.0f;
    std::memset(o->spare, 0, sizeof o->spare);
    std::memset(o->colour, 0, sizeof o->colour);
}

static int readMesh300(ZnScene *scene, ZnObject *o, ZnFile *file, int)
{
    return znReadMesh300(scene, o, file);
}

// Gives znReadObjectSection the legacy record size, the conversion step and the mesh reader.
static const ZnObjectFormat objectFormat300 = {OBJECT_RECORD_300, convertObject, readMesh300};

// ---- Sequences ----

// The name's file part without its extension, bounded.
static void sequenceName(char *out, int size, const char *name)
{
    // The copy is bounded by size; for example "data/walk.anim" becomes "walk".
    std::snprintf(out, (size_t)size, "%s", getFileName(name));
    stripFileExtension(out);
}

static void convertSequence(const uint8_t in[ZN_SEQUENCE_RECORD_SIZE], const char *name, ZnSequence *s)
{
    ZnSequence read;
    znDecodeSequenceRecord(in, &read);
    *s = ZnSequence{};
    s->totalKeys = read.totalKeys;
    s->trackCount = read.trackCount;
    for (int i = 0; i < 7; ++i)
        s->keyTotals[i] = read.keyTotals[i];
    // When a name is given, every sequence in the file takes that name; otherwise each keeps the
    // name from its own record.
    sequenceName(s->name, sizeof s->name, name ? name : read.name);
    // Keeps only the length field; the used bit is set once the sequence has a slot.
    s->state = read.state & (0x3FFFFFFFu << ZN_SEQUENCE_LENGTH_SHIFT);
}

// Key arrays of a legacy track in file order; the scalar array is absent.
static const int fileOrder300[7] = {
    ZN_KEYS_POSITION, ZN_KEYS_ROTATION, ZN_KEYS_SCALE, ZN_KEYS_HIDDEN,
    ZN_KEYS_LIGHT_COLOUR, ZN_KEYS_FOV, ZN_KEYS_SPOT_CUTOFF,
};

static void convertTrack(const uint8_t in[ZN_KEYFRAME_RECORD_SIZE], ZnKeyframe *k)
{
    ZnKeyframe read;
    znDecodeKeyframeRecord(in, &read);
    *k = ZnKeyframe{};
    for (int a = 0; a < ZN_KEY_ARRAYS; ++a)
        k->counts[a] = a == ZN_KEYS_SCALAR ? 0 : read.counts[a];
    k->siblingIndex = read.siblingIndex;
    k->childIndex = read.childIndex;
}

static int64_t trackBytes300(const ZnKeyframe *k)
{
    int64_t bytes = 0;
    // Sums count times key size over the seven legacy arrays in 64 bits. For example, if a
    // position key took 12 bytes, 10 of them would add 120.
    for (int array : fileOrder300)
        bytes += (int64_t)k->counts[array] * znArrayKeySize(array, 0);
    return bytes;
}

static int readTracks300(ZnSequence *s, ZnFile *file)
{
    EngineState &e = engineState;
    // The track count is bounded by the configured keyframe limit before any keyframe is
    // allocated.
    if (s->trackCount > e.config.maxKeyframes)
        return 0;
    // Tracks are linked in file order through each keyframe's next pointer.
    ZnKeyframe **link = &s->firstTrack;
    enum { MAX_TRACKS = 16384 };
    static int16_t siblings[MAX_TRACKS], children[MAX_TRACKS];
    for (int t = 0; t < s->trackCount; ++t) {
        uint8_t record[ZN_KEYFRAME_RECORD_SIZE];
        if (!znReadExact(file, record, sizeof record))
            return 0;
        int index = znAllocKeyframe();
        if (index < 0)
            return 0;
        ZnKeyframe *k = &e.keyframes[index];
        convertTrack(record, k);
        // Each keyframe records its used bit and its own index.
        k->flags = ZN_KEYFRAME_USED | ((uint32_t)index << ZN_KEYFRAME_INDEX_SHIFT);
        *link = k;
        link = &k->next;
        // Negative links are stored as -1 so that the whole tree can be checked once every track
        // is read.
        siblings[t] = k->siblingIndex < 0 ? (int16_t)-1 : k->siblingIndex;
        children[t] = k->childIndex < 0 ? (int16_t)-1 : k->childIndex;
        for (int array : fileOrder300) {
            int n = k->counts[array];
            if (n == 0)
                continue;
            k->keys[array] = znAllocKeys(n, znArrayKeyKind(array, 0));
            // The count is cleared so the track does not claim keys it never received; the caller
            // releases the sequence.
            if (!k->keys[array]) {
                k->counts[array] = 0;
                return 0;
            }
            // Keys are read in the legacy file order, directly after their track record.
            if (!znReadExact(file, k->keys[array], n * znArrayKeySize(array, 0)))
                return 0;
        }
    }
    // The sibling and child indices are validated against the track count after all tracks are
    // read.
    return znCheckTreeIndices(siblings, children, s->trackCount);
}

static ZnSequenceNode *readSequences300(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info,
                                        ZnSequenceReport *report, const char *name)
{
    EngineState &e = engineState;
    if (!usedScene(scene) || !file || !info)
        return nullptr;
    ZnSequenceNode *first = nullptr;
    for (int i = 0; i < info->sequenceCount; ++i) {
        uint8_t record[ZN_SEQUENCE_RECORD_SIZE];
        if (!znReadExact(file, record, sizeof record))
            return nullptr;
        ZnSequence read;
        convertSequence(record, name, &read);
        // The lookup uses the converted name, so a name given for an animation file decides reuse.
        int found = znFindSequence(read.name);
        ZnSequenceNode *node = znAllocSequenceNode();
        if (!node)
            return nullptr;
        int index = found;
        if (found < 0) {
            index = znAllocSequence();
            if (index < 0) {
                // Gives back the node that was just taken.
                --e.sequenceNodesUsed;
                return nullptr;
            }
            ZnSequence *s = &e.sequences[index];
            *s = read;
            s->index = (int16_t)index;
            s->references = 1;
            s->state |= ZN_SEQUENCE_USED;
            // A failed track read releases both the new sequence and the node.
            if (!readTracks300(s, file)) {
                znReleaseSequence(index);
                --e.sequenceNodesUsed;
                return nullptr;
            }
            znLinkKeyframeTree(s);
        } else {
            bool ok = true;
            // For a sequence that is already loaded, each track record and its key bytes are
            // skipped to keep the stream aligned; only then is a reference added.
            for (int t = 0; t < read.trackCount && ok; ++t) {
                uint8_t track[ZN_KEYFRAME_RECORD_SIZE];
                ZnKeyframe k;
                ok = znReadExact(file, track, sizeof track);
                if (ok) {
                    convertTrack(track, &k);
                    ok = znSkipExact(file, trackBytes300(&k));
                }
            }
            if (!ok) {
                --e.sequenceNodesUsed;
                return nullptr;
            }
            ++e.sequences[found].references;
        }
        node->sequence = (int16_t)index;
        node->flags = ZN_SEQUENCE_NODE_USED;
        znAppendSequenceNode(scene, node);
        if (!first)
            first = node;
        znReportSequence(report, index);
    }
    return first;
}

ZnSequenceNode *znReadSequences300(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener)
{
    // The scene loader reports through its listener, while the animation form below reports
    // through its callback.
    ZnSequenceReport report{listener, nullptr, 1};
    return readSequences300(scene, file, info, &report, nullptr);
}

ZnSequenceNode *znReadAnimSequences300(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, int (*callback)(int),
                                       const char *name)
{
    ZnSequenceReport report{nullptr, callback, 1};
    return readSequences300(scene, file, info, &report, name);
}

// ---- Loaders ----

// The sections after the header into a used slot; 1 or a code.
static int readSections300(ZnScene *scene, ZnFile *file, ZnSceneInfo *info, ZnLoadListener *listener)
{
    // The sections must be read in file order, since each one starts where the previous one ended.
    if (!znReadSceneInfo300(scene, file, info))
        return ZN_ERR_HEADER;
    if (!znReadMaterialSection(scene, file, info, listener, readMaterial300))
        return ZN_ERR_MATERIALS;
    if (!znReadObjectSection(scene, file, info, listener, 0, &objectFormat300))
        return ZN_ERR_OBJECTS;
    // A zero sequence count skips the reader, which would otherwise return null and be taken as a
    // failure.
    if (info->sequenceCount != 0 && !znReadSequences300(scene, file, info, listener))
        return ZN_ERR_SEQUENCES;
    return 1;
}

int znLoadScene300StreamInto(ZnFile *file, int scene, ZnSceneInfo *info, ZnLoadListener *listener)
{
    // The checks run in this order, so a null file reports ZN_ERR_OPEN even when info is also
    // null.
    if (!file)
        return ZN_ERR_OPEN;
    if (!info)
        return ZN_ERR_INFO_POINTER;
    if (scene < 0)
        return ZN_ERR_SLOT;
    if (!znValidScene(scene))
        return ZN_ERR_MATERIALS;
    // znEndSceneLoad receives the slot together with the section result, which is 1 or a code.
    return znEndSceneLoad(scene, readSections300(&engineState.scenes[scene], file, info, listener));
}

int znLoadScene300Stream(ZnFile *file, ZnSceneInfo *info, ZnLoadListener *listener)
{
    if (!file)
        return ZN_ERR_OPEN;
    if (!info)
        return ZN_ERR_INFO_POINTER;
    int scene = znNewScene();
    // A negative slot from znNewScene comes back as ZN_ERR_SLOT.
    int result = znLoadScene300StreamInto(file, scene, info, listener);
    // On success the caller gets the new scene index in place of 1.
    return result == 1 ? scene : result;
}

// Opens a legacy file and checks its header; the file or null with a code.
static ZnFile *open300(const char *name, int *code)
{
    ZnFile *file = znFileOpen(name);
    if (!file) {
        *code = ZN_ERR_OPEN;
        return nullptr;
    }
    ZnSceneHeader header;
    // The magic words are checked before the version, so a version-301 file gives ZN_ERR_VERSION
    // and any other file gives ZN_ERR_MAGIC. The file is closed on every failure.
    if (!znReadSceneHeader(file, &header) || header.magic1 != (uint32_t)ZN_SCENE_MAGIC1 ||
        header.magic2 != (uint32_t)ZN_SCENE_MAGIC2) {
        znFileClose(file);
        *code = ZN_ERR_MAGIC;
        return nullptr;
    }
    if (header.version != ZN_SCENE_VERSION_300) {
        znFileClose(file);
        *code = ZN_ERR_VERSION;
        return nullptr;
    }
    return file;
}

int znLoadScene300(const char *name, ZnSceneInfo *info, ZnLoadListener *listener)
{
    // Here a null info also reports ZN_ERR_NAME.
    if (!name || !info)
        return ZN_ERR_NAME;
    int code = 0;
    ZnFile *file = open300(name, &code);
    if (!file)
        return code;
    int result = znLoadScene300Stream(file, info, listener);
    // The file is closed whatever the result.
    znFileClose(file);
    return result;
}

int znLoadScene300Into(const char *name, int scene, ZnSceneInfo *info, ZnLoadListener *listener)
{
    if (!name)
        return ZN_ERR_NAME;
    if (!info)
        return ZN_ERR_INFO_POINTER;
    int code = 0;
    ZnFile *file = open300(name, &code);
    if (!file)
        return code;
    int result = znLoadScene300StreamInto(file, scene, info, listener);
    // The file is closed whatever the result, including when a negative slot is refused.
    znFileClose(file);
    return result;
}
