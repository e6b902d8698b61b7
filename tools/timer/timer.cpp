/*
 * Runs the stopwatch. joinCommandLine rebuilds one line from argv, and timerMain takes tokens off
 * its front with nextCommandToken, strips a '/' or '-' and matches switches case folded. Help
 * prints the usage. Start writes the current tick count as a line to timer.txt beside the program.
 * /s pops the last line, rewrites the file without it, prints the time since that start in words
 * and returns the milliseconds. Because starts pile up as lines, nested timings pair each report
 * with the most recent start.
 */
#include "tools/timer/timer.h"

#include "tools/timer/console.h"
#include "tools/timer/diskfile.h"
#include "tools/timer/system.h"
#include "tools/timer/text.h"

#include <cinttypes>

namespace {

// The mode stays None until /s or /? is seen and becomes Start after parsing, so no switch means
// start.
enum class TimerMode { None, Start, Report, Help };

const char *const kStateFileName = "timer.txt";
const char *const kBanner = "Timer 1.1 - Placed in the public domain.\r\n";
const char *const kUsage =
    "\r\nUsage:  timer [/nologo] [/s]\r\n\r\n"
    "Switches:\r\n"
    "/nologo  Hide the program banner.\r\n"
    "/s       Report elapsed time (instead of starting timer)\r\n";
// The same characters isWhiteChar treats as token breaks.
const char *const kTrimSet = " \r\n\t";

} // namespace

DynString joinCommandLine(int argc, char **argv)
{
    DynString line;
    for (int i = 1; i < argc; i++) {
        DynString argument;
        stringAssignText(&argument, argv[i]);
        stringTrimLeft(&argument, kTrimSet);
        stringTrimRight(&argument, kTrimSet);
        if (i > 1)
            stringAppendChar(&line, ' ');
        // Quoting keeps an argument with a blank as one token for nextCommandToken. An all-blank
        // argument trims to nothing and adds only its separating blank.
        bool quote = stringFindChar(&argument, ' ', 0, 0) >= 0;
        if (quote)
            stringAppendChar(&line, '"');
        stringAppendText(&line, argument.data);
        if (quote)
            stringAppendChar(&line, '"');
    }
    // Drops the blank left by an empty last argument.
    stringTrimRight(&line, kTrimSet);
    return line;
}

void nextCommandToken(DynString *text, DynString *token)
{
    stringFree(token);
    int32_t i = 0;
    int32_t length = text->length;
    while (i < length) {
        char c = text->data[i];
        // The first white character ends the token and is consumed with it. A leading one yields
        // an empty token: "/s /nologo" gives "/s" and leaves "/nologo".
        if (isWhiteChar(c)) {
            i++;
            break;
        }
        // A quoted part keeps its quotes, and blanks inside it don't end the token. A doubled
        // quote inside adds one quote character to the token.
        if (c == '"') {
            stringAppendChar(token, c);
            i++;
            while (i < length) {
                char inside = text->data[i];
                if (inside == '"') {
                    if (i + 1 < length && text->data[i + 1] == '"') {
                        stringAppendChar(token, '"');
                        i += 2;
                        continue;
                    }
                    stringAppendChar(token, '"');
                    i++;
                    break;
                }
                stringAppendChar(token, inside);
                i++;
            }
            // Scanning goes on after the closing quote, so "a b"c stays one token.
            continue;
        }
        stringAppendChar(token, c);
        i++;
    }
    // The consumed characters leave the front of text. A non-empty text always loses at least one,
    // so timerMain's loop ends.
    if (i > 0)
        stringReplaceRange(text, 0, i, 0);
}

bool takeSwitchPrefix(DynString *token)
{
    if (!stringStartsWithChar(token, '/') && !stringStartsWithChar(token, '-'))
        return false;
    stringReplaceRange(token, 0, 1, 0);
    return true;
}

uint32_t ticksSince(uint32_t start)
{
    // Unsigned subtraction wraps: start 4294967000 and now 296 give 592. Results above 2^31-1 mean
    // the start lies ahead and are negated: start 1000 and now 400 give 600.
    uint32_t elapsed = tickCount() - start;
    if (elapsed > 0x7FFFFFFFu)
        elapsed = 0u - elapsed;
    return elapsed;
}

static const char *plural(int64_t n)
{
    return n == 1 ? "" : "s";
}

DynString formatElapsed(int64_t milliseconds)
{
    // Example: 999 gives "999 milliseconds", and 99999 gives "100.0 seconds" by rounding.
    if (milliseconds < 1000)
        return stringFormat("%" PRId64 " millisecond%s", milliseconds, plural(milliseconds));
    if (milliseconds < 100000)
        return stringFormat("%.1f seconds", (double)milliseconds * 0.001);
    int64_t seconds = milliseconds / 1000;
    if (seconds < 3600)
        return stringFormat("%" PRId64 " minute%s, %" PRId64 " seconds", seconds / 60, plural(seconds / 60), seconds % 60);
    int64_t minutes = seconds / 60;
    // The bound is inclusive, so 86400000 ms gives "24 hours, 0 minutes", while 86460000 ms (1441
    // minutes) gives "1 day, 0 hours".
    if (minutes <= 1440)
        return stringFormat("%" PRId64 " hour%s, %" PRId64 " minutes", minutes / 60, plural(minutes / 60), minutes % 60);
    int64_t hours = minutes / 60;
    return stringFormat("%" PRId64 " day%s, %" PRId64 " hours", hours / 24, plural(hours / 24), hours % 24);
}

static void printBanner(bool noBanner)
{
    if (!noBanner)
        conPrintf("%s", kBanner);
}

static int startTimer(const DynString *path)
{
    uint32_t now = tickCount();
    // A reading of 0 is treated as failure, because hostTicks returns 0 when both clocks fail.
    if (now == 0) {
        conWrite("Failed to get current time, code 1\r\n");
        return kTimerNoClock;
    }
    // Cleared so that the error text printed below comes only from this write.
    clearLastError();
    DynString value = int64ToString(now);
    // With kTextAppendLine the value is written as a line after any earlier starts, which reports
    // then take back last first.
    if (!writeTextFile(path->data, value.data, kTextAppendLine)) {
        DynString reason = lastErrorText();
        conPrintf("Failed to create start time file:\r\n%s\r\n%s\r\n", stringText(path), stringText(&reason));
        return kTimerWriteFailed;
    }
    return 0;
}

static int reportTimer(const DynString *path)
{
    DynString text;
    int code = readWholeFile(path->data, &text);
    if (code != kFileOk) {
        conPrintf("Failed to read start time from file:\r\n%s\r\n%s\r\n", stringText(path), fileErrorText(code));
        return kTimerReadFailed;
    }
    // The oversized text is dropped, so the popped line is empty, the rewrite empties the file and
    // the report ends with kTimerNoStart.
    if (text.length > kTimerStateLimit) {
        conWrite("The TIMER.TXT file has grown excessively large.  Flushing...\r\n");
        stringFree(&text);
    }
    DynString line;
    stringPopLastLine(&text, &line);
    // The popped line is gone even when it holds no start value.
    writeStringToFile(path->data, &text);
    // The first number on the line, cut to 32 bits; a line without a number gives 0.
    uint32_t start = (uint32_t)stringFirstNumber(&line);
    if (start == 0) {
        conWrite("Failed to get start time, code 2\r\n");
        return kTimerNoStart;
    }
    uint32_t elapsed = ticksSince(start);
    DynString words = formatElapsed(elapsed);
    conWriteLine(words.data);
    // The elapsed milliseconds become main's exit code.
    return (int32_t)elapsed;
}

int timerMain(int argc, char **argv)
{
    DynString commandLine = joinCommandLine(argc, argv);
    DynString token;
    bool noBanner = false;
    TimerMode mode = TimerMode::None;
    while (commandLine.length > 0) {
        nextCommandToken(&commandLine, &token);
        if (takeSwitchPrefix(&token)) {
            // A match compares as 0 here.
            if (stringEqualsNoCase(&token, "nologo") == 0) {
                noBanner = true;
                continue;
            }
            // /nologo is accepted anywhere and any number of times; /s or /? only while no mode is
            // set, so a second one is invalid.
            if (mode == TimerMode::None) {
                if (stringEqualsNoCase(&token, "s") == 0) {
                    mode = TimerMode::Report;
                    continue;
                }
                if (stringEqualsNoCase(&token, "?") == 0) {
                    mode = TimerMode::Help;
                    continue;
                }
            }
            // fatalf ends the program, so the loop never goes on past a bad switch.
            printBanner(noBanner);
            conWrite(kUsage);
            fatalf("Invalid command line switch:\r\n%s", stringText(&token));
        }
        // Any token without a switch prefix ends here, including the empty token that two adjacent
        // blanks produce.
        printBanner(noBanner);
        conWrite(kUsage);
        fatalf("Invalid command line parameter:\r\n%s", stringText(&token));
    }
    if (mode == TimerMode::None)
        mode = TimerMode::Start;

    printBanner(noBanner);
    if (mode == TimerMode::Help) {
        conWrite(kUsage);
        return 0;
    }
    // With no program path, the bare name refers to timer.txt in the working directory.
    DynString path = pathBesideProgram(kStateFileName);
    return mode == TimerMode::Start ? startTimer(&path) : reportTimer(&path);
}
