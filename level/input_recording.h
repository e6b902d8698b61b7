// Input recordings: demo files (".keyb", ".joy1", ".joy2" in the demos
// folder) replayed into an entity's two pads and the keyboard, one fixed
// step at a time. Loaded files are streams shared by name with a use count;
// a recording set binds the three streams of one recording. Sets, streams
// and the data area live in the current level's arena.
#pragma once

#include <cstdint>

#include "level/level.h"

struct PadState;

constexpr uint32_t RECORDING_MAGIC = 0xCACACACAu;
constexpr uint32_t RECORDING_VERSION = 256;
constexpr int RECORDING_HEADER_BYTES = 24;
constexpr int RECORDING_PAD_CHUNK_BYTES = 16;
constexpr int RECORDING_FOLDER = 9; // the demos data folder
constexpr uint32_t ENTITY_RECORDING_RUNNING = 1u << 27;

// Rows of a set: the two pads and the keyboard.
enum : int { RECORDING_JOY1 = 0, RECORDING_JOY2 = 1, RECORDING_KEYB = 2 };

// One loaded file (44 bytes, the arena's stream slot).
struct InputStream {
    uint32_t chunkCount;   // chunks after the first
    uint32_t dataLength;   // bytes of chunk data
    uint32_t dataOffset;   // where the data starts in the recording data area
    char name[31];         // base name and extension
    uint8_t flags;         // bit 0 loaded, bits 1-3 stream flags, bits 4-7 use count
};
static_assert(sizeof(InputStream) <= 44, "the level arena sizes stream slots");

// A recording set (at most 72 bytes, the arena's set slot).
struct InputRecording {
    uint32_t framesLeft[3];  // joy1, joy2, keyboard
    uint32_t chunksRead[3];
    uint32_t dataOffset[3];  // of the next chunk within the stream's data
    int16_t stream[3];       // -1 none
    int16_t axes[6];         // axis k of row r at 2k + r
    uint32_t buttons[2];
    uint16_t flags;          // bit 0 used, bit 1 no keyboard replay, bits 2-15 key count
};
static_assert(sizeof(InputRecording) <= 72, "the level arena sizes recording sets");

constexpr uint16_t RECORDING_SET_USED = 0x1;
constexpr uint16_t RECORDING_NO_KEYBOARD = 0x2;

// A set index or -1: the name's optional ".keyb" and its ".joy1" and ".joy2"
// files, loaded into a free set. Any failure leaves nothing claimed.
int loadInputRecording(const char *name);
void releaseInputRecording(int set);
void restartInputRecording(Entity *entity, int set);
void stepInputRecording(Entity *entity, int set);
void stopInputRecording(Entity *entity, int set);
void updatePadEdgesAndMasks(PadState *pad);

// Slot services.
int findFreeRecordingSet(void);
void clearRecordingSets(void);
int findInputStream(const char *name);
int findFreeInputStream(void);
void releaseInputStream(int stream);
void clearInputStreams(void);
// A block of n bytes at the end of the data area, or nullptr when full.
uint8_t *allocRecordingData(uint32_t n);
void freeRecordingData(int stream);
// Read the next chunk of a row; 0 when it does not lie inside the stream's
// data (the row then has nothing more to play).
int readKeyChunk(int set);
int readPadChunk(int set, int row);

// Records of the current level (nullptr outside the table).
InputRecording *getRecordingSet(int set);
InputStream *getInputStream(int stream);
const uint8_t *inputStreamData(int stream);

// The entity-side forms the instance services call: the entity's own set.
void stepEntityRecording(Entity *entity);
void updateEntityPadEdges(Entity *entity);
// Installs the recording operations into the instance services.
void installInputRecordingOps(void);
