// Runs the real timer program from a temporary folder.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <vector>

// posix_spawn is passed the test's own environment through this.
extern char **environ;

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// status stays -1 when the pipe or the spawn fails or the child ends by a signal; otherwise it
// holds the low 8 bits of the exit code.
struct ProgramRun {
    int status = -1;
    std::string output;
};

// args is taken by value so data() yields writable char pointers for argv; they must live until
// posix_spawn returns.
ProgramRun runProgram(const std::string &program, std::vector<std::string> args)
{
    ProgramRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's write end and the read end is closed, so only the
    // parent reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv{(char *)program.c_str()};
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or read would never see end of file while
    // this copy keeps the pipe open.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    char buffer[4096];
    ssize_t got;
    // The output is drained before waitpid, so a child that fills the pipe buffer cannot block
    // while the parent waits on it.
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, (size_t)got);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

class TimerProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The built program is copied into the temporary folder, and the program keeps its start
        // times beside itself, in timer.txt.
        program = dir.file("timer");
        std::filesystem::copy_file(TIMER_PROGRAM_PATH, program);
        state = dir.file("timer.txt");
    }
    TempDir dir;
    std::string program;
    std::string state;
};

// Either a millisecond count, singular at 1 and captured in group 1, or seconds with one decimal;
// both end in CRLF. Group 1 is matched only on the millisecond form.
const std::regex kElapsedLine("^(\\d+) milliseconds?\r\n$|^\\d+\\.\\d seconds\r\n$");

TEST_F(TimerProgramTest, TwoStartsThenTwoReports)
{
    // With /nologo a start prints nothing and writes one positive tick count.
    ProgramRun first = runProgram(program, {"/nologo"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, "");
    std::string afterFirst = readFile(state);
    EXPECT_TRUE(std::regex_match(afterFirst, std::regex("[1-9][0-9]*"))) << afterFirst;

    ProgramRun second = runProgram(program, {});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, "Timer 1.1 - Placed in the public domain.\r\n");
    std::string afterSecond = readFile(state);
    // A second start keeps the first value and appends CRLF and its own count after it.
    ASSERT_EQ(afterSecond.substr(0, afterFirst.size() + 2), afterFirst + "\r\n");
    std::string secondValue = afterSecond.substr(afterFirst.size() + 2);
    EXPECT_TRUE(std::regex_match(secondValue, std::regex("[1-9][0-9]*"))) << secondValue;
    EXPECT_GE(std::stoull(secondValue), std::stoull(afterFirst));

    // The short waits give each report a real interval to measure.
    usleep(20000);
    // The inner report pops the last start and leaves the first one in the file.
    ProgramRun inner = runProgram(program, {"/s", "/nologo"});
    EXPECT_TRUE(std::regex_match(inner.output, kElapsedLine)) << inner.output;
    EXPECT_EQ(readFile(state), afterFirst);
    usleep(20000);
    ProgramRun outer = runProgram(program, {"-S"});
    std::string banner = "Timer 1.1 - Placed in the public domain.\r\n";
    ASSERT_EQ(outer.output.substr(0, banner.size()), banner);
    std::string outerLine = outer.output.substr(banner.size());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(outerLine, match, kElapsedLine)) << outerLine;
    if (match[1].matched) { // the exit status carries the low 8 bits of the elapsed time
        EXPECT_EQ(outer.status, std::stoi(match[1].str()) & 0xFF);
    }
    // After the outer report the file remains but is empty.
    EXPECT_EQ(std::filesystem::file_size(state), 0u);
}

// The exit status is the elapsed milliseconds modulo 256, all a process's
// status holds here: a start 700 ms back (the system's tick count, the
// boot clock's milliseconds) reports 700 and more, its status their low 8
// bits.
TEST_F(TimerProgramTest, ReportStatusIsTheElapsedMillisecondsModulo256)
{
    timespec now;
    ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &now), 0);
    // Milliseconds of CLOCK_BOOTTIME truncated to 32 bits; ticks - 700 wraps modulo 2^32 like the
    // program's own counter.
    uint32_t ticks = (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
    ASSERT_TRUE(writeFile(state, std::to_string(ticks - 700)));
    ProgramRun report = runProgram(program, {"/s", "/nologo"});
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report.output, match, kElapsedLine)) << report.output;
    ASSERT_TRUE(match[1].matched) << report.output;
    int elapsed = std::stoi(match[1].str());
    EXPECT_GE(elapsed, 700);
    // For example, 730 elapsed milliseconds give the status 730 % 256 = 218.
    EXPECT_EQ(report.status, elapsed % 256);
}

TEST_F(TimerProgramTest, MissingStateFile)
{
    // With no state file a report prints the file's full path and does not create it.
    ProgramRun run = runProgram(program, {"/nologo", "/s"});
    EXPECT_EQ(run.status, 254); // -2
    EXPECT_EQ(run.output, "Failed to read start time from file:\r\n" + state + "\r\nThe file was not found.\r\n");
    EXPECT_FALSE(std::filesystem::exists(state));
}

TEST_F(TimerProgramTest, OversizedStateFileIsFlushed)
{
    // 1048577 bytes in all, one more than the 1048576-byte file that timer_test.cpp shows is still
    // read; the program empties it instead.
    ASSERT_TRUE(writeFile(state, std::string(1048575, '1') + "\r\n"));
    ProgramRun run = runProgram(program, {"/nologo", "/s"});
    EXPECT_EQ(run.status, 251); // -5
    EXPECT_EQ(run.output,
              "The TIMER.TXT file has grown excessively large.  Flushing...\r\nFailed to get start time, code 2\r\n");
    EXPECT_EQ(std::filesystem::file_size(state), 0u);
}

TEST_F(TimerProgramTest, HelpAndBadSwitch)
{
    // Help returns 0 without touching the state file, and its text starts with an empty line.
    ProgramRun help = runProgram(program, {"/?", "/nologo"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.substr(0, 9), "\r\nUsage: ");
    ProgramRun bad = runProgram(program, {"/nologo", "/q"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("\r\nInvalid command line switch:\r\nq\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(state));
}

} // namespace
