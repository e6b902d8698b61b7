// The high-score table: its file "high.score" (LZO1X-1 compressed, CRC-32
// checked, scrambled), the insertion of the players' scores at game over
// and the start-up load that merges with the online table (online_scores.h).
#pragma once

#include <cstdint>

#include "level/level.h"

// The table's bytes in the file: ten scores, ten six-character names, ten
// level numbers.
constexpr int HIGH_SCORE_TABLE_BYTES = 110;
constexpr int HIGH_SCORE_IMAGE_BYTES = 1024;
constexpr int HIGH_SCORE_FILE_BYTES = 16 + HIGH_SCORE_IMAGE_BYTES;
constexpr uint32_t HIGH_SCORE_MAGIC = 0xFFAAEEBBu;
constexpr uint32_t HIGH_SCORE_VERSION = 262;
// Every byte of the payload's used part is XORed with this.
constexpr uint8_t HIGH_SCORE_SCRAMBLE = 0x5A;
// A "high.score" longer than this is not read (nor a FIFO or a device).
constexpr long HIGH_SCORE_MAX_FILE_BYTES = 64 * 1024;

// The table as the file holds it, and back. Names are six bytes, padded
// with zero bytes, and always terminated in memory.
void packHighScoreTable(const HighScoreTable &table, uint8_t out[HIGH_SCORE_TABLE_BYTES]);
void unpackHighScoreTable(const uint8_t in[HIGH_SCORE_TABLE_BYTES], HighScoreTable *table);

// The folder holding "high.score" (no trailing '/'); nullptr restores the
// default, the start directory (folder 10), else the current directory.
void setHighScoreFolder(const char *folder);
// The file's path, built into out (at least 1040 bytes).
void getHighScorePath(char *out, int size);

// Writes the file once per game; 1 when written or already saved, 0 on
// failure (also when an unreadable file had to stay in its place). Another
// game sharing the folder may have saved since this one read the file: the
// table on disk is merged in first (its rows that this table lacks join
// it, the best ten stay), so the game that saves last keeps both games'
// scores. A file on disk that cannot be read is moved aside as at start-up.
// A failed write says so in the console and on standard error, and leaves
// the file on disk as it was.
int saveHighScores(LevelManager *level);
// At exit: writes the file when the table differs from what the file held
// when it was read or last written; 1 when nothing had to be written or the
// write worked.
int saveChangedHighScores(LevelManager *level);
// The file part of the start-up load: 1 when the file's table was taken,
// 0 when there is no file, -1 when it exists but cannot be read, is
// damaged or of another version. The table is left as it was unless 1,
// and a message printed.
int readHighScoreFile(LevelManager *level);
// Reads the file, merges with the online table when the client library is
// bound, and sets `bestScore` and `scoreToBeat` from row 0. A file that
// exists but cannot be taken is moved aside, to "high.score.bad" (or the
// first free of "high.score.bad2" .. "high.score.bad9"; with none free, in
// place of the oldest of them), so that no table written later replaces
// the player's scores, and that is said on the console and standard error;
// when it cannot be moved, it stays and no table is saved over it.
void loadHighScores(LevelManager *level);

// Whether two rows are the same entry: the same score and the same six
// name characters, ASCII letters compared without their case (the online
// table upper-cases the names it sends back).
bool sameHighScoreEntry(uint32_t scoreA, const char *nameA, uint32_t scoreB, const char *nameB);

// Enters the players' final scores into the table at game over (run by
// startLevelSwitch): sets `previousScore` and `nameEntryRow`.
void insertGameOverScores(LevelManager *level);
