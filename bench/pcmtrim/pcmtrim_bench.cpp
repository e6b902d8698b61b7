// Throughput of pcmtrim on a large WAVE file, as a ratio to cat copying the
// same bytes in the same run. Usage: pcmtrim_bench [size in MiB, default 512]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Outcome of one child run: wall seconds from just before fork to after wait4 returns, so process
// start and exec are included; peak resident size as rusage reports it (kilobytes on Linux); and
// the exit code, or -1 when fork failed or the child did not exit normally.
struct Timing {
    double seconds;
    long maxRssKb;
    int status;
};

// Runs program with args, standard input and output redirected to the named
// files (empty = inherited), and times it from fork to exit.
Timing runTimed(const char *program, const std::vector<std::string> &args, const std::string &input,
                const std::string &output)
{
    // The argv array points into the strings of args, which stay alive until execvp has run in the
    // child; the terminating nullptr is what execvp needs to find the end.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    Timing t = {0.0, 0, -1};
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // A failed redirection ends the child with 126 and a failed exec with 127, so the caller
        // sees a non-zero status rather than a run that silently did nothing.
        if (!input.empty()) {
            int fd = open(input.c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(126);
        }
        if (!output.empty()) {
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
        }
        execvp(program, argv.data());
        _exit(127);
    }
    // A failed fork returns the initial {0.0, 0, -1}, whose status of -1 fails the caller's
    // checks.
    if (pid < 0)
        return t;
    int wstatus = 0;
    struct rusage usage = {};
    wait4(pid, &wstatus, 0, &usage);
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    t.maxRssKb = usage.ru_maxrss;
    t.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return t;
}

// Stores v little-endian, lowest byte first, as RIFF fields need; 0x12345678 becomes the bytes 78
// 56 34 12.
void putU32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Writes a canonical 16-bit mono 44.1 kHz file with dataBytes of samples.
bool writeWave(const std::string &path, uint32_t dataBytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                2, 0, 16, 0, 'd', 'a', 't', 'a'};
    // The RIFF size is the file length minus its first 8 bytes: the 36 remaining header bytes plus
    // the samples.
    putU32(header + 4, 36 + dataBytes);
    putU32(header + 24, 44100);
    putU32(header + 28, 88200);
    putU32(header + 40, dataBytes);
    bool ok = std::fwrite(header, 1, 44, file) == 44;
    // One MiB of pseudo-random bytes from a fixed-seed LCG is made once and written repeatedly, so
    // the data repeats every MiB and every run gets identical input.
    std::vector<unsigned char> block(1 << 20);
    uint32_t seed = 12345;
    for (unsigned char &b : block) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    // Stops at the first short write; the last chunk is the remainder, so 1.5 MiB is written as 1
    // MiB and then 512 KiB.
    for (uint32_t left = dataBytes; ok && left > 0;) {
        size_t n = left < block.size() ? left : block.size();
        ok = std::fwrite(block.data(), 1, n, file) == n;
        left -= static_cast<uint32_t>(n);
    }
    // fclose is checked as well, because buffered data can fail to reach the file only when it is
    // flushed there.
    return std::fclose(file) == 0 && ok;
}

long fileSize(const std::string &path)
{
    struct stat st;
    // The -1 returned on failure can never equal the expected size, so a missing output counts as
    // a failed run.
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    long mib = argc > 1 ? std::atol(argv[1]) : 512;
    // The 4000 MiB ceiling keeps dataBytes, and 36 + dataBytes in the header, within uint32_t:
    // 4000 << 20 is 4,194,304,000, below 2^32.
    if (mib < 1 || mib > 4000) {
        std::fprintf(stderr, "size must be 1 to 4000 MiB\n");
        return 2;
    }
    const uint32_t dataBytes = static_cast<uint32_t>(mib) << 20;
    // Two bytes per 16-bit mono frame; 512 MiB gives 268,435,456 frames.
    const uint32_t frames = dataBytes / 2;

    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/pcmtrim-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so pattern then holds the
    // created directory's name.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = pattern;
    const std::string input = dir + "/in.wav";
    const std::string catOut = dir + "/cat.out";
    const std::string trimOut = dir + "/trim.wav";
    if (!writeWave(input, dataBytes)) {
        std::fprintf(stderr, "cannot write %s\n", input.c_str());
        return 2;
    }

    // Cut all but the first and last frame: nearly every byte goes through.
    const std::vector<std::string> cutArgs = {"-s1", "-e" + std::to_string(frames - 1)};
    std::vector<std::string> fileArgs = cutArgs;
    fileArgs.push_back("-o" + trimOut);
    fileArgs.push_back(input);

    runTimed("cat", {input}, "", catOut); // warm the page cache
    const int rounds = 3;
    Timing bestCat = {1e30, 0, 0};
    Timing bestFile = {1e30, 0, 0};
    Timing bestStream = {1e30, 0, 0};
    bool ok = true;
    // Only frames 1 through frames - 2 are expected to survive; for 512 MiB that is 44 + 2 ×
    // 268,435,454 = 536,870,952 bytes.
    const long expectedSize = 44 + 2L * (frames - 2);
    // Each run writes a new file: truncating the last run's output would
    // time the file system freeing it.
    for (int round = 0; round < rounds; round++) {
        unlink(catOut.c_str());
        Timing cat = runTimed("cat", {input}, "", catOut);
        unlink(trimOut.c_str());
        // The file mode writes through -o with no redirection; the stream mode below reads
        // standard input and has standard output sent to the same path.
        Timing file = runTimed(PCMTRIM_PROGRAM, fileArgs, "", "");
        ok = ok && file.status == 0 && fileSize(trimOut) == expectedSize;
        unlink(trimOut.c_str());
        Timing stream = runTimed(PCMTRIM_PROGRAM, cutArgs, input, trimOut);
        // ok stays false once any round fails, but all rounds still run and the best times are
        // still kept.
        ok = ok && stream.status == 0 && fileSize(trimOut) == expectedSize && cat.status == 0;
        // Each mode keeps its fastest round; the 1e30 start makes the first round always replace
        // it.
        if (cat.seconds < bestCat.seconds)
            bestCat = cat;
        if (file.seconds < bestFile.seconds)
            bestFile = file;
        if (stream.seconds < bestStream.seconds)
            bestStream = stream;
    }
    // The temporary files and directory are removed before the result is checked, so a failure
    // leaves nothing behind.
    unlink(input.c_str());
    unlink(catOut.c_str());
    unlink(trimOut.c_str());
    rmdir(dir.c_str());
    if (!ok) {
        std::fprintf(stderr, "a run failed or wrote the wrong size\n");
        return 1;
    }

    // Throughput counts the whole input file, header included, in decimal megabytes, while the
    // size argument is in MiB.
    const double mb = (44.0 + dataBytes) / 1e6;
    std::printf("pcmtrim bench: %.0f MB WAVE file, best of %d runs\n", mb, rounds);
    std::printf("  cat file > file            %7.3f s  %8.1f MB/s\n", bestCat.seconds, mb / bestCat.seconds);
    std::printf("  pcmtrim file -o file       %7.3f s  %8.1f MB/s  ratio %.2fx  peak memory %ld KB\n",
                bestFile.seconds, mb / bestFile.seconds, bestFile.seconds / bestCat.seconds, bestFile.maxRssKb);
    std::printf("  pcmtrim < file > file      %7.3f s  %8.1f MB/s  ratio %.2fx  peak memory %ld KB\n",
                bestStream.seconds, mb / bestStream.seconds, bestStream.seconds / bestCat.seconds,
                bestStream.maxRssKb);
    // The target is judged on the slower of the two pcmtrim modes against the best cat time.
    double worst = bestFile.seconds > bestStream.seconds ? bestFile.seconds : bestStream.seconds;
    std::printf("  target: within 3x of cat: %s (%.2fx)\n", worst <= 3.0 * bestCat.seconds ? "met" : "MISSED",
                worst / bestCat.seconds);
    return 0;
}
