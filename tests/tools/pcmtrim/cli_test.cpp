// End-to-end: the real pcmtrim program on WAVE files written by the tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sound/wave_writer.h"

using testsupport::TempDir;
using writers::WaveSpec;
using writers::buildWave;
using writers::canonicalWave;
using writers::patternFrames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Outcome of one run of the program, filled by runPcmtrim after the child has been reaped.
struct RunResult {
    int status;       // exit status, -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
    long maxRssKb;    // peak resident memory of the program
};

// Runs pcmtrim (named "pcmtrim" in its messages) inside dir with args;
// standard input comes from stdinData, or from an empty stream.
RunResult runPcmtrim(const TempDir &dir, const std::vector<std::string> &args, const std::string &stdinData = "")
{
    // The standard streams go through files in dir, so each run overwrites the previous run's
    // files; run.stdin is written even when empty, so the child reads an empty stream rather than
    // the test's own input.
    const std::string inPath = dir.file("run.stdin");
    const std::string outPath = dir.file("run.stdout");
    const std::string errPath = dir.file("run.stderr");
    writeFile(inPath, stdinData);

    // The c_str pointers stay valid because args is not changed before execv; const_cast is needed
    // only because execv takes non-const pointers.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("pcmtrim"));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    // execv needs the argument array to end with a null pointer.
    argv.push_back(nullptr);

    RunResult run{-1, "", "", 0};
    pid_t pid = fork();
    // In the child, only open, dup2, chdir, execv and _exit are called, all of which may be used
    // after fork; the paths were built before forking.
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit status 126 marks a failed redirection or folder change and 127 a failed execv, so a
        // setup failure shows up as an unexpected status in the test.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir.path().c_str()) != 0)
            _exit(126);
        // PCMTRIM_PROGRAM must expand to the program's path as a string literal. The child runs
        // inside dir, so relative names in args such as in.wav resolve there.
        execv(PCMTRIM_PROGRAM, argv.data());
        _exit(127);
    }
    // A failed fork gives status -1 and empty output.
    if (pid < 0)
        return run;
    int wstatus = 0;
    struct rusage usage = {};
    // wait4 reaps the child and reports its resource usage at once; a child ended by a signal
    // keeps status -1.
    if (wait4(pid, &wstatus, 0, &usage) == pid && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    run.maxRssKb = usage.ru_maxrss;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// Unlike readFile, this tells a missing file from an empty one.
bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// bits is bits per sample and blockAlign bytes per frame; frames is how many frames the input
// holds.
struct Format {
    uint16_t bits;
    uint16_t blockAlign;
    uint32_t rate;
    uint32_t frames;
};

// Expected cut as a half-open frame range: frames start up to, but not including, end.
struct CutCase {
    Format format;
    std::vector<std::string> args;
    uint32_t start;
    uint32_t end;
};

// Each case runs three ways: file to an -o file, file to standard output, and standard input to
// standard output; all three must give the same canonical file.
TEST(PcmtrimProgram, CutsExactFramesFromFileOrStdinToFileOrStdout)
{
    // Bare numbers are frames, and suffixed values are scaled by the rate. For example, -s1.5
    // rounds to frame 2 and -s1.49 to 1; -e500 -l100 starts at 400; at 8000 Hz, 250ms is 2000
    // frames and 0.5s adds 4000, ending at 6000; -s12345 -l54321 ends at 66666.
    const Format cd = {16, 2, 44100, 132300};
    const CutCase cases[] = {
        {cd, {"-s1", "-e2"}, 1, 2},
        {cd, {"-s1s", "-e2s"}, 44100, 88200},
        {cd, {"-l100"}, 0, 100},
        {cd, {"-e500", "-l100"}, 400, 500},
        {cd, {"-s1.5", "-e10"}, 2, 10},
        {cd, {"-s1.49", "-e10"}, 1, 10},
        {cd, {"-s2s"}, 88200, 132300},
        {{8, 1, 8000, 24000}, {"-s250ms", "-l0.5s"}, 2000, 6000},
        {{8, 1, 11025, 20000}, {"-s1"}, 1, 20000},
        {{8, 1, 22050, 3000}, {}, 0, 3000},
        {{16, 2, 48000, 96000}, {"-s0.5s", "-e1s"}, 24000, 48000},
        {{24, 3, 16000, 70000}, {"-s12345", "-l54321"}, 12345, 66666},
        {{32, 4, 8000, 50000}, {"-s1", "-e49999"}, 1, 49999},
    };
    TempDir dir;
    for (const CutCase &c : cases) {
        const Format &f = c.format;
        std::string data = patternFrames(f.frames, f.blockAlign);
        std::string input = canonicalWave(f.rate, f.blockAlign, f.bits, data);
        // The expected output holds the same frame bytes, cut at start × blockAlign for end −
        // start frames, behind a fresh canonical header.
        std::string expected = canonicalWave(
            f.rate, f.blockAlign, f.bits,
            data.substr(static_cast<size_t>(c.start) * f.blockAlign, static_cast<size_t>(c.end - c.start) * f.blockAlign));
        // in.wav is rewritten for each case, and out.wav is overwritten by each file-to-file run.
        ASSERT_TRUE(writeFile(dir.file("in.wav"), input));
        std::string what = std::to_string(f.rate) + " Hz " + std::to_string(f.bits) + " bit";
        for (const std::string &a : c.args)
            what += " " + a;

        std::vector<std::string> args = c.args;
        args.push_back("-oout.wav");
        args.push_back("in.wav");
        RunResult toFile = runPcmtrim(dir, args);
        EXPECT_EQ(toFile.status, 0) << what;
        EXPECT_EQ(toFile.err, "") << what;
        EXPECT_TRUE(toFile.out.empty()) << what;
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing whole WAVE files.
        EXPECT_TRUE(readFile(dir.file("out.wav")) == expected) << what;

        args = c.args;
        args.push_back("in.wav");
        RunResult toStdout = runPcmtrim(dir, args);
        EXPECT_EQ(toStdout.status, 0) << what;
        EXPECT_TRUE(toStdout.out == expected) << what;

        // Leaving out the file name makes the program read standard input, here fed the same input
        // bytes.
        RunResult fromStdin = runPcmtrim(dir, c.args, input);
        EXPECT_EQ(fromStdin.status, 0) << what;
        EXPECT_TRUE(fromStdin.out == expected) << what;
    }
}

TEST(PcmtrimProgram, StdinToStdoutCarriesEveryByteUnchanged)
{
    // 4096 copies of an 8-byte pattern give 32768 one-byte frames at 8 bits.
    std::string data;
    for (int i = 0; i < 4096; i++)
        data += std::string("\x1A\r\n\x00\xFF\n\r\x1A", 8);
    std::string wave = canonicalWave(8000, 1, 8, data);
    TempDir dir;
    RunResult run = runPcmtrim(dir, {}, wave);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == wave); // a whole-file cut of a canonical file is the file

    // On one-byte frames, -s3 -e13 selects 10 frames, bytes 3 to 12.
    RunResult part = runPcmtrim(dir, {"-s3", "-e13"}, wave);
    EXPECT_EQ(part.status, 0);
    EXPECT_TRUE(part.out == canonicalWave(8000, 1, 8, data.substr(3, 10)));
}

// Three non-canonical inputs must give the same output as a cut from a canonical file.
TEST(PcmtrimProgram, AcceptedHeaderVariants)
{
    std::string data = patternFrames(1000, 2);
    // Frames are 2 bytes, so frames 200 to 800 are 600 frames: 1200 bytes starting at byte 400.
    std::string expected = canonicalWave(44100, 2, 16, data.substr(2 * 200, 2 * 600));
    WaveSpec odd;
    odd.hasList = true;
    odd.listBody = "INFOx";
    odd.data = data;
    WaveSpec stray; // a data size that is not a whole number of frames
    stray.data = data + "q";
    WaveSpec endless; // data size left open, as a streaming writer does
    endless.data = data;
    endless.dataSize = 0xFFFFFFFF;
    TempDir dir;
    for (const WaveSpec *spec : {&odd, &stray, &endless}) {
        RunResult run = runPcmtrim(dir, {"-s200", "-e800"}, buildWave(*spec));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == expected);
    }
    // The whole of an endless chunk would not fit an output file.
    RunResult whole = runPcmtrim(dir, {}, buildWave(endless));
    // With 2-byte frames, the endless chunk counts 0x7FFFFFFF frames. That is 0xFFFFFFFE data
    // bytes, with no room left for the output's RIFF size, so the time specification is refused
    // with status 2.
    EXPECT_EQ(whole.status, 2);
    EXPECT_TRUE(whole.out.empty());
}

// err is the exact expected standard error; in HelpAndBadOptions, a null err stands for the
// verbose texts that follow from status.
struct StatusCase {
    std::vector<std::string> args;
    int status;
    const char *err;
};

// The input is 1000 one-byte frames at 100 Hz. So -s10s asks for frame 1000, past the last frame,
// and -e1001 ends beyond the data. Status 2 covers values that parse but give no valid cut. Status
// 4 covers text that does not parse or that overflows to a non-finite number, such as 1e400.
TEST(PcmtrimProgram, RefusedCutsAndValuesWriteNothing)
{
    const char *badTime = "pcmtrim: Invalid time specification.\n";
    const char *badValue = "pcmtrim: Invalid parameter.\n";
    const StatusCase cases[] = {
        {{"-s10", "-e5"}, 2, badTime},
        {{"-s1", "-e2", "-l3"}, 2, badTime},
        {{"-e1001"}, 2, badTime},
        {{"-s10s"}, 2, badTime},
        {{"-s-5"}, 2, badTime},
        {{"-s1e30"}, 2, badTime},
        {{"-l-1"}, 2, badTime},
        {{"-l0"}, 2, badTime},
        {{"-snan"}, 4, badValue},
        {{"-sinf"}, 4, badValue},
        {{"-e1e400"}, 4, badValue},
        {{"-l1000B"}, 4, badValue},
        {{"-sabc"}, 4, badValue},
        {{"-s5Hz"}, 0, ""}, // a frequency is a multiple of the rate: 5 x 100 frames
        {{"-s5z"}, 4, badValue},
        {{"-e5t"}, 4, badValue},
        {{"-l"}, 1, "Type pcmtrim -h for help.\n"},
    };
    std::string data = patternFrames(1000, 1);
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("in.wav"), canonicalWave(100, 1, 8, data)));
    for (const StatusCase &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("-oout.wav");
        args.push_back("in.wav");
        // out.wav is removed before each run, so an accepted case's output cannot hide whether a
        // refused one wrote anything.
        unlink(dir.file("out.wav").c_str());
        RunResult run = runPcmtrim(dir, args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
        // A refused cut may leave out.wav existing but empty, because -o creates the file before
        // the cut is checked.
        if (c.status != 0) {
            EXPECT_TRUE(readFile(dir.file("out.wav")).empty()) << c.args[0];
        }
    }
    EXPECT_FALSE(exists(dir.file("out.wav"))); // the bad -l came before -o
}

// Status 5 marks a layout the reader refuses and 6 a format it reads but does not handle. Even
// with -v, only the one error line appears on standard error.
TEST(PcmtrimProgram, RefusedHeaders)
{
    const char *invalid = "pcmtrim: Invalid Wave-File.\n";
    const char *unsupported = "pcmtrim: Unsupported Wave-File-Format.\n";
    struct Case {
        const char *name;
        void (*change)(WaveSpec &);
        int status;
        const char *err;
    };
    const Case cases[] = {
        {"fact chunk", [](WaveSpec &s) { s.hasFact = true; }, 5, invalid},
        {"stereo", [](WaveSpec &s) { s.channels = 2; s.blockAlign = 4; }, 6, unsupported},
        {"18-byte fmt", [](WaveSpec &s) { s.fmtExtra = 2; }, 5, invalid},
        {"block align 8", [](WaveSpec &s) { s.blockAlign = 8; }, 6, unsupported},
    };
    TempDir dir;
    for (const Case &c : cases) {
        WaveSpec spec;
        spec.data = patternFrames(100, 2);
        c.change(spec);
        RunResult run = runPcmtrim(dir, {"-v"}, buildWave(spec));
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
    }
    // A RIFF file whose form type is not WAVE counts as an invalid file.
    RunResult notWave = runPcmtrim(dir, {}, std::string("RIFF\x04\0\0\0AVI LIST", 16));
    EXPECT_EQ(notWave.status, 5);
    EXPECT_EQ(notWave.err, invalid);
}

TEST(PcmtrimProgram, ShortInputs)
{
    std::string data = patternFrames(100, 2);
    std::string wave = canonicalWave(8000, 2, 16, data);
    TempDir dir;
    // Ends inside the leading tags: status 7 without a message, even verbose.
    for (size_t length : {0, 3, 10, 15}) {
        // The input ends before the fmt chunk's tag is complete.
        RunResult run = runPcmtrim(dir, {"-v"}, wave.substr(0, length));
        EXPECT_EQ(run.status, 7) << length;
        EXPECT_EQ(run.err, "") << length;
    }
    // Ends inside the format record.
    RunResult fmt = runPcmtrim(dir, {}, wave.substr(0, 30));
    // 30 bytes end inside the fmt chunk after its tag, where a short read is reported.
    EXPECT_EQ(fmt.status, 7);
    EXPECT_EQ(fmt.err, "pcmtrim: Read Error.\n");
    // Ends inside the frames: the header and the whole frames read are written.
    RunResult frames = runPcmtrim(dir, {"-s10", "-e60"}, wave.substr(0, 44 + 2 * 40 + 1));
    // The input is 44 header bytes, then 40 two-byte frames and one stray byte. Starting at -s10,
    // only frames 10 to 39 (30 frames) arrive before the input ends.
    EXPECT_EQ(frames.status, 7);
    EXPECT_EQ(frames.err, "pcmtrim: Read Error.\n");
    // The header still announces the 50 requested frames (data.substr(20, 100)), because it is
    // written before the copy begins.
    std::string header = canonicalWave(8000, 2, 16, data.substr(20, 100)).substr(0, 44);
    EXPECT_TRUE(frames.out == header + data.substr(20, 60));
}

// /dev/full opens but fails writes. A 10-byte output and a 600000-byte one are both tried, so the
// error must be caught for a small and a large write alike.
TEST(PcmtrimProgram, WriteErrorsAreReported)
{
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("small.wav"), canonicalWave(8000, 1, 8, patternFrames(10, 1))));
    ASSERT_TRUE(writeFile(dir.file("large.wav"), canonicalWave(8000, 2, 16, patternFrames(300000, 2))));
    for (const char *name : {"small.wav", "large.wav"}) {
        RunResult run = runPcmtrim(dir, {"-o/dev/full", name});
        EXPECT_EQ(run.status, 8) << name;
        EXPECT_EQ(run.err, "pcmtrim: Write Error.\n") << name;
    }
}

// -h prints the usage and exits 0 whatever follows it, but an invalid option before it, or -h
// combined with other letters, gives status 1. Once a file name has been given, a later option
// counts as a second argument, so status 11.
TEST(PcmtrimProgram, HelpAndBadOptions)
{
    const std::string usage =
        "USAGE: pcmtrim [options] [<wave-file>]\n"
        "Cuts a section out of a wave-file. If no wave-file is specified, it\n"
        "is read from stdin.\n"
        "Options: -s<start time>, -e<end time>, -l<length> in s, ms or values\n"
        "         -o<output file>, -h print this message, -v verbose mode\n";
    const std::string help = "Type pcmtrim -h for help.\n";
    const StatusCase cases[] = {
        {{"-h"}, 0, usage.c_str()},
        {{"-h", "-x", "-s1", "a", "b", "c"}, 0, usage.c_str()},
        {{"-s1", "-h", "-snan"}, 0, usage.c_str()},
        {{"-v", "-h"}, 0, nullptr},
        {{"-x", "-h"}, 1, help.c_str()},
        {{"-hv"}, 1, help.c_str()},
        {{"-vx"}, 1, help.c_str()},
        {{"-s"}, 1, help.c_str()},
        {{"-o"}, 1, help.c_str()},
        {{"--"}, 1, help.c_str()},
        {{"-:"}, 1, help.c_str()},
        {{"-v", "-q"}, 1, nullptr},
        {{"a", "b"}, 11, "pcmtrim: Too many arguments.\n"},
        {{"-s1", "a", "-e2"}, 11, "pcmtrim: Too many arguments.\n"},
    };
    std::string verboseHelp = usage + "pcmtrim: Terminated without errors.\n";
    std::string verboseBad = help + "pcmtrim: Terminated due to previous errors.\n";
    TempDir dir;
    for (const StatusCase &c : cases) {
        RunResult run = runPcmtrim(dir, c.args);
        // A null err selects the verbose texts: the usage or help text followed by the termination
        // line matching status 0 or not.
        std::string expected = c.err != nullptr ? c.err : c.status == 0 ? verboseHelp : verboseBad;
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.err, expected) << c.args[0];
        EXPECT_TRUE(run.out.empty()) << c.args[0];
    }
}

TEST(PcmtrimProgram, VerboseTexts)
{
    TempDir dir;
    std::string cd = canonicalWave(44100, 2, 16, patternFrames(132300, 2));
    // The time is (end − start) / rate as minutes:seconds.hundredths; 44100 frames at 44100 Hz is
    // 0:01.00.
    RunResult run = runPcmtrim(dir, {"-v", "-s1s", "-e2s"}, cd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "source has 132300 values, cut from pos. 44100 to pos. 88200, time: 0:01.00 s\n"
                       "pcmtrim: Terminated without errors.\n");

    std::string longer = canonicalWave(8000, 1, 8, patternFrames(560000, 1));
    // 61.5 s at 8000 Hz is 492000 frames, shown as 1:01.50.
    run = runPcmtrim(dir, {"-v", "-e61.5s"}, longer);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "source has 560000 values, cut from pos. 0 to pos. 492000, time: 1:01.50 s\n"
                       "pcmtrim: Terminated without errors.\n");

    // A rate of 0 gives no duration.
    std::string still = canonicalWave(0, 1, 8, patternFrames(100, 1));
    run = runPcmtrim(dir, {"-v", "-s10", "-e20"}, still);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "source has 100 values, cut from pos. 10 to pos. 20, time: 0:00.00 s\n"
                       "pcmtrim: Terminated without errors.\n");
    EXPECT_TRUE(run.out == canonicalWave(0, 1, 8, patternFrames(100, 1).substr(10, 10)));

    // With -v, a refused cut prints only its error line, without the termination message.
    run = runPcmtrim(dir, {"-v", "-s10", "-e5"}, still);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "pcmtrim: Invalid time specification.\n");
}

TEST(PcmtrimProgram, InputNames)
{
    TempDir dir;
    std::string data = patternFrames(50, 1);
    std::string wave = canonicalWave(8000, 1, 8, data);
    std::string other = canonicalWave(8000, 1, 8, patternFrames(60, 1));
    ASSERT_TRUE(writeFile(dir.file("song.wav"), wave));

    // There is no file named song, so the program falls back to song.wav.
    RunResult found = runPcmtrim(dir, {"-s5", "song"});
    EXPECT_EQ(found.status, 0);
    EXPECT_TRUE(found.out == canonicalWave(8000, 1, 8, data.substr(5)));

    // Standard input is supplied but never used: a named input that cannot be opened ends the run
    // with status 1.
    RunResult missing = runPcmtrim(dir, {"-s5", "tune"}, other);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "pcmtrim: Can neither open file tune nor tune.wav\n");
    EXPECT_TRUE(missing.out.empty());

    // A lone "-" is a file name, not standard input.
    RunResult dash = runPcmtrim(dir, {"-s5", "-"}, other);
    EXPECT_EQ(dash.status, 1);
    EXPECT_EQ(dash.err, "pcmtrim: Can neither open file - nor -.wav\n");
    ASSERT_TRUE(writeFile(dir.file("-.wav"), wave));
    dash = runPcmtrim(dir, {"-s5", "-"}, other);
    EXPECT_EQ(dash.status, 0);
    EXPECT_TRUE(dash.out == canonicalWave(8000, 1, 8, data.substr(5)));

    // A long name is tried with ".wav" as well.
    std::string longName(200, 'n');
    // The long name with ".wav" appended (204 characters) has to be built and opened in full.
    ASSERT_TRUE(writeFile(dir.file(longName + ".wav"), wave));
    RunResult longRun = runPcmtrim(dir, {longName});
    EXPECT_EQ(longRun.status, 0);
    EXPECT_TRUE(longRun.out == wave);
    RunResult longMissing = runPcmtrim(dir, {longName + "x"});
    EXPECT_EQ(longMissing.err, "pcmtrim: Can neither open file " + longName + "x nor " + longName + "x.wav\n");
}

TEST(PcmtrimProgram, OutputFiles)
{
    TempDir dir;
    std::string data = patternFrames(50, 1);
    std::string wave = canonicalWave(8000, 1, 8, data);
    // first.wav starts with old contents so the test can see it truncated to empty by -o.
    ASSERT_TRUE(writeFile(dir.file("first.wav"), "old contents"));

    // Every -o creates its file at once; the last one receives the cut.
    RunResult run = runPcmtrim(dir, {"-ofirst.wav", "-osecond.wav", "-e7"}, wave);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(readFile(dir.file("first.wav")), "");
    EXPECT_TRUE(readFile(dir.file("second.wav")) == canonicalWave(8000, 1, 8, data.substr(0, 7)));

    // The output exists even when the input turns out to be bad.
    run = runPcmtrim(dir, {"-obad.wav"}, "RIFX");
    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(exists(dir.file("bad.wav")));

    // A folder that does not exist makes the output open fail with status 1.
    run = runPcmtrim(dir, {"-onowhere/out.wav"}, wave);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pcmtrim: Cannot open file nowhere/out.wav\n");
}

TEST(PcmtrimProgram, NamedStreamsBeyondTheTableAreRefused)
{
    TempDir dir;
    std::string wave = canonicalWave(8000, 1, 8, patternFrames(50, 1));
    ASSERT_TRUE(writeFile(dir.file("in.wav"), wave));
    std::vector<std::string> args;
    // 32 -o options fill the program's table of open files. With no cut options, the last one
    // receives the whole input and the others stay empty.
    for (int i = 0; i < 32; i++)
        args.push_back("-oout" + std::to_string(i));

    RunResult fits = runPcmtrim(dir, args, wave);
    EXPECT_EQ(fits.status, 0);
    EXPECT_TRUE(readFile(dir.file("out31")) == wave);

    std::vector<std::string> withInput = args;
    withInput.push_back("in.wav");
    // The input file would be the 33rd open file, so it is refused.
    RunResult input = runPcmtrim(dir, withInput);
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.err, "pcmtrim: Too many files, cannot open in.wav\n");

    args.push_back("-oout32");
    RunResult output = runPcmtrim(dir, args, wave);
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.err, "pcmtrim: Too many files, cannot open out32\n");
    // The refused 33rd output is never created.
    EXPECT_FALSE(exists(dir.file("out32")));
}

TEST(PcmtrimProgram, LargeCutRunsInConstantMemory)
{
    // A sparse 256 MiB input: cheap to make, and a program that held the
    // data would show it in its peak memory.
    TempDir dir;
    // 256 << 20 is 268435456 bytes.
    const uint32_t dataBytes = 256u << 20;
    WaveSpec spec;
    spec.dataSize = dataBytes;
    std::string header = buildWave(spec);
    ASSERT_TRUE(writeFile(dir.file("big.wav"), header));
    // truncate extends the file past the header with a hole that reads as zeros without using disk
    // space.
    ASSERT_EQ(truncate(dir.file("big.wav").c_str(), static_cast<off_t>(header.size()) + dataBytes), 0);

    // -o/dev/null discards the cut, so only the program's own memory is measured.
    RunResult run = runPcmtrim(dir, {"-s1", "-o/dev/null", "big.wav"});
    EXPECT_EQ(run.status, 0) << run.err;
    // 64 × 1024 KB is 64 MiB, a quarter of the data, so a program holding the whole cut in memory
    // would exceed it.
    EXPECT_LT(run.maxRssKb, 64 * 1024);
}

} // namespace
