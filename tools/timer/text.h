// Routines on plain NUL-terminated texts. Texts are 8-bit bytes; letter
// case is folded for ASCII A to Z only.
#pragma once

#include <cstdarg>
#include <cstdint>

bool isEmptyText(const char *text);
int32_t textLength(const char *text);
// True when the prefix is not empty and starts the text, case folded.
bool textStartsWithNoCase(const char *text, const char *prefix);
// "http://", "https://", "ftp://", "mailto:" or "file:///", case folded.
bool hasUrlPrefix(const char *text);
bool isLineBreakChar(int c);
bool isWhiteChar(int c);
int foldCase(int c);
// -1, 0 or 1 by the first differing unsigned byte; 0 for null buffers or count <= 0.
int compareBytes(const void *a, const void *b, int32_t count);
int compareBytesNoCase(const void *a, const void *b, int32_t count);
void copyBytes(void *to, const void *from, int32_t count);
void moveBytes(void *to, const void *from, int32_t count);
// Formats into a buffer of kFormatBufferSize bytes (at most 4095 characters).
void formatToBuffer(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void formatToBufferV(char *buffer, const char *format, va_list args);
// Optional sign and decimal digits, wrapping in 64 bits; no digits give 0.
int64_t parseInt64(const char *text);
