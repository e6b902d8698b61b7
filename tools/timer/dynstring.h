// DynString: the growable byte string behind paths, messages, file
// contents, command lines and tokens. An empty string holds no buffer
// (data null, length 0, capacity 0); operations that take a C text treat
// null like "".
#pragma once

#include <cstdint>

struct DynString {
    char *data = nullptr; // NUL-terminated at length; null when empty
    int32_t length = 0;
    int32_t capacity = 0; // buffer size including the NUL

    constexpr DynString() = default;
    DynString(const DynString &other);
    DynString &operator=(const DynString &other);
    ~DynString();
};

// Length passed to mean "up to the NUL".
constexpr int32_t kWholeText = INT32_MAX;

// Search flags.
constexpr unsigned kFoldCase = 0x1;
constexpr unsigned kSkipQuoted = 0x10;

// Word-wrap flags.
constexpr unsigned kWrapKeepAddresses = 0x1;
constexpr unsigned kWrapSkipLeadingBlanks = 0x2;

// The text of a string, "" when it is empty.
const char *stringText(const DynString *s);

// Buffer size for a needed length n: n + 1 below 64, n + 40 below 16,384,
// else n + 4096; -1 when that does not fit in 32 bits.
int64_t stringCapacityFor(int64_t n);

void stringInit(DynString *s);
void stringFree(DynString *s);
// Sets the length (bytes past the old length are left unset) and writes the
// NUL. n <= 0 frees and returns null. A failed reallocation returns null and
// leaves the string as it was (or ends the program while the out-of-memory
// handler is active).
char *stringSetLength(DynString *s, int32_t n);
// As stringSetLength, but an allocation failure always returns null.
char *stringSetLengthQuiet(DynString *s, int32_t n);
bool stringAssign(DynString *s, const char *text, int32_t count);
DynString *stringAssignString(DynString *s, const DynString *other);
DynString *stringAssignText(DynString *s, const char *text);
// Replaces count bytes at position by newCount bytes of room left unset.
bool stringReplaceRange(DynString *s, int32_t position, int32_t count, int32_t newCount);
bool stringReplace(DynString *s, int32_t position, int32_t count, const char *data, int32_t dataCount);
// Returns the inserted length; at position = length with count 0 it appends.
int32_t stringReplaceText(DynString *s, int32_t position, int32_t count, const char *text);
void stringAppendChar(DynString *s, char c);
void stringAppendText(DynString *s, const char *text);
void stringAppendFormat(DynString *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
void stringSetFormat(DynString *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
DynString stringFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Copies min(count, length - start) bytes from start; false (out emptied) when nothing is copied.
bool stringSubstring(const DynString *s, DynString *out, int32_t count, int32_t start);
// Removes up to limit occurrences of the byte from start on; returns how many.
int32_t stringRemoveAll(DynString *s, char c, int32_t start, int32_t limit);
bool stringDropLastIf(DynString *s, char c);
int32_t stringTrimLeft(DynString *s, const char *set);
int32_t stringTrimRight(DynString *s, const char *set);
// At a quote byte: out receives the quoted text (doubled quotes reduced to
// one) and the quoted part is removed from the string; otherwise out is empty.
DynString *stringTakeQuoted(DynString *s, DynString *out, char quote, int32_t position);
// out receives the text after the last CR, LF or NUL; the string keeps what
// lies before that separator (a CR LF or LF CR pair counts as one).
DynString *stringPopLastLine(DynString *s, DynString *out);

char stringCharAt(const DynString *s, int32_t position);
bool stringStartsWithChar(const DynString *s, char c);
bool stringEndsWithChar(const DynString *s, char c);
// 0 when equal; compares min(length, text length) + 1 bytes, at most maximum.
int stringCompareN(const DynString *s, const char *text, bool exact, int32_t maximum);
int stringEqualsNoCase(const DynString *s, const char *text);
int32_t stringFindChar(const DynString *s, char c, int32_t start, unsigned flags);
int32_t stringFindLastChar(const DynString *s, char c, int32_t start, unsigned flags);
// The number from the first digit, sign or full stop on, commas removed.
int64_t stringFirstNumber(const DynString *s);

DynString int64ToString(int64_t value);

// Finds the next wrap position from *position for lines of width columns.
// True when a line break is to be inserted at the returned *position.
bool findWrapBreak(const DynString *s, int32_t *position, int32_t width, unsigned flags);
// Inserts breakText at every wrap position; words longer than width are cut.
void insertLineBreaks(DynString *s, int32_t width, const char *breakText, unsigned flags);
