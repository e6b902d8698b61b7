// The level object: the root entity (kind 17) that owns the grid, the
// instance table, the players, scores, banners and views, with its arena
// set-up, its per-step sequences and the focus and player views.
#pragma once

#include <cstdint>

#include "entity/entity.h"
#include "platform/vecmath.h"

struct VideoModeInfo;
struct EntityKindDesc;

// The twelve words that size the level manager's arena. Word 11 holds the
// arena's address, so on this host it is a pointer.
struct LevelManagerCounts {
    uint32_t maxInstances;   // instance records, INSTANCE_RECORD_SIZE bytes each
    uint32_t maxBlocks;      // blocks, 16 bytes each in the block table
    uint32_t blockDescCount; // 40-byte block groups
    uint32_t reserved3;
    uint32_t reserved4;
    uint32_t gridCells;      // 12 bytes each, 16 more reserved
    uint32_t recordingSets;  // a 72-byte set and three 44-byte streams each
    uint32_t scratchBytes;
    uint32_t reserved8;
    uint32_t reserved9;
    uint32_t size;           // arena size, then the budget granted
    uint8_t *base;           // arena base
};

// Bits of `levelFlags`.
enum : uint32_t {
    LEVEL_FLAG_CELL_MARKERS = 0x1,
    LEVEL_FLAG_EDIT_VOLUMES = 0x2, // also: the grid shows the collision blocks
    LEVEL_FLAG_LIGHT_MARKERS = 0x4,
    LEVEL_FLAG_STATS = 0x8,
    LEVEL_FLAG_FOG = 0x10,
    LEVEL_FLAG_ENGINE_STATE0 = 0x20,
    LEVEL_FLAG_CELL_LIGHTS = 0x20, // the same bit: the grid binds the cells' lights
    LEVEL_FLAG_ENGINE_STATE1 = 0x40,
    LEVEL_FLAG_RENDER_STATE13 = 0x80,
    LEVEL_FLAG_EDIT_VIEW_VOLUMES = 0x100,
    LEVEL_FLAG_BILLBOARDS = 0x200, // billboards and the focus camera's follow-box marker
    LEVEL_FLAG_EDIT_AXIS = 0x400,  // the edit camera's axis marker
    LEVEL_FLAG_FADE = 0x800,
    LEVEL_FLAG_START = 0x1000,
    LEVEL_FLAG_EXIT = 0x2000,
    LEVEL_FLAG_BANNER = 0x4000,
    LEVEL_FLAG_TABLE = 0x8000,
    LEVEL_FLAG_SELECTION_MARKER = 0x10000,
    LEVEL_FLAG_DEBUG_MARKER = 0x100000,
    LEVEL_FLAG_RELEASING = 0x1000000,
    LEVEL_FLAG_PAUSE = 0x2000000,
    LEVEL_FLAG_GAME_WON = 0x4000000,
};
// Bits 21-22 of `levelFlags`: 1 draws the block palette in the reduced
// display path.
constexpr uint32_t LEVEL_PALETTE_SHIFT = 21;
constexpr uint32_t LEVEL_PALETTE_MASK = 3;
// The two magic words that open the level's own data files (scripts,
// block sets, map blocks).
constexpr uint32_t LEVEL_MAGIC_FC = 0xFCFCFDFDu;
constexpr uint32_t LEVEL_MAGIC_FA = 0xFAFAFBFBu;

constexpr uint32_t LEVEL_INITIAL_FLAGS = 0x140458;

// `levelMode`, bits 1-2 of the level's Entity `flags`.
enum : uint32_t {
    LEVEL_MODE_PLAY = 0,
    LEVEL_MODE_EDIT = 1,
};
constexpr uint32_t LEVEL_ENTITY_PLAYBACK = 1u << 27; // an input recording plays

constexpr int LEVEL_PLAYER_SLOTS = 3;
constexpr int LEVEL_BANNERS = 14; // exit, start, second, table title, ten rows
constexpr int HIGH_SCORE_ROWS = 10;
// A level configuration record in memory (160 bytes in the file; the
// music handle is a pointer here).
constexpr int LEVEL_CONFIG_SIZE = 168;
// An instance record in memory (160 bytes in the file; the bound entity is
// a pointer here).
constexpr uint32_t INSTANCE_RECORD_SIZE = 168;
constexpr uint8_t NO_NAME_ENTRY = 255;

// The loaded instance script.
struct LevelScriptDesc {
    int32_t instancesInUse;
    uint32_t reserved;
    char loadedScriptName[32];
};

// The loaded map block: the settings the level display reads.
struct LevelMapblockDesc {
    float fogColour[4];
    float fogStart;
    float fogEnd;
    float ambientColour[4];
    float clearColour[4];
    int32_t viewCells;
    float jitterScale[2]; // x and y
    char loadedMapblockName[32];
};

// The loaded block set.
struct LevelBlocksDesc {
    float cellSize;
    char loadedBlocksName[32];
    int32_t blockCount;    // blocks of the set, at most 1023
    float inverseCellSize; // 1 / cellSize
    uint8_t groupCount;    // block groups in use
};

// A height picture named by the map block, as the level keeps it loaded:
// its size, its name and where its pixels (one byte each) lie.
constexpr int HEIGHT_PICTURE_SLOTS = 4;
struct HeightPictureSlot {
    uint32_t width, height, depth;
    uint32_t reserved;
    char name[32];
    uint8_t *data;
    uint8_t flags; // bit 0 loaded
};

struct HighScoreRow {
    uint32_t score;
    char name[7];
    uint8_t level;
};

struct HighScoreTable {
    HighScoreRow rows[HIGH_SCORE_ROWS];
};

// Banner timing, in steps.
struct LevelBannerTiming {
    uint32_t tableShow;
    uint32_t bannerShow;
    uint32_t exitFadeLength;
    uint32_t startShow;
    uint32_t startCounter;
    uint32_t startHold;
    uint32_t startHoldCounter;
    uint32_t exitFadeCounter;
    uint32_t exitHold;
    uint32_t exitHoldCounter;
    uint32_t bannerCounter;
    uint32_t bannerHold;
    uint32_t bannerHoldCounter;
    uint32_t tableCounter;
    uint32_t tableHold;
    uint32_t tableHoldCounter;
};

// LevelManager::gameType: who plays the level.
enum : uint32_t {
    GAME_DEMO = 0, // the attract loop's demos: nobody plays
    GAME_ONE_PLAYER = 1,
    GAME_TWO_PLAYERS = 2, // turns alternate, each player with his own lives and bricks
};

struct LevelManager final : Entity {
    int spawn() override;
    int think() override;
    int preFrame() override;
    int testAttack(Entity *other) override;
    int testBody(Entity *other) override;
    int onAttack(Entity *other) override;
    int onBody(Entity *other) override;
    int collideEntity(Entity *other) override;
    int display() override;
    int postThink() override;
    int remove() override;
    int applyConfig(void *config) override;
    int storeConfig(void *config) override;

    LevelScriptDesc script;
    LevelMapblockDesc mapblock;
    LevelBlocksDesc blocks;
    LevelManagerCounts levelCounts;
    uint32_t maxInstances, maxBlocks, blockEntryCount, blockDescCount;
    uint32_t gridCellCapacity;
    uint32_t recordingSetCount, recordingStreamCount, scratchBytes;
    uint8_t *arenaBase;
    uint8_t *gridCells;
    uint8_t *instanceTable;
    uint8_t *recordingSets;
    uint8_t *recordingStreams;
    uint8_t *scratchArea;
    uint8_t *scratchCursor;
    uint32_t scratchUsed;
    uint8_t *gridList;     // the grid's list record
    uint8_t **gridListSlot; // the grid's pointer slot
    int32_t blockScenes[2];
    uint8_t *blockTable;
    void *gridEditBuffer; // the grid editor's clipboard: a whole grid of cells
    int32_t focusNode;
    uint8_t *blockDescTable;
    uint32_t editPickTiming[5];
    uint32_t highlightSwitch;
    uint32_t musicMuted;
    uint32_t editingWord;
    uint32_t inputFreeze;
    Entity *focusEntity;
    Entity *playerSlotEntity[LEVEL_PLAYER_SLOTS];
    Entity *previousFocusEntity;
    Entity *editCamera;
    Entity *editCursor;
    Mat4 slotModelview[LEVEL_PLAYER_SLOTS];
    Mat4 slotProjection[LEVEL_PLAYER_SLOTS];
    Mat4 focusModelview;
    Mat4 focusProjection;
    uint32_t inputType[2];
    int32_t instanceWindowCursor;
    float viewWidth, viewHeight, viewAspect;
    uint32_t demoCaptionTimer;
    Mat4 rotationMatrices[64];
    uint64_t quitButtonMask;
    uint32_t levelFlags;
    uint32_t gridModeWords[2];
    uint32_t inputSetupMode;
    int32_t selectedInstance;
    int32_t trackedInstance;
    int32_t selectedBlock;
    float volumeScale[3];
    uint32_t gammaPercent;
    float fadeColour[4];
    LevelBannerTiming banner;
    uint32_t databaseBound;
    uint32_t highScoresSaved;
    uint32_t bestScore;
    uint32_t scoreToBeat;
    uint32_t playerScore[2];
    uint32_t previousScore[2];
    uint8_t nameEntryRow[2];
    uint32_t countUpCalls;
    uint8_t playerSlot;
    uint8_t playerSlotsPresent;
    char demoCaption[64];
    HighScoreTable highScores;
    void *levelMusic;
    uint8_t levelConfigFlags;
    uint8_t cdTrack;
    char musicName[15];
    char scriptName[31];
    char mapblockName[31];
    char blocksName[31];
    char nextLevelName[15];
    int16_t playerSlotInstance[LEVEL_PLAYER_SLOTS];
    uint8_t playerSlotCameraMode[LEVEL_PLAYER_SLOTS];
    int16_t reserved1, reserved2;
    uint8_t reserved3, reserved4;
    int16_t playerInstance[2];
    uint8_t playerLives[2];
    uint16_t playerCounterA[2];
    uint8_t playerCounterB[2];
    uint32_t countUpPending, countUpCountdown;
    float countUpFactors[2];
    uint8_t currentPlayer;
    uint8_t playerLevel[2];
    uint16_t brickCount;
    uint32_t gameType; // GAME_DEMO, GAME_ONE_PLAYER or GAME_TWO_PLAYERS
    int32_t paletteFirstBlock;
    uint32_t levelSuspended;
    int32_t paletteRotation[3];
    float startFadeColour[4];
    float exitFadeColour[4];
    float workingFadeColour[4];
    Entity *bannerEntity[LEVEL_BANNERS];
    // The play field of the brick-breaker and the shooter, written every
    // step by their camera minds from the view frustum (x and y bounds, each
    // pair with a corner height).
    float fieldMinX, fieldMaxY, fieldCornerZ1, fieldMaxX, fieldMinY, fieldCornerZ2;
    // The online table's texts (high scores).
    uint32_t websiteFetched;
    char website[256];
    // The configuration slot the program frame's level-load command holds
    // for the level (-1 none); the level points `config` at its record.
    int32_t configSlot;
    // Block sets and the grid: the slot counter word (bits 6-15 the block
    // slot counter or the palette's block, bits 0-5 the paste rotation),
    // the keep-blocks flag and the grid editor's settings.
    uint16_t blockSlotWord;
    uint32_t keepBlocks;
    uint32_t editMode, editedLink, editedLayer;
    uint32_t gridSize[3], gridLog[3]; // X, Y, Z and their logs
    alignas(4) uint8_t mapblockDescriptor[608]; // the map block's descriptor as the file holds it
    // The height pictures: the working table of the descriptor's four
    // slots, and their pixels (HEIGHT_PICTURE_SLOTS x gridCellCapacity
    // bytes of the arena).
    HeightPictureSlot heightPictures[HEIGHT_PICTURE_SLOTS];
    uint8_t *heightPictureData;
    // Which player getPlayerEntity gives next when asked for either.
    uint8_t playerAlternation;
    // An input recording of a placed instance, as the checkpoints see it:
    // recording on, a recorded input replaying, the instance recorded or
    // replayed, and the marker entity of the replay.
    uint32_t recordingOn;
    uint32_t replayOn;
    int32_t recordedInstance;
    Entity *replayMarker;
    // Blinking of edited entities in the edit mode (seconds).
    uint32_t blinkEnabled;
    uint32_t blinkPhase;
    double blinkLastTime;
    double blinkElapsed;
    // Characters and settings destroyed by their death animation (not the
    // player's own); the statistics read and clear it.
    uint32_t destroyedCount;
    // The craft mode's charge gauge: steps FIRE has been held by player 1.
    int16_t chargeCounter;
};

// The root level; every part of the game reaches it through this global.
extern LevelManager *currentLevel;

// Kind registration and services.
void registerLevelKind(void);
// LEVEL_MODE_PLAY or LEVEL_MODE_EDIT.
uint32_t levelModeOf(const LevelManager *level);
void *getLevelPool(void);
void *getLevelConfigArray(void);
void reapplyLevelConfig(LevelManager *level);
int finishLevelRecording(void);
// Twelve motion records of five sign-magnitude PackedFloats (8.0, 0.05,
// 2.0, 0, 0) that every kind's default configuration copies.
extern uint16_t defaultMotionTable[12][5];
// The collision row of the level: which kinds the level collides with.
uint8_t levelCollidesWithKind(const EntityKindDesc *kind);

// Arena set-up, defaults and shutdown. The count operations return 1, or 0
// for a null record.
int computeLevelManagerArena(LevelManagerCounts *counts);
int setLevelManagerCounts(LevelManager *level, LevelManagerCounts *counts);
int createLevelManager(LevelManager *level, LevelManagerCounts *counts);
void setLevelDefaults(LevelManager *level);
void getLevelManagerCounts(LevelManager *level, LevelManagerCounts *out);
void destroyLevelManager(LevelManager *level);
// The arena size the counts need (the formula createLevelManager's layout
// fits in), and the part of it the grid editor's clipboard and height
// pictures take.
uint32_t levelManagerArenaSize(const LevelManagerCounts &counts);
uint64_t levelEditorArenaSize(const LevelManagerCounts &counts);

// Loading and flow.
void loadHighScores(LevelManager *level);
void startLevelPlay(LevelManager *level, int mode);
void setLevelInputDevice(LevelManager *level, int type, int port);
void setLevelViewSize(LevelManager *level, const VideoModeInfo *mode);
void startLevelSwitch(uint32_t move, uint32_t hold);
// The switches' timings (steps of the fade's move, then of its hold).
struct LevelSwitchTiming {
    uint32_t move, hold;
};
constexpr LevelSwitchTiming LEVEL_SWITCH_GAME_OVER{80, 280}; // a game ends, or a demo is left by Escape
constexpr LevelSwitchTiming LEVEL_SWITCH_TURN{10, 10};       // the other player's turn
constexpr LevelSwitchTiming LEVEL_SWITCH_DEMO_END{40, 40};   // a demo or the high-score page ends
constexpr LevelSwitchTiming LEVEL_SWITCH_EXIT{20, 70};       // a level left by its exit
constexpr LevelSwitchTiming LEVEL_SWITCH_MENU{40, 0};        // a menu entry's level
inline void startLevelSwitch(LevelSwitchTiming timing)
{
    startLevelSwitch(timing.move, timing.hold);
}
void setLevelFade(const float colour[4]);
void clearLevelFade(void);
void drawGameOverlay(void);
// Called when a level spawn has loaded everything (the program ends its
// loading screen there).
using LevelLoadingDoneHook = void (*)(void);
void setLevelLoadingDoneHook(LevelLoadingDoneHook hook);
LevelLoadingDoneHook getLevelLoadingDoneHook(void);
// How the high-score table's rows get their text: the scroll kind sets it
// when it registers (null: the rows stay as they are).
using LevelScrollTextHook = void (*)(Entity *scroll, const char *text);
void setLevelScrollTextHook(LevelScrollTextHook hook);
LevelScrollTextHook getLevelScrollTextHook(void);

// Focus and player views.

// What the views need of the camera and cursor kinds; a null entry leaves
// that part out (no mode word: the mode is not changed).
struct LevelCameraSeams {
    uint32_t *(*cameraModeWord)(Entity *camera); // bits 0-2 the camera mode
    void (*applyFollowBox)(Entity *camera);      // the camera's own follow-box vector
    float (*pickRadius)(Entity *camera);
    Entity **(*pickedEntity)(Entity *camera);
    uint32_t (*cursorMode)(Entity *cursor);      // 0..3
    uint32_t *(*cursorFlagWord)(Entity *cursor);
};
void setLevelCameraSeams(const LevelCameraSeams *seams); // nullptr clears
const LevelCameraSeams &levelCameraSeams();
void setFocusNode(int node);
void setFocusEntity(Entity *entity);
int getFocusNode(void);
Entity *getFocusEntity(int instance);
float *getPlayerNode(int slot);
float getViewFov(int slot);
void setViewFov(float degrees);
void setCameraMode(uint32_t mode);
void updatePlayerViews(void);
Vec4 *getPlayerViewPosition(int slot);
void editPickEntity(void);
