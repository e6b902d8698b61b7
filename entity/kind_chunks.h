// The tagged chunks of kind configuration files: 'OBJS' object slots, each
// followed by its 'ANMS' animation slots, each followed by its 'CTRL'
// controller entries, and 'ENTI' child-entity records. Records are read
// field by field from their 32-bit layouts; older versions are converted.
#pragma once

#include <cstdint>

struct ZnFile;
struct AnimSlot;

constexpr uint32_t CHUNK_OBJS = 0x4F424A53;
constexpr uint32_t CHUNK_ANMS = 0x414E4D53;
constexpr uint32_t CHUNK_CTRL = 0x4354524C;
constexpr uint32_t CHUNK_ENTI = 0x454E5449;

constexpr uint32_t OBJS_RECORD_SIZE = 144;
constexpr uint32_t ANMS_RECORD_SIZE = 144;
constexpr uint32_t CTRL_RECORD_SIZE = 12;
constexpr uint32_t ENTI_RECORD_SIZE = 224;

// Each reader returns the handle of a new chain, or -1 with nothing of its
// own kept: a wrong tag, version or count, a short read or an exhausted pool
// fails its chunk. A nested 'ANMS' or 'CTRL' chunk refused for its version,
// count or pool is passed over by its header, leaving its parent slot
// without animations or controllers (its count as read), and the parent's
// next record is read after it. A nested chunk whose header cannot be read
// or has the wrong tag, or whose data ends early, leaves no way to the
// parent's next record: the parent chunk keeps the records read whole
// before that one (-1 when there are none) and reading stops there.
int readObjectSlots(ZnFile *file);
int readAnimSlots(ZnFile *file);
int readCtrlSlots(ZnFile *file);
int readEntitySlots(ZnFile *file);

// Acquires each entity slot's configuration (falling back to the child
// kind's "defaultConfig") and loads its input recording.
void resolveEntitySlotConfigs(int chain);
void normalizeAnimVolumes(AnimSlot *slot);
