// Scene files (".znscene", version 301; version 300 converted) and their
// sections: loading into a new or an existing scene slot, merging, saving,
// the scene information, material and object sections. Sequences and
// animation files are in engine/sequence.h and engine/anim_file.h.
//
// Loaders return the new scene index or 1 on success and one of the codes
// below on failure; section functions return 1 or 0 and refuse a null
// file or an unused scene. Every count, index and name read from a file is
// checked: a malformed or truncated file fails its section.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/records.h"

struct ZnFile;

enum {
    ZN_SCENE_VERSION = 301,
    ZN_SCENE_VERSION_300 = 300,
    ZN_SCENE_MAGIC1 = (int)0xEEEEAAAAu,
    ZN_SCENE_MAGIC2 = (int)0xFFFF8080u,
    ZN_SCENE_HEADER_SIZE = 16,
    ZN_SCENE_INFO_SIZE = 32,
    ZN_MATERIAL_RECORD_SIZE = 80,
    ZN_CHANNEL_RECORD_SIZE = 192,
};

enum {
    ZN_ERR_NAME = -1023,      // file name is null
    ZN_ERR_INFO_POINTER = -1022,
    ZN_ERR_OPEN = -1021,      // cannot open, or null stream
    ZN_ERR_MAGIC = -1020,
    ZN_ERR_VERSION = -1019,   // wrong version, or the version-300 path failed
    ZN_ERR_SLOT = -1018,      // no free slot, or a negative target slot
    ZN_ERR_HEADER = -1017,    // scene information
    ZN_ERR_MATERIALS = -1016,
    ZN_ERR_OBJECTS = -1015,
    ZN_ERR_SEQUENCES = -1014,
    ZN_ERR_SCENE = -1013,     // negative or unused scene given to a writer
};

// The text the program prints for a result code ("%s" takes the name), or
// null for a code that is not one of them.
const char *znSceneResultText(int code);

// ---- Loaders and writers ----

int znLoadSceneFile(const char *name, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag);
int znLoadSceneStream(ZnFile *file, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag);
int znLoadSceneFileInto(const char *name, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag);
int znLoadSceneStreamInto(ZnFile *file, int scene, ZnLoadListener *listener, ZnSceneInfo *infoOut, int listFlag);
int znMergeSceneFile(const char *name, int scene, int (*fn)(int objectIndex), int listFlag);
// Writes a version-301 file as a plain file, whole or not at all: a file
// of that name is replaced only once the new one is complete.
int znSaveSceneFile(int scene, const char *name);
int znSaveSceneStream(int scene, FILE *file);

// ---- Sections ----

// The 16-byte header: version and the two magic words.
struct ZnSceneHeader {
    uint32_t version;
    uint32_t reserved;
    uint32_t magic1;
    uint32_t magic2;
};
int znReadSceneHeader(ZnFile *file, ZnSceneHeader *out);
// Writes the header with the two magic words; the reserved word is 0 but
// in a converted animation file, which keeps the one it had.
int znWriteSceneHeader(FILE *file, uint32_t version, uint32_t reserved = 0);

void znDecodeSceneInfo(const uint8_t in[ZN_SCENE_INFO_SIZE], ZnSceneInfo *out);
void znEncodeSceneInfo(const ZnSceneInfo *info, uint8_t out[ZN_SCENE_INFO_SIZE]);
// Reads the information record and adds its spare counts and scene word to
// the scene (the object, mesh and sequence counts follow what is loaded).
int znReadSceneInfo301(ZnScene *scene, ZnFile *file, ZnSceneInfo *out);
int znWriteSceneInfo(ZnScene *scene, FILE *file);
int znReadSceneMaterials(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener);
int znWriteSceneMaterials(ZnScene *scene, FILE *file);
int znReadObjects301(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener, int listFlag);
int znMergeObjects301(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, int (*fn)(int), int listFlag);

// The material record and its channel record, field by field.
void znDecodeMaterialRecord(const uint8_t in[ZN_MATERIAL_RECORD_SIZE], ZnMaterial *out);
void znEncodeMaterialRecord(const ZnMaterial *m, uint8_t out[ZN_MATERIAL_RECORD_SIZE]);
void znDecodeChannelRecord(const uint8_t in[ZN_CHANNEL_RECORD_SIZE], ZnMaterialChannel *out);
void znEncodeChannelRecord(const ZnMaterialChannel *c, uint8_t out[ZN_CHANNEL_RECORD_SIZE]);
// The object record into a slot (its matrices kept, run-time links and the
// callback bit cleared, matrices to the identity).
void znDecodeObjectRecord(const uint8_t in[320], ZnObject *out);

// ---- Legacy (version 300) ----

int znLoadScene300(const char *name, ZnSceneInfo *info, ZnLoadListener *listener);
int znLoadScene300Stream(ZnFile *file, ZnSceneInfo *info, ZnLoadListener *listener);
int znLoadScene300Into(const char *name, int scene, ZnSceneInfo *info, ZnLoadListener *listener);
int znLoadScene300StreamInto(ZnFile *file, int scene, ZnSceneInfo *info, ZnLoadListener *listener);
int znReadSceneInfo300(ZnScene *scene, ZnFile *file, ZnSceneInfo *info);
// Legacy sequence sections; the first node added, or null on failure.
// The callback form names every sequence after name's file part when given.
ZnSequenceNode *znReadSequences300(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener);
ZnSequenceNode *znReadAnimSequences300(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, int (*callback)(int),
                                       const char *name);

// ---- Shared by the loaders ----

// 1 when a converted file may be written to path as a plain file: a path
// without a ".." component inside the game's root data folder (the current
// folder when no folders were chosen), against which a relative path is
// read from the current folder.
int znWriteBackAllowed(const char *path);
