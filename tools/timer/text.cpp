/*
 * Byte-text helpers that accept null: a null text counts as empty, and a null buffer or a count of
 * zero or less makes compares return 0 and copies do nothing. Case folding covers ASCII A to Z
 * only and is shared by the prefix test, the URL test and the no-case compare. Formatting fills a
 * caller's buffer of kFormatBufferSize bytes and always leaves it terminated. parseInt64 reads an
 * optional sign and digits with wrap-around.
 */
#include "tools/timer/text.h"

#include "tools/timer/console.h"

#include <cstdio>
#include <cstring>

bool isEmptyText(const char *text)
{
    return text == nullptr || text[0] == 0;
}

int32_t textLength(const char *text)
{
    if (text == nullptr)
        return 0;
    size_t length = strlen(text);
    // Clamped so that the library's 32-bit lengths never turn negative.
    return length > INT32_MAX ? INT32_MAX : (int32_t)length;
}

int foldCase(int c)
{
    // Bytes above 127 pass through unchanged, so only ASCII letters fold.
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool textStartsWithNoCase(const char *text, const char *prefix)
{
    if (isEmptyText(prefix) || text == nullptr)
        return false;
    for (int32_t i = 0; prefix[i] != 0; i++) {
        // A text shorter than the prefix fails when it reaches its terminator.
        if (text[i] == 0)
            return false;
        // The cast stops bytes above 127 from turning negative before the compare.
        if (foldCase((unsigned char)text[i]) != foldCase((unsigned char)prefix[i]))
            return false;
    }
    return true;
}

bool hasUrlPrefix(const char *text)
{
    static const char *const prefixes[] = {"http://", "https://", "ftp://", "mailto:", "file:///"};
    for (const char *prefix : prefixes)
        if (textStartsWithNoCase(text, prefix))
            return true;
    return false;
}

bool isLineBreakChar(int c)
{
    return c == '\n' || c == '\r';
}

bool isWhiteChar(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int compareBytes(const void *a, const void *b, int32_t count)
{
    if (a == nullptr || b == nullptr || count <= 0)
        return 0;
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    for (int32_t i = 0; i < count; i++)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

int compareBytesNoCase(const void *a, const void *b, int32_t count)
{
    if (a == nullptr || b == nullptr || count <= 0)
        return 0;
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    for (int32_t i = 0; i < count; i++) {
        int p = foldCase(x[i]);
        int q = foldCase(y[i]);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

void copyBytes(void *to, const void *from, int32_t count)
{
    if (count > 0)
        memcpy(to, from, (size_t)count);
}

void moveBytes(void *to, const void *from, int32_t count)
{
    if (count > 0)
        memmove(to, from, (size_t)count);
}

void formatToBufferV(char *buffer, const char *format, va_list args)
{
    // Emptied first, so a null format leaves "".
    buffer[0] = 0;
    if (format == nullptr)
        return;
    vsnprintf(buffer, kFormatBufferSize, format, args);
    // vsnprintf already cuts and terminates within the size; the last byte is set to 0 as well.
    buffer[kFormatBufferSize - 1] = 0;
}

void formatToBuffer(char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatToBufferV(buffer, format, args);
    va_end(args);
}

int64_t parseInt64(const char *text)
{
    if (text == nullptr)
        return 0;
    bool negative = false;
    // Only one sign is read: "--5" gives 0.
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        text++;
    }
    uint64_t value = 0; // unsigned so that overflow wraps without UB
    // Stops at the first non-digit, so "12ab" gives 12. Leading blanks are not skipped, so " 5"
    // gives 0.
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + (uint64_t)(*text - '0');
        text++;
    }
    if (negative)
        value = 0u - value;
    return (int64_t)value;
}
