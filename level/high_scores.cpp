// The high-score file and the insertion of scores at game over.
#include "level/high_scores.h"

#include "level/online_scores.h"

#include "console/console.h"
#include "entity/entity_lib.h"
#include "fs/crc.h"
#include "port/user_paths.h"

#include <fcntl.h>
#include <lzo1x.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// How many copies of unreadable files are kept beside "high.score".
constexpr int KEPT_COPIES = 9;
// Attempts at a temporary file name of this game's own.

struct HighScoreState {
    char folder[1024];
    bool folderSet;
    bool lzoReady;
    // LZO1X-1 may write up to 1024 + 1024/16 + 64 + 3 bytes for a 1024-byte
    // image.
    uint8_t image[HIGH_SCORE_IMAGE_BYTES];
    uint8_t packed[HIGH_SCORE_IMAGE_BYTES + HIGH_SCORE_IMAGE_BYTES / 16 + 64 + 3];
    alignas(16) uint8_t work[LZO1X_1_MEM_COMPRESS];
    // The table as the file holds it (or the built-in one when there was no
    // file), so the exit writes the file only when the table changed.
    uint8_t stored[HIGH_SCORE_TABLE_BYTES];
    // A file that could not be read stays where it is (it could not be
    // moved aside): no table is written over it.
    bool fileKept;
};
HighScoreState highScoreState;

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t getU32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool readyLzo()
{
    if (!highScoreState.lzoReady)
        highScoreState.lzoReady = lzo_init() == LZO_E_OK;
    return highScoreState.lzoReady;
}

void scramble(uint8_t *data, int length)
{
    for (int i = 0; i < length; i++)
        data[i] ^= HIGH_SCORE_SCRAMBLE;
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// The file's name without folders, for messages.
const char *baseName(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void moveRowsDown(HighScoreTable &table, int row)
{
    for (int i = HIGH_SCORE_ROWS - 2; i >= row; i--)
        table.rows[i + 1] = table.rows[i];
}

// The highest-ranked row whose score does not exceed score (an equal score
// goes above the existing one), or NO_NAME_ENTRY.
uint8_t findRow(const HighScoreTable &table, uint32_t score)
{
    uint8_t found = NO_NAME_ENTRY;
    for (int i = HIGH_SCORE_ROWS - 1; i >= 0; i--)
        if (table.rows[i].score <= score)
            found = (uint8_t)i;
    return found;
}

void enterRow(HighScoreTable &table, uint8_t row, uint32_t score, uint8_t level)
{
    HighScoreRow &r = table.rows[row];
    memset(r.name, 0, sizeof(r.name));
    r.score = score;
    r.level = level;
}

// The name of the n-th copy kept of an unreadable file (1..9):
// "high.score.bad", then "high.score.bad2" to "high.score.bad9".
void keptCopyName(const char *path, int n, char *out, size_t size)
{
    if (n == 1)
        snprintf(out, size, "%s.bad", path);
    else
        snprintf(out, size, "%s.bad%d", path, n);
}

// The kept copy changed longest ago (the first of equals), into out; false
// when none can be looked at. Only a regular file's name is taken: a
// folder (or anything else) under a copy's name cannot be replaced by the
// file and is passed over.
bool oldestKeptCopy(const char *path, char *out, size_t size)
{
    bool found = false;
    timespec oldest{};
    for (int n = 1; n <= KEPT_COPIES; n++) {
        char name[1120];
        keptCopyName(path, n, name, sizeof(name));
        struct stat info;
        if (lstat(name, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const timespec &changed = info.st_mtim;
        if (!found || changed.tv_sec < oldest.tv_sec ||
            (changed.tv_sec == oldest.tv_sec && changed.tv_nsec < oldest.tv_nsec)) {
            found = true;
            oldest = changed;
            snprintf(out, size, "%s", name);
        }
    }
    return found;
}

// Moves the file that could not be read aside, to the first free of the
// kept copies' names; when every name is taken, in place of the oldest
// copy that is a file, so that the game's own table can still be saved.
// 1 when moved, else it stays and no table replaces it. instead says which
// table the game goes on with.
int keepUnreadableHighScores(const char *instead)
{
    char path[1100];
    getHighScorePath(path, sizeof(path));
    const char *name = baseName(path);
    char kept[1120];
    bool allTaken = true;
    for (int n = 1; n <= KEPT_COPIES && allTaken; n++) {
        keptCopyName(path, n, kept, sizeof(kept));
        if (renameat2(AT_FDCWD, path, AT_FDCWD, kept, RENAME_NOREPLACE) == 0) {
            consoleReport("\n%s could not be read: it is kept as %s and %s\n", name, baseName(kept), instead);
            return 1;
        }
        allTaken = errno == EEXIST;
    }
    if (allTaken && oldestKeptCopy(path, kept, sizeof(kept))) {
        if (rename(path, kept) == 0) {
            consoleReport("\n%s could not be read: it is kept as %s, in place of the oldest copy kept, and %s\n",
                          name, baseName(kept), instead);
            return 1;
        }
    }
    highScoreState.fileKept = true;
    consoleReport("\n%s could not be read and cannot be moved aside (%s): it is kept and no table is saved over "
                  "it\n",
                  name, strerror(errno));
    return 0;
}

// Reads the table of the file at path into table: 1 when taken, 0 when
// there is no file, -1 when it exists but cannot be read, is damaged or of
// another version. table is changed only on 1; message receives what to
// print otherwise.
int readScoreFile(const char *path, HighScoreTable *table, char *message, size_t size)
{
    const char *name = baseName(path);
    FILE *in = openUserFile(path, HIGH_SCORE_MAX_FILE_BYTES);
    if (in == nullptr) {
        if (errno == ENOENT) {
            snprintf(message, size, "\nFile not found:%s", name);
            return 0;
        }
        snprintf(message, size, "\nCannot read high.score file:%s (%s)", name, userFileError(errno));
        return -1;
    }
    uint8_t file[HIGH_SCORE_FILE_BYTES];
    size_t got = fread(file, 1, sizeof(file), in);
    bool readFailed = ferror(in) != 0;
    fclose(in);
    if (readFailed) {
        snprintf(message, size, "\nCannot read high.score file:%s", name);
        return -1;
    }
    if (got < 8 || getU32(file) != HIGH_SCORE_MAGIC || getU32(file + 4) != HIGH_SCORE_VERSION ||
        got < sizeof(file)) {
        snprintf(message, size, "\nInvalid high.score file:%s", name);
        return -1;
    }
    uint32_t used = getU32(file + 8);
    uint32_t storedCrc = getU32(file + 12);
    uint8_t *buffer = file + 16;
    if (used > HIGH_SCORE_IMAGE_BYTES || used == 0) {
        snprintf(message, size, "\nInvalid high.score file:%s", name);
        return -1;
    }
    scramble(buffer, (int)used);
    if (crc32Compute(0, buffer, HIGH_SCORE_IMAGE_BYTES) != storedCrc) {
        snprintf(message, size, "\nBad checksum in high.score file:%s", name);
        return -1;
    }
    if (used == HIGH_SCORE_IMAGE_BYTES) {
        unpackHighScoreTable(buffer, table);
        return 1;
    }
    HighScoreState &s = highScoreState;
    memset(s.image, 0, sizeof(s.image));
    lzo_uint produced = HIGH_SCORE_IMAGE_BYTES;
    if (!readyLzo() || lzo1x_decompress_safe(buffer, used, s.image, &produced, nullptr) != LZO_E_OK ||
        produced < (lzo_uint)HIGH_SCORE_TABLE_BYTES) {
        snprintf(message, size, "\nProblem uncompressing high.score file:%s", name);
        return -1;
    }
    unpackHighScoreTable(s.image, table);
    return 1;
}

bool holdsEntry(const HighScoreTable &table, const HighScoreRow &row)
{
    for (const HighScoreRow &r : table.rows)
        if (sameHighScoreEntry(r.score, r.name, row.score, row.name))
            return true;
    return false;
}

// Another game's table (onDisk) merged into ours: its rows that none of
// ours matches join them (each row of ours matches one at most, so a score
// made twice stays twice). The rows rank by score; among equal scores a
// row entered since this game read the file (one that base, the table as
// read, lacks) goes above an older one, as a game over enters it, and ours
// go before the other game's. The best ten stay.
void mergeScoreTables(HighScoreTable &ours, const HighScoreTable &onDisk, const HighScoreTable &base)
{
    struct Candidate {
        HighScoreRow row;
        bool entered;
    };
    Candidate list[2 * HIGH_SCORE_ROWS];
    int count = 0;
    bool matched[HIGH_SCORE_ROWS] = {};
    for (const HighScoreRow &row : ours.rows) {
        for (int j = 0; j < HIGH_SCORE_ROWS; j++)
            if (!matched[j] && sameHighScoreEntry(row.score, row.name, onDisk.rows[j].score, onDisk.rows[j].name)) {
                matched[j] = true;
                break;
            }
        list[count++] = {row, !holdsEntry(base, row)};
    }
    for (int j = 0; j < HIGH_SCORE_ROWS; j++)
        if (!matched[j])
            list[count++] = {onDisk.rows[j], !holdsEntry(base, onDisk.rows[j])};
    // A stable insertion sort: twenty rows at most.
    for (int i = 1; i < count; i++) {
        Candidate moving = list[i];
        int j = i;
        for (; j > 0; j--) {
            const Candidate &above = list[j - 1];
            bool higher = moving.row.score > above.row.score ||
                          (moving.row.score == above.row.score && moving.entered && !above.entered);
            if (!higher)
                break;
            list[j] = list[j - 1];
        }
        list[j] = moving;
    }
    for (int i = 0; i < HIGH_SCORE_ROWS; i++)
        ours.rows[i] = list[i].row;
}

// What the file on disk holds now, merged into the table before it is
// written when another game has saved since this one read or wrote it.
// False when the file cannot be read and has to stay in place.
bool mergeScoresOnDisk(LevelManager *level, const char *path)
{
    HighScoreState &s = highScoreState;
    HighScoreTable onDisk;
    char message[1200];
    int read = readScoreFile(path, &onDisk, message, sizeof(message));
    if (read < 0)
        return keepUnreadableHighScores("this game's table is saved in its place") != 0;
    uint8_t packed[HIGH_SCORE_TABLE_BYTES];
    if (read > 0) {
        packHighScoreTable(onDisk, packed);
        if (memcmp(packed, s.stored, sizeof packed) != 0) {
            HighScoreTable base;
            unpackHighScoreTable(s.stored, &base);
            mergeScoreTables(level->highScores, onDisk, base);
        }
    }
    return true;
}

// A table that could not be written: the console says it as ever, and
// standard error why; the file on disk is left as it was.
void reportSaveFailure(const char *path, int error)
{
    consolePrintf("\n Cannot saving file:%s\n", path);
    fprintf(stderr, "drovek: cannot save %s (%s): the file on disk is left as it was\n", path, strerror(error));
    fflush(stderr);
}

} // namespace

void packHighScoreTable(const HighScoreTable &table, uint8_t out[HIGH_SCORE_TABLE_BYTES])
{
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
        const HighScoreRow &row = table.rows[i];
        putU32(out + 4 * i, row.score);
        memcpy(out + 40 + 6 * i, row.name, 6);
        out[100 + i] = row.level;
    }
}

void unpackHighScoreTable(const uint8_t in[HIGH_SCORE_TABLE_BYTES], HighScoreTable *table)
{
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
        HighScoreRow &row = table->rows[i];
        row.score = getU32(in + 4 * i);
        memcpy(row.name, in + 40 + 6 * i, 6);
        row.name[6] = '\0';
        row.level = in[100 + i];
    }
}

void setHighScoreFolder(const char *folder)
{
    highScoreState.fileKept = false;
    highScoreState.folderSet = folder != nullptr;
    snprintf(highScoreState.folder, sizeof(highScoreState.folder), "%s", folder ? folder : "");
}

void getHighScorePath(char *out, int size)
{
    if (out == nullptr || size <= 0)
        return;
    const char *folder = highScoreState.folderSet ? highScoreState.folder : getDataFolder(10, 1);
    if (folder == nullptr || folder[0] == '\0')
        folder = ".";
    size_t length = strlen(folder);
    // The start directory carries a trailing '/'.
    while (length > 1 && folder[length - 1] == '/')
        length--;
    snprintf(out, (size_t)size, "%.*s/high.score", (int)length, folder);
}

int saveHighScores(LevelManager *level)
{
    if (level == nullptr)
        return 0;
    if (level->highScoresSaved)
        return 1;
    level->highScoresSaved = 1;

    char path[1100];
    getHighScorePath(path, sizeof(path));
    HighScoreState &s = highScoreState;
    if (s.fileKept) {
        consoleReport("\n%s could not be read and is kept: the new table is not saved\n", baseName(path));
        return 0;
    }
    if (!mergeScoresOnDisk(level, path))
        return 0;
    memset(s.image, 0, sizeof(s.image));
    memset(s.packed, 0, sizeof(s.packed));
    packHighScoreTable(level->highScores, s.image);

    lzo_uint packedLength = 0;
    if (!readyLzo() || lzo1x_1_compress(s.image, sizeof(s.image), s.packed, &packedLength, s.work) != LZO_E_OK) {
        consoleReport("\n Problem during highscore compression\n");
        return 0;
    }
    uint32_t used = (uint32_t)packedLength;
    if (packedLength >= HIGH_SCORE_IMAGE_BYTES) {
        memcpy(s.packed, s.image, HIGH_SCORE_TABLE_BYTES);
        used = HIGH_SCORE_IMAGE_BYTES;
    }

    uint8_t file[HIGH_SCORE_FILE_BYTES];
    putU32(file, HIGH_SCORE_MAGIC);
    putU32(file + 4, HIGH_SCORE_VERSION);
    putU32(file + 8, used);
    putU32(file + 12, crc32Compute(0, s.packed, HIGH_SCORE_IMAGE_BYTES));
    memcpy(file + 16, s.packed, HIGH_SCORE_IMAGE_BYTES);
    scramble(file + 16, (int)used);

    // Written whole beside the old file and renamed over it, so a failed
    // write never loses the scores already stored; another game saving in
    // the same folder at the same moment writes its own file.
    ReplacementFile out;
    if (!beginReplacement(path, &out)) {
        reportSaveFailure(path, errno);
        return 0;
    }
    bool wrote = fwrite(file, 1, sizeof(file), out.file) == sizeof(file);
    if (!endReplacement(&out, wrote)) {
        reportSaveFailure(path, errno);
        return 0;
    }
    packHighScoreTable(level->highScores, s.stored);
    return 1;
}

int saveChangedHighScores(LevelManager *level)
{
    if (level == nullptr)
        return 0;
    uint8_t table[HIGH_SCORE_TABLE_BYTES];
    packHighScoreTable(level->highScores, table);
    if (memcmp(table, highScoreState.stored, sizeof table) == 0)
        return 1;
    level->highScoresSaved = 0;
    return saveHighScores(level);
}

int readHighScoreFile(LevelManager *level)
{
    if (level == nullptr)
        return 0;
    char path[1100];
    getHighScorePath(path, sizeof(path));
    char message[1200];
    int read = readScoreFile(path, &level->highScores, message, sizeof(message));
    if (read <= 0) {
        fputs(message, stdout);
        fflush(stdout);
    }
    return read;
}

bool sameHighScoreEntry(uint32_t scoreA, const char *nameA, uint32_t scoreB, const char *nameB)
{
    if (scoreA != scoreB)
        return false;
    for (int i = 0; i < 6; i++)
        if (upperAscii(nameA[i]) != upperAscii(nameB[i]))
            return false;
    return true;
}

void loadHighScores(LevelManager *level)
{
    if (level == nullptr)
        return;
    if (readHighScoreFile(level) < 0)
        keepUnreadableHighScores("the built-in table is used");
    packHighScoreTable(level->highScores, highScoreState.stored);
    if (level->databaseBound)
        mergeOnlineHighScores(level);
    level->bestScore = level->highScores.rows[0].score;
    level->scoreToBeat = level->highScores.rows[0].score;
}

void insertGameOverScores(LevelManager *level)
{
    if (level == nullptr || level->gameType == GAME_DEMO)
        return;
    if (level->playerScore[0] == 0 && level->playerScore[1] == 0) {
        saveHighScores(level);
        return;
    }
    level->previousScore[0] = level->playerScore[0];
    level->previousScore[1] = level->playerScore[1];
    level->nameEntryRow[0] = level->nameEntryRow[1] = NO_NAME_ENTRY;
    bool twoPlayers = level->gameType == GAME_TWO_PLAYERS;
    bool over = level->playerLives[0] == 0 && (!twoPlayers || level->playerLives[1] == 0);
    if (!over)
        return;

    HighScoreTable &table = level->highScores;
    uint32_t score1 = level->playerScore[0], score2 = level->playerScore[1];
    // Player 2 takes part only in a two-player game: a one-player game's
    // unused second score of 0 would otherwise claim a row of score 0.
    uint8_t row2 = NO_NAME_ENTRY;
    if (twoPlayers && level->playerLives[1] == 0) {
        row2 = findRow(table, score2);
        if (row2 != NO_NAME_ENTRY && row2 != HIGH_SCORE_ROWS - 1)
            moveRowsDown(table, row2);
    }
    uint8_t row1 = NO_NAME_ENTRY;
    if (level->playerLives[0] == 0) {
        row1 = findRow(table, score1);
        if (row1 != NO_NAME_ENTRY && row1 != HIGH_SCORE_ROWS - 1)
            moveRowsDown(table, row1);
    }
    if (row1 != NO_NAME_ENTRY && row2 != NO_NAME_ENTRY) {
        if (row1 == row2) {
            if (score2 >= score1)
                row1++;
            else
                row2++;
        } else if (row1 < row2 && row1 != HIGH_SCORE_ROWS - 1) {
            row2++;
        }
    }
    // A row pushed past the last one is not entered.
    if (row1 >= HIGH_SCORE_ROWS)
        row1 = NO_NAME_ENTRY;
    if (row2 >= HIGH_SCORE_ROWS)
        row2 = NO_NAME_ENTRY;
    if (row1 != NO_NAME_ENTRY)
        enterRow(table, row1, score1, (uint8_t)(level->playerLevel[0] + 1));
    if (row2 != NO_NAME_ENTRY)
        enterRow(table, row2, score2, (uint8_t)(level->playerLevel[1] + 1));
    level->nameEntryRow[0] = row1;
    level->nameEntryRow[1] = row2;
}
