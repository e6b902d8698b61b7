// Console lines and the configuration batch file "drovek.cfg": the input
// runs as a batch file over a console with commands that take arguments
// and save them, then the configuration is written back.
#include <cstdio>
#include <cstring>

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
        return fuzz::scratchFolder() + "out.cfg";
    }();
    stored[0] = '\0';
    std::string path = fuzz::writeInput("in.cfg", data, size);
    consoleExecBatch(path.c_str());
    consoleWriteConfig(written.c_str());
    return 0;
}
