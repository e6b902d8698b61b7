// The ".script" loader: header, descriptor and records, older versions
// converted field by field.
#include "level/instance_script.h"

#include "level/block_sets.h"
#include "level/instances.h"
#include "level/level_local.h"

#include "entity/entity_lib.h"
#include "entity/le_bytes.h"
#include "fs/filename.h"
#include "fs/filesystem.h"

#include <cstdio>
#include <cstring>

namespace {

// Size of the path buffer that levelFilePath fills.
constexpr int PATH_BYTES = 1024;

void readFloats(float out[4], const uint8_t *p, int at)
{
    // Four little-endian floats at a 4-byte stride from the offset.
    for (int k = 0; k < 4; k++)
        out[k] = leF32(p, at + 4 * k);
}

void readLinks(int16_t out[4], const uint8_t *p, int at)
{
    for (int k = 0; k < 4; k++)
        out[k] = leS16(p, at + 2 * k);
}

bool isZeroQuat(const float q[4])
{
    // An all-zero quaternion is treated as unset and replaced by identity.
    return q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f;
}

void cutAtLastDot(char *name)
{
    // Drops an extension from the last dot on. A name with no dot is left whole.
    char *dot = strrchr(name, '.');
    if (dot != nullptr)
        *dot = '\0';
}

// A version-269 record from its file bytes, current fields from the start.
void readCurrentRecord(InstanceRecord *r, const uint8_t *p)
{
    // Offsets in the 269 layout: position at 0, local orientation at 32, orientation at 48. Names
    // are 15 bytes at 117 and 16 at 132. Bytes 16-31 and 64-95 are not read.
    readFloats(r->startPosition, p, 0);
    readFloats(r->startLocalOrientation, p, 32);
    readFloats(r->startOrientation, p, 48);
    r->kind = leU16(p, 96);
    r->configHandle = leS16(p, 98);
    readLinks(r->startLinks, p, 100);
    r->startFlags = leU16(p, 108);
    r->state = p[116];
    leName(r->configName, sizeof r->configName, p, 117, 15);
    leName(r->recordingName, sizeof r->recordingName, p, 132, 16);
    r->reserved[0] = p[158];
    r->reserved[1] = p[159];

    // The current copies start from the start values, after zero quaternions have become identity.
    memcpy(r->position, r->startPosition, sizeof r->position);
    if (isZeroQuat(r->startOrientation))
        setIdentityQuat(r->startOrientation);
    memcpy(r->orientation, r->startOrientation, sizeof r->orientation);
    if (isZeroQuat(r->startLocalOrientation))
        setIdentityQuat(r->startLocalOrientation);
    memcpy(r->localOrientation, r->startLocalOrientation, sizeof r->localOrientation);
    // No entity and no bound recording yet; resolveRecords binds recordings later.
    r->entity = nullptr;
    r->recording = -1;
    memcpy(r->links, r->startLinks, sizeof r->links);
    r->flags = r->startFlags;
}

// A version-266 to 268 record: the fields it has; configHandle, reserved
// bytes and state bits 2-7 keep what the table held.
void convertOldRecord(InstanceRecord *r, const uint8_t *p)
{
    // The old layout has orientation at 32 and no local orientation, so both local quaternions
    // become identity. Zero quaternions are kept as read.
    readFloats(r->startPosition, p, 0);
    memcpy(r->position, r->startPosition, sizeof r->position);
    readFloats(r->startOrientation, p, 32);
    memcpy(r->orientation, r->startOrientation, sizeof r->orientation);
    setIdentityQuat(r->startLocalOrientation);
    setIdentityQuat(r->localOrientation);
    r->kind = leU16(p, 96);
    readLinks(r->startLinks, p, 100);
    memcpy(r->links, r->startLinks, sizeof r->links);
    r->startFlags = r->flags = leU16(p, 108);
    // Only state bits 0-1 come from the file.
    r->state = (uint8_t)((r->state & ~3u) | (p[116] & 3u));
    leName(r->configName, sizeof r->configName, p, 117, 15);
    // Old names carry an extension, which is cut here.
    cutAtLastDot(r->configName);
    leName(r->recordingName, sizeof r->recordingName, p, 132, 16);
    cutAtLastDot(r->recordingName);
    r->entity = nullptr;
    r->recording = -1;
}

int recordsToRead(LevelManager *level)
{
    // A count of zero or less reads nothing. A larger count is capped at maxInstances.
    int32_t count = level->script.instancesInUse;
    if (count <= 0)
        return 0;
    return (uint32_t)count < level->maxInstances ? count : (int)level->maxInstances;
}

void resolveRecords(void)
{
    // Configs are resolved for every record, then recordings are bound.
    resolveAllInstanceConfigs();
    bindAllInstanceRecordings();
}

} // namespace

int readScriptRecords(ZnFile *file)
{
    LevelManager *level = currentLevel;
    if (level == nullptr || file == nullptr)
        return 0;
    int n = recordsToRead(level);
    // An empty script succeeds without reading anything.
    if (n == 0)
        return 1;
    // Checked before the table is touched: a file that ends early changes nothing.
    int64_t need = (int64_t)n * SCRIPT_RECORD_BYTES;
    if ((int64_t)znFileSize(file) - znFileTell(file) < need)
        return 0;
    uint8_t bytes[SCRIPT_RECORD_BYTES];
    auto *table = reinterpret_cast<InstanceRecord *>(level->instanceTable);
    for (int i = 0; i < n; i++) {
        if (!readExact(file, bytes, sizeof bytes))
            return 0;
        readCurrentRecord(&table[i], bytes);
    }
    resolveRecords();
    return 1;
}

int loadScript(const char *name)
{
    LevelManager *level = currentLevel;
    if (name == nullptr || level == nullptr || level->instanceTable == nullptr)
        return 0;
    char path[PATH_BYTES];
    if (!levelFilePath(path, sizeof path, name, ".script"))
        return 0;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;

    uint8_t head[LEVEL_DATA_HEADER_BYTES + SCRIPT_DESCRIPTOR_BYTES];
    // Both magic words must match, and the version may not be above SCRIPT_VERSION.
    if (!readExact(file, head, sizeof head) || leU32(head, 0) != LEVEL_MAGIC_FC ||
        leU32(head, 4) != LEVEL_MAGIC_FA || leU32(head, 8) > SCRIPT_VERSION) {
        znFileClose(file);
        return 0;
    }
    uint32_t version = leU32(head, 8);
    int32_t count = leS32(head, 12);
    // Versions 266 and 267 use the old record size. 268 and every other version use the current
    // size.
    int recordBytes = version == 268 ? SCRIPT_RECORD_BYTES
                      : (version == 266 || version == 267) ? SCRIPT_OLD_RECORD_BYTES
                                                           : SCRIPT_RECORD_BYTES;
    int n = count <= 0 ? 0 : ((uint32_t)count < level->maxInstances ? count : (int)level->maxInstances);
    // The whole record block must be there before anything is kept.
    if ((int64_t)znFileSize(file) - znFileTell(file) < (int64_t)n * recordBytes) {
        znFileClose(file);
        return 0;
    }

    // The descriptor changes only after the header and size checks pass. readScriptRecords reads
    // instancesInUse set here.
    LevelScriptDesc &desc = level->script;
    desc.instancesInUse = count;
    desc.reserved = leU32(head, 16);
    size_t nameLength = strnlen(name, sizeof desc.loadedScriptName - 1);
    memcpy(desc.loadedScriptName, name, nameLength);
    // The name is truncated to fit and always terminated.
    desc.loadedScriptName[nameLength] = '\0';

    int result = 1;
    if (version >= 266 && version <= 268) {
        uint8_t bytes[SCRIPT_OLD_RECORD_BYTES];
        auto *table = reinterpret_cast<InstanceRecord *>(level->instanceTable);
        for (int i = 0; i < n && result; i++) {
            // Stops at the first short read. Records already converted stay in the table, and
            // resolveRecords is skipped.
            if (!readExact(file, bytes, recordBytes))
                result = 0;
            else
                convertOldRecord(&table[i], bytes);
        }
        if (result)
            resolveRecords();
    } else {
        // Versions outside 266-268 go through the current-layout reader, which repeats the size
        // check against the count just stored.
        result = readScriptRecords(file);
    }
    znFileClose(file);
    return result;
}
