// SID renderer player and capture: renders our own tiny PSID tune.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/sound_device.h"
#include "sound/sid_console.h"
#include "sound/psid_writer.h"
#include "support/temp_dir.h"

using writers::PsidSpec;
using testsupport::TempDir;

namespace {

constexpr int32_t SECOND_BYTES = 88200;

struct ProgressLog {
    int calls;
    int wrongSize;
    int raiseAfter; // raise SIGTERM after this many calls (0 = never)
};

ProgressLog progressLog;

void recordProgress(int bytes)
{
    ++progressLog.calls;
    if (bytes != SECOND_BYTES)
        ++progressLog.wrongSize;
    if (progressLog.raiseAfter && progressLog.calls == progressLog.raiseAfter)
        raise(SIGTERM);
}

class SidRenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char *h = getenv("HOME");
        hadHome = h != nullptr;
        if (h)
            savedHome = h;
        setenv("HOME", dir.path().c_str(), 1); // no settings file: defaults
        progressLog = ProgressLog{};
        setSidProgressCallback(recordProgress);
        sidCaptureBytes = 0;
        tune = dir.file("level012.sid");
        wav = dir.file("w.wav");
        ASSERT_TRUE(writers::writePsidTune(tune));
    }
    void TearDown() override
    {
        setSidProgressCallback(nullptr);
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
    }

    // Runs the renderer with the given arguments after the program name.
    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "g/temp/drovek/sidplay2.exe");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int result = sidConsoleMain((int)argv.size(), argv.data());
        fflush(stdout);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return result;
    }

    // The game's command line for a render of the given length.
    std::vector<std::string> gameArgs(int seconds, int subtune = 0, const std::string &path = "")
    {
        return {"-q",
                "-f44100",
                "-os",
                "-o" + std::to_string(subtune),
                "-ns0",
                "-t" + std::to_string(seconds),
                "-w" + wav,
                path.empty() ? tune : path};
    }

    std::vector<int16_t> captured() const
    {
        std::vector<int16_t> pcm((size_t)sidCaptureBytes / 2);
        memcpy(pcm.data(), sidCaptureBuffer, pcm.size() * 2);
        return pcm;
    }

    TempDir dir;
    std::string tune, wav, out, err;
    std::string savedHome;
    bool hadHome = false;
};

uint32_t le32(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16
        | (uint32_t)(uint8_t)s[at + 3] << 24;
}

uint32_t le16(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8;
}

} // namespace

TEST_F(SidRenderTest, RendersThreeSecondsIntoTheCaptureBuffer)
{
    ASSERT_EQ(run(gameArgs(3)), 0) << err;
    // On the game's standard error only the bell that ends a recording.
    EXPECT_EQ(err, "\a");
    EXPECT_EQ(sidCaptureBytes, 3 * SECOND_BYTES);
    EXPECT_EQ(progressLog.calls, sidCaptureBytes / SECOND_BYTES);
    EXPECT_EQ(progressLog.wrongSize, 0);

    // The WAV file holds exactly the header, stating the captured total.
    std::string header = testsupport::readFile(wav);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(header, 4), (uint32_t)sidCaptureBytes + 36);
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(header, 16), 16u);
    EXPECT_EQ(le16(header, 20), 1u);
    EXPECT_EQ(le16(header, 22), 1u);
    EXPECT_EQ(le32(header, 24), 44100u);
    EXPECT_EQ(le32(header, 28), 88200u);
    EXPECT_EQ(le16(header, 32), 2u);
    EXPECT_EQ(le16(header, 34), 16u);
    EXPECT_EQ(header.substr(36, 4), "data");
    EXPECT_EQ(le32(header, 40), (uint32_t)sidCaptureBytes);

    // The PCM is a tone, not silence.
    std::vector<int16_t> pcm = captured();
    double sum = 0;
    int16_t low = 0, high = 0;
    for (int16_t s : pcm) {
        sum += (double)s * s;
        low = std::min(low, s);
        high = std::max(high, s);
    }
    EXPECT_GT(std::sqrt(sum / (double)pcm.size()), 500.0);
    EXPECT_GT(high - low, 4000);
}

// The game needs the PCM, not the file: a file that cannot be made (a
// read-only or missing folder, a FIFO in its place, never waited on) is
// said once and the render is captured all the same.
TEST_F(SidRenderTest, TheRenderIsCapturedWhenItsFileCannotBeMade)
{
    const std::string fifo = dir.file("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {dir.file("missing/w.wav"), fifo}) {
        SCOPED_TRACE(path);
        std::vector<std::string> args = gameArgs(2);
        args[6] = "-w" + path;
        progressLog.calls = 0;
        ASSERT_EQ(run(args), 0) << err;
        EXPECT_EQ(sidCaptureBytes, 2 * SECOND_BYTES);
        EXPECT_EQ(progressLog.calls, 2);
        EXPECT_TRUE(sidRenderFinished);
        // The recording ran to its end: the bell follows.
        EXPECT_EQ(err, "\n(sidplay) " + path + " cannot be written: the render is captured without it\n\a");
    }
    EXPECT_NE(access(dir.file("missing").c_str(), F_OK), 0);
}

TEST_F(SidRenderTest, TheWavFileIsTruncatedNotAppended)
{
    std::string old(100000, 'x');
    ASSERT_TRUE(testsupport::writeFile(wav, old));
    ASSERT_EQ(run(gameArgs(1)), 0) << err;
    EXPECT_EQ(testsupport::readFile(wav).size(), 44u);
    ASSERT_EQ(run(gameArgs(1)), 0) << err;
    EXPECT_EQ(testsupport::readFile(wav).size(), 44u);
}

TEST_F(SidRenderTest, MissingOrMalformedTunesCaptureNothing)
{
    std::vector<uint8_t> good = writers::buildPsidTune();
    auto mutate = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> d = good;
        for (size_t i = 0; i < bytes.size(); ++i)
            d[at + i] = bytes[i];
        return d;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 50)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + writers::PSID_HEADER_V2)},
        {"bad magic", mutate(0, {'X', 'S', 'I', 'D'})},
        {"data offset past the end", mutate(writers::PSID_DATA_OFFSET, {0xFF, 0xF0})},
        {"data offset a little past the end", mutate(writers::PSID_DATA_OFFSET, {0x01, 0x00})},
        {"data offset inside the header", mutate(writers::PSID_DATA_OFFSET, {0x00, 0x10})},
        {"load address past memory", mutate(writers::PSID_HEADER_V2, {0xF0, 0xFF})},
        {"too long", good},
        // The tune loader's own parser of the text format freed memory it
        // did not own on this one: only PSID and RSID files reach it.
        {"a damaged SIDPLAY INFOFILE", {}},
        {"text", {}},
    };
    cases[cases.size() - 3].data.resize(70000, 0xEA);
    const std::string info("SIDPLAY INFOFILE\nSIDMODEL=[Emu\xff\xff\xff\xcf", 34);
    cases[cases.size() - 2].data.assign(info.begin(), info.end());
    const std::string text = "a text file\n";
    cases.back().data.assign(text.begin(), text.end());
    for (const Case &c : cases) {
        std::string path = dir.file("bad.sid");
        ASSERT_TRUE(testsupport::writeFile(path, c.data.data(), c.data.size()));
        sidCaptureBytes = 0;
        progressLog.calls = 0;
        EXPECT_EQ(run(gameArgs(2, 0, path)), 1) << c.name;
        EXPECT_EQ(sidCaptureBytes, 0) << c.name;
        EXPECT_EQ(progressLog.calls, 0) << c.name;
        EXPECT_EQ(err.rfind("g/temp/drovek/sidplay2.exe: ", 0), 0u) << c.name << ": " << err;
    }

    // A missing tune fails in the option parsing with the tune's own error.
    sidRenderFinished = true;
    EXPECT_EQ(run(gameArgs(2, 0, dir.file("missing.sid"))), 1);
    EXPECT_FALSE(sidRenderFinished);
    EXPECT_NE(err.find("ERROR"), std::string::npos) << err;
    EXPECT_EQ(sidCaptureBytes, 0);
    EXPECT_NE(access(wav.c_str(), F_OK), 0);

    // A folder is no tune.
    EXPECT_EQ(run(gameArgs(2, 0, dir.path())), 1);
    EXPECT_EQ(err, "g/temp/drovek/sidplay2.exe: ERROR: Could not open file for binary input.\n");
}

// The player writes only the game's capture or nothing: asked for the
// sound card (no -w) or an AU file, or any other output, it fails as an
// allocation would, before it opens a device or makes a file.
TEST_F(SidRenderTest, SoundCardAndAuOutputsFailAndMakeNothing)
{
    soundSelectBackend(SOUND_BACKEND_FAKE);
    soundFakeReset();
    const std::string au = dir.file("x.au");
    const std::string failed = "g/temp/drovek/sidplay2.exe: ERROR: Not enough memory.\n";
    const std::vector<std::vector<std::string>> commandLines = {
        {"-q", "-t1", tune},
        {"-q", "-t1", "--au" + au, tune},
        {"-q", "-t1", "--au", tune},
    };
    for (const std::vector<std::string> &args : commandLines) {
        SCOPED_TRACE(args[args.size() - 2]);
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(err, failed);
        EXPECT_EQ(sidCaptureBytes, 0);
        EXPECT_EQ(progressLog.calls, 0);
    }
    EXPECT_EQ(soundFakeState()->devicesCreated, 0);
    EXPECT_NE(access(au.c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("level012.au").c_str(), F_OK), 0);
    soundSelectBackend(SOUND_BACKEND_AUTO);

    SidConsole *console = createSidConsole("sidplay2");
    for (int kind : {(int)SID_OUTPUT_SOUNDCARD, (int)SID_OUTPUT_AU, 7}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(openOutputDevice(console, kind, nullptr)) << kind;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "sidplay2: ERROR: Not enough memory.\n") << kind;
        EXPECT_EQ(console->requestedDevice.kind, AUDIO_DEVICE_NONE) << kind;
    }
    destroySidConsole(console);
}

TEST_F(SidRenderTest, TracksAndStartTrack)
{
    PsidSpec spec;
    spec.songs = 3;
    spec.startSong = 2;
    ASSERT_TRUE(writers::writePsidTune(tune, spec));
    // A fixed power-on delay makes renders repeatable.
    auto render = [&](const std::string &track) {
        EXPECT_EQ(run({"-q", "--delay=100", "-os", "-o" + track, "-t1", "-w" + wav, tune}), 0) << err;
        return captured();
    };
    std::vector<int16_t> start = render("0");
    std::vector<int16_t> two = render("2");
    std::vector<int16_t> one = render("1");
    ASSERT_EQ(start.size(), (size_t)SECOND_BYTES / 2);
    EXPECT_EQ(start, two);
    EXPECT_NE(one, two);
}

TEST_F(SidRenderTest, PlaysEveryTrackWithoutAFile)
{
    PsidSpec spec;
    spec.songs = 3;
    ASSERT_TRUE(writers::writePsidTune(tune, spec));
    EXPECT_EQ(run({"-q", "--none", "-t1", tune}), 0) << err;
    EXPECT_EQ(progressLog.calls, 0);
    // Three tracks, each starting again from the information screen.
    size_t screens = 0;
    for (size_t at = out.find("Playlist"); at != std::string::npos; at = out.find("Playlist", at + 1))
        ++screens;
    EXPECT_EQ(screens, 3u);
    EXPECT_NE(out.find("| Playlist     : 3/3 (tune 3/3[1])"), std::string::npos) << out;
}

TEST_F(SidRenderTest, SignalStopsThePlayAndHandlersAreRestored)
{
    struct sigaction mine;
    memset(&mine, 0, sizeof(mine));
    mine.sa_handler = SIG_IGN;
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGTERM, &mine, &before), 0);

    progressLog.raiseAfter = 1;
    EXPECT_EQ(run(gameArgs(10)), 0) << err;
    EXPECT_EQ(progressLog.calls, 1);
    EXPECT_EQ(sidCaptureBytes, SECOND_BYTES);
    EXPECT_EQ(testsupport::readFile(wav).size(), 44u);

    struct sigaction after;
    ASSERT_EQ(sigaction(SIGTERM, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

volatile sig_atomic_t hostSignals;

void countHostSignal(int)
{
    hostSignals = hostSignals + 1;
}

// A quit asked of the game while its music renders stops the render and
// then reaches the game's own handler.
TEST_F(SidRenderTest, ASignalStoppingThePlayReachesTheHostsHandlerAfterwards)
{
    struct sigaction mine;
    memset(&mine, 0, sizeof(mine));
    mine.sa_handler = countHostSignal;
    sigemptyset(&mine.sa_mask);
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGTERM, &mine, &before), 0);
    hostSignals = 0;

    progressLog.raiseAfter = 1;
    EXPECT_EQ(run(gameArgs(10)), 0) << err;
    EXPECT_EQ(progressLog.calls, 1);
    EXPECT_EQ(hostSignals, 1);
    EXPECT_FALSE(sidRenderFinished); // a part of the tune, not the render asked for
    // A render that no signal stopped hands nothing on, and is finished.
    progressLog = ProgressLog{};
    EXPECT_EQ(run(gameArgs(2)), 0) << err;
    EXPECT_EQ(hostSignals, 1);
    EXPECT_TRUE(sidRenderFinished);

    ASSERT_EQ(sigaction(SIGTERM, &before, nullptr), 0);
}

// The bell goes to standard error, wherever that leads (here a capture, no
// terminal), when a recording ends as asked; a play without a file, a
// recording a signal stops or one that fails rings nothing.
TEST_F(SidRenderTest, TheBellRingsWhenARecordingRunsToItsEnd)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int raiseAfter; // a SIGTERM after that many blocks, 0 none
        bool bell;
    } cases[] = {
        {"a recording to its end", gameArgs(2), 0, true},
        {"a play without a file", {"-q", "--none", "-t1", tune}, 0, false},
        {"a recording a signal stops", gameArgs(10), 1, false},
        {"a recording of no tune", gameArgs(2, 0, dir.file("none.sid")), 0, false},
    };
    struct sigaction ignore;
    memset(&ignore, 0, sizeof(ignore));
    ignore.sa_handler = SIG_IGN;
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &before), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        progressLog = ProgressLog{};
        progressLog.raiseAfter = c.raiseAfter;
        run(c.args);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\a'), c.bell ? 1 : 0) << err;
        if (c.bell) {
            EXPECT_EQ(err.back(), '\a') << err;
        }
    }
    ASSERT_EQ(sigaction(SIGTERM, &before, nullptr), 0);
}

TEST_F(SidRenderTest, SongLengthDatabaseGivesTheLength)
{
    SidTuneMod probe(tune.c_str());
    ASSERT_TRUE(probe.getStatus());
    std::string md5 = probe.createMD5();
    std::string db = dir.file("songlengths.txt");
    ASSERT_TRUE(testsupport::writeFile(db, "[Database]\n" + md5 + "=0:02\n"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("sidplay2.ini"), "[SIDPlay2]\nSonglength Database=" + db + "\n"));
    // Without -t a recording would last the default 3:30; the database says 2 s.
    ASSERT_EQ(run({"-q", "-w" + wav, tune}), 0) << err;
    EXPECT_EQ(sidCaptureBytes, 2 * SECOND_BYTES);
}

TEST_F(SidRenderTest, StartTimeIsNotCaptured)
{
    ASSERT_EQ(run({"-q", "-b3", "-t2", "-w" + wav, tune}), 0) << err;
    // The stop time counts from the start time; the first seconds run
    // through the null device and reach neither the buffer nor the screen.
    EXPECT_GE(progressLog.calls, 1);
    EXPECT_LE(progressLog.calls, 2);
    EXPECT_EQ(sidCaptureBytes, progressLog.calls * SECOND_BYTES);
}

TEST_F(SidRenderTest, StartBeyondTheLengthFails)
{
    // Without -t the stop time is the default record length, 3:30.
    EXPECT_EQ(run({"-q", "-b3:30", "-w" + wav, tune}), 1);
    EXPECT_EQ(err, "g/temp/drovek/sidplay2.exe: ERROR: Start time exceeds song length!\n");
    EXPECT_EQ(sidCaptureBytes, 0);
}

TEST_F(SidRenderTest, CaptureStopsAtTheEndOfTheBuffer)
{
    AudioDevice device;
    initAudioDevice(&device);
    AudioConfig config = {44100, 16, 1, 0, 0};
    uint8_t *block = openWavCapture(&device, &config, wav.c_str());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(sidCaptureBytes, 0);
    EXPECT_EQ(device.config.bufferSize, (uint32_t)SECOND_BYTES);
    memset(block, 0x5A, SECOND_BYTES);

    sidCaptureBytes = SID_CAPTURE_CAPACITY - 1000;
    sidCaptureBuffer[SID_CAPTURE_CAPACITY - 1001] = 0x11;
    EXPECT_EQ(writeWavCaptureBlock(&device), block);
    EXPECT_EQ(sidCaptureBytes, SID_CAPTURE_CAPACITY);
    EXPECT_EQ(sidCaptureBuffer[SID_CAPTURE_CAPACITY - 1001], 0x11);
    EXPECT_EQ(sidCaptureBuffer[SID_CAPTURE_CAPACITY - 1000], 0x5A);
    EXPECT_EQ(sidCaptureBuffer[SID_CAPTURE_CAPACITY - 1], 0x5A);
    // Full: later blocks still advance the loading screen but add nothing.
    EXPECT_EQ(writeWavCaptureBlock(&device), block);
    EXPECT_EQ(sidCaptureBytes, SID_CAPTURE_CAPACITY);
    EXPECT_EQ(progressLog.calls, 2);
    // Out-of-range counts set from outside are left alone.
    sidCaptureBytes = -5;
    writeWavCaptureBlock(&device);
    EXPECT_EQ(sidCaptureBytes, -5);

    closeWavCapture(&device);
    std::string header = testsupport::readFile(wav);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(le32(header, 40), 3u * SECOND_BYTES);
    sidCaptureBytes = 0;
}

TEST_F(SidRenderTest, KeysDriveTracksSpeedPauseAndQuit)
{
    PsidSpec spec;
    spec.songs = 3;
    ASSERT_TRUE(writers::writePsidTune(tune, spec));
    std::string tunePath = tune;
    char *argv[] = {tunePath.data()};
    SidConsole *console = createSidConsole("sidplay2");
    ASSERT_EQ(parseArgs(console, 1, argv), 1);
    auto press = [&](const char *keys) {
        console->state = SID_STATE_RUNNING;
        for (const char *k = keys; *k; ++k)
            decodeKey(console, (unsigned char)*k);
    };
    testing::internal::CaptureStdout();

    console->selectedTrack = 1;
    press("6");
    EXPECT_EQ(console->state, SID_STATE_RESTART | SID_STATE_FAST);
    EXPECT_EQ(console->selectedTrack, 2);
    console->selectedTrack = 3;
    press(">");
    EXPECT_EQ(console->selectedTrack, 1); // wraps after the last track

    console->currentSecond = 1;
    press("4");
    EXPECT_EQ(console->selectedTrack, 3); // early: back one, wrapping
    console->currentSecond = 10;
    press(",");
    EXPECT_EQ(console->selectedTrack, 3); // later: the same track again
    EXPECT_EQ(console->state, SID_STATE_RESTART | SID_STATE_FAST);

    press("1");
    EXPECT_EQ(console->selectedTrack, 3);
    press("7");
    EXPECT_EQ(console->selectedTrack, 1);

    console->speed = 1;
    press("8888888");
    EXPECT_EQ(console->speed, SID_MAX_SPEED);
    press("2");
    EXPECT_EQ(console->speed, 1);

    press("\x1b");
    EXPECT_EQ(console->state, SID_STATE_RUNNING); // a lone Escape waits
    decodeKey(console, 0x1b);
    EXPECT_EQ(console->state, SID_STATE_EXIT | SID_STATE_FAST);

    press("p");
    EXPECT_EQ(console->state, SID_STATE_PAUSED);
    decodeKey(console, 'P');
    EXPECT_EQ(console->state, SID_STATE_RUNNING);

    console->options.single = true;
    console->selectedTrack = 2;
    press("6");
    EXPECT_EQ(console->selectedTrack, 2);
    press("4");
    EXPECT_EQ(console->selectedTrack, 2);

    press("xyz");
    EXPECT_EQ(console->state, SID_STATE_RUNNING);
    fflush(stdout);
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find(" [PAUSED]"), std::string::npos);
    destroySidConsole(console);
}
