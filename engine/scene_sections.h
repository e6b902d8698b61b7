// Private to the scene file readers: the material, channel and object
// section walks that version-301 files and the legacy version-300 files
// share, each format giving its own record conversions.
#pragma once

#include <cstdint>

#include "engine/engine_local.h"
#include "engine/records.h"
#include "engine/scene_file.h"

struct ZnFile;

// One channel block after its record has been read: converts and checks the
// record into the channel (already linked at the end of the material's
// chain), loads its texture and reads its animation. 0 when the block is
// refused or the file ends.
using ZnChannelBlockReader = int (*)(ZnFile *file, ZnMaterial *m, int k, const uint8_t record[ZN_CHANNEL_RECORD_SIZE],
                                     ZnMaterialChannel *c);
// Loads a channel's textures from the texture folder followed by its name,
// which may name a file in a folder below it; the first channel's
// extension becomes ".jpg" when jpg is set. A name with a ".." component
// (it would climb out of the texture folder) loads nothing: the channel is
// left without textures.
void znLoadChannelTextureNamed(ZnMaterialChannel *c, bool jpg);
// A channel's texture animation: its track record and its position,
// rotation and scale keys. 1 with or without a keyframe (full pools drop
// the animation and skip its keys), 0 for a truncated file.
int znReadChannelAnimation(ZnFile *file, ZnMaterialChannel *c);
// Reads past n channel blocks of a material record. A legacy block carries
// an animation when its material is animated; a version-301 block when its
// own flags say so, the first one also when its material is animated.
int znSkipChannelBlocks(ZnFile *file, uint32_t materialFlags, int n, bool legacy);
// Takes a new material slot for a record read (its references cleared, the
// in-use flag of the file dropped, `flags` added) and reads its channel
// blocks: the slot, or -1 when the pool is full or the channels fail (the
// slot given back).
int znTakeMaterial(ZnFile *file, const ZnMaterial *read, uint32_t flags, ZnChannelBlockReader readBlock);

// One material record of the section: finds or takes its material and reads
// or skips its channel blocks. The index to report, or -1 to fail.
using ZnMaterialRecordReader = int (*)(ZnFile *file, const uint8_t record[ZN_MATERIAL_RECORD_SIZE]);
// The material section: every record through readRecord, each material
// reported to the listener (until it answers 0), then a sort requested.
int znReadMaterialSection(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener,
                          ZnMaterialRecordReader readRecord);

// How a format stores its objects.
struct ZnObjectFormat {
    int recordSize; // at most ZN_OBJECT_RECORD_SIZE; a shorter record reads as zero-filled
    // Adjusts an object decoded from a record; none when it is kept as decoded.
    void (*convert)(ZnObject *o);
    // The mesh that follows the record of an object that has one.
    int (*readMesh)(ZnScene *scene, ZnObject *o, ZnFile *file, int listFlag);
};
// The object section: each top-level object with its chain and meshes. A
// failure removes the object being read from the scene.
int znReadObjectSection(ZnScene *scene, ZnFile *file, const ZnSceneInfo *info, ZnLoadListener *listener, int listFlag,
                        const ZnObjectFormat *format);

// After a load into a slot: a failed one (result not 1) unloads the slot
// and the materials only it used. Returns result.
int znEndSceneLoad(int scene, int result);
