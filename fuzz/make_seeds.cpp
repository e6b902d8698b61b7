// Writes the seed corpus of every fuzz target, one folder per target under
// the folder given, from the project's own writers: well-formed files of
// each version a reader takes, and the inputs of faults already mended.
#include <lzo/lzo1x.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/scene_writer.h"
#include "entity/entity.h"
#include "entity/kind_file_writer.h"
#include "kinds/effects.h"
#include "kinds/kind_formats.h"
#include "kinds/kind_template.h"
#include "kinds/scroll_writer.h"
#include "level/block_file_writer.h"
#include "level/input_recording.h"
#include "level/level_file_writer.h"
#include "picture/picture_save.h"
#include "sound/music_cache.h"
#include "sound/psid_writer.h"
#include "sound/wave_writer.h"
#include "support/archive_writer.h"
#include "support/font_writer.h"
#include "support/picture_writers.h"
#include "support/score_file_writer.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The corpus folder given on the command line; each target gets a subfolder under it.
std::string root;

// Makes the target's folder each time; mkdir simply fails on a folder that exists, and a failed
// write ends the program with status 1.
void seed(const char *target, const std::string &name, const Bytes &bytes)
{
    std::string folder = root + "/" + target;
    mkdir(folder.c_str(), 0755);
    if (!scenewriter::saveFile(folder + "/" + name, bytes)) {
        fprintf(stderr, "make_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
        std::exit(1);
    }
}

// Copies every byte of the string, including the NULs and high bytes some seeds build with an
// explicit length.
void seedText(const char *target, const std::string &name, const std::string &text)
{
    seed(target, name, Bytes(text.begin(), text.end()));
}

// Puts a selector byte before the file, for targets whose first input byte chooses the reader or
// form.
Bytes prefixed(uint8_t first, const Bytes &rest)
{
    Bytes out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}


// ---- Pictures (the first byte: bits 0..2 the reader, bmp gif tga pcx jpg dds
// ktx xpr; bit 3 the stream form; bits 4..6 the class of the load; bit 7 the
// smaller library) ----

uint8_t pictureChoice(uint8_t reader, bool stream, int pictureClass, bool smallLibrary)
{
    // Shift binds tighter than OR, so the class sits in bits 4 to 6; for example reader 4, stream
    // form, class 2 and the larger library give 4 | 8 | 0x20 = 0x2C.
    return (uint8_t)(reader | (stream ? 8 : 0) | pictureClass << 4 | (smallLibrary ? 0x80 : 0));
}

void pictureSeeds()
{
    using namespace testsupport;
    std::vector<Rgb> palette;
    for (int i = 0; i < 16; i++)
        palette.push_back({(uint8_t)(i * 16), (uint8_t)(255 - i * 16), (uint8_t)(i * 8)});
    Bytes indices;
    // 48 indices for an 8 x 6 image, each repeated for three pixels (pixels 0 to 2 are 0, pixel 47
    // is 15), so RLE encoders find runs.
    for (int i = 0; i < 8 * 6; i++)
        indices.push_back((uint8_t)(i / 3 % 16));
    Bytes rgb;
    // Three bytes per pixel for the same 48 pixels.
    for (int i = 0; i < 8 * 6; i++)
        rgb.insert(rgb.end(), {(uint8_t)(i * 5), (uint8_t)(i * 3), (uint8_t)i});

    BmpSpec bmp8;
    bmp8.width = 8;
    bmp8.height = 6;
    bmp8.palette = palette;
    bmp8.pixels = indices;
    seed("fuzz_picture", "bmp8", prefixed(0, makeBmp(bmp8)));
    // The same 8-bit spec is rewritten with compression 1, BMP's RLE8.
    bmp8.compression = 1;
    seed("fuzz_picture", "bmp8-rle", prefixed(0, makeBmp(bmp8)));
    BmpSpec bmp24;
    bmp24.width = 8;
    bmp24.height = 6;
    bmp24.bits = 24;
    bmp24.pixels = rgb;
    seed("fuzz_picture", "bmp24", prefixed(0, makeBmp(bmp24)));

    // GIF takes a 256-entry palette; only the first 16 entries carry colours, the rest stay black.
    uint8_t gifPalette[768] = {};
    for (int i = 0; i < 16; i++)
        memcpy(gifPalette + 3 * i, &palette[i], 3);
    // The GIF writer takes a FILE, so it writes a temporary file, reads it back byte by byte and
    // removes it; if the first open fails there is no gif seed.
    std::string gifPath = root + "/picture.gif";
    if (FILE *gif = fopen(gifPath.c_str(), "wb")) {
        saveGifPicture(gif, 8, 6, indices.data(), gifPalette);
        fclose(gif);
        FILE *in = fopen(gifPath.c_str(), "rb");
        Bytes bytes;
        for (int c; in != nullptr && (c = fgetc(in)) != EOF;)
            bytes.push_back((uint8_t)c);
        if (in != nullptr)
            fclose(in);
        remove(gifPath.c_str());
        seed("fuzz_picture", "gif", prefixed(1, bytes));
    }

    TgaSpec tga;
    tga.width = 8;
    tga.height = 6;
    tga.pixels = rgb;
    seed("fuzz_picture", "tga24", prefixed(2, makeTga(tga)));
    // Image type 10 is run-length truecolour, from the same spec.
    tga.imageType = 10;
    seed("fuzz_picture", "tga24-rle", prefixed(2, makeTga(tga)));
    TgaSpec mapped;
    // A colour-mapped image, type 1, with the 16-colour palette and the 8-bit indices.
    mapped.colourMapType = 1;
    mapped.imageType = 1;
    mapped.mapLength = 16;
    mapped.map = palette;
    mapped.width = 8;
    mapped.height = 6;
    mapped.depth = 8;
    mapped.pixels = indices;
    seed("fuzz_picture", "tga-mapped", prefixed(2, makeTga(mapped)));

    PcxSpec pcx;
    pcx.width = 8;
    pcx.height = 6;
    pcx.pixels = indices;
    pcx.appendPalette = true;
    // An appended 256-entry palette, every entry the same colour.
    pcx.palette256.assign(256, Rgb{1, 2, 3});
    seed("fuzz_picture", "pcx8", prefixed(3, makePcx(pcx)));
    PcxSpec pcx24;
    pcx24.width = 8;
    pcx24.height = 6;
    // Three planes take the RGB bytes for a 24-bit PCX.
    pcx24.planes = 3;
    pcx24.pixels = rgb;
    seed("fuzz_picture", "pcx24", prefixed(3, makePcx(pcx24)));

    // 32 bytes are the four 8-byte DXT1 blocks of an 8 x 8 image; the DXT5 seed's 80 bytes equal
    // 64 for 8 x 8 plus 16 for a 4 x 4 level.
    seed("fuzz_picture", "dds-dxt1", prefixed(5, makeDds(8, 8, "DXT1", 1, Bytes(32, 0x5A))));
    seed("fuzz_picture", "dds-dxt5", prefixed(5, makeDds(8, 8, "DXT5", 2, Bytes(80, 0xA5))));
    seed("fuzz_picture", "ktx", prefixed(6, makeKtx(8, 8, 0, 32, Bytes(32, 0x3C))));
    seed("fuzz_picture", "xpr", prefixed(7, makeXpr(2048 + 32, 2048, 0x00081C2Au, 0x00E000E0u, Bytes(32, 0x77))));

    // The stream form, as archive members are read, with classes that keep,
    // decode, compress or reduce, in both library sizes.
    Bytes xpr = makeXpr(32 + 64, 32, 0x0Cu << 8, (7u << 12) | 15u, Bytes(64, 0x3B));
    // Reader 7 is XPR; the same XPR bytes go through two classes and both library sizes.
    seed("fuzz_picture", "xpr-stream-dxt1", prefixed(pictureChoice(7, true, PIC_CLASS_DXT1, true), xpr));
    seed("fuzz_picture", "xpr-stream-32bit", prefixed(pictureChoice(7, true, PIC_CLASS_32BIT, false), xpr));
    seed("fuzz_picture", "ktx-stream-keep",
         prefixed(pictureChoice(6, true, PIC_CLASS_KEEP, true), makeKtx(8, 8, 0, 32, Bytes(32, 0x3C))));
    seed("fuzz_picture", "dds-stream-dxt1",
         prefixed(pictureChoice(5, true, PIC_CLASS_DXT1, true), makeDds(8, 8, "DXT1", 1, Bytes(32, 0x5A))));
    seed("fuzz_picture", "tga24-stream-dxt1", prefixed(pictureChoice(2, true, PIC_CLASS_DXT1, false), makeTga(tga)));
    seed("fuzz_picture", "pcx8-stream-16", prefixed(pictureChoice(3, true, PIC_CLASS_16_COLOURS, true), makePcx(pcx)));

    // A baseline JPEG of 16 x 8 pixels made by hand: a unit quantisation
    // table, three components sampled 1 x 1, the default Huffman tables, and
    // two MCUs of one flat colour (luma DC 40, chroma DC 0).
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    // The quantisation segment's length 67 counts its two length bytes, the precision and table
    // byte 0, and 64 table entries, all 1.
    jpeg.insert(jpeg.end(), 64, 1);
    // Start of frame: length 17 = 8 + 3 x 3, precision 8, height 8, width 16, then components 1 to
    // 3, each sampled 0x11 with quantisation table 0.
    const Bytes frame = {0xFF, 0xC0, 0, 17, 8, 0, 8, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
    // Start of scan: length 12 = 6 + 3 x 2, component 1 on tables 0x00 and components 2 and 3 on
    // 0x11, spectral range 0 to 63. No Huffman table segment is written.
    const Bytes scan = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    // The entropy-coded bytes end with the end-of-image marker FF D9.
    const Bytes entropy = {0xEA, 0x28, 0x00, 0xA0, 0x0F, 0xFF, 0xD9};
    for (const Bytes *part : {&frame, &scan, &entropy})
        jpeg.insert(jpeg.end(), part->begin(), part->end());
    // Reader 4 is JPEG, first whole and then in the stream form with the 565 class.
    seed("fuzz_picture", "jpg", prefixed(4, jpeg));
    seed("fuzz_picture", "jpg-stream-565", prefixed(pictureChoice(4, true, PIC_CLASS_565, true), jpeg));
}

// ---- Data archive ----

void archiveSeeds()
{
    // Each archive follows 64 bytes of program, so the reader must find the archive past a leading
    // block.
    Bytes program(64, 0x90);
    for (uint32_t version : {258u, 259u}) {
        testsupport::ArchiveWriter writer(version, 8);
        writer.addMember("m0", Bytes(100, 'a'));
        // 40000 bytes of i * 7 / 13 kept to 8 bits: the value rises by about one every two bytes
        // and wraps, e.g. i = 13 gives 7.
        Bytes big(40000);
        for (size_t i = 0; i < big.size(); i++)
            big[i] = (uint8_t)(i * 7 / 13);
        writer.addMember("m1", big);
        // An empty member as well.
        writer.addMember("m2", Bytes{});
        Bytes file = program;
        Bytes archive = writer.bytes();
        file.insert(file.end(), archive.begin(), archive.end());
        seed("fuzz_archive", "archive-" + std::to_string(version), file);
        // Sealed with its checksum, as the packer makes it.
        testsupport::sealArchive(archive);
        // The file is cut back to the program bytes so the sealed archive replaces the unsealed
        // one rather than following it.
        file.resize(program.size());
        file.insert(file.end(), archive.begin(), archive.end());
        seed("fuzz_archive", "sealed-" + std::to_string(version), file);
    }
}

// ---- Scenes, animations and block sets ----

scenewriter::Sequence sequence(const char *name)
{
    // Built afresh for each use, so every sequence is the same but for its name.
    scenewriter::Sequence s;
    s.name = name;
    s.length = 20;
    scenewriter::Track top;
    top.child = 1;
    top.position = {{0, 0, 0, 0}, {10, 5, 0, 20}};
    top.rotation = {{0, 0, 0, 0}, {0, 90, 0, 20}};
    scenewriter::Track child;
    child.scale = {{1, 1, 1, 0}, {2, 2, 2, 10}};
    child.hidden = {{5, true}, {15, false}};
    s.tracks = {top, child};
    return s;
}

scenewriter::Scene sampleScene()
{
    using namespace scenewriter;
    // Two materials, one not smooth and one blended, that the groups below name.
    Scene s;
    Material m;
    m.name = "stone";
    m.smooth = false;
    s.materials.push_back(m);
    Material blended;
    blended.name = "glass";
    blended.blended = true;
    s.materials.push_back(blended);

    Chain mesh;
    mesh.top.name = "brick";
    Group triangles;
    triangles.material = "stone";
    // Six vertices for the default primitive type and four for a strip, each group naming a
    // material by string.
    triangles.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    Group strip;
    strip.type = PRIM_STRIP;
    strip.material = "glass";
    strip.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.top.mesh = {triangles, strip};
    mesh.top.child = 1;
    Object part;
    part.name = "part";
    part.mesh = {triangles};
    mesh.chained.push_back(part);
    s.objects.push_back(mesh);

    Chain camera;
    camera.top.name = "camera";
    camera.top.camera = true;
    s.objects.push_back(camera);
    Chain light;
    light.top.name = "lamp";
    light.top.light = true;
    light.top.lightType = 1;
    s.objects.push_back(light);
    // Objects go in as brick (0), camera (1) and lamp (2), so index 1 is the camera chain.
    s.camera = 1;
    s.sequences.push_back(sequence("idle"));
    return s;
}

// A scene whose meshed object states a vertex count of 0x80000000 and ends
// right after its record.
Bytes hugeVertexCountScene()
{
    // One chain with no materials or sequences.
    scenewriter::Scene s;
    scenewriter::Chain c;
    c.top.name = "hugecount";
    c.top.hasMesh = true;
    c.top.vertexCountOverride = 0x80000000u;
    c.top.meshLeftOut = true;
    s.objects.push_back(c);
    return scenewriter::writeScene(s);
}

void sceneSeeds()
{
    scenewriter::Scene scene = sampleScene();
    // The default-version write, then version 300 of the same scene.
    seed("fuzz_scene", "scene-301", scenewriter::writeScene(scene));
    seed("fuzz_scene", "scene-300", scenewriter::writeScene(scene, 300));
    seed("fuzz_scene", "huge-vertex-count", hugeVertexCountScene());
    seed("fuzz_anim", "anim-301", scenewriter::writeAnim({sequence("walk"), sequence("run")}));
    scenewriter::Sequence longKeys = sequence("jump");
    longKeys.longKeys = true;
    seed("fuzz_anim", "anim-long-keys", scenewriter::writeAnim({longKeys}));
    seed("fuzz_anim", "anim-300", scenewriter::writeAnim({sequence("walk")}, 300));

    // Versions 260 to 262; the file's block count of 2 matches its one group's count.
    for (uint32_t version : {260u, 261u, 262u}) {
        blockfile::BlocksFile f;
        f.version = version;
        f.blockCount = 2;
        f.name = "stored";
        blockfile::Group group;
        group.blockCount = 2;
        group.name = "bricks";
        f.groups.push_back(group);
        f.library1 = scenewriter::writeScene(scene);
        f.library2 = scenewriter::writeScene(scene);
        seed("fuzz_blocks", "blocks-" + std::to_string(version), blockfile::writeBlocks(f));
    }
    // The scene with the oversized count goes in as the first library, so the block-set reader
    // reaches it too.
    blockfile::BlocksFile huge;
    huge.blockCount = 1;
    huge.name = "stored";
    huge.library1 = hugeVertexCountScene();
    seed("fuzz_blocks", "huge-vertex-count", blockfile::writeBlocks(huge));
}

// ---- Kind chunks, masks, level configurations and scripts ----

writers::ObjectRecordDesc objectRecord()
{
    // Two identical animation records, each naming a sound and two controller entries.
    writers::ObjectRecordDesc o;
    o.sceneName = "brick";
    o.maskName = "brick";
    o.envName = "ENV_FUZZ";
    writers::AnimRecordDesc a;
    a.animName = "idle";
    a.soundName = "hit";
    a.ctrls = {{1}, {2}};
    o.anims = {a, a};
    return o;
}

void kindSeeds()
{
    using namespace writers;
    // Selector 0 picks the object chunk, 1 animations, 2 controllers and 3 entities, as the
    // prefixes below show.
    for (uint32_t version : {260u, 261u, 262u, 263u}) {
        Bytes b;
        writeObjectChunk(b, {objectRecord(), objectRecord()}, version);
        seed("fuzz_kind_chunks", "objs-" + std::to_string(version), prefixed(0, b));
    }
    Bytes anims;
    writeAnimChunk(anims, objectRecord().anims);
    seed("fuzz_kind_chunks", "anms", prefixed(1, anims));
    Bytes ctrls;
    writeCtrlChunk(ctrls, {{1}, {2}, {3}});
    seed("fuzz_kind_chunks", "ctrl", prefixed(2, ctrls));
    EntityRecordDesc e;
    e.configName = "default";
    e.targetName = "ball";
    for (uint32_t version : {256u, 257u, 258u}) {
        Bytes b;
        writeEntityChunk(b, {e, e}, version);
        seed("fuzz_kind_chunks", "enti-" + std::to_string(version), prefixed(3, b));
    }

    // A 1024-byte mask, all zero but one bit set by setMaskBit.
    MaskFileDesc mask;
    mask.storedName = "brick";
    mask.animNames = {"idle", "hit", "die"};
    mask.data.assign(1024, 0);
    setMaskBit(mask.data, 0, 1, true, 2);
    seed("fuzz_mask", "mask-257", writeMaskFile(mask));
    // The same mask rewritten at version 256.
    mask.version = 256;
    seed("fuzz_mask", "mask-256", writeMaskFile(mask));

    // Counts of 1 match the single object and entity records.
    for (uint32_t version : {256u, 257u, 258u, 259u}) {
        LevelConfigDesc c;
        c.version = version;
        c.musicName = "level01";
        c.scriptName = "level01";
        c.mapblockName = "level01";
        c.blocksName = "level01";
        c.nextLevelName = "level02";
        c.objects = {objectRecord()};
        c.entities = {e};
        c.objectCount = 1;
        c.entityCount = 1;
        seed("fuzz_level_config", "level-" + std::to_string(version), writeLevelConfigFile(c));
    }

    // The second record differs from the first only in startLinks[0] set to 0.
    for (uint32_t version : {269u, 268u, 267u, 266u, 265u}) {
        ScriptFileDesc s;
        s.version = version;
        ScriptRecordDesc r;
        r.configName = "default";
        r.recordingName = "demo";
        ScriptRecordDesc linked = r;
        linked.startLinks[0] = 0;
        s.records = {r, linked};
        seed("fuzz_script", "script-" + std::to_string(version), writeScriptFile(s));
    }
}

// ---- Kind configuration files (the first byte is the kind's id) ----

void kindConfigSeeds()
{
    // Every kind's own format, its fields at their defaults, with an
    // object record and (for kinds with child records) two children.
    writers::Bytes objects;
    // One object chunk is shared by every kind; the two-child entity chunk goes only to formats
    // with hasEntitySlots.
    writers::writeObjectChunk(objects, {objectRecord()});
    writers::EntityRecordDesc child;
    child.childKind = KIND_SMOKE;
    writers::Bytes children;
    writers::writeEntityChunk(children, {child, child});
    for (int i = 0; i < kindFormatCount(); i++) {
        const KindFormat *format = kindFormatAt(i);
        // A zeroed buffer of KIND_RECORD_MAX bytes, aligned for KindConfig, filled with the
        // format's defaults and written as bytes; the file's first byte is the kind id kept to 8
        // bits.
        alignas(KindConfig) uint8_t record[KIND_RECORD_MAX] = {};
        fillKindRecordDefaults(*format, reinterpret_cast<KindConfig *>(record));
        Bytes file = writeKindConfigFile(*format, record, objects, format->hasEntitySlots ? children : Bytes{});
        seed("fuzz_kind_config", format->name, prefixed((uint8_t)format->id, file));
    }
}

// ---- Map blocks ----

void mapblockSeeds()
{
    using namespace blockfile;
    // 4096 cells; every seventh gets layer 2 = (i % 1023) << 6 | i % 64, e.g. i = 7 gives 455 and
    // i = 1029 gives 6 << 6 | 5 = 389, never over 16 bits.
    std::vector<Cell> cells(16 * 16 * 16);
    for (size_t i = 0; i < cells.size(); i += 7)
        cells[i].layers[2] = (uint16_t)((i % 1023) << 6 | (i % 64));
    seed("fuzz_mapblock", "mapblock-266", writeMapblock(266, mapblockDescriptor(16, 16, 16), cellBytes(cells)));
    // The new descriptor; its bytes 276 to 303 are the 28-byte block the older headers start with.
    Bytes oldHeader = mapblockDescriptor(16, 16, 16);
    // Versions 259 to 263 carry the dimensions and logs in their first 28 bytes.
    Bytes front(oldHeader.begin() + 276, oldHeader.begin() + 304);
    for (uint32_t version : {259u, 260u, 262u, 263u}) {
        // Headers of 236 bytes for 259, 252 for 260 and 271 for 262 and 263; 261 and 264 get no
        // seed, and only 259 uses the old cell layout.
        size_t size = version == 259 ? 236 : version == 260 ? 252 : 271;
        Bytes old(size, 0);
        std::copy(front.begin(), front.end(), old.begin());
        blockfile::putU32(old, 136, 64);
        seed("fuzz_mapblock", "mapblock-" + std::to_string(version),
             writeMapblock(version, old, version == 259 ? oldCellBytes(cells) : cellBytes(cells)));
    }
    // Version 265 takes the first 384 bytes of the new descriptor.
    Bytes v265(384, 0);
    std::copy(oldHeader.begin(), oldHeader.begin() + 384, v265.begin());
    seed("fuzz_mapblock", "mapblock-265", writeMapblock(265, v265, cellBytes(cells)));
    // A grid that fits, with a log of 0xC0000000 for Y.
    Bytes bad = mapblockDescriptor(2, 2, 2);
    blockfile::putU32(bad, 292, 0xC0000000u);
    seed("fuzz_mapblock", "log-c0000000", writeMapblock(266, bad, cellBytes(std::vector<Cell>(8))));
}

// ---- Recordings, high scores, sound, console and font ----

void putLe(Bytes &b, uint32_t v, int bytes)
{
    // Little-endian, lowest byte first: 0x0102 over two bytes gives 02 01.
    for (int i = 0; i < bytes; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

Bytes recordingFile(const Bytes &chunks, uint32_t chunkCount)
{
    // Six 32-bit words: magic, version, 0, 5, the chunk count and the chunk bytes' length, then
    // the chunks.
    Bytes b;
    for (uint32_t v : {RECORDING_MAGIC, RECORDING_VERSION, 0u, 5u, chunkCount, (uint32_t)chunks.size()})
        putLe(b, v, 4);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

Bytes lengthPrefixed(const Bytes &part)
{
    Bytes b;
    // The length goes in two bytes.
    putLe(b, (uint32_t)part.size(), 2);
    b.insert(b.end(), part.begin(), part.end());
    return b;
}

void recordingSeeds()
{
    // Each of three 16-byte chunks: 3 + chunk, bit chunk set, six 0xEE bytes, then three 16-bit
    // values axis * 100 - chunk (chunk 1, axis 0 gives FFFF).
    Bytes pads;
    for (int chunk = 0; chunk < 3; chunk++) {
        putLe(pads, 3 + chunk, 2);
        putLe(pads, 1u << chunk, 2);
        for (int i = 0; i < 6; i++)
            pads.push_back(0xEE);
        for (int axis = 0; axis < 3; axis++)
            putLe(pads, (uint32_t)(axis * 100 - chunk), 2);
    }
    Bytes keys;
    // Two keyboard chunks of four 16-bit words: 2, 2, 65 + chunk and 257.
    for (int chunk = 0; chunk < 2; chunk++) {
        putLe(keys, 2, 2);
        putLe(keys, 2, 2);
        putLe(keys, 65 + chunk, 2);
        putLe(keys, 257, 2);
    }
    // Two length-prefixed copies of the joystick recording (24-byte header plus 48, prefix 72),
    // then the keyboard recording with no prefix.
    Bytes joy = recordingFile(pads, 2);
    Bytes all = lengthPrefixed(joy);
    Bytes second = lengthPrefixed(joy);
    all.insert(all.end(), second.begin(), second.end());
    Bytes keyb = recordingFile(keys, 1);
    all.insert(all.end(), keyb.begin(), keyb.end());
    seed("fuzz_recording", "demo", all);
}

// fuzz_high_score takes a form byte first: odd, a whole file follows; even,
// a payload buffer that the target wraps in a true header.
Bytes withForm(uint8_t form, const Bytes &rest)
{
    Bytes out{form};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void scoreSeeds()
{
    using namespace testsupport;
    // Three entries of score, name and count, written under scramble byte 0x5A.
    Bytes table = scoreTableBytes({{50000, "DROVEK", 12}, {4000, "AB", 3}, {100, "XYZ123", 1}});
    ScoreFileSpec spec;
    spec.payload = table;
    spec.scramble = 0x5A;
    seed("fuzz_high_score", "plain-table", withForm(1, buildScoreFile(spec)));

    // The table padded with zeros to 1024 bytes, seeded plain and LZO-packed.
    Bytes image(1024, 0);
    std::copy(table.begin(), table.end(), image.begin());
    seed("fuzz_high_score", "payload-plain", withForm(0, image));
    // LZO1X_1_MEM_COMPRESS rounded up to whole lzo_align_t units, static so it stays off the
    // stack.
    static lzo_align_t work[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];
    // Room for LZO1X's worst-case growth: 1024 + 64 + 64 + 3 = 1155 bytes, cut to the packed
    // length afterwards.
    Bytes packed(image.size() + image.size() / 16 + 64 + 3);
    lzo_uint packedLength = 0;
    if (lzo_init() != LZO_E_OK ||
        lzo1x_1_compress(image.data(), image.size(), packed.data(), &packedLength, work) != LZO_E_OK) {
        fprintf(stderr, "make_seeds: cannot compress the high-score table\n");
        std::exit(1);
    }
    packed.resize(packedLength);
    seed("fuzz_high_score", "payload-packed", withForm(0, packed));
}

void soundSeeds()
{
    using namespace writers;
    // Three sample widths at two rates, with frames from patternFrames.
    seedText("fuzz_wave", "pcm16", canonicalWave(44100, 2, 16, patternFrames(64, 2)));
    seedText("fuzz_wave", "pcm8", canonicalWave(22050, 1, 8, patternFrames(64, 1)));
    seedText("fuzz_wave", "pcm24", canonicalWave(44100, 3, 24, patternFrames(32, 3)));
    // Extra LIST and fact chunks the reader has to step over.
    WaveSpec chunks;
    chunks.hasList = true;
    chunks.listBody = "INFOISFT";
    chunks.hasFact = true;
    chunks.data = patternFrames(16, 2);
    seedText("fuzz_wave", "list-fact", buildWave(chunks));

    // The writer's default tune, then one of three songs starting at song 2.
    seed("fuzz_sid_tune", "psid", buildPsidTune());
    PsidSpec three;
    three.songs = 3;
    three.startSong = 2;
    seed("fuzz_sid_tune", "psid-three-songs", buildPsidTune(three));
    // A damaged text "SIDPLAY INFOFILE" that the tune loader's own parser
    // freed memory it did not own on: refused before it gets there.
    seedText("fuzz_sid_tune", "infofile-damaged", std::string("SIDPLAY INFOFILE\nSIDMODEL=[Emu\xff\xff\xff\xcf", 34));

    // Every section the settings reader takes, with a comment line, quoted and numeric characters,
    // and the filter section that Filter6581 names.
    seedText("fuzz_sid_settings", "sidplay2.ini",
             "[SIDPlay2]\nVersion=1\nDefault Play Length=3:30\nDefault Record Length=0:30\n\n"
             "[Console]\nAnsi=false\nChar Top Left='+'\nChar Vertical=124\n\n"
             "[Audio]\nFrequency=44100\nChannels=1\nBitsPerSample=16\n\n"
             "; comment\n[Emulation]\nClockSpeed=0\nForceSongSpeed=false\nMOS8580=0\nUseFilter=true\n"
             "OptimiseLevel=1\nFilter6581=Filter6581\nSidSamples=true\n\n"
             "[Filter6581]\nType=1\nPoints=2\npoint1=0,0\npoint2=2047,2047\n");
    seed("fuzz_sid_settings", "ff-3d", Bytes{0xFF, 0x3D});

    // A cached render as the sample bank writes it, and the same cut short.
    std::string folder = root + "/fuzz_music_cache";
    mkdir(folder.c_str(), 0755);
    // 4410 samples, 0.1 s at 44100: -6000 when i / 25 is even and 6000 + i % 7 when odd, so i = 10
    // gives -6000 and i = 30 gives 6002.
    std::vector<int16_t> pcm(4410);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = (int16_t)((i / 25 & 1) ? 6000 + (int)(i % 7) : -6000);
    std::string render = folder + "/render";
    // A failed write ends the program with status 1.
    if (!writeMusicCache(render.c_str(), "tune=00000000,0 row=0,1,0,0,0", pcm.data(), (int64_t)pcm.size(), 44100)) {
        fprintf(stderr, "make_seeds: cannot write %s\n", render.c_str());
        std::exit(1);
    }
    // The cache file read back and cut to half its length.
    std::string whole = testsupport::readFile(render);
    seedText("fuzz_music_cache", "render-cut", whole.substr(0, whole.size() / 2));
}

void consoleSeeds()
{
    // Mixed-case commands, a CRLF line, a comment, an empty line, a bare command, an unterminated
    // quote and an unknown name.
    seedText("fuzz_console", "drovek.cfg",
             "g_set ON\ng_count a b c \"quoted text\"\r\n// a comment\n\ng_set\nclear\nG_SET OFF extra\n"
             "g_set \"unterminated\nnothing_here 1 2 3\n");
    // A 300-character argument and a 40-character one.
    std::string longLine = "g_set " + std::string(300, 'x') + "\ng_count " + std::string(40, 'y') + " z\n";
    seedText("fuzz_console", "long-lines", longLine);
    // g_run nested up to four deep, and g_run with nothing after it.
    seedText("fuzz_console", "nested-lines",
             "g_run g_count a b c\ng_run g_run g_set ON\ng_run g_run g_run g_count x \"y z\"\n"
             "g_run clear\ng_run\ng_run g_run g_run g_run g_set deep\n");
}

void fontSeeds()
{
    std::vector<testsupport::FontGlyph> glyphs;
    // Values cycle with c: c = 17 gives 3, 1 and 0 after the leading 0.
    for (int c = 0; c < 256; c++)
        glyphs.push_back({0, (uint8_t)(c % 16 + 2), (int8_t)(c % 3 - 1), (int8_t)(c % 5 - 2)});
    seed("fuzz_font", "metrics", testsupport::makeFontMetrics(16, glyphs));
    // A second file of one glyph, written with the writer's last flag off.
    seed("fuzz_font", "short", testsupport::makeFontMetrics(12, {{0, 8, 0, 0}}, false));
}

// Scroll texts (first byte even) and font metrics (odd).
void scrollSeeds()
{
    // A first byte of 0 is even, so the text reader takes these.
    seedText("fuzz_scroll", "text", std::string(1, '\0') + "HELLO WORLD\nPRESS 1 OR 2\n");
    seedText("fuzz_scroll", "text-high", std::string(1, '\0') + "\xE9\xFF AW \x80\n");
    std::vector<writers::ScrollGlyph> glyphs(256);
    // Widths 4 to 23 and offsets -1 to 1.
    for (int c = 0; c < 256; c++)
        glyphs[c] = {(uint8_t)(c % 20 + 4), (int8_t)(c % 3 - 1)};
    seed("fuzz_scroll", "metrics", prefixed(1, writers::writeScrollFontMetrics(glyphs, 0x1234)));
    Bytes shortMetrics = writers::writeScrollFontMetrics(glyphs);
    // The default-written metrics cut to half their length.
    shortMetrics.resize(shortMetrics.size() / 2);
    seed("fuzz_scroll", "metrics-short", prefixed(1, shortMetrics));
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the corpus folder; anything else exits with status 2.
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    root = argv[1];
    // The root must exist before any seed function makes its target folder under it.
    mkdir(root.c_str(), 0755);
    pictureSeeds();
    archiveSeeds();
    sceneSeeds();
    kindSeeds();
    kindConfigSeeds();
    mapblockSeeds();
    recordingSeeds();
    scoreSeeds();
    soundSeeds();
    consoleSeeds();
    fontSeeds();
    scrollSeeds();
    return 0;
}
