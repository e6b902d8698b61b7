// The start-up sequence, the shutdown and the program's run between them:
// one instance at a time, the libraries brought up in their fixed order,
// the configuration or the first start's probe, the menu; at the end the
// settings and scores saved and the exit page.
#include "app/startup.h"

#include "app/arena.h"
#include "app/console_draw.h"
#include "app/frame_timer.h"
#include "app/game_commands.h"
#include "app/loading_screen.h"
#include "app/main_loop.h"
#include "app/neighbours.h"
#include "app/quit_requests.h"
#include "app/startup_local.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "engine/object.h"
#include "engine/posing.h"
#include "engine/scene.h"
#include "engine/text.h"
#include "entity/entity_seams.h"
#include "entity/object_resources.h"
#include "entity/shape_pairs.h"
#include "fs/archive.h"
#include "fs/crc.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "level/high_scores.h"
#include "level/instances.h"
#include "level/level_flow.h"
#include "platform/input.h"
#include "platform/math_tables.h"
#include "port/fpu.h"
#include "port/glfw2.h"
#include "port/instance_lock.h"
#include "port/memory.h"
#include "port/shell_open.h"
#include "port/user_paths.h"
#include "raster/texture.h"
#include "sound/cd_audio.h"
#include "sound/sample_bank.h"
#include "sound/sid_renderer.h"
#include "sound/sound_layer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

const char *const GAME_PROGRAM_FILE = "/proc/self/exe";
const char *const GAME_INSTANCE_LOCK = "[-DROVEK-]";

using namespace grants;

namespace {

// The most of the heap readied for the menu's load while the driver loads.
constexpr size_t HEAP_WARM_LIMIT = 24u << 20;

struct StartupState {
    char startDir[1024];
    int lock;
    int accumSpeed;      // -1 until a context measured it
    int userFoldersMade; // 0 when the player's files had to stay in the start directory
};

StartupState startup = {"", -1, -1, 1};

const char *gameArchiveFile = GAME_PROGRAM_FILE;

void printToConsole(const char *text)
{
    consolePrintf("%s", text);
}

void setEngineTexturePath(const char *folder)
{
    znSetTexturePath(folder);
}

void bindSampleBank(void *slots, uint32_t count)
{
    setSampleBankSlots((SampleSlot *)slots, (int)count);
}

uint32_t sampleSlotsInUse()
{
    return (uint32_t)getSampleSlotsUsed();
}

} // namespace

void connectEntitySeams(void)
{
    setEntityPrintFn(printToConsole);
    EntitySoundSeams sound = {};
    sound.sampleSlotBytes = sizeof(SampleSlot);
    sound.bindSampleBank = bindSampleBank;
    sound.clearSampleBank = clearSampleBank;
    sound.sampleSlotsInUse = sampleSlotsInUse;
    sound.releaseSample = releaseSample;
    sound.stopSampleVoice = stopSampleVoice;
    setEntitySoundSeams(&sound);
    EntityEngineSeams engine = {};
    engine.setTexturePath = setEngineTexturePath;
    engine.unloadScene = znUnloadScene;
    engine.removeObjectFromScene = znRemoveObjectFromScene;
    engine.getObjectAnimState = znGetObjectAnimState;
    engine.updateObjectMatrix = znUpdateObjectMatrix;
    engine.attachObject = znAttachObject;
    engine.detachObject = znDetachObject;
    setEntityEngineSeams(&engine);
    EntityAnimSeams anim = {};
    anim.loadSample = loadSample;
    // An animation's sound plays and follows its entity with the level's
    // distance volume and pan.
    anim.playPositionalSample = [](Entity *entity, int sample, int mode, int frequency) {
        return playPositionalSample(entity, sample, (uint32_t)mode, frequency);
    };
    anim.updatePositionalVoice = updatePositionalVoice;
    setEntityAnimSeams(&anim);
}

namespace {

// The accumulation speed belongs to the driver, the same for every context
// the game opens: the first context that needs it (the accumulated passes)
// measures it and the later ones (a new mode, the window laid out again for
// another monitor) reuse it.
int accumSpeedOfDriver(void)
{
    if (startup.accumSpeed < 0)
        startup.accumSpeed = znTestAccumSpeed();
    return startup.accumSpeed;
}

// The data folders hang from the data root: the start directory, or the
// share folder of an installed game; the player's saves from their own.
void setUpDataFolders(void)
{
    const char *dataRoot = getUserFolder(USER_FOLDER_DATA);
    setStartDirectory(dataRoot[0] ? dataRoot : startup.startDir);
    setDataFolder("", DATA_FOLDER_ROOT);
    setDefaultDataFolders();
    setSampleRootFolder(getDataFolder(DATA_FOLDER_ROOT, 1));
    const char *saves = getUserFolder(USER_FOLDER_SAVES);
    if (saves[0])
        setHighScoreFolder(saves);
    // The game's own folder for the level music it renders ("cache/" in the
    // start directory when the caller chose no folders); what a render cut
    // short by a kill left there goes now, whatever drovek.cfg holds.
    const char *cache = getUserFolder(USER_FOLDER_CACHE);
    char beside[sizeof startup.startDir + 8];
    if (cache[0] == '\0' && startup.startDir[0] != '\0' && joinPath(beside, sizeof beside, startup.startDir, "/cache"))
        cache = beside;
    setSampleCacheFolder(cache);
    removeMusicRenderLeftovers();
    // So do the new files of a drovek.cfg or high.score save cut short
    // before their rename (this game holds the instance lock: no other
    // game of its own is saving).
    char path[1100];
    if (getUserFilePath(USER_FOLDER_CONFIG, "drovek.cfg", path, sizeof(path)))
        removeReplacementLeftovers(path);
    getHighScorePath(path, sizeof(path));
    removeReplacementLeftovers(path);
}

void startSound(void)
{
    gameSettings.soundOn = initSoundSystem(44100, 0, 1, 0, 0, 64, 16) ? 1 : 0;
}

void stopSound(void)
{
    cdAudioClose();
    shutdownSoundSystem();
}

int mountGameArchive(void)
{
    return znMountArchive(gameArchiveFile);
}

LevelManager *createRootLevel(void)
{
    Entity *entity = createEntity(KIND_LEVEL, nullptr, 0);
    if (!entity)
        return nullptr;
    LevelManager *level = static_cast<LevelManager *>(entity);
    level->level = level;
    level->parent = level;
    level->flags &= ~ENTITY_FLAG_PARENT_MODE;
    level->configSlot = -1;
    level->spawn();
    return level;
}

// Takes the configuration file's name and does nothing.
void noteConfigFile(const char *)
{
}

// Loads the 16 loading pictures. One that cannot be read, or whose file
// a read found damaged, is left out (the loading screen draws nothing for
// it) and said on standard error; the start-up goes on.
void loadLoadingPictures(void)
{
    int textures[LOADING_PICTURES];
    const char *folder = getDataFolder(1, 1);
    for (int i = 0; i < LOADING_PICTURES; i++) {
        char path[2048];
        snprintf(path, sizeof(path), "%sload%d.GIF", folder ? folder : "", i + 1);
        int failures = znFileReadFailures();
        // Wraps are 1-based table indices: the pictures clamp at their
        // edges (wraps of 0 name no wrap and the texture is refused).
        textures[i] = znLoadTexture(path, TEX_FILTER_NEAREST, TEX_FILTER_NEAREST, TEX_WRAP_CLAMP, TEX_WRAP_CLAMP, 0, 1);
        const char *damaged = znFileUnreadableSince(failures);
        if (textures[i] >= 0 && damaged == nullptr)
            continue;
        if (textures[i] >= 0)
            znReleaseTexture(textures[i]);
        textures[i] = -1;
        consoleReport("\n(loadLoadingPictures) the loading picture %s %s: the loading screen goes without it\n",
                      getFileName(path), damaged != nullptr ? "is damaged" : "cannot be read");
    }
    setLoadingPictures(textures);
}

// Says why the start-up ends on a load of what that failed: the file a
// read found damaged since failures was counted, else file (nullptr: none
// named).
void reportFailedLoad(const char *function, const char *what, const char *file, int failures)
{
    if (const char *damaged = znFileUnreadableSince(failures))
        consoleReport("\nfatal error:(%s) cannot load %s: %s is damaged\n", function, what, getFileName(damaged));
    else if (file != nullptr)
        consoleReport("\nfatal error:(%s) cannot load %s: %s cannot be read\n", function, what, file);
    else
        consoleReport("\nfatal error:(%s) cannot load %s!\n", function, what);
}

// Runs drovek.cfg, or the first start's probe when there is none. A file
// that opens no window (it has no g_videomode line, or only lines the game
// does not know) is followed by the probe as well, keeping what it set. A
// file that exists but cannot be read is left as it is, also at exit.
// 0 when the probe fails.
int runConfiguration(void)
{
    char path[USER_PATH_LENGTH];
    struct stat info;
    int ran = 0;
    if (getUserFilePath(USER_FOLDER_CONFIG, "drovek.cfg", path, sizeof(path)) && lstat(path, &info) == 0)
        ran = consoleExecBatch(path);
    if (ran < 0) {
        consoleReport("\ndrovek.cfg cannot be read (%s): the game starts with its defaults and leaves the file as "
                      "it is\n",
                      userFileError(errno));
        consoleKeepConfig();
    }
    if (ran > 0 && (glfwGetWindowParam(GLFW_OPENED) || gameSettings.quitting))
        return 1;
    consoleExecLine("g_skipFrames OFF");
    return ran > 0 ? probeVideoMode() : selectVideoMode();
}

void errorExit(void)
{
    glfwSetWindowTitle("ERROR!");
    stopSound();
    glfwCloseWindow();
    glfwTerminate();
}

// Keeps what the end of a game keeps, in the start directory: drovek.cfg
// through saveConfig, then the scores if they changed.
void saveAtEnd(void (*saveConfig)(void))
{
    changeDir(startup.startDir);
    saveConfig();
    saveChangedHighScores(currentLevel);
}

// The same when the display is gone: nothing of the screen or GL is used.
void saveWithoutDisplay(void)
{
    saveAtEnd(consoleSaveSettings);
}

void shutdownRender(void)
{
    RasterInfo info;
    memset(&info, 0, sizeof(info));
    znGetRasterInfo(&info);
    arenaBudgets.textureMemory = (info.caps2 & RASTER_CAPS2_PALETTE256) ? 12582912u : 50331648u;
    znShutdown();
    znRasterShutdown();
}

} // namespace

void setGameArchiveFile(const char *path)
{
    gameArchiveFile = path != nullptr ? path : GAME_PROGRAM_FILE;
}

int selectVideoMode(void)
{
    gameSettings.mode.fullScreen = 0;
    znEnable(ZN_ARCADE_MONITOR);
    return probeVideoMode();
}

int probeVideoMode(void)
{
    struct Probe {
        int bits;
        int withRefresh;
    } probes[] = {{24, 1}, {24, 0}, {16, 1}, {16, 0}};
    for (const Probe &probe : probes) {
        char line[128];
        if (probe.withRefresh)
            snprintf(line, sizeof(line), "g_videomode 0 %ux%ux%ux%dHz", 640u, 480u, (unsigned)probe.bits, 60);
        else
            snprintf(line, sizeof(line), "g_videomode 0 %ux%ux%u", 640u, 480u, (unsigned)probe.bits);
        consoleExecLine(line);
        RasterBitmap screen;
        memset(&screen, 0, sizeof(screen));
        znGetScreenDesc(&screen);
        if (glfwGetWindowParam(GLFW_OPENED) && screen.bitsPerPixel == probe.bits &&
            (!probe.withRefresh || screen.refresh == 60))
            return 1;
    }
    consoleExecLine("g_videomode 0 ");
    return glfwGetWindowParam(GLFW_OPENED) ? 1 : 0;
}

int initGame(const char *title)
{
    // The data folders hang from the start directory: the current one when
    // the caller (a test or benchmark running the game) has not set it.
    if (startup.startDir[0] == '\0' && !getCurrentDir(startup.startDir))
        startup.startDir[0] = '\0';
    setEngineDefaults();
    crcInit();
    initMathTables();
    setGameFloatMode();
    initCollisionTables();
    registerEngineShapeTests();
    if (!glfwInit()) {
        glfwTerminate();
        const char *display = getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            consoleReport("\nfatal error:(initGame) no display to open a window on: DISPLAY is not set\n");
        else
            consoleReport("\nfatal error:(initGame) cannot open the display %s\n", display);
        return 0;
    }
    setFrameClock(glfwGetTime);
    setLoadBarsDrawer(drawLoadBars);
    glfwOpenWindowHint(GLFW_REFRESH_RATE, 60);
    glfwSetWindowTitle(title);
    startSound();
    // The window opens once the libraries below have started: its driver
    // loads meanwhile. (Starting the sound device loads modules of its own,
    // which would have waited for the driver's.)
    glfwPreloadDriver();

    // The arena is reserved once, large enough for every grant.
    if (!reserveArena(arenaNeed())) {
        fatalNotEnoughMemory("initGame");
        errorExit();
        return 0;
    }
    resetArena();
    if (!reservePictureMemory() || !reserveRasterMemory() || !reserveFileSystemMemory()) {
        errorExit();
        return 0;
    }
    znSetAccumSpeedTest(accumSpeedOfDriver);
    if (!mountGameArchive()) {
        if (znArchiveMountError()[0] != '\0')
            consoleReport("\nfatal error:(mountGameArchive) the data archive in the program file is damaged: %s\n",
                          znArchiveMountError());
        else
            consoleReport("\nfatal error:(mountGameArchive) the data archive was not found in the program file.\n");
        errorExit();
        return 0;
    }

    consoleScreenInstall();
    installConsoleDraw();
    consoleInit();
    registerConsoleCommands();
    if (!startup.userFoldersMade)
        consolePrintf("\ncannot make the folders for the player's files: they are kept in %s\n", startup.startDir);

    if (!reserve3DEngineMemory()) {
        errorExit();
        return 0;
    }
    enableKeyRepeat();

    connectEntitySeams();
    if (!startEntityStage1()) {
        errorExit();
        return 0;
    }
    setUpDataFolders();
    registerAllControllers();
    registerEntityKinds();
    noteConfigFile("drovek.cfg");
    if (!startEntityStage2()) {
        errorExit();
        return 0;
    }

    setLevelLoadingDoneHook(endLoadingScreen);
    setLevelLoadProgress(drawLoadingScreen);
    currentLevel = createRootLevel();
    if (!currentLevel) {
        consoleReport("\nfatal error:(initGame) cannot create the root level!\n");
        errorExit();
        return 0;
    }
    currentLevel->levelCounts = defaultLevelCounts();
    if (!initLevelManager()) {
        errorExit();
        return 0;
    }
    setLevelDefaults(currentLevel);

    // The window opens in the configuration below once its driver, loading
    // on a worker since the sound started, is ready. Until then the heap
    // is readied for the menu's load.
    while (glfwDriverLoading() && warmHeapStep(HEAP_WARM_LIMIT)) {
    }
    finishHeapWarming();
    if (!runConfiguration()) {
        consoleReport("\nfatal error:(selectVideoMode) no window could be opened: the display took none of the "
                      "video modes\n");
        errorExit();
        return 0;
    }
    // Each load of the data below must come whole: a reader may let a
    // failed read pass, the count of failed reads does not.
    int failures = znFileReadFailures();
    if (!consoleInitFont() || znFileUnreadableSince(failures)) {
        reportFailedLoad("consoleInitFont", "the console font", nullptr, failures);
        errorExit();
        return 0;
    }
    consoleHide();
    enableKeyRepeat();
    consoleExecLine("g_skipFrames OFF");
    // The sound-off case cannot switch skipping off through the command.
    gameSettings.skipFrames = 0;

    char path[2048];
    const char *sounds = getDataFolder(8, 1);
    snprintf(path, sizeof(path), "%sloader.wav", sounds ? sounds : "");
    gameSettings.loaderSample = loadSample(path);
    setLoadProgressCallback(drawLoadingScreen);
    // Level music rendered while a level loads advances the same screen.
    setSidProgressCallback(drawLoadingScreen);
    // Its notices (a settings file it ignores) go to the console.
    setSidMessageCallback(printToConsole);
    loadLoadingPictures();
    failures = znFileReadFailures();
    if (!loadLevelFile(0, "menu.level")) {
        reportFailedLoad("loadLevelFile", "the menu level", "menu.level", failures);
        errorExit();
        return 0;
    }

    consoleHide();
    loadHighScores(currentLevel);
    // What of the readied heap the load left goes back to the system.
    endHeapWarming();
    consoleHide();
    return 1;
}

void shutdownGame(void)
{
    disableKeyRepeat();
    if (currentLevel)
        destroyLevelManager(currentLevel);
    shutdownRender();
    stopSound();
    shutdownMathTables();
    znFsShutdown();
    glfwCloseWindow();
    glfwTerminate();
}

int drovekMain(void)
{
    startup.lock = acquireInstanceLock(GAME_INSTANCE_LOCK);
    // Another instance runs: this one ends at once, without a window or
    // a word.
    if (startup.lock == INSTANCE_LOCK_HELD)
        return 0;
    if (startup.lock < 0) {
        fprintf(stderr, "drovek: cannot make the lock file in %s: %s\n", instanceLockFolder(), strerror(errno));
        return 1;
    }
    installQuitRequests(saveWithoutDisplay);
    clearEndDisplayText();
    if (!getCurrentDir(startup.startDir))
        startup.startDir[0] = '\0';
    startup.userFoldersMade = setUpUserPaths(startup.startDir);
    if (!initGame(nullptr)) {
        releaseInstanceLock(startup.lock);
        return 1;
    }
    markGameStarted();
    titleGameWindow();
    glfwDisable(GLFW_MOUSE_CURSOR);
    while (glfwGetWindowParam(GLFW_OPENED)) {
        if (quitRequested())
            quitGame();
        else
            runMainLoopFrame();
    }
    saveAtEnd(consoleSaveConfig);
    shutdownGame();
    shellOpenUrl(exitPageAddress());
    releaseInstanceLock(startup.lock);
    return 0;
}
