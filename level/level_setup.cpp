// The level manager's arena (sized from its count record and carved once),
// the state creation gives the level object, its defaults and shutdown.
#include "level/level.h"
#include "level/level_display.h"

#include "level/level_local.h"
#include "level/instances.h"
#include "level/level_grid.h"
#include "level/online_scores.h"
#include "level/input_recording.h"
#include "level/instance_runtime.h"

#include "console/console.h"
#include "engine/scene.h"
#include "platform/math_tables.h"
#include "platform/input.h"
#include "platform/mysql_binding.h"
#include "port/glfw2.h"
#include "sound/sound_layer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Built-in nicknames of the default high-score table.
const char *const DEFAULT_NICKNAMES[HIGH_SCORE_ROWS] = {"DROVEK", "BRICK", "BALL", "BAR", "PADDLE",
                                                        "WALL", "BOUNCE", "SPIN", "LASER", "ACE"};

uintptr_t alignUp(uintptr_t p, uintptr_t to)
{
    return (p + to - 1) & ~(to - 1);
}

// Carves the arrays from the arena in their order. Every start is rounded
// up, never down, so nothing lies before the base; the alignment costs at
// most 31 bytes and the fixed parts (16 spare grid cells, the grid's list
// record and pointer slot) 212, which the 245 of the size formula covers.
// The grid editor's clipboard and height pictures follow, with their own
// alignment slack. 0 when the arrays do not fit in the granted size.
int layOutLevelArena(LevelManager *level, const LevelManagerCounts &c)
{
    if (c.base == nullptr)
        return 0;
    uintptr_t start = reinterpret_cast<uintptr_t>(c.base);
    uintptr_t p = alignUp(start, 16);
    uintptr_t grid = p;
    p += ((uint64_t)c.gridCells + 16) * 12;
    uintptr_t instances = p = alignUp(p, 16);
    p += (uint64_t)c.maxInstances * INSTANCE_RECORD_SIZE;
    uintptr_t list = p = alignUp(p, 4);
    p += 12;
    uintptr_t slot = p = alignUp(p, alignof(uint8_t *));
    p += sizeof(uint8_t *);
    uintptr_t blocks = p = alignUp(p, 4);
    p += (uint64_t)c.maxBlocks * 16;
    uintptr_t descs = p = alignUp(p, 4);
    p += (uint64_t)c.blockDescCount * 40;
    uintptr_t streams = p = alignUp(p, 4);
    p += 3ull * c.recordingSets * 44;
    uintptr_t sets = p = alignUp(p, 4);
    p += (uint64_t)c.recordingSets * 72;
    uintptr_t scratch = p = alignUp(p, 4);
    p += c.scratchBytes;
    uintptr_t clipboard = p = alignUp(p, 16);
    p += ((uint64_t)c.gridCells + 16) * 12;
    uintptr_t heights = p;
    p += HEIGHT_PICTURE_SLOTS * ((uint64_t)c.gridCells + 16);
    if (p - start > c.size)
        return 0;
    level->gridCells = reinterpret_cast<uint8_t *>(grid);
    level->instanceTable = reinterpret_cast<uint8_t *>(instances);
    level->gridList = reinterpret_cast<uint8_t *>(list);
    level->gridListSlot = reinterpret_cast<uint8_t **>(slot);
    level->blockTable = reinterpret_cast<uint8_t *>(blocks);
    level->blockDescTable = reinterpret_cast<uint8_t *>(descs);
    level->recordingStreams = reinterpret_cast<uint8_t *>(streams);
    level->recordingSets = reinterpret_cast<uint8_t *>(sets);
    level->scratchArea = reinterpret_cast<uint8_t *>(scratch);
    level->gridEditBuffer = reinterpret_cast<void *>(clipboard);
    level->heightPictureData = reinterpret_cast<uint8_t *>(heights);
    memset(level->gridList, 0, 12);
    *level->gridListSlot = nullptr;
    memset(level->recordingStreams, 0, 3ull * c.recordingSets * 44);
    memset(level->recordingSets, 0, (size_t)c.recordingSets * 72);
    return 1;
}

// Sine and cosine of a quarter-turn multiple, halved, from the shared table.
void halfAngle(int quarterTurns, float *s, float *c)
{
    // Half of quarterTurns x 90 degrees, in 4096ths of a turn.
    int angle = (quarterTurns * 512) & (SINE_TABLE_SIZE - 1);
    *s = sineTable[angle];
    *c = sineTable[(angle + 1024) & (SINE_TABLE_SIZE - 1)];
}

void quatProduct(float out[4], const float a[4], const float b[4])
{
    // (x, y, z, w) Hamilton product a * b.
    float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void rotationEntry(Mat4 &m, int a, int b, int c)
{
    float s, co;
    halfAngle(a, &s, &co);
    float qx[4] = {s, 0, 0, co};
    halfAngle(b, &s, &co);
    float qy[4] = {0, s, 0, co};
    halfAngle(-c, &s, &co);
    float qz[4] = {0, 0, s, co};
    float t[4], q[4];
    quatProduct(t, qx, qy);
    quatProduct(q, t, qz);
    float x = q[0], y = q[1], z = q[2], w = q[3];
    float n = x * x + y * y + z * z + w * w;
    float k = n != 0.0f ? 2.0f / n : 0.0f;
    float *e = m.m;
    e[0] = 1 - k * (y * y + z * z);
    e[1] = k * (x * y - w * z);
    e[2] = k * (x * z + w * y);
    e[3] = 0;
    e[4] = k * (x * y + w * z);
    e[5] = 1 - k * (x * x + z * z);
    e[6] = k * (y * z - w * x);
    e[7] = 0;
    e[8] = k * (x * z - w * y);
    e[9] = k * (y * z + w * x);
    e[10] = 1 - k * (x * x + y * y);
    e[11] = 0;
    e[12] = e[13] = e[14] = 0;
    e[15] = 1;
}

// Player 1 on the first joystick present among 0 to 14 (joystick 0 when
// none is), player 2 on the mouse; the other entities keep their devices.
void bindScannedJoystick(LevelManager *level)
{
    int found = 0;
    for (int j = 0; j < 15; j++)
        if (glfwGetJoystickParam(GLFW_JOYSTICK_1 + j, GLFW_PRESENT)) {
            found = j;
            break;
        }
    InputDevice *joystick = getInputDevice(INPUT_JOYSTICK, found + 1);
    if (joystick != nullptr) {
        level->input1 = joystick;
        level->inputType[0] = INPUT_JOYSTICK;
    }
    InputDevice *mouse = getInputDevice(INPUT_MOUSE, 2);
    if (mouse != nullptr) {
        level->input2 = mouse;
        level->inputType[1] = INPUT_MOUSE;
    }
}

} // namespace

uint32_t levelManagerArenaSize(const LevelManagerCounts &c)
{
    uint64_t size = (uint64_t)c.scratchBytes + 12ull * c.gridCells + 40ull * c.blockDescCount +
                    (uint64_t)INSTANCE_RECORD_SIZE * c.maxInstances + 16ull * c.maxBlocks + 204ull * c.recordingSets + 245;
    size += levelEditorArenaSize(c);
    return size > UINT32_MAX ? UINT32_MAX : (uint32_t)size;
}

uint64_t levelEditorArenaSize(const LevelManagerCounts &c)
{
    // A clipboard of the whole grid, the four height-picture slots of a
    // grid's cell count in bytes each, and 15 bytes to align the clipboard.
    return (12ull + HEIGHT_PICTURE_SLOTS) * ((uint64_t)c.gridCells + 16) + 15;
}

int computeLevelManagerArena(LevelManagerCounts *counts)
{
    if (counts == nullptr)
        return 0;
    counts->size = levelManagerArenaSize(*counts);
    return 1;
}

int setLevelManagerCounts(LevelManager *level, LevelManagerCounts *counts)
{
    if (counts == nullptr || level == nullptr)
        return 0;
    level->levelCounts = *counts;
    level->maxInstances = counts->maxInstances;
    level->maxBlocks = counts->maxBlocks;
    level->blockEntryCount = 2 * counts->maxBlocks;
    level->blockDescCount = counts->blockDescCount;
    level->gridCellCapacity = counts->gridCells + 16;
    level->recordingSetCount = counts->recordingSets;
    level->recordingStreamCount = 3 * counts->recordingSets;
    level->scratchBytes = counts->scratchBytes;
    level->gameType = GAME_ONE_PLAYER;
    // The start-up has put the granted budget into the record; the level's
    // copy keeps it, the caller's record gets the size the counts need.
    counts->size = levelManagerArenaSize(*counts);
    return 1;
}

int createLevelManager(LevelManager *level, LevelManagerCounts *counts)
{
    if (counts == nullptr || level == nullptr)
        return 0;
    // The client library is bound at every start; the online table is
    // used only with connection settings (online.cfg), so without them no
    // server is ever asked.
    level->databaseBound = loadMySqlClient() ? 1 : 0;
    if (!level->databaseBound) {
        fputs("\nMySqlClient has not been wrapped correctly", stdout);
        fflush(stdout);
    }
    installInputRecordingOps();
    registerInstanceSeams();
    registerLevelDisplaySeams();
    level->blockScenes[0] = level->blockScenes[1] = -1;
    level->blockScenes[0] = znNewScene();
    level->blockScenes[1] = znNewScene();

    level->levelCounts = *counts;
    const LevelManagerCounts &c = *counts;
    uint8_t *base = c.base;
    level->arenaBase = base;
    if (!layOutLevelArena(level, c)) {
        // No arena, or too small a grant: nothing is laid out.
        level->gridCells = level->instanceTable = level->blockTable = nullptr;
        level->blockDescTable = level->recordingStreams = level->recordingSets = nullptr;
        level->scratchArea = level->gridList = nullptr;
        level->gridListSlot = nullptr;
        level->gridEditBuffer = nullptr;
        level->heightPictureData = nullptr;
    }
    resetLevelData(level);

    level->inputSetupMode = 0;
    level->demoCaption[0] = '\0';
    level->levelFlags = LEVEL_INITIAL_FLAGS;
    level->demoCaptionTimer = 0;
    level->gridModeWords[0] = 0;
    level->gridModeWords[1] = 1;
    level->playerSlotsPresent = 1;
    level->trackedInstance = -1;
    memset(&level->banner, 0, sizeof(level->banner));

    level->scratchCursor = level->scratchArea;
    level->scratchUsed = 0;
    level->flags &= ~LEVEL_ENTITY_PLAYBACK;
    level->instanceWindowCursor = 0;
    level->editingWord = 0;
    level->inputFreeze = 0;

    level->playerScore[0] = level->playerScore[1] = 0;
    level->chargeCounter = 0;
    level->playerCounterA[0] = level->playerCounterA[1] = 0;
    level->playerCounterB[0] = level->playerCounterB[1] = 0;
    level->highScoresSaved = 0;
    level->nameEntryRow[0] = level->nameEntryRow[1] = NO_NAME_ENTRY;
    level->playerLives[0] = level->playerLives[1] = 0;
    level->currentPlayer = 0;
    return 1;
}

void setLevelDefaults(LevelManager *level)
{
    if (level == nullptr)
        return;
    if (level->inputSetupMode == 0) {
        setLevelInputDevice(level, INPUT_KEYBOARD, 1);
        setLevelInputDevice(level, INPUT_MOUSE, 2);
    } else if (level->inputSetupMode == 1) {
        bindScannedJoystick(level);
    }
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++)
            for (int c = 0; c < 4; c++)
                rotationEntry(level->rotationMatrices[a * 16 + b * 4 + c], a, b, c);
    level->musicMuted = 0;
    level->gammaPercent = 100;
    level->highlightSwitch = 1;
    level->volumeScale[0] = 1.0f;
    level->volumeScale[1] = 0.75f;
    level->volumeScale[2] = 1.0f;
    for (int channel = 0; channel < 3; channel++)
        setSoundVolume(127, channel);
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
        HighScoreRow &row = level->highScores.rows[i];
        row.score = (uint32_t)(10000 - 1000 * i);
        row.level = 1;
        memset(row.name, 0, sizeof(row.name));
        snprintf(row.name, sizeof(row.name), "%s", DEFAULT_NICKNAMES[i]);
    }
    level->previousFocusEntity = nullptr;
    level->recordingOn = level->replayOn = 0;
    level->recordedInstance = -1;
    level->replayMarker = nullptr;
    level->bestScore = level->highScores.rows[0].score;
    level->scoreToBeat = level->highScores.rows[0].score;
}

void getLevelManagerCounts(LevelManager *level, LevelManagerCounts *out)
{
    if (level != nullptr && out != nullptr)
        *out = level->levelCounts;
}

void destroyLevelManager(LevelManager *level)
{
    if (level == nullptr)
        return;
    freeMySqlClient();
    LevelManager *saved = currentLevel;
    currentLevel = level;
    clearGrid();
    for (int32_t &scene : level->blockScenes) {
        if (scene >= 0)
            znUnloadScene(scene);
        scene = -1;
    }
    clearAllInstances();
    currentLevel = saved;
}
