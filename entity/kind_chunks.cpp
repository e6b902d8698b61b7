#include "entity/kind_chunks.h"

#include <cstring>

#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/le_bytes.h"
#include "entity/slot_pool.h"

namespace {

struct ChunkHeader {
    uint32_t tag;
    uint32_t version;
    uint32_t count;
};

bool readHeader(ZnFile *file, ChunkHeader &h)
{
    uint8_t b[12];
    if (!readExact(file, b, sizeof b))
        return false;
    h.tag = leU32(b, 0);
    h.version = leU32(b, 4);
    h.count = leU32(b, 8);
    return true;
}

// Binds id to a registered controller of the family; an unknown id takes
// the family default's id and function.
ControllerFn bindController(uint16_t &id, int family, const char *fallback)
{
    int index = findControllerById(id, family);
    if (index >= 0)
        return getControllerByIndex(index, family);
    id = getControllerIdByName(fallback, family);
    return getControllerByName(fallback, family);
}

void decodeObjectRecord(ObjectSlot &s, const uint8_t *r, uint32_t version)
{
    char envName[33];
    if (version == 263) {
        s.scaleX = leF32(r, 0);
        s.scaleY = leF32(r, 4);
        s.scaleZ = leF32(r, 8);
        s.scaleW = leF32(r, 12);
        s.parentSlot = leS16(r, 20);
        s.parentNode = leS16(r, 22);
        s.animCount = leU16(r, 40);
        leName(s.sceneName, sizeof s.sceneName, r, 44, 31);
        s.slotFlags = r[75];
        leName(s.maskName, sizeof s.maskName, r, 76, 31);
        s.startAnim = r[107];
        leName(s.scene2Name, sizeof s.scene2Name, r, 108, 32);
        s.rootMark = leS16(r, 140);
        s.envId = leU16(r, 142);
        s.envFn = bindController(s.envId, CTRL_ENV, "ENV_CTRL_DEFAULT");
        return;
    }
    int scaleAt = version == 260 ? 8 : 0;
    s.scaleX = leF32(r, scaleAt);
    s.scaleY = leF32(r, scaleAt + 4);
    s.scaleZ = leF32(r, scaleAt + 8);
    s.scaleW = version == 260 ? 0.0f : leF32(r, 12);
    s.parentSlot = leS16(r, version == 260 ? 4 : 20);
    s.parentNode = leS16(r, version == 260 ? 6 : 22);
    s.animCount = leU16(r, 40);
    leName(s.sceneName, sizeof s.sceneName, r, 44, 31);
    s.slotFlags = r[75];
    leName(s.maskName, sizeof s.maskName, r, 76, 32);
    s.startAnim = 0;
    if (version == 262) {
        leName(envName, sizeof envName, r, 108, 31);
        leName(s.scene2Name, sizeof s.scene2Name, r, 139, 31);
        s.rootMark = leS16(r, 170);
    } else {
        leName(envName, sizeof envName, r, 108, 32);
        leName(s.scene2Name, sizeof s.scene2Name, r, 140, 32);
        s.rootMark = -1;
    }
    if (findControllerByName(envName, CTRL_ENV) >= 0) {
        s.envFn = getControllerByName(envName, CTRL_ENV);
        s.envId = getControllerIdByName(envName, CTRL_ENV);
    } else {
        s.envId = getControllerIdByName("ENV_CTRL_DEFAULT", CTRL_ENV);
        s.envFn = getControllerByName("ENV_CTRL_DEFAULT", CTRL_ENV);
    }
}

void decodeAnimRecord(AnimSlot &s, const uint8_t *r)
{
    for (int i = 0; i < 4; ++i)
        s.pushVector[i] = leF32(r, 4 * i);
    s.bodyNode = leS16(r, 36);
    s.attackNode = leS16(r, 38);
    s.soundFrame = leU16(r, 42);
    s.volumeScale = leF32(r, 44);
    for (int i = 0; i < 3; ++i) {
        s.bodySize[i] = leS16(r, 48 + 2 * i);
        s.attackSize[i] = leS16(r, 54 + 2 * i);
        s.bodyOffset[i] = leS16(r, 134 + 2 * i);
    }
    // The loaded bits belong to the writer's run; nothing is loaded yet.
    s.animFlags = (uint16_t)(leU16(r, 60) & ~(ANIM_LOADED | ANIM_SOUND_LOADED));
    leName(s.animName, sizeof s.animName, r, 64, 31);
    s.childGroup = (int8_t)r[95];
    leName(s.soundName, sizeof s.soundName, r, 96, 31);
    s.ctrlCount = r[127];
    s.attackId = leU16(r, 128);
    s.bodyId = leU16(r, 130);
    s.nodeId = leU16(r, 132);
}

void readVec4(float out[4], const uint8_t *r, int at)
{
    for (int i = 0; i < 4; ++i)
        out[i] = leF32(r, at + 4 * i);
}

void readInt4(int32_t out[4], const uint8_t *r, int at)
{
    for (int i = 0; i < 4; ++i)
        out[i] = leS32(r, at + 4 * i);
}

void decodeEntityRecord(EntitySlot &s, const uint8_t *r, uint32_t version)
{
    readVec4(s.offset, r, 0);
    readVec4(s.childScale, r, 16);
    readInt4(s.childOrientation, r, 32);
    // Offsets of the fields after the three leading vectors, by version.
    int local = -1, links, values, recording, flags, config, kind, target, params;
    if (version == 258) {
        local = 48;
        links = 96, values = 112, recording = 120, flags = 151, config = 152, kind = 183, target = 184, params = 216;
    } else if (version == 257) {
        local = 48;
        links = 64, values = 80, recording = 88, flags = 119, config = 120, kind = 151, target = 152, params = 184;
    } else {
        links = 48, values = 64, recording = 72, flags = 103, config = 104, kind = 135, target = 136, params = 168;
    }
    if (local >= 0)
        readInt4(s.childLocalOrientation, r, local);
    else
        std::memset(s.childLocalOrientation, 0, sizeof s.childLocalOrientation);
    if (version == 258) {
        readVec4(s.velocityStep, r, 64);
        readVec4(s.positionStep, r, 80);
    } else {
        std::memset(s.velocityStep, 0, sizeof s.velocityStep);
        std::memset(s.positionStep, 0, sizeof s.positionStep);
    }
    s.parentSlot = leS16(r, links);
    s.parentNode = leS16(r, links + 2);
    s.chainLink = leS16(r, links + 4);
    for (int i = 0; i < 4; ++i) {
        s.childValues[i] = leS16(r, values + 2 * i);
        s.childParams[i] = leS16(r, params + 2 * i);
    }
    leName(s.recordingName, sizeof s.recordingName, r, recording, 31);
    s.entitySlotFlags = r[flags];
    leName(s.configName, sizeof s.configName, r, config, 31);
    s.childKind = r[kind];
    leName(s.targetName, sizeof s.targetName, r, target, 32);
    // Handles belong to the writer's run; resolution sets them.
    s.configHandle = -1;
    s.recordingHandle = -1;
}

// Where a reader leaves the file: past its whole chunk, or lost inside it
// (its header could not be read or was not its tag, or its data ended
// early), when nothing after it can be found.
enum class ChunkEnd { Passed, Lost };

// Reads a chunk's count records of size bytes (at most RecordMax) into a
// new chain of one pool's slots: each slot is taken, linked after the one
// before, then filled from its record by fill(slot, index, record), which
// reads the record's nested chunks and returns false when the file was lost
// in one. Lost there, the chain keeps the records read whole before that
// one and reading stops: nothing after it can be found. When the pool runs
// out the chain read so far is freed and the remaining records are passed
// over with pass(record), which passes their nested chunks (false: lost).
// A record cut short keeps nothing. Returns the chain's first slot, or -1
// with nothing kept; end says whether the file stands past the chunk.
template <int RecordMax, class Slot, class Fill, class Pass>
int readChain(ZnFile *file, uint32_t count, int size, int (*alloc)(), Slot *(*at)(int),
              int (*freeChain)(int, int, int), Fill fill, Pass pass, ChunkEnd &end)
{
    int first = -1;
    bool keeping = true;
    Slot *prev = nullptr;
    end = ChunkEnd::Lost;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t r[RecordMax];
        bool ok = readExact(file, r, size);
        Slot *s = nullptr;
        int idx = -1;
        if (ok && keeping) {
            idx = alloc();
            s = at(idx);
            if (s == nullptr) {
                keeping = false;
                if (first >= 0)
                    freeChain(first, 0, 1);
                first = -1;
            }
        }
        if (ok && s != nullptr) {
            s->next = -1;
            if (prev != nullptr)
                prev->next = (int16_t)idx;
            else
                first = idx;
            prev = s;
            if (!fill(*s, idx, r))
                return freeChain(first, (int)i, 1);
        } else if (ok) {
            ok = pass(r);
        }
        if (!ok) {
            if (first >= 0)
                freeChain(first, 0, 1);
            return -1;
        }
    }
    end = ChunkEnd::Passed;
    return first;
}

// Passes over count records of size bytes, each handed to pass(record) for
// its nested chunks; false when the data ends first.
template <int RecordMax, class Pass>
bool passRecords(ZnFile *file, uint32_t count, int size, Pass pass)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t r[RecordMax];
        if (!readExact(file, r, size) || !pass(r))
            return false;
    }
    return true;
}

bool noNestedChunk(const uint8_t *) { return true; }
// The object and child chunks stop where their pool runs out.
bool stopReading(const uint8_t *) { return false; }

// A chunk refused for its version or count is passed over by its header: a
// controller record is 12 bytes whatever the version says.
int readCtrlChunk(ZnFile *file, ChunkEnd &end)
{
    ChunkHeader h;
    end = ChunkEnd::Lost;
    if (!readHeader(file, h) || h.tag != CHUNK_CTRL)
        return -1;
    if (h.version != 256 || h.count == 0 || h.count > entityLib.config.ctrlSlots) {
        if (passRecords<CTRL_RECORD_SIZE>(file, h.count, CTRL_RECORD_SIZE, noNestedChunk))
            end = ChunkEnd::Passed;
        return -1;
    }
    return readChain<CTRL_RECORD_SIZE>(
        file, h.count, CTRL_RECORD_SIZE, allocCtrlSlot, ctrlSlotAt, deleteCtrlSlots,
        [](CtrlSlot &s, int idx, const uint8_t *r) {
            s.ctrlId = leU16(r, 8);
            s.fn = bindController(s.ctrlId, CTRL_ANM, "ANM_CTRL_NONE");
            s.indexUsed = (uint16_t)(idx * 2 + 1);
            return true;
        },
        noNestedChunk, end);
}

// An animation record not kept: its controller chunk, when it has one, is
// passed over without being read into slots.
bool passAnimRecord(ZnFile *file, const uint8_t *r)
{
    if (r[127] == 0)
        return true;
    ChunkHeader h;
    return readHeader(file, h) && h.tag == CHUNK_CTRL &&
           passRecords<CTRL_RECORD_SIZE>(file, h.count, CTRL_RECORD_SIZE, noNestedChunk);
}

int readAnimChunk(ZnFile *file, ChunkEnd &end)
{
    ChunkHeader h;
    end = ChunkEnd::Lost;
    if (!readHeader(file, h) || h.tag != CHUNK_ANMS)
        return -1;
    auto pass = [file](const uint8_t *r) { return passAnimRecord(file, r); };
    if (h.count == 0 || h.count > entityLib.config.animSlots) {
        if (passRecords<ANMS_RECORD_SIZE>(file, h.count, ANMS_RECORD_SIZE, pass))
            end = ChunkEnd::Passed;
        return -1;
    }
    return readChain<ANMS_RECORD_SIZE>(
        file, h.count, ANMS_RECORD_SIZE, allocAnimSlot, animSlotAt, deleteAnimSlots,
        [file](AnimSlot &s, int idx, const uint8_t *r) {
            decodeAnimRecord(s, r);
            s.animFlags |= ANIM_USED;
            s.index = (int16_t)idx;
            // A refused controller chunk leaves the slot without controllers
            // and its count as read; reading goes on past that chunk.
            if (s.ctrlCount != 0) {
                ChunkEnd nested;
                s.ctrlChain = (int16_t)readCtrlChunk(file, nested);
                if (nested == ChunkEnd::Lost)
                    return false;
            }
            s.nodeFn = bindController(s.nodeId, CTRL_NODE, "NODE_CTRL_NONE");
            normalizeAnimVolumes(&s);
            s.bodyFn = bindController(s.bodyId, CTRL_BODY, "COL_CTRL_NONE");
            s.attackFn = bindController(s.attackId, CTRL_ATTACK, "COL_CTRL_NONE");
            return true;
        },
        pass, end);
}

} // namespace

int readCtrlSlots(ZnFile *file)
{
    ChunkEnd end;
    return readCtrlChunk(file, end);
}

int readAnimSlots(ZnFile *file)
{
    ChunkEnd end;
    return readAnimChunk(file, end);
}

int readObjectSlots(ZnFile *file)
{
    ChunkHeader h;
    if (!readHeader(file, h) || h.tag != CHUNK_OBJS || h.version < 260 || h.version > 263 || h.count == 0 ||
        h.count > entityLib.config.objectSlots)
        return -1;
    int size = h.version == 263 ? 144 : h.version == 260 ? 172 : 176;
    uint32_t version = h.version;
    ChunkEnd end;
    return readChain<176>(
        file, h.count, size, allocObjectSlot, objectSlotAt, deleteObjectSlots,
        [file, version](ObjectSlot &s, int idx, const uint8_t *r) {
            decodeObjectRecord(s, r, version);
            s.slotFlags |= 1;
            s.index = (int16_t)idx;
            // A refused animation chunk leaves the slot without animations
            // and its count as read; reading goes on past that chunk.
            if (s.animCount != 0) {
                ChunkEnd nested;
                s.animChain = (int16_t)readAnimChunk(file, nested);
                return nested == ChunkEnd::Passed;
            }
            return true;
        },
        stopReading, end);
}

int readEntitySlots(ZnFile *file)
{
    ChunkHeader h;
    if (!readHeader(file, h) || h.tag != CHUNK_ENTI || h.version < 256 || h.version > 258 || h.count == 0 ||
        h.count > entityLib.config.entitySlots)
        return -1;
    int size = h.version == 258 ? 224 : h.version == 257 ? 192 : 176;
    uint32_t version = h.version;
    ChunkEnd end;
    return readChain<ENTI_RECORD_SIZE>(
        file, h.count, size, allocEntitySlot, entitySlotAt, deleteEntitySlots,
        [version](EntitySlot &s, int idx, const uint8_t *r) {
            decodeEntityRecord(s, r, version);
            s.entitySlotFlags |= 1;
            s.index = (int16_t)idx;
            return true;
        },
        stopReading, end);
}

void resolveEntitySlotConfigs(int chain)
{
    for (int k = 0;; ++k) {
        EntitySlot *s = getEntitySlot(chain, k);
        if (s == nullptr)
            return;
        s->configHandle = s->configName[0] != '\0' ? (int16_t)acquireConfig(s->configName, s->childKind) : -1;
        if (s->configHandle < 0)
            s->configHandle = (int16_t)acquireConfig("defaultConfig", s->childKind);
        s->recordingHandle = -1;
        if (s->recordingName[0] != '\0' && levelSeams().loadInputRecording != nullptr)
            s->recordingHandle = (int16_t)levelSeams().loadInputRecording(s->recordingName);
    }
}

void normalizeAnimVolumes(AnimSlot *s)
{
    if (s == nullptr)
        return;
    if (animBodyShape(*s) == SHAPE_NONE && s->bodySize[0] == 100 && s->bodySize[1] == 100 && s->bodySize[2] == 100) {
        s->bodySize[0] = 0;
        s->bodySize[1] = 0;
        s->bodyNode = -1;
    }
    if (animBodyShape(*s) > SHAPE_MESH)
        s->animFlags = (uint16_t)((s->animFlags & ~(7u << 2)) | (SHAPE_MESH << 2));
    if (animAttackShape(*s) > SHAPE_MESH)
        s->animFlags = (uint16_t)((s->animFlags & ~(7u << 5)) | (SHAPE_MESH << 5));
}
