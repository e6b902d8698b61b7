// The host's MCI stand-in: command strings for the "cdaudio" device over
// a CD backend. The host backend has no CD drive and refuses every command;
// the fake backend plays a scripted disc for the tests.
//
// Commands understood: "open cdaudio", "close cdaudio",
// "status cdaudio number of tracks", "status cdaudio position track N",
// "status cdaudio mode [wait]", "status cdaudio media present",
// "play cdaudio from MM:SS:FF", "pause cdaudio", "stop cdaudio",
// "seek cdaudio to start". Positions are minutes:seconds:frames.
#pragma once

#include <cstdint>

constexpr int MCI_OK = 0;
constexpr int MCI_ERROR_NO_CD_DRIVE = 275;      // the host has no CD drive
constexpr int MCI_ERROR_UNRECOGNIZED = 257;     // not a command of the layer
constexpr int MCI_ERROR_DEVICE_NOT_OPEN = 263;
constexpr int MCI_ERROR_OUT_OF_RANGE = 282;     // no such track or position
constexpr int MCI_ERROR_NOT_READY = 276;        // no disc
constexpr int MCI_ERROR_REFUSED = 286;          // refused by the fake's script

// Sends a command; the reply (empty when none) is copied bounded and
// terminated into reply. Returns MCI_OK or an error number.
int mciSendString(const char *command, char *reply, int replySize);

enum CdBackendKind { CD_BACKEND_HOST = 0, CD_BACKEND_FAKE = 1 };
void mciSelectCdBackend(CdBackendKind kind);

constexpr int FAKE_CD_MAX_TRACKS = 99;
constexpr int FAKE_CD_LOG_LINES = 32;
constexpr int FAKE_CD_LINE = 64;

// Fake CD: a disc of tracks given by their start in frames (75 a second),
// the device's mode, refusals to inject and a log of the commands received.
struct FakeCdState {
    int refuseOpen;
    int refusePlay;
    int open;
    int discPresent;
    int trackCount;
    int trackStartFrames[FAKE_CD_MAX_TRACKS + 1]; // [1..trackCount]
    int playing;
    int paused;
    int lastPlayFrames; // the position of the last accepted play, -1 none
    int playCount;
    int commandCount;
    char log[FAKE_CD_LOG_LINES][FAKE_CD_LINE]; // the last commands, oldest first
    int logCount;
};

void fakeCdReset();
FakeCdState *fakeCdState();
// Inserts a disc whose tracks start at the given seconds (frames 0).
void fakeCdInsertDisc(const int *trackStartSeconds, int trackCount);
void fakeCdEjectDisc();
// The i-th newest command received (0 = the last), or "" when none.
const char *fakeCdCommand(int back);
