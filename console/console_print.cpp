// The print operation every subsystem reports through, and its sink.
#include "console/console_local.h"

#include <cstdarg>
#include <cstdio>

void consolePrintf(const char *format, ...)
{
    if (!format || !format[0])
        return;
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length <= 0)
        return;
    if (length > (int)sizeof(text) - 1)
        length = (int)sizeof(text) - 1;
    if (consoleState.printSink) {
        consoleState.printSink(text, length);
    } else {
        fwrite(text, 1, (size_t)length, stdout);
        fflush(stdout);
    }
}

void consoleSetPrintSink(ConsolePrintSink sink)
{
    consoleState.printSink = sink;
}
