// SID renderer command line and settings file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sound/sid_console.h"
#include "sound/psid_writer.h"
#include "support/temp_dir.h"

using testsupport::TempDir;

namespace {

// Points HOME at an empty temporary folder (and clears windir) for a test.
class SidHome {
public:
    // Both variables are saved before anything is changed, so the destructor can put back exactly
    // what was there, including a variable that was never set. With HOME pointing at an empty
    // folder, createSidConsole finds no settings file unless a test writes one.
    SidHome()
    {
        saveVar("HOME", &home_, &hadHome_);
        saveVar("windir", &windir_, &hadWindir_);
        setenv("HOME", dir.path().c_str(), 1);
        // windir is cleared because settingsFilePath falls back to it once HOME is unset, as
        // HomeThenWindir shows. A leftover value from the real environment would make that
        // fallback unpredictable.
        unsetenv("windir");
    }
    // The body runs before the members are destroyed, so HOME is restored while the temporary
    // folder still exists.
    ~SidHome()
    {
        restoreVar("HOME", home_, hadHome_);
        restoreVar("windir", windir_, hadWindir_);
    }
    // Writes the settings file into the folder HOME names. The tests call createSidConsole after
    // this, because each console reads the file only when it is created.
    void writeIni(const std::string &text) { testsupport::writeFile(dir.file("sidplay2.ini"), text); }

    TempDir dir;

private:
    // Records whether the variable existed as well as its value, because an unset variable and an
    // empty one have to be restored differently.
    static void saveVar(const char *name, std::string *value, bool *had)
    {
        const char *v = getenv(name);
        *had = v != nullptr;
        if (v)
            *value = v;
    }
    // When the variable was absent it is unset rather than set to an empty string, so a later
    // getenv returns null again.
    static void restoreVar(const char *name, const std::string &value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string home_, windir_;
    bool hadHome_ = false, hadWindir_ = false;
};

// Holds one parseArgs result with the text it printed. The tests below expect 1 for a command line
// ready to play, 0 for help only and -1 for any error.
struct Parsed {
    int result;
    std::string err;
    std::string out;
};

// Parses args (the tune path replaces "TUNE") and hands the console to check.
Parsed parse(const std::vector<std::string> &args, const std::string &tune,
             const std::function<void(SidConsole *)> &check = nullptr)
{
    // The strings are copied into owned so that data() yields writable char pointers, and so they
    // outlive the parseArgs call. Any element equal to "TUNE" becomes the tune path.
    std::vector<std::string> owned;
    for (const std::string &a : args)
        owned.push_back(a == "TUNE" ? tune : a);
    // argv holds no program name and no terminating null entry: its first element is already an
    // option or the tune, and the count is passed separately.
    std::vector<char *> argv;
    for (std::string &a : owned)
        argv.push_back(a.data());
    SidConsole *console = createSidConsole("sidplay2");
    // Capture ends right after parsing, before check runs, so failure output from check goes to
    // the test log instead of into p.out.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Parsed p;
    p.result = parseArgs(console, (int)argv.size(), argv.data());
    // Flushes the C stream so text still in the stdout buffer reaches the captured output before
    // it is read.
    fflush(stdout);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    // check sees the console after parsing but before destroySidConsole, so it may read any field;
    // the pointer is invalid after this.
    if (check)
        check(console);
    destroySidConsole(console);
    return p;
}

// The fixture's tune has three songs with song 2 as the start song. Expectations such as
// firstTrack 2 for "-o0" and songs 3 for "-o1" rest on these numbers.
class SidArgsTest : public testing::Test {
protected:
    void SetUp() override
    {
        writers::PsidSpec spec;
        spec.songs = 3;
        spec.startSong = 2;
        tune = home.dir.file("tune.sid");
        // ASSERT in SetUp stops the test here, because every parse below needs a readable tune.
        ASSERT_TRUE(writers::writePsidTune(tune, spec));
    }
    SidHome home;
    std::string tune;
};

} // namespace

TEST(SidTimeArg, ParsesMinutesAndSeconds)
{
    struct Case {
        const char *text;
        bool ok;
        uint32_t seconds;
    };
    // Times are either minutes:seconds or plain seconds. For example, "1:30" gives 1*60+30 = 90,
    // and "99:59" gives 99*60+59 = 5999. Cases with three-digit minutes, seconds of 60, a missing
    // part, stray characters, a sign or an overlong number are rejected.
    const Case cases[] = {
        {"1:30", true, 90}, {"690", true, 690},   {"0", true, 0},       {"99:59", true, 5999},
        {"0:05", true, 5},  {"", false, 0},       {"100:00", false, 0}, {"1:60", false, 0},
        {":30", false, 0},  {"1:", false, 0},     {"abc", false, 0},    {"1:3x", false, 0},
        {"-5", false, 0},   {"99999999999", false, 0},
    };
    for (const Case &c : cases) {
        // seconds starts at a non-zero value so that the "0" case proves parseTimeArg stores its
        // result.
        uint32_t seconds = 12345;
        EXPECT_EQ(parseTimeArg(c.text, &seconds), c.ok) << c.text;
        // Failed parses carry no expectation on seconds; only the return value is checked.
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
    uint32_t seconds = 0;
    EXPECT_FALSE(parseTimeArg(nullptr, &seconds));
}

TEST_F(SidArgsTest, DefaultsWithAnEmptyHome)
{
    SidConsole *console = createSidConsole("sidplay2");
    ASSERT_NE(console, nullptr);
    const SidIniSettings &s = console->settings;
    EXPECT_FALSE(s.read);
    EXPECT_EQ(s.version, 1);
    EXPECT_STREQ(s.database, "");
    EXPECT_EQ(s.playLength, 0u);
    // 210 seconds is 3:30. It becomes the play length of a recording made without -t, as the
    // "--au" case below shows.
    EXPECT_EQ(s.recordLength, 210u);
    EXPECT_FALSE(s.ansi);
    EXPECT_EQ(s.topLeft, '+');
    EXPECT_EQ(s.vertical, '|');
    EXPECT_EQ(s.horizontal, '-');
    EXPECT_EQ(s.frequency, 44100u);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.precision, 16);
    EXPECT_TRUE(s.useFilter);
    EXPECT_TRUE(s.sidSamples);

    const PlayerOptions &o = console->options;
    EXPECT_EQ(o.outputKind, SID_OUTPUT_SOUNDCARD);
    EXPECT_FALSE(o.recording);
    EXPECT_EQ(o.sidEmulation, SID_EMULATION_RESID);
    EXPECT_EQ(o.engine.frequency, 44100u);
    EXPECT_EQ(o.engine.precision, 16);
    EXPECT_EQ(o.engine.playback, sid2_mono);
    EXPECT_EQ(o.engine.environment, sid2_envR);
    destroySidConsole(console);

    // Reading the settings never creates the file.
    EXPECT_NE(access(home.dir.file("sidplay2.ini").c_str(), F_OK), 0);
}

TEST_F(SidArgsTest, GameCommandLine)
{
    std::string wav = home.dir.file("w.wav");
    // This is the game's command line. "-os" limits play to one song (songs 1), "-ns0" selects the
    // 6581, "-t81" gives 81 seconds, and "-w" with a path selects WAV output and recording.
    Parsed p = parse({"-q", "-f44100", "-os", "-o0", "-ns0", "-t81", "-w" + wav, "TUNE"}, tune, [&](SidConsole *c) {
        const PlayerOptions &o = c->options;
        EXPECT_EQ(o.quiet, 1);
        EXPECT_EQ(o.engine.frequency, 44100u);
        EXPECT_TRUE(o.single);
        EXPECT_FALSE(o.loop);
        EXPECT_EQ(o.firstTrack, 2); // track 0 is the tune's start track
        EXPECT_EQ(c->songs, 1);
        EXPECT_EQ(o.engine.sidModel, SID2_MOS6581);
        EXPECT_EQ(o.playLength, 81u);
        EXPECT_TRUE(o.lengthGiven);
        EXPECT_EQ(o.outputKind, SID_OUTPUT_WAV);
        EXPECT_TRUE(o.recording);
        EXPECT_EQ(std::string(o.outputFile), wav);
    });
    // Streaming p.err shows the parser's own message when the result is not 1.
    EXPECT_EQ(p.result, 1) << p.err;
    EXPECT_EQ(p.err, "");
}

TEST_F(SidArgsTest, OptionEffects)
{
    struct Case {
        std::vector<std::string> args;
        std::function<void(SidConsole *)> check;
    };
    // "-p12" parses successfully but precision stays at 16. "-ns" with no digit selects the 8580,
    // as "-ns1" does. "-o1" without "s" keeps all three songs. "-vp" sets PAL without forcing it,
    // while "-vnf" forces NTSC.
    const Case cases[] = {
        {{"-p12", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.precision, 16); }},
        {{"-p8", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.precision, 8); }},
        {{"-ns", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.sidModel, SID2_MOS8580); }},
        {{"-ns1", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.sidModel, SID2_MOS8580); }},
        {{"-os3", "TUNE"},
         [](SidConsole *c) {
             EXPECT_EQ(c->options.firstTrack, 3);
             EXPECT_EQ(c->songs, 1);
         }},
        {{"-o1", "TUNE"},
         [](SidConsole *c) {
             EXPECT_EQ(c->options.firstTrack, 1);
             EXPECT_EQ(c->songs, 3);
         }},
        {{"-ols2", "TUNE"},
         [](SidConsole *c) {
             EXPECT_TRUE(c->options.loop);
             EXPECT_TRUE(c->options.single);
             EXPECT_EQ(c->options.firstTrack, 2);
         }},
        {{"-ol3", "-w", "TUNE"},
         [](SidConsole *c) {
             EXPECT_FALSE(c->options.loop); // file output never loops
             EXPECT_TRUE(c->options.recording);
         }},
        {{"-m", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.environment, sid2_envPS); }},
        {{"-mt", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.environment, sid2_envTP); }},
        {{"-mb", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.environment, sid2_envBS); }},
        {{"-vnf", "TUNE"},
         [](SidConsole *c) {
             EXPECT_EQ(c->options.engine.clockSpeed, SID2_CLOCK_NTSC);
             EXPECT_TRUE(c->options.engine.clockForced);
         }},
        {{"-vp", "TUNE"},
         [](SidConsole *c) {
             EXPECT_EQ(c->options.engine.clockSpeed, SID2_CLOCK_PAL);
             EXPECT_FALSE(c->options.engine.clockForced);
         }},
        {{"-s", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.playback, sid2_stereo); }},
        {{"-sl", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.playback, sid2_left); }},
        {{"-fd", "-fs", "TUNE"},
         [](SidConsole *c) {
             EXPECT_TRUE(c->options.engine.forceDualSids);
             EXPECT_FALSE(c->options.engine.sidSamples);
         }},
        {{"-nf", "TUNE"}, [](SidConsole *c) { EXPECT_FALSE(c->options.filterEnabled); }},
        {{"--none", "TUNE"},
         [](SidConsole *c) {
             EXPECT_EQ(c->options.outputKind, SID_OUTPUT_NONE);
             EXPECT_EQ(c->options.sidEmulation, SID_EMULATION_NONE);
         }},
        {{"--crc=5", "TUNE"},
         [](SidConsole *c) {
             EXPECT_TRUE(c->options.crc);
             EXPECT_EQ(c->options.engine.sid2crcCount, 5u);
             EXPECT_EQ(c->options.engine.powerOnDelay, 0);
         }},
        {{"--delay=100", "TUNE"}, [](SidConsole *c) { EXPECT_EQ(c->options.engine.powerOnDelay, 100); }},
        {{"-b1:30", "-O2", "-v3", "-q2", "TUNE"},
         [](SidConsole *c) {
             EXPECT_EQ(c->options.startTime, 90u);
             EXPECT_EQ(c->options.engine.optimisation, 2);
             EXPECT_EQ(c->options.verbose, 3);
             EXPECT_EQ(c->options.quiet, 2);
         }},
        {{"--au", "TUNE"},
         [](SidConsole *c) {
             EXPECT_EQ(c->options.outputKind, SID_OUTPUT_AU);
             EXPECT_EQ(c->options.playLength, 210u); // the default record length
         }},
        {{"--wavout.wav", "TUNE"}, [](SidConsole *c) { EXPECT_STREQ(c->options.outputFile, "out.wav"); }},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args, tune, c.check);
        // Each case has to parse successfully as well as pass its check; the first argument labels
        // any failure.
        EXPECT_EQ(p.result, 1) << c.args[0] << ": " << p.err;
    }
}

TEST_F(SidArgsTest, BadOptionsAreErrors)
{
    // Each argument is passed before a valid tune, so the -1 comes from the option itself. This
    // includes a lone "-", empty values such as "-f" and "--crc=", and out-of-range times such as
    // "-t1:60".
    const char *bad[] = {"-ns2", "-f", "-f0", "-fx", "-o", "-p", "-t100:00", "-t1:60", "-t", "-b", "-bx",
                         "-x",   "--bogus", "-os1x", "-q9x", "-vx", "-O", "--crc=", "--delay=70000", "-"};
    for (const char *arg : bad) {
        Parsed p = parse({arg, "TUNE"}, tune);
        EXPECT_EQ(p.result, -1) << arg;
        // The error line has to name the argument exactly, followed by a newline. It is searched
        // for rather than compared, since stderr may hold more text.
        EXPECT_NE(p.err.find(std::string("Option Error: ") + arg + "\n"), std::string::npos) << arg << ": " << p.err;
    }
}

TEST_F(SidArgsTest, CommandLineErrors)
{
    // Two tune files: the second is named.
    Parsed p = parse({"TUNE", "other.sid"}, tune);
    EXPECT_EQ(p.result, -1);
    EXPECT_NE(p.err.find("Option Error: other.sid"), std::string::npos) << p.err;

    // No arguments at all: usage and an error.
    p = parse({}, tune);
    EXPECT_EQ(p.result, -1);
    // The usage text goes to stdout, not stderr.
    EXPECT_NE(p.out.find("Syntax: sidplay2 [-<option>...] <datafile>"), std::string::npos) << p.out;

    // Options but no tune.
    p = parse({"-q"}, tune);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.err, "sidplay2: command line syntax error\nTry `sidplay2 --help' for more information.\n");

    // "-t0" is a valid time on its own, but a recording needs a length, so it is rejected together
    // with "-w".
    p = parse({"-w", "-t0", "TUNE"}, tune);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.err, "sidplay2: ERROR: -t0 invalid in record mode\n");

    // "-nf" followed by a path names a filter file instead of turning the filter off. A file that
    // cannot be opened fails the parse with a message.
    p = parse({"-nf/nonexistent/filter.ini", "TUNE"}, tune);
    EXPECT_EQ(p.result, -1);
    EXPECT_NE(p.err.find("sidplay2: "), std::string::npos);
}

TEST_F(SidArgsTest, HelpOnly)
{
    Parsed p = parse({"-h", "TUNE"}, tune);
    // "-h" returns 0 even when a tune is given: only help is printed.
    EXPECT_EQ(p.result, 0);
    EXPECT_NE(p.out.find("Options:\n --help|-h    display this screen\n --help-debug debug help menu\n"),
              std::string::npos);
    EXPECT_NE(p.out.find(" -f<num>      set frequency in Hz (default: 44100)"), std::string::npos);
    p = parse({"--help-debug"}, tune);
    EXPECT_EQ(p.result, 0);
    EXPECT_NE(p.out.find("Debug Options:"), std::string::npos);
    EXPECT_NE(p.out.find("--nosid"), std::string::npos);
}

TEST_F(SidArgsTest, SettingsFileValues)
{
    // "1:30" uses the same time format as the command line and becomes 90. "Char Horizontal=61" is
    // read as a character code and gives '='. Channels=2 becomes sid2_stereo, and ClockSpeed=1
    // becomes NTSC, as the expectations below show.
    home.writeIni("[SIDPlay2]\nVersion=3\nDefault Play Length=1:30\nDefault Record Length=45\n"
                  "[Console]\nAnsi=true\nChar Top Left='#'\nChar Horizontal=61\n"
                  "; a comment\n"
                  "[Audio]\nFrequency=22050\nChannels=2\nBitsPerSample=8\n"
                  "[Emulation]\nClockSpeed=1\nForceSongSpeed=true\nMOS8580=1\nUseFilter=false\n"
                  "OptimiseLevel=2\nSidSamples=false\n");
    SidConsole *console = createSidConsole("sidplay2");
    const SidIniSettings &s = console->settings;
    EXPECT_TRUE(s.read);
    EXPECT_EQ(s.version, 3);
    EXPECT_EQ(s.playLength, 90u);
    EXPECT_EQ(s.recordLength, 45u);
    EXPECT_TRUE(s.ansi);
    EXPECT_EQ(s.topLeft, '#');
    EXPECT_EQ(s.horizontal, '=');
    EXPECT_EQ(s.topRight, '+'); // absent keys keep their defaults
    EXPECT_EQ(s.frequency, 22050u);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.precision, 8);
    EXPECT_EQ(s.clockSpeed, SID2_CLOCK_NTSC);
    EXPECT_TRUE(s.forceSongSpeed);
    EXPECT_EQ(s.sidModel, SID2_MOS8580);
    EXPECT_FALSE(s.useFilter);
    EXPECT_EQ(s.optimiseLevel, 2);
    EXPECT_FALSE(s.sidSamples);
    // The settings are the options' defaults.
    const PlayerOptions &o = console->options;
    EXPECT_EQ(o.engine.frequency, 22050u);
    EXPECT_EQ(o.engine.playback, sid2_stereo);
    EXPECT_EQ(o.engine.precision, 8);
    EXPECT_EQ(o.engine.clockSpeed, SID2_CLOCK_NTSC);
    EXPECT_EQ(o.engine.sidModel, SID2_MOS8580);
    EXPECT_FALSE(o.filterEnabled);
    destroySidConsole(console);
}

TEST_F(SidArgsTest, BadSettingsValuesMarkTheReadFailed)
{
    // Each file has exactly one bad value, and that alone marks the whole read failed. For
    // example, "1:75" has seconds past 59, just as "-t1:60" is rejected.
    const char *files[] = {
        "[Emulation]\nClockSpeed=2\n",
        "[Emulation]\nMOS8580=7\n",
        "[Console]\nChar Vertical=10\n",
        "[Console]\nChar Vertical='ab'\n",
        "[SIDPlay2]\nDefault Play Length=1:75\n",
        "[Emulation]\nFilter6581=/nonexistent/filter.ini\n",
        "[Emulation]\nFilter8580=/dev/null\n", // not a regular file: never opened
    };
    for (const char *text : files) {
        home.writeIni(text);
        SidConsole *console = createSidConsole("sidplay2");
        EXPECT_FALSE(console->settings.read) << text;
        // A failed read defines neither filter, even when the bad value is not a filter key.
        EXPECT_FALSE(console->settings.filter6581Defined);
        EXPECT_FALSE(console->settings.filter8580Defined);
        destroySidConsole(console);
    }
}

// libsidutils' INI reader is only given plain settings files: anything
// else (the two bytes ff 3d crashed it) is ignored with one message, and
// the defaults stay.
TEST_F(SidArgsTest, SettingsFilesThatAreNotPlainAreIgnored)
{
    std::vector<std::string> messages;
    // A lambda can use a static local without capturing it, so the callback stays captureless
    // while it fills the test's vector.
    static std::vector<std::string> *sink;
    sink = &messages;
    setSidMessageCallback([](const char *text) { sink->emplace_back(text); });
    const std::string files[] = {
        std::string("\xff\x3d", 2),
        "[SIDPlay2]\nVersion=\x01\n",
        "Version=3\n[SIDPlay2]\n",                 // a key before any heading
        "[SIDPlay2\nVersion=3\n",                  // unclosed heading
        "[]\nVersion=3\n",                         // empty heading
        "[SIDPlay2]\nVersion 3\n",                 // neither heading nor key line
        "[SIDPlay2]\n=3\n",                        // no key
        "[Audio]\nFrequency=" + std::string(5000, '1') + "\n", // line too long
        std::string("[Audio]\nFrequency=1\0\n", 20),
    };
    for (const std::string &text : files) {
        home.writeIni(text);
        messages.clear();
        SidConsole *console = createSidConsole("sidplay2");
        EXPECT_FALSE(console->settings.read);
        // A rejected file leaves the default frequency in place, with no partial values.
        EXPECT_EQ(console->settings.frequency, (uint32_t)SID2_DEFAULT_SAMPLING_FREQ);
        // Exactly one message is expected for each rejected file, naming it as not a plain
        // settings file.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("sidplay2.ini is not a plain settings file"), std::string::npos) << messages[0];
        destroySidConsole(console);
    }
    // Blank lines, comments, spaces around "=" and Windows line ends pass.
    home.writeIni("; settings\r\n\r\n  [Audio]  \r\n\tFrequency = 22050\r\n");
    messages.clear();
    SidConsole *console = createSidConsole("sidplay2");
    EXPECT_TRUE(console->settings.read);
    EXPECT_EQ(console->settings.frequency, 22050u);
    EXPECT_TRUE(messages.empty());
    destroySidConsole(console);
    // The callback is cleared because sink points at a vector that is destroyed when the test
    // ends.
    setSidMessageCallback(nullptr);
}

TEST_F(SidArgsTest, FilterFilesAndSongLengthDatabasesAreCheckedToo)
{
    std::string filter = home.dir.file("filter.ini");
    // The filter file gets the same content that a rejected settings file has.
    testsupport::writeFile(filter, std::string("\xff\x3d", 2));
    home.writeIni("[Emulation]\nFilter6581=" + filter + "\n");
    SidConsole *console = createSidConsole("sidplay2");
    EXPECT_FALSE(console->settings.read);
    EXPECT_FALSE(console->settings.filter6581Defined);
    destroySidConsole(console);
    // A filter file given with "-nf" goes through the same check and fails the parse.
    Parsed p = parse({"-nf" + filter, "TUNE"}, tune);
    EXPECT_EQ(p.result, -1);
    home.writeIni("[SIDPlay2]\nSonglength Database=" + filter + "\n");
    // The database is opened only when a recording has no "-t" length; here that open fails the
    // parse.
    p = parse({"-w", "TUNE"}, tune);
    EXPECT_EQ(p.result, -1);
}

TEST_F(SidArgsTest, SongLengthDatabaseMustOpen)
{
    home.writeIni("[SIDPlay2]\nSonglength Database=/nonexistent/songlengths.txt\n");
    // With "-w" and no "-t", the length has to come from the database, which cannot be opened.
    Parsed p = parse({"-w", "TUNE"}, tune);
    EXPECT_EQ(p.result, -1);
    EXPECT_NE(p.err.find("sidplay2: "), std::string::npos);
    // A given play length does not need the database.
    p = parse({"-w", "-t5", "TUNE"}, tune);
    EXPECT_EQ(p.result, 1) << p.err;
}

TEST(SidSettingsPath, HomeThenWindir)
{
    SidHome home;
    char path[SID_PATH_SIZE];
    // With HOME set, the path is HOME followed by "/sidplay2.ini".
    settingsFilePath(path, sizeof(path));
    EXPECT_EQ(std::string(path), home.dir.file("sidplay2.ini"));
    unsetenv("HOME");
    setenv("windir", "C:\\WINDOWS", 1);
    settingsFilePath(path, sizeof(path));
    // Backslashes in windir become slashes: "C:\\WINDOWS" gives "C:/WINDOWS/sidplay2.ini".
    EXPECT_STREQ(path, "C:/WINDOWS/sidplay2.ini");
    unsetenv("windir");
    settingsFilePath(path, sizeof(path));
    // With neither variable set, the file name is placed at the root. SidHome restores both
    // variables when it goes out of scope.
    EXPECT_STREQ(path, "/sidplay2.ini");
}
