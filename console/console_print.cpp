// The print operation every subsystem reports through, and its sink.
#include "console/console_local.h"

#include <cstdarg>
#include <cstdio>

// Formats (at most CONSOLE_LINE_SIZE - 1 characters) into text and hands
// it to the print sink; its length, 0 when there was nothing to print.
static int printFormatted(char (&text)[CONSOLE_LINE_SIZE], const char *format, va_list args)
{
    if (!format || !format[0])
        return 0;
    int length = vsnprintf(text, sizeof(text), format, args);
    if (length <= 0)
        return 0;
    if (length > (int)sizeof(text) - 1)
        length = (int)sizeof(text) - 1;
    if (consoleState.printSink) {
        consoleState.printSink(text, length);
    } else {
        fwrite(text, 1, (size_t)length, stdout);
        fflush(stdout);
    }
    return length;
}

void consolePrintf(const char *format, ...)
{
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    printFormatted(text, format, args);
    va_end(args);
}

void consoleReport(const char *format, ...)
{
    char text[CONSOLE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int length = printFormatted(text, format, args);
    va_end(args);
    if (length == 0)
        return;
    // The console's texts open and close with line breaks; standard error
    // gets the words between them.
    int start = 0, end = length;
    while (start < end && text[start] == '\n')
        start++;
    while (end > start && text[end - 1] == '\n')
        end--;
    fprintf(stderr, "drovek: %.*s\n", end - start, text + start);
    fflush(stderr);
}

void consoleSetPrintSink(ConsolePrintSink sink)
{
    consoleState.printSink = sink;
}
