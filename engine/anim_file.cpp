// Animation files: loading their sequence sections into a scene and the
// conversion of version-300 files.
#include <cstdio>

#include "engine/anim_file.h"
#include "engine/engine_local.h"
#include "engine/record_io.h"
#include "engine/scene_file.h"
#include "engine/sequence.h"
#include "fs/filesystem.h"
#include "port/user_paths.h"

static ZnScene *usedSceneAt(int scene)
{
    if (!znValidScene(scene) || !znSceneUsed(&engineState.scenes[scene]))
        return nullptr;
    return &engineState.scenes[scene];
}

// Opens a file and checks its header; the file or null with a code.
static ZnFile *openChecked(const char *path, ZnSceneHeader *header, int *code)
{
    ZnFile *file = znFileOpen(path);
    if (!file) {
        *code = ZN_ERR_OPEN;
        return nullptr;
    }
    if (!znReadSceneHeader(file, header) || header->magic1 != (uint32_t)ZN_SCENE_MAGIC1 ||
        header->magic2 != (uint32_t)ZN_SCENE_MAGIC2) {
        znFileClose(file);
        *code = ZN_ERR_MAGIC;
        return nullptr;
    }
    return file;
}

// Writes the converted form of a legacy animation file over the plain file
// of the name it was read by (inside the data root only), the file the
// next load of that name reads: the header read with the version 301, the
// information and the sequences from first on (none when first is null).
// No other name is written: a file beside it that differs only in letter
// case is another file here. Written whole or not at all; a failure is not
// reported.
static void writeConverted(const char *path, const ZnSceneHeader *header, const ZnSceneInfo *info,
                           ZnSequenceNode *first)
{
    if (!znWriteBackAllowed(path))
        return;
    ReplacementFile out;
    if (!beginReplacement(path, &out))
        return;
    uint8_t bytes[ZN_SCENE_INFO_SIZE];
    znEncodeSceneInfo(info, bytes);
    int ok = znWriteSceneHeader(out.file, ZN_SCENE_VERSION, header->reserved);
    if (ok && first)
        ok = znWriteSequenceSection(first, out.file, info);
    else if (ok)
        ok = znWriteExact(out.file, bytes, sizeof bytes);
    endReplacement(&out, ok);
}

int znLoadAnimFile(const char *path, int scene, int (*callback)(int), ZnSceneInfo *infoOut)
{
    if (scene < 0)
        return ZN_ERR_SCENE;
    if (!path)
        return ZN_ERR_NAME;
    ZnSceneHeader header;
    int code = 0;
    ZnFile *file = openChecked(path, &header, &code);
    if (!file)
        return code;
    ZnScene *record = usedSceneAt(scene);
    ZnSceneInfo info{};
    if (header.version == ZN_SCENE_VERSION) {
        uint8_t bytes[ZN_SCENE_INFO_SIZE];
        bool ok = record && znReadExact(file, bytes, sizeof bytes);
        if (ok) {
            znDecodeSceneInfo(bytes, &info);
            ok = znReadAnimSequences(record, file, &info, callback);
        }
        znFileClose(file);
        if (!ok)
            return ZN_ERR_VERSION;
        if (infoOut)
            *infoOut = info;
        return 1;
    }
    ZnSequenceNode *first = nullptr;
    bool readInfo = false;
    if (record) {
        uint8_t bytes[ZN_SCENE_INFO_SIZE];
        if (znReadExact(file, bytes, sizeof bytes)) {
            readInfo = true;
            znDecodeSceneInfo(bytes, &info);
            first = znReadAnimSequences300(record, file, &info, callback, path);
        }
    }
    znFileClose(file);
    if (first) {
        writeConverted(path, &header, &info, first);
        if (infoOut)
            *infoOut = info;
        return 1;
    }
    if (readInfo && info.sequenceCount == 0)
        writeConverted(path, &header, &info, nullptr);
    return ZN_ERR_SEQUENCES;
}

int znLoadSequenceFile(const char *path, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut)
{
    if (scene < 0)
        return ZN_ERR_SCENE;
    if (!path)
        return ZN_ERR_NAME;
    ZnSceneHeader header;
    int code = 0;
    ZnFile *file = openChecked(path, &header, &code);
    if (!file)
        return code;
    ZnScene *record = usedSceneAt(scene);
    ZnSceneInfo info{};
    uint8_t bytes[ZN_SCENE_INFO_SIZE];
    bool ok = record && znReadExact(file, bytes, sizeof bytes);
    if (ok)
        znDecodeSceneInfo(bytes, &info);
    if (ok && header.version == ZN_SCENE_VERSION)
        ok = znReadSceneSequences(record, file, &info, listener);
    else if (ok)
        ok = znReadSequences300(record, file, &info, listener) != nullptr;
    znFileClose(file);
    if (!ok)
        return ZN_ERR_SEQUENCES;
    if (infoOut)
        *infoOut = info;
    return 1;
}
