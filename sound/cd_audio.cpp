// CD audio over the MCI "cdaudio" command strings.
#include "sound/cd_audio.h"

#include "port/mci.h"

#include <cstdio>
#include <cstring>

namespace {

// The follow-up state for the one CD device; cdAudioOpen resets it and cdAudioUpdate reads and
// rewrites it on each call.
struct CdAudioState {
    int32_t enabled;
    uint16_t track;
    // startSecond and endSecond are disc positions in whole seconds, as parsePosition and trackEnd
    // give them.
    int32_t startSecond;
    int32_t endSecond;
    time_t startTime;
    // The last disc second the follow-up accepted; it is -1 until a track is played, so a resume
    // has no position to seek to before then.
    int32_t currentSecond;
    int32_t paused;
    // Set once a track was asked for: the follow-up has nothing to resume
    // or restart before that.
    int32_t trackRequested;
    // Null means time() is used; see now().
    time_t (*clock)();
};

CdAudioState cdState = {0, 0, 0, 0, 0, -1, 1, 0, nullptr};

time_t now() { return cdState.clock != nullptr ? cdState.clock() : time(nullptr); }

int send(const char *command, char *reply, int replySize) { return mciSendString(command, reply, replySize); }

// "MM:SS:FF" as whole seconds (frames ignored); 0 for anything else.
int parsePosition(const char *reply)
{
    int minutes = 0;
    int seconds = 0;
    const char *p = reply;
    if (*p < '0' || *p > '9')
        return 0;
    // Digits stop being added once the value reaches 10000, so an overlong number cannot overflow
    // the int. "03:25:10" gives 3 * 60 + 25 = 205, and a reply without the first colon gives 0.
    while (*p >= '0' && *p <= '9' && minutes < 10000)
        minutes = minutes * 10 + (*p++ - '0');
    if (*p++ != ':')
        return 0;
    while (*p >= '0' && *p <= '9' && seconds < 10000)
        seconds = seconds * 10 + (*p++ - '0');
    return minutes * 60 + seconds;
}

int modeIs(const char *expected)
{
    char reply[64];
    // The reply must equal the mode word exactly; a refused status counts as not being in that
    // mode.
    return send("status cdaudio mode wait", reply, sizeof reply) == MCI_OK && std::strcmp(reply, expected) == 0;
}

// The second at which a track is taken to end: the next track's start, the
// one after when they coincide, track 1's start past the last track.
int trackEnd(int track)
{
    int start = cdAudioTrackStart(track);
    int end = cdAudioTrackStart(track + 1);
    // Example: if track 3 and track 4 both start at 600, track 5's start is taken as the end. A
    // refused query, such as one past the last track, gives 0, and that falls back to track 1's
    // start.
    if (end == start)
        end = cdAudioTrackStart(track + 2);
    if (end == 0)
        end = cdAudioTrackStart(1);
    return end;
}

int playFrom(int second)
{
    char command[64];
    // Frames are always 00, so play starts on a whole second: 205 gives "03:25:00".
    std::snprintf(command, sizeof command, "play cdaudio from %02d:%02d:00", second / 60, second % 60);
    return send(command, nullptr, 0) == MCI_OK;
}

} // namespace

void setCdAudioClock(time_t (*clock)()) { cdState.clock = clock; }
int cdAudioEnabled() { return cdState.enabled; }

void cdAudioOpen()
{
    // Every field goes back to its initial value except the clock hook, so a test clock survives a
    // reopen.
    cdState = CdAudioState{0, 0, 0, 0, 0, -1, 1, 0, cdState.clock};
    if (send("open cdaudio", nullptr, 0) != MCI_OK)
        return;
    // Play is enabled only when the device opened and reports at least two tracks; otherwise every
    // guarded call returns early.
    if (cdAudioTrackCount() >= 2)
        cdState.enabled = 1;
}

void cdAudioClose()
{
    if (!cdState.enabled)
        return;
    // The flag is cleared first, so the driver counts as closed even when the status query below
    // fails.
    cdState.enabled = 0;
    char reply[64];
    if (send("status cdaudio mode wait", reply, sizeof reply) != MCI_OK || std::strcmp(reply, "not ready") == 0)
        return;
    // Only a paused or playing drive is stopped before the close.
    if (std::strcmp(reply, "paused") == 0 || std::strcmp(reply, "playing") == 0)
        send("stop cdaudio", nullptr, 0);
    send("close cdaudio", nullptr, 0);
}

int cdAudioPlayTrack(int track)
{
    if (!cdState.enabled)
        return 0;
    // State is set before the play command, so a refused play still leaves the track requested;
    // startTime is set only once the device has accepted the play.
    cdState.track = static_cast<uint16_t>(track);
    cdState.paused = 0;
    cdState.trackRequested = 1;
    int start = cdAudioTrackStart(track);
    cdState.endSecond = trackEnd(track);
    cdState.currentSecond = start;
    cdState.startSecond = start;
    if (!playFrom(start))
        return 0;
    cdState.startTime = now();
    return 1;
}

int cdAudioTrackStart(int track)
{
    char command[64];
    char reply[64];
    std::snprintf(command, sizeof command, "status cdaudio position track %d", track);
    if (send(command, reply, sizeof reply) != MCI_OK)
        return 0;
    return parsePosition(reply);
}

int cdAudioTrackCount()
{
    char reply[16];
    if (send("status cdaudio number of tracks", reply, sizeof reply) != MCI_OK)
        return 0;
    int count = 0;
    // Only leading digits count, and adding stops at 1000 or more; a non-numeric reply gives 0.
    for (const char *p = reply; *p >= '0' && *p <= '9' && count < 1000; ++p)
        count = count * 10 + (*p - '0');
    return count;
}

void cdAudioRewind()
{
    if (!cdState.enabled)
        return;
    send("stop cdaudio", nullptr, 0);
    send("seek cdaudio to start", nullptr, 0);
}

void cdAudioPause()
{
    if (!cdState.enabled)
        return;
    send("pause cdaudio", nullptr, 0);
    // The next cdAudioUpdate sees this flag and resumes play.
    cdState.paused = 1;
}

int cdAudioIsPaused() { return modeIs("paused"); }
int cdAudioIsPlaying() { return modeIs("playing"); }

int cdAudioIsReady()
{
    char reply[64];
    return send("status cdaudio mode wait", reply, sizeof reply) == MCI_OK && std::strcmp(reply, "not ready") != 0;
}

int cdAudioMediaPresent()
{
    char reply[16];
    return send("status cdaudio media present", reply, sizeof reply) == MCI_OK && std::strcmp(reply, "true") == 0;
}

void cdAudioUpdate(int loop)
{
    CdAudioState &s = cdState;
    if (!s.enabled || !s.trackRequested)
        return;
    // Any call made while paused resumes play. If the media is gone, the driver disables itself.
    // If the track end has changed, the track restarts from its start. Otherwise play picks up at
    // currentSecond.
    if (s.paused) {
        if (!cdAudioMediaPresent()) {
            s.enabled = 0;
            return;
        }
        if (trackEnd(s.track) != s.endSecond) {
            cdAudioPlayTrack(s.track);
            return;
        }
        // Example: a track starts at 600 and is paused at 650, then resumed at clock 1000.
        // startTime becomes 950, so the next position reads 600 + 50 = 650.
        if (s.currentSecond != -1) {
            playFrom(s.currentSecond);
            // The time spent paused is not play time: follow on from the
            // resumed position instead of stalling the follow-up.
            s.startTime = now() - (s.currentSecond - s.startSecond);
        }
        s.paused = 0;
        return;
    }
    // An end of 0 means no end was found, so nothing is followed.
    if (s.endSecond == 0)
        return;
    // The clock seconds elapsed since play began, counted from the track's start on the disc.
    int position = s.startSecond + static_cast<int>(now() - s.startTime);
    // A jump of more than 4 seconds past the last accepted second is not taken: from 650, a
    // position of 654 is accepted and 655 is not.
    if (position > s.currentSecond + 4)
        return;
    // The restart fires on crossing the end. With the end at 840, a last second of 838 and a
    // position of 840 replay the track, and that resets currentSecond to the track's start.
    if (loop && s.currentSecond <= s.endSecond && position >= s.endSecond) {
        cdAudioPlayTrack(s.track);
        return;
    }
    s.currentSecond = position;
}
