// The high-score file and the insertion of scores at game over.
#include "level/high_scores.h"

#include "level/online_scores.h"

#include "console/console.h"
#include "entity/entity_lib.h"
#include "fs/crc.h"
#include "port/user_paths.h"

#include <fcntl.h>
#include <lzo1x.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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

// Moves the file readHighScoreFile could not take aside (never over an
// earlier copy); 1 when moved, else it stays and no table replaces it.
int keepUnreadableHighScores(void)
{
    char path[1100];
    getHighScorePath(path, sizeof(path));
    const char *name = baseName(path);
    char kept[1120];
    for (int n = 1; n <= 9; n++) {
        if (n == 1)
            snprintf(kept, sizeof(kept), "%s.bad", path);
        else
            snprintf(kept, sizeof(kept), "%s.bad%d", path, n);
        if (renameat2(AT_FDCWD, path, AT_FDCWD, kept, RENAME_NOREPLACE) == 0) {
            consoleReport("\n%s could not be read: it is kept as %s and the built-in table is used\n", name,
                          baseName(kept));
            return 1;
        }
        if (errno != EEXIST)
            break;
    }
    highScoreState.fileKept = true;
    consoleReport("\n%s could not be read and cannot be moved aside (%s): it is kept and no table is saved over "
                  "it\n",
                  name, strerror(errno));
    return 0;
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
    memset(s.image, 0, sizeof(s.image));
    memset(s.packed, 0, sizeof(s.packed));
    packHighScoreTable(level->highScores, s.image);

    lzo_uint packedLength = 0;
    if (!readyLzo() || lzo1x_1_compress(s.image, sizeof(s.image), s.packed, &packedLength, s.work) != LZO_E_OK) {
        printf("\n Problem during highscore compression\n");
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

    // Written whole to a temporary file and renamed over the old one, so a
    // failed write never loses the scores already stored.
    char temporary[1110];
    snprintf(temporary, sizeof(temporary), "%s.new", path);
    FILE *out = createUserFile(temporary);
    if (out == nullptr) {
        printf("\n Cannot saving file:%s\n", path);
        return 0;
    }
    bool written = fwrite(file, 1, sizeof(file), out) == sizeof(file);
    written = (fclose(out) == 0) && written;
    if (!written || rename(temporary, path) != 0) {
        remove(temporary);
        printf("\n Cannot saving file:%s\n", path);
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
    const char *name = baseName(path);
    FILE *in = openUserFile(path, HIGH_SCORE_MAX_FILE_BYTES);
    if (in == nullptr) {
        if (errno == ENOENT) {
            printf("\nFile not found:%s", name);
            return 0;
        }
        printf("\nCannot read high.score file:%s (%s)", name, userFileError(errno));
        return -1;
    }
    uint8_t file[HIGH_SCORE_FILE_BYTES];
    size_t got = fread(file, 1, sizeof(file), in);
    bool readFailed = ferror(in) != 0;
    fclose(in);
    if (readFailed) {
        printf("\nCannot read high.score file:%s", name);
        return -1;
    }
    if (got < 8 || getU32(file) != HIGH_SCORE_MAGIC || getU32(file + 4) != HIGH_SCORE_VERSION ||
        got < sizeof(file)) {
        printf("\nInvalid high.score file:%s", name);
        return -1;
    }
    uint32_t used = getU32(file + 8);
    uint32_t storedCrc = getU32(file + 12);
    uint8_t *buffer = file + 16;
    if (used > HIGH_SCORE_IMAGE_BYTES || used == 0) {
        printf("\nInvalid high.score file:%s", name);
        return -1;
    }
    scramble(buffer, (int)used);
    if (crc32Compute(0, buffer, HIGH_SCORE_IMAGE_BYTES) != storedCrc) {
        printf("\nBad checksum in high.score file:%s", name);
        return -1;
    }
    if (used == HIGH_SCORE_IMAGE_BYTES) {
        unpackHighScoreTable(buffer, &level->highScores);
        return 1;
    }
    HighScoreState &s = highScoreState;
    memset(s.image, 0, sizeof(s.image));
    lzo_uint produced = HIGH_SCORE_IMAGE_BYTES;
    if (!readyLzo() || lzo1x_decompress_safe(buffer, used, s.image, &produced, nullptr) != LZO_E_OK ||
        produced < (lzo_uint)HIGH_SCORE_TABLE_BYTES) {
        printf("\nProblem uncompressing high.score file:%s", name);
        return -1;
    }
    unpackHighScoreTable(s.image, &level->highScores);
    return 1;
}

void loadHighScores(LevelManager *level)
{
    if (level == nullptr)
        return;
    if (readHighScoreFile(level) < 0)
        keepUnreadableHighScores();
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
