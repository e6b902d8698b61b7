// Console lines and the configuration batch file "drovek.cfg": the input
// runs as a batch file over a console with commands that take arguments
// and save them, then the configuration is written back. "g_run" runs its
// arguments as a line of their own from inside its handler (so a line can
// nest a few levels deep) and traps when its own arguments did not come
// back whole afterwards.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "fuzz/harness.h"

namespace {

char stored[CONSOLE_TOKEN_SIZE];

void setCommand(void)
{
    for (int i = 1; i < getConsoleArgCount(); i++)
        consolePrintf("%s\n", getConsoleArg(i));
    const char *value = getConsoleArg(1);
    snprintf(stored, sizeof stored, "%s", value != nullptr ? value : "");
}

void setList(void)
{
    setConsoleArg(1, "ON");
}

void setSave(void)
{
    configPrintf("%s %s\n", getConsoleArg(0), stored);
}

void countCommand(void)
{
    consolePrintf("%d\n", getConsoleArgCount());
}

// Runs arguments 1.. as one line, then checks that the caller still reads
// its own arguments as they were.
void runCommand(void)
{
    int count = getConsoleArgCount();
    std::string mine[CONSOLE_MAX_TOKENS];
    std::string line;
    for (int i = 0; i < count && i < CONSOLE_MAX_TOKENS; i++) {
        const char *arg = getConsoleArg(i);
        mine[i] = arg != nullptr ? arg : "";
        if (i > 0)
            line += (i > 1 ? " " : "") + mine[i];
    }
    consoleExecLine(line.c_str());
    if (getConsoleArgCount() != count)
        abort();
    for (int i = 0; i < count && i < CONSOLE_MAX_TOKENS; i++) {
        const char *arg = getConsoleArg(i);
        if (mine[i] != (arg != nullptr ? arg : ""))
            abort();
    }
}

void discard(const char *, int)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string written = [] {
        consoleSetPrintSink(discard);
        consoleInit();
        consoleRegisterCommand("g_set", "takes a value", setCommand, setList, setSave);
        consoleRegisterCommand("g_count", "counts its arguments", countCommand, nullptr, nullptr);
        consoleRegisterCommand("g_run", "runs its arguments as a line", runCommand, nullptr, nullptr);
        return fuzz::scratchFolder() + "out.cfg";
    }();
    stored[0] = '\0';
    std::string path = fuzz::writeInput("in.cfg", data, size);
    consoleExecBatch(path.c_str());
    consoleWriteConfig(written.c_str());
    return 0;
}
