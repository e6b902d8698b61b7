/*
 * Converts a kind's configuration record between its little-endian file bytes and its in-memory
 * record type, copies record fields to and from the entity that keeps them, fills built-in
 * defaults and writes whole configuration files, all driven by the format's field table. Decoding
 * and encoding both walk the table through forEachFileElement, carrying each element as a 64-bit
 * value between the file width and the member width. The entity copies walk it through
 * forEachCopiedElement. writeKindConfigFile encodes first, then overwrites the chain fields and
 * appends the chunks.
 */
#include "kinds/kind_file.h"

#include <cstring>

#include "entity/le_bytes.h"
#include "platform/vecmath.h"
#include "port/fpu.h"

const KindFlagMap KIND_FLAGS_STANDARD = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const KindFlagMap KIND_FLAGS_SHIFTED = {{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}};
const uint8_t KIND_FLAG_TARGETS[17] = {5, 6, 7, 8, 9, 12, 14, 15, 16, 17, 19, 20, 21, 22, 24, 25, 26};

namespace {

// The motion-track block every built-in default copies: maximum 8.0,
// nominal speed 0.0498, gravity 2.0 for the three speed tracks and the
// first six angle tracks; the last three angle tracks have no nominal speed.
TrackConfig defaultTrack(int index)
{
    TrackConfig t = {0x4100, 0x3D4C, 0x4000, 0, 0};
    // fillKindRecordDefaults passes 3 + i for angle track i, so indices 9-11 are angle tracks 6-8.
    if (index >= 9)
        t.nominalSpeed = 0;
    return t;
}

// U32, S32 and F32 all fall to the default width of 4 bytes.
int fileTypeSize(FieldType type)
{
    switch (type) {
    case FieldType::U8:
    case FieldType::S8:
        return 1;
    case FieldType::U16:
    case FieldType::S16:
        return 2;
    default:
        return 4;
    }
}

bool fileTypeSigned(FieldType type)
{
    return type == FieldType::S8 || type == FieldType::S16 || type == FieldType::S32;
}

// Unsigned types zero-extend and signed ones sign-extend, so the byte 0xFF reads as 255 for U8 and
// as -1 for S8. F32 yields the float's raw bit pattern, so float fields move as bits, not
// converted values.
int64_t readFileValue(const uint8_t *bytes, int at, FieldType type)
{
    switch (type) {
    case FieldType::U8:
        return bytes[at];
    case FieldType::S8:
        return (int8_t)bytes[at];
    case FieldType::U16:
        return leU16(bytes, at);
    case FieldType::S16:
        return leS16(bytes, at);
    case FieldType::U32:
    case FieldType::F32:
        return leU32(bytes, at);
    case FieldType::S32:
        return leS32(bytes, at);
    }
    // Reached only for a value outside the enum.
    return 0;
}

// Writes the low n bytes little-endian whatever the sign: -1 as U16 gives FF FF, which is how
// writeKindConfigFile stores empty chain handles.
void writeFileValue(uint8_t *bytes, int at, FieldType type, int64_t value)
{
    int n = fileTypeSize(type);
    for (int i = 0; i < n; i++)
        bytes[at + i] = (uint8_t)((uint64_t)value >> (8 * i));
}

// Reads a member in host byte order through memcpy, so no alignment is needed. Any size other than
// 1, 2 or 4 reads 8 bytes and ignores isSigned.
int64_t readNative(const uint8_t *p, int size, bool isSigned)
{
    switch (size) {
    case 1:
        return isSigned ? (int64_t) * (const int8_t *)p : (int64_t) * (const uint8_t *)p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return isSigned ? (int64_t)(int16_t)v : (int64_t)v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return isSigned ? (int64_t)(int32_t)v : (int64_t)v;
    }
    default: {
        int64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

// Keeps only the low bytes of the value, so 300 written to a 1-byte member stores 44.
void writeNative(uint8_t *p, int size, int64_t value)
{
    switch (size) {
    case 1:
        *p = (uint8_t)value;
        break;
    case 2: {
        uint16_t v = (uint16_t)value;
        std::memcpy(p, &v, 2);
        break;
    }
    case 4: {
        uint32_t v = (uint32_t)value;
        std::memcpy(p, &v, 4);
        break;
    }
    default:
        std::memcpy(p, &value, 8);
        break;
    }
}

bool hasStdField(const KindFormat &format, uint8_t which)
{
    for (uint32_t i = 0; i < format.fieldCount; i++)
        if (format.fields[i].std == which)
            return true;
    return false;
}

} // namespace

// ---- Record <-> file bytes ----

int kindFieldSize(const KindField &field)
{
    // File bytes of the whole field: the head's 64 U16 elements give 128.
    return fileTypeSize(field.type) * field.count;
}

namespace {

// Calls each(field, file offset, record element, element width) for each
// element of each field that lies wholly inside the format's file record.
template <typename RecordByte, typename Each>
void forEachFileElement(const KindFormat &format, RecordByte *record, Each each)
{
    // A member's element width is nativeSize / count, so a U16 file field held in 4-byte members
    // steps 4 bytes per element in the record and 2 in the file.
    for (uint32_t i = 0; i < format.fieldCount; i++) {
        const KindField &f = format.fields[i];
        int width = fileTypeSize(f.type);
        // A zero count would divide by zero below. A field that runs past recordBytes would read
        // or write beyond the record's bytes, so both are skipped whole.
        if (f.count == 0 || (uint32_t)f.fileOffset + (uint32_t)(width * f.count) > format.recordBytes)
            continue;
        int element = (int)(f.nativeSize / f.count);
        for (int k = 0; k < f.count; k++)
            each(f, f.fileOffset + k * width, record + f.nativeOffset + k * element, element);
    }
}

} // namespace

// Each file value is read with its file type's sign, then cut to the member's width.
void decodeKindRecord(const KindFormat &format, const uint8_t *bytes, void *record)
{
    forEachFileElement(format, static_cast<uint8_t *>(record),
                       [bytes](const KindField &f, int offset, uint8_t *native, int element) {
                           writeNative(native, element, readFileValue(bytes, offset, f.type));
                       });
}

// The member is read with the file type's signedness, so an S16 field held in a 4-byte member with
// value -2 is written as FE FF.
void encodeKindRecord(const KindFormat &format, const void *record, uint8_t *bytes)
{
    forEachFileElement(format, static_cast<const uint8_t *>(record),
                       [bytes](const KindField &f, int offset, const uint8_t *native, int element) {
                           writeFileValue(bytes, offset, f.type, readNative(native, element, fileTypeSigned(f.type)));
                       });
}

namespace {

// Calls copy(field, record element, target element, record width, target
// width) for each element of each field the entity keeps; storing (target
// to record) passes over the fields that are only applied.
template <typename RecordByte, typename TargetByte, typename Copy>
void forEachCopiedElement(const KindFormat &format, RecordByte *record, TargetByte *target, bool storing, Copy copy)
{
    // Unlike the file walk, this has no recordBytes bound; record and target element widths come
    // from dividing each size by count.
    for (uint32_t i = 0; i < format.fieldCount; i++) {
        const KindField &f = format.fields[i];
        if (f.copy == FieldCopy::NONE || (storing && f.copy == FieldCopy::APPLY) || f.count == 0)
            continue;
        int recordWidth = (int)(f.nativeSize / f.count), targetWidth = (int)(f.targetSize / f.count);
        for (int k = 0; k < f.count; k++)
            copy(f, record + f.nativeOffset + k * recordWidth, target + f.targetOffset + k * targetWidth, recordWidth,
                 targetWidth);
    }
}

} // namespace

// COLOUR reads one record byte whatever the element width, so 255 becomes 1.0. PACKED_SM reads the
// element unsigned before unpacking. VALUE keeps the file type's sign while widening or narrowing
// to the target width.
void copyFieldsToTarget(const KindFormat &format, const void *record, void *target)
{
    forEachCopiedElement(format, static_cast<const uint8_t *>(record), static_cast<uint8_t *>(target), false,
                         [](const KindField &f, const uint8_t *src, uint8_t *dst, int in, int out) {
                             float value;
                             switch (f.copy) {
                             case FieldCopy::COLOUR:
                                 value = (float)*src * COLOUR_SCALE;
                                 std::memcpy(dst, &value, sizeof value);
                                 break;
                             case FieldCopy::PACKED_SM:
                                 value = unpackFloatSM((uint16_t)readNative(src, in, false));
                                 std::memcpy(dst, &value, sizeof value);
                                 break;
                             default:
                                 writeNative(dst, out, readNative(src, in, fileTypeSigned(f.type)));
                                 break;
                             }
                         });
}

// The inverse of copyFieldsToTarget. COLOUR scales the float by 255 and passes it through
// truncToInt into one byte. PACKED_SM writes packFloatSM's result at the record width. APPLY
// fields never reach here.
void copyFieldsToRecord(const KindFormat &format, const void *target, void *record)
{
    forEachCopiedElement(format, static_cast<uint8_t *>(record), static_cast<const uint8_t *>(target), true,
                         [](const KindField &f, uint8_t *dst, const uint8_t *src, int out, int in) {
                             float value;
                             switch (f.copy) {
                             case FieldCopy::COLOUR:
                                 std::memcpy(&value, src, sizeof value);
                                 *dst = (uint8_t)truncToInt(value * 255.0f);
                                 break;
                             case FieldCopy::PACKED_SM:
                                 std::memcpy(&value, src, sizeof value);
                                 writeNative(dst, out, packFloatSM(value));
                                 break;
                             default:
                                 writeNative(dst, out, readNative(src, in, fileTypeSigned(f.type)));
                                 break;
                             }
                         });
}

// Returns the first entry whose name matches exactly, or nullptr; name must not be null since it
// goes straight to strcmp.
const KindField *findKindField(const KindFormat &format, const char *name)
{
    for (uint32_t i = 0; i < format.fieldCount; i++)
        if (std::strcmp(format.fields[i].name, name) == 0)
            return &format.fields[i];
    return nullptr;
}

void fillKindRecordDefaults(const KindFormat &format, KindConfig *record)
{
    // A format with only STD_TRACKS gets the track defaults but not the scale, since its record
    // has no scale in the file. Nothing else in the record is touched.
    bool head = hasStdField(format, STD_HEAD);
    if (head || hasStdField(format, STD_TRACKS)) {
        for (int i = 0; i < 3; i++)
            record->head.speedTracks[i] = defaultTrack(i);
        for (int i = 0; i < 9; i++)
            record->head.angleTracks[i] = defaultTrack(3 + i);
    }
    if (head)
        record->head.scale[0] = record->head.scale[1] = record->head.scale[2] = PACKED_ONE;
    // The first five map entries are bits 0-4 in both shared maps, so either clears kindFlags bits
    // 0, 1 and 3 and sets bits 2 and 4.
    if (format.flagMap != nullptr) {
        // Entity bits 7 and 9 on, 5, 6 and 8 off.
        const uint8_t *source = format.flagMap->source;
        record->tail.kindFlags &= ~((1u << source[0]) | (1u << source[1]) | (1u << source[3]));
        record->tail.kindFlags |= (1u << source[2]) | (1u << source[4]);
    }
}

// ---- Writing configuration files ----

std::vector<uint8_t> writeKindConfigFile(const KindFormat &format, const void *record,
                                         const std::vector<uint8_t> &objectChunk,
                                         const std::vector<uint8_t> &entityChunk)
{
    // Eight header bytes plus the record, zero-filled, so file bytes no field covers stay zero.
    std::vector<uint8_t> out(8 + format.recordBytes, 0);
    writeFileValue(out.data(), 0, FieldType::U32, format.tag);
    writeFileValue(out.data(), 4, FieldType::U32, format.version);
    encodeKindRecord(format, record, out.data() + 8);
    // Chain handles are rebuilt by the loader; the file holds none. The
    // record counts the records of the chunks written with it.
    auto chunkCount = [](const std::vector<uint8_t> &chunk) {
        return chunk.size() >= 12 ? readFileValue(chunk.data(), 8, FieldType::U32) : int64_t{0};
    };
    // Runs after encoding so these values replace whatever the record held. A chunk's record count
    // is its u32 at byte 8, or 0 when the chunk is shorter than 12 bytes. The entity-slot handle
    // is set to -1 even when the kind has no entity slots, but its count only when it has them.
    for (uint32_t i = 0; i < format.fieldCount; i++) {
        const KindField &f = format.fields[i];
        if (f.std == STD_OBJECT_SLOTS || f.std == STD_ENTITY_SLOTS)
            writeFileValue(out.data() + 8, f.fileOffset, f.type, -1);
        else if (f.std == STD_OBJECT_SLOT_COUNT)
            writeFileValue(out.data() + 8, f.fileOffset, f.type, chunkCount(objectChunk));
        else if (f.std == STD_ENTITY_SLOT_COUNT && format.hasEntitySlots)
            writeFileValue(out.data() + 8, f.fileOffset, f.type, chunkCount(entityChunk));
    }
    // The object chunk always follows the record; a non-empty entity chunk is dropped when the
    // format has no entity slots.
    out.insert(out.end(), objectChunk.begin(), objectChunk.end());
    if (format.hasEntitySlots)
        out.insert(out.end(), entityChunk.begin(), entityChunk.end());
    return out;
}
