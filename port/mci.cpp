// MCI command strings over the host backend (no CD drive) or the fake CD.
#include "port/mci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_WORDS = 8;
constexpr int WORD_LENGTH = 32;

struct MciState {
    CdBackendKind backend;
    FakeCdState fake;
};

// Holds the backend choice and the fake disc that every function here shares. Static zero
// initialisation selects CD_BACKEND_HOST until mciSelectCdBackend is called, and lastPlayFrames
// only becomes -1 through fakeCdReset.
MciState mciState;

struct Words {
    int count;
    char word[MAX_WORDS][WORD_LENGTH];
};

// Splits a command at spaces; false when it has too many or too long words.
bool splitWords(const char *command, Words *out)
{
    out->count = 0;
    const char *p = command;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        const char *start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
        size_t length = static_cast<size_t>(p - start);
        if (out->count == MAX_WORDS || length >= WORD_LENGTH)
            return false;
        std::memcpy(out->word[out->count], start, length);
        out->word[out->count][length] = '\0';
        ++out->count;
    }
    return true;
}

// An index at or past count is false, so callers can test later words before checking count.
bool is(const Words &w, int i, const char *text) { return i < w.count && std::strcmp(w.word[i], text) == 0; }

void setReply(char *reply, int replySize, const char *text)
{
    if (reply != nullptr && replySize > 0)
        std::snprintf(reply, static_cast<size_t>(replySize), "%s", text);
}

// Parses "MM:SS:FF" into frames; -1 when malformed.
int parseMsf(const char *text)
{
    int parts[3] = {0, 0, 0};
    int part = 0;
    int digits = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == ':') {
            if (digits == 0 || ++part > 2)
                return -1;
            digits = 0;
        } else if (*p >= '0' && *p <= '9') {
            if (++digits > 3)
                return -1;
            parts[part] = parts[part] * 10 + (*p - '0');
        } else {
            return -1;
        }
    }
    if (part != 2 || digits == 0 || parts[1] > 59 || parts[2] > 74)
        return -1;
    return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

void formatMsf(char *reply, int replySize, int frames)
{
    char text[32];
    // Reverses parseMsf: 4653 frames gives 4653/75 = 62 seconds, so "01:02:03". Minutes above 99
    // print with more digits.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
    setReply(reply, replySize, text);
}

void logCommand(const char *command)
{
    FakeCdState *fake = &mciState.fake;
    ++fake->commandCount;
    // When the log is full, every line moves up one to drop the oldest. Long commands are cut to
    // FAKE_CD_LINE-1 characters, while commandCount counts every command.
    if (fake->logCount == FAKE_CD_LOG_LINES) {
        std::memmove(fake->log[0], fake->log[1], sizeof(fake->log[0]) * (FAKE_CD_LOG_LINES - 1));
        --fake->logCount;
    }
    std::snprintf(fake->log[fake->logCount], FAKE_CD_LINE, "%s", command);
    ++fake->logCount;
}

int fakeStatus(const Words &w, char *reply, int replySize)
{
    FakeCdState *fake = &mciState.fake;
    // Mode and media presence are answered even with no disc; every other status query needs one.
    if (is(w, 2, "mode")) {
        const char *mode = !fake->discPresent ? "not ready"
                           : fake->paused     ? "paused"
                           : fake->playing    ? "playing"
                                              : "stopped";
        setReply(reply, replySize, mode);
        return MCI_OK;
    }
    if (is(w, 2, "media") && is(w, 3, "present") && w.count == 4) {
        setReply(reply, replySize, fake->discPresent ? "true" : "false");
        return MCI_OK;
    }
    if (!fake->discPresent)
        return MCI_ERROR_NOT_READY;
    if (is(w, 2, "number") && is(w, 3, "of") && is(w, 4, "tracks") && w.count == 5) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", fake->trackCount);
        setReply(reply, replySize, text);
        return MCI_OK;
    }
    if (is(w, 2, "position") && is(w, 3, "track") && w.count == 5) {
        char *end = nullptr;
        long track = std::strtol(w.word[4], &end, 10);
        if (end == w.word[4] || *end != '\0')
            return MCI_ERROR_UNRECOGNIZED;
        if (track < 1 || track > fake->trackCount)
            return MCI_ERROR_OUT_OF_RANGE;
        // Track starts are stored from index 1, matching the range check above.
        formatMsf(reply, replySize, fake->trackStartFrames[track]);
        return MCI_OK;
    }
    return MCI_ERROR_UNRECOGNIZED;
}

int fakeCommand(const Words &w, char *reply, int replySize)
{
    FakeCdState *fake = &mciState.fake;
    // open is matched before the open flag is checked. close and status then work without a disc,
    // while the commands below need one.
    if (is(w, 0, "open") && w.count == 2) {
        if (fake->refuseOpen)
            return MCI_ERROR_REFUSED;
        fake->open = 1;
        return MCI_OK;
    }
    if (!fake->open)
        return MCI_ERROR_DEVICE_NOT_OPEN;
    if (is(w, 0, "close") && w.count == 2) {
        fake->open = 0;
        fake->playing = 0;
        fake->paused = 0;
        return MCI_OK;
    }
    if (is(w, 0, "status"))
        return fakeStatus(w, reply, replySize);
    if (!fake->discPresent)
        return MCI_ERROR_NOT_READY;
    if (is(w, 0, "play") && is(w, 2, "from") && w.count == 4) {
        int frames = parseMsf(w.word[3]);
        if (frames < 0)
            return MCI_ERROR_UNRECOGNIZED;
        // The disc is taken to end 600 seconds after its last track starts. If the last track
        // starts at 300 s, the end is 22500+45000 = 67500 frames, so "15:00:01" (67501) is out of
        // range. A scripted refusal wins over the range error.
        int discEnd = fake->trackStartFrames[fake->trackCount] + 75 * 600;
        if (fake->refusePlay || frames > discEnd)
            return fake->refusePlay ? MCI_ERROR_REFUSED : MCI_ERROR_OUT_OF_RANGE;
        fake->playing = 1;
        fake->paused = 0;
        fake->lastPlayFrames = frames;
        ++fake->playCount;
        return MCI_OK;
    }
    if (is(w, 0, "pause") && w.count == 2) {
        // Pausing while stopped succeeds and changes nothing.
        if (fake->playing)
            fake->paused = 1;
        return MCI_OK;
    }
    if (is(w, 0, "stop") && w.count == 2) {
        fake->playing = 0;
        fake->paused = 0;
        return MCI_OK;
    }
    // Seeking stops playback but leaves lastPlayFrames and playCount as they were.
    if (is(w, 0, "seek") && is(w, 2, "to") && is(w, 3, "start") && w.count == 4) {
        fake->playing = 0;
        fake->paused = 0;
        return MCI_OK;
    }
    return MCI_ERROR_UNRECOGNIZED;
}

} // namespace

int mciSendString(const char *command, char *reply, int replySize)
{
    // The reply is emptied first, so every error return leaves it empty.
    setReply(reply, replySize, "");
    if (command == nullptr)
        return MCI_ERROR_UNRECOGNIZED;
    Words words;
    if (!splitWords(command, &words) || words.count < 2 || std::strcmp(words.word[1], "cdaudio") != 0)
        return MCI_ERROR_UNRECOGNIZED;
    // "wait" makes a command synchronous; every command here already is.
    if (is(words, words.count - 1, "wait"))
        --words.count;
    // The host backend is checked only after parsing, so malformed commands still report
    // MCI_ERROR_UNRECOGNIZED, and host commands are never logged.
    if (mciState.backend == CD_BACKEND_HOST)
        return MCI_ERROR_NO_CD_DRIVE;
    // The raw text is logged before interpretation, so refused and unrecognized fake commands
    // appear in the log too.
    logCommand(command);
    return fakeCommand(words, reply, replySize);
}

void mciSelectCdBackend(CdBackendKind kind) { mciState.backend = kind; }

void fakeCdReset()
{
    // Clears the disc, the refusals, the counters and the log, but keeps the selected backend.
    mciState.fake = FakeCdState{};
    mciState.fake.lastPlayFrames = -1;
}

FakeCdState *fakeCdState() { return &mciState.fake; }

// trackCount is clamped to 0..FAKE_CD_MAX_TRACKS, and seconds become frames at 75 a second. For
// example, starts {0, 180} give frames 0 and 13500, with index 0 and the unused entries set to 0.
// The open flag is kept.
void fakeCdInsertDisc(const int *trackStartSeconds, int trackCount)
{
    FakeCdState *fake = &mciState.fake;
    if (trackCount < 0)
        trackCount = 0;
    if (trackCount > FAKE_CD_MAX_TRACKS)
        trackCount = FAKE_CD_MAX_TRACKS;
    fake->trackCount = trackCount;
    for (int i = 0; i <= FAKE_CD_MAX_TRACKS; ++i)
        fake->trackStartFrames[i] = i >= 1 && i <= trackCount ? trackStartSeconds[i - 1] * 75 : 0;
    fake->discPresent = 1;
    fake->playing = 0;
    fake->paused = 0;
}

// The open flag and track table are kept; afterwards only open, close, and the mode and media
// status queries succeed.
void fakeCdEjectDisc()
{
    FakeCdState *fake = &mciState.fake;
    fake->discPresent = 0;
    fake->playing = 0;
    fake->paused = 0;
}

const char *fakeCdCommand(int back)
{
    FakeCdState *fake = &mciState.fake;
    // Index 0 is the newest line, log[logCount-1].
    if (back < 0 || back >= fake->logCount)
        return "";
    return fake->log[fake->logCount - 1 - back];
}
