// Loading a level: the loader start-up runs for the menu, and "g_loadLevel"
// with its prompt and its completion of the game's level names.
#include "app/game_commands.h"
#include "app/game_commands_local.h"
#include "app/loading_screen.h"
#include "app/neighbours.h"
#include "console/console.h"
#include "console/console_screen.h"
#include "entity/entity_lib.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "level/level_flow.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct LevelCommandState {
    // Completion of a level name.
    int levelCycle;
    char levelPrefix[CONSOLE_TOKEN_SIZE];
    int levelPrefixSet;
    char levelShown[CONSOLE_TOKEN_SIZE]; // the name the last level TAB gave

    // The directory "g_loadLevel" left for the level folder.
    char savedDir[1024];
    int savedDirSet;
};

LevelCommandState commands;

} // namespace

static void levelFolder(char *out, size_t size)
{
    EntityKindDesc desc;
    memset(&desc, 0, sizeof(desc));
    getKindDescriptor(KIND_LEVEL, &desc);
    const char *folder = getDataFolder(DATA_FOLDER_ENTITIES, 1);
    snprintf(out, size, "%s%s", folder ? folder : "", desc.folder);
}

static void restoreLevelDirectory(void)
{
    if (commands.savedDirSet) {
        changeDir(commands.savedDir);
        commands.savedDirSet = 0;
    }
}

int loadLevelFile(int, const char *name)
{
    // The name is joined under the level folder, an absolute one too: only
    // a ".." component could lead out of it, and such a name is refused.
    char path[2 * CONSOLE_LINE_SIZE];
    char folder[CONSOLE_LINE_SIZE];
    levelFolder(folder, sizeof(folder));
    if (!name || !name[0] || hasParentComponent(name) || !joinPath(path, sizeof(path), folder, name)) {
        consoleShow();
        consolePrintf("invalid filename.\n");
        restoreLevelDirectory();
        return 0;
    }
    setFileExtension(path, "level");
    if (!znFileExists(path)) {
        consoleShow();
        consolePrintf("file not found :%s \n", path);
        // A load that never started leaves no loading screen behind.
        if (loadingScreenActive())
            endLoadingScreen();
        restoreLevelDirectory();
        return 0;
    }
    pauseSoundOutput();
    resetCraftLevelCounter();
    setLoadProgressCallback(drawLoadingScreen);
    int loaded = 0;
    // The configuration is the file's name without its extension, named
    // from the level folder as the file is.
    char configName[CONSOLE_LINE_SIZE];
    snprintf(configName, sizeof(configName), "%s", path + strlen(folder));
    stripFileExtension(configName);
    if (currentLevel) {
        // The new configuration is taken before the current level goes.
        char previousName[sizeof(currentLevel->scriptName)];
        memcpy(previousName, currentLevel->scriptName, sizeof(previousName));
        size_t nameLength = strnlen(configName, sizeof(currentLevel->scriptName) - 1);
        memcpy(currentLevel->scriptName, configName, nameLength);
        currentLevel->scriptName[nameLength] = '\0';
        if (!respawnLevelChecked(currentLevel, configName)) {
            memcpy(currentLevel->scriptName, previousName, sizeof(previousName));
            consoleShow();
            if (loadingScreenActive())
                endLoadingScreen();
            setLoadProgressCallback(nullptr);
        } else {
            loaded = 1;
            if (!(currentLevel->flags & ENTITY_FLAG_PARENT_MODE))
                startLevelPlay(currentLevel, 0);
        }
    }
    resumeSoundOutput();
    restoreLevelDirectory();
    // A level that cannot be loaded leads back to the menu.
    if (currentLevel && !loaded && strcmp(configName, MENU_LEVEL_NAME) != 0)
        loadLevelFile(0, MENU_LEVEL_NAME);
    return loaded;
}

namespace gamecommands {

static int levelFileCount;
static char levelFileName[CONSOLE_TOKEN_SIZE];
static int levelFileWanted;
static char levelFileBefore[CONSOLE_TOKEN_SIZE];

// The level files that begin with the prefix, counted in order; the wanted
// one is kept. A name the list holds twice counts once.
static int countLevelFile(const char *name)
{
    if (!strcmp(name, levelFileBefore))
        return 1;
    snprintf(levelFileBefore, sizeof(levelFileBefore), "%s", name);
    char lower[CONSOLE_TOKEN_SIZE];
    snprintf(lower, sizeof(lower), "%s", name);
    for (char *p = lower; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    if (strncmp(lower, commands.levelPrefix, strlen(commands.levelPrefix)) != 0)
        return 1;
    if (levelFileCount == levelFileWanted)
        snprintf(levelFileName, sizeof(levelFileName), "%s", name);
    levelFileCount++;
    return 1;
}

// The level folder of the walk below.
static char levelWalkFolder[CONSOLE_LINE_SIZE];

// Adds a level file the loader finds under the level folder.
static int addLoadableLevel(const char *file)
{
    char path[2 * CONSOLE_LINE_SIZE];
    if (joinPath(path, sizeof(path), levelWalkFolder, file) && znFileExists(path))
        nameListAdd(file);
    return 1;
}

// Walks the file names of the levels g_loadLevel loads, sorted by name: the
// level folder's files, and the archive's levels under the names the game
// gives its levels (an archive keeps no names): the menu, the high-score
// page and the numbered levels of the road.
static void forEachLevelFile(FileNameCallback callback)
{
    levelFolder(levelWalkFolder, sizeof(levelWalkFolder));
    char pattern[2 * CONSOLE_LINE_SIZE];
    if (joinPath(pattern, sizeof(pattern), levelWalkFolder, "*.level"))
        forEachFile(pattern, addLoadableLevel);
    static const char *const NAMED[] = {"menu.level", "high.level"};
    for (const char *named : NAMED)
        addLoadableLevel(named);
    char name[CONSOLE_TOKEN_SIZE];
    for (int n = 0; n <= 999; n++) {
        snprintf(name, sizeof(name), "level%03d.level", n);
        addLoadableLevel(name);
    }
    nameListSort();
    levelFileBefore[0] = '\0';
    nameListForEach(callback);
}

// TAB on a level name: the next level file whose lower-cased name begins
// with what was typed before the first TAB; a text other than the name the
// last TAB gave starts the cycle afresh. nullptr when none begins so.
static const char *nextLevelFile(const char *typed)
{
    typed = typed ? typed : "";
    if (!commands.levelPrefixSet || strcmp(typed, commands.levelShown) != 0) {
        snprintf(commands.levelPrefix, sizeof(commands.levelPrefix), "%s", typed);
        for (char *p = commands.levelPrefix; *p; p++)
            *p = (char)tolower((unsigned char)*p);
        commands.levelPrefixSet = 1;
        commands.levelCycle = 0;
    }
    levelFileCount = 0;
    levelFileName[0] = '\0';
    levelFileWanted = commands.levelCycle;
    forEachLevelFile(countLevelFile);
    if (levelFileCount == 0)
        return nullptr;
    if (levelFileWanted >= levelFileCount) {
        levelFileWanted = 0;
        levelFileCount = 0;
        forEachLevelFile(countLevelFile);
    }
    commands.levelCycle = levelFileWanted + 1;
    snprintf(commands.levelShown, sizeof(commands.levelShown), "%s", levelFileName);
    return levelFileName;
}

static void levelPromptComplete(int, const char *text)
{
    if (const char *file = nextLevelFile(text))
        setConsoleArg(0, file);
}

// Argument completion of "g_loadLevel": the level name, argument 1.
void loadLevelList(void)
{
    int cursor = getConsoleCursorToken();
    if (cursor != -1 && cursor != 1)
        return;
    const char *typed = cursor == 1 && arg(1) ? arg(1) : "";
    if (const char *file = nextLevelFile(typed))
        setConsoleArg(1, file);
}

static void levelPromptSubmit(int, const char *text)
{
    commands.levelPrefixSet = 0;
    loadLevelFile(0, text);
}

void loadLevelCommand(void)
{
    if (arg(1)) {
        char name[CONSOLE_TOKEN_SIZE];
        snprintf(name, sizeof(name), "%s", arg(1));
        loadLevelFile(0, name);
        return;
    }
    if (getCurrentDir(commands.savedDir))
        commands.savedDirSet = 1;
    char folder[CONSOLE_LINE_SIZE];
    levelFolder(folder, sizeof(folder));
    changeDir(folder);
    commands.levelPrefixSet = 0;
    consolePrompt("Level configuration:", 0, levelPromptSubmit, levelPromptComplete, nullptr);
}

} // namespace gamecommands
