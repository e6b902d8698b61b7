// SID renderer settings: "sidplay2.ini" read through libsidutils' INI reader.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include <sidplay/utils/libini.h>

#include "sound/sid_console.h"

namespace {

constexpr int SID_INI_TEXT_SIZE = SID_PATH_SIZE;
// Longest line a settings, filter or song-length file may hold.
constexpr int SID_INI_LINE_MAX = 4096;

bool isRegular(const char *path)
{
    struct stat st;
    return path[0] != '\0' && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

SidMessageFn sidMessageFn = nullptr;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line without its end: blank, a ';' comment, a "[heading]" or a
// "key = value" line under a heading. Only printable ASCII and tabs.
bool isPlainIniLine(const char *line, int length, bool *inSection)
{
    for (int i = 0; i < length; i++) {
        unsigned char c = (unsigned char)line[i];
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return false;
    }
    int start = 0, end = length;
    while (start < end && isBlank(line[start]))
        start++;
    while (end > start && isBlank(line[end - 1]))
        end--;
    if (start == end || line[start] == ';')
        return true;
    if (line[start] == '[') {
        if (line[end - 1] != ']' || end - start < 3)
            return false;
        for (int i = start + 1; i < end - 1; i++)
            if (line[i] == '[' || line[i] == ']')
                return false;
        *inSection = true;
        return true;
    }
    const char *equals = (const char *)memchr(line + start, '=', (size_t)(end - start));
    if (!*inSection || equals == nullptr || equals == line + start)
        return false;
    for (const char *p = line + start; p < equals; p++)
        if (*p == '[' || *p == ']')
            return false;
    return true;
}

} // namespace

// libsidutils' INI reader trusts its file: bytes outside plain text, or a
// line that is neither a heading nor a key line, can crash it. Every file
// it is given passes this check first; a file that fails it is ignored
// with one message.
bool isPlainIniFile(const char *path)
{
    if (!isRegular(path))
        return false;
    FILE *in = fopen(path, "rb");
    if (in == nullptr)
        return false;
    static char line[SID_INI_LINE_MAX + 1];
    int length = 0;
    bool inSection = false;
    bool plain = true;
    for (;;) {
        int c = fgetc(in);
        if (c == EOF || c == '\n') {
            if (length > 0 && line[length - 1] == '\r')
                length--;
            plain = isPlainIniLine(line, length, &inSection);
            length = 0;
            if (c == EOF || !plain)
                break;
            continue;
        }
        if (length == SID_INI_LINE_MAX) {
            plain = false;
            break;
        }
        line[length++] = (char)c;
    }
    if (ferror(in))
        plain = false;
    fclose(in);
    if (!plain) {
        char message[SID_PATH_SIZE + 64];
        snprintf(message, sizeof(message), "\n(sidplay) %s is not a plain settings file: ignored\n", path);
        sidNotice(message);
    }
    return plain;
}

void setSidMessageCallback(SidMessageFn fn)
{
    sidMessageFn = fn;
}

void sidNotice(const char *text)
{
    if (sidMessageFn)
        sidMessageFn(text);
    else
        fputs(text, stderr);
}

namespace {

// Reads the key's text into out. Absent key: false with *present = false.
// A text that does not fit counts as a failed read.
bool readText(ini_fd_t ini, const char *key, char *out, int size, bool *present)
{
    *present = false;
    if (ini_locateKey(ini, key) < 0)
        return true;
    *present = true;
    int length = ini_dataLength(ini);
    if (length < 0 || length >= size)
        return false;
    out[0] = '\0';
    if (ini_readString(ini, out, (size_t)size) < 0)
        return false;
    out[size - 1] = '\0';
    return true;
}

// Absent keys keep *value; false when a present key cannot be read.
bool readInt(ini_fd_t ini, const char *key, int *value)
{
    if (ini_locateKey(ini, key) < 0)
        return true;
    int v = *value;
    if (ini_readInt(ini, &v) < 0)
        return false;
    *value = v;
    return true;
}

bool readBool(ini_fd_t ini, const char *key, bool *value)
{
    if (ini_locateKey(ini, key) < 0)
        return true;
    int v = *value ? 1 : 0;
    if (ini_readBool(ini, &v) < 0)
        return false;
    *value = v != 0;
    return true;
}

bool readTime(ini_fd_t ini, const char *key, uint32_t *value)
{
    char text[32];
    bool present;
    if (!readText(ini, key, text, sizeof(text), &present))
        return false;
    if (!present)
        return true;
    return parseTimeArg(text, value);
}

// A character is 'c' in single quotes or a decimal code of 32 to 255.
bool readChar(ini_fd_t ini, const char *key, char *value)
{
    char text[32];
    bool present;
    if (!readText(ini, key, text, sizeof(text), &present))
        return false;
    if (!present)
        return true;
    if (text[0] == '\'') {
        if (text[1] == '\0' || text[2] != '\'' || text[3] != '\0' || (unsigned char)text[1] < 32)
            return false;
        *value = text[1];
        return true;
    }
    char *end = nullptr;
    long code = strtol(text, &end, 10);
    if (end == text || *end != '\0' || code < 32 || code > 255)
        return false;
    *value = (char)code;
    return true;
}

// A filter definition is first a section of the settings file, else a file.
bool readFilter(ini_fd_t ini, const char *name, SidFilter *filter)
{
    if (ini_locateHeading(ini, name) == 0) {
        filter->read(ini, name);
    } else {
        if (!isPlainIniFile(name))
            return false;
        filter->read(name);
    }
    return (bool)*filter;
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SID_SETTINGS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SID_SETTINGS_ASAN)
// libsidutils' INI reader copies a string onto itself (strcpy with equal
// pointers) for every section heading, and the song-length lookup leaks its
// two-byte list delimiter; both harmless, both reported by the sanitizers.
// Only reports from inside that library are silenced.
extern "C" const char *__asan_default_suppressions()
{
    return "interceptor_via_lib:*libsidutils.so*\n";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libsidutils.so\n";
}
#endif

void settingsFilePath(char *out, size_t size)
{
    const char *dir = getenv("HOME");
    if (!dir)
        dir = getenv("windir");
    if (!dir)
        dir = "";
    snprintf(out, size, "%s/%s", dir, "sidplay2.ini");
    for (char *p = out; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
}

void resetIniSettings(SidIniSettings *s)
{
    s->read = false;
    s->version = 1;
    s->database[0] = '\0';
    s->playLength = 0;
    s->recordLength = 3 * 60 + 30;
    s->ansi = false;
    s->topLeft = s->topRight = s->bottomLeft = s->bottomRight = '+';
    s->junctionLeft = s->junctionRight = '+';
    s->vertical = '|';
    s->horizontal = '-';
    s->frequency = SID2_DEFAULT_SAMPLING_FREQ;
    s->channels = 1;
    s->precision = SID2_DEFAULT_PRECISION;
    s->clockSpeed = SID2_CLOCK_CORRECT;
    s->forceSongSpeed = false;
    s->sidModel = SID2_MODEL_CORRECT;
    s->useFilter = true;
    s->optimiseLevel = SID2_DEFAULT_OPTIMISATION;
    s->filter6581Defined = false;
    s->filter8580Defined = false;
    s->sidSamples = true;
}

// The settings file is opened read-only: the renderer never writes it, so
// a missing file is not created in the user's folder.
void loadIniSettings(SidIniSettings *s)
{
    char path[SID_PATH_SIZE];
    settingsFilePath(path, sizeof(path));
    ini_fd_t ini = isPlainIniFile(path) ? ini_open(path, "r", ";") : nullptr;
    if (!ini) {
        s->read = false;
        return;
    }
    resetIniSettings(s);
    bool ok = true;
    bool present;

    if (ini_locateHeading(ini, "SIDPlay2") == 0) {
        int version = s->version;
        ok &= readInt(ini, "Version", &version);
        if (version > 0)
            s->version = version;
        ok &= readText(ini, "Songlength Database", s->database, sizeof(s->database), &present);
        if (!present)
            s->database[0] = '\0';
        ok &= readTime(ini, "Default Play Length", &s->playLength);
        ok &= readTime(ini, "Default Record Length", &s->recordLength);
    }

    if (ini_locateHeading(ini, "Console") == 0) {
        ok &= readBool(ini, "Ansi", &s->ansi);
        ok &= readChar(ini, "Char Top Left", &s->topLeft);
        ok &= readChar(ini, "Char Top Right", &s->topRight);
        ok &= readChar(ini, "Char Bottom Left", &s->bottomLeft);
        ok &= readChar(ini, "Char Bottom Right", &s->bottomRight);
        ok &= readChar(ini, "Char Vertical", &s->vertical);
        ok &= readChar(ini, "Char Horizontal", &s->horizontal);
        ok &= readChar(ini, "Char Junction Left", &s->junctionLeft);
        ok &= readChar(ini, "Char Junction Right", &s->junctionRight);
    }

    if (ini_locateHeading(ini, "Audio") == 0) {
        int frequency = (int)s->frequency;
        ok &= readInt(ini, "Frequency", &frequency);
        if (frequency > 0)
            s->frequency = (uint32_t)frequency;
        else
            ok = false;
        int channels = 0;
        ok &= readInt(ini, "Channels", &channels);
        if (channels != 0)
            s->channels = channels == 1 ? 1 : 2;
        int bits = s->precision;
        ok &= readInt(ini, "BitsPerSample", &bits);
        s->precision = bits;
    }

    char filter6581[SID_INI_TEXT_SIZE] = "";
    char filter8580[SID_INI_TEXT_SIZE] = "";
    if (ini_locateHeading(ini, "Emulation") == 0) {
        int clock = -1;
        ok &= readInt(ini, "ClockSpeed", &clock);
        if (clock == 0)
            s->clockSpeed = SID2_CLOCK_PAL;
        else if (clock == 1)
            s->clockSpeed = SID2_CLOCK_NTSC;
        else if (clock != -1)
            ok = false;
        ok &= readBool(ini, "ForceSongSpeed", &s->forceSongSpeed);
        int model = -1;
        ok &= readInt(ini, "MOS8580", &model);
        if (model == 0)
            s->sidModel = SID2_MOS6581;
        else if (model == 1)
            s->sidModel = SID2_MOS8580;
        else if (model != -1)
            ok = false;
        ok &= readBool(ini, "UseFilter", &s->useFilter);
        ok &= readInt(ini, "OptimiseLevel", &s->optimiseLevel);
        ok &= readText(ini, "Filter6581", filter6581, sizeof(filter6581), &present);
        ok &= readText(ini, "Filter8580", filter8580, sizeof(filter8580), &present);
        ok &= readBool(ini, "SidSamples", &s->sidSamples);
    }

    // Definitions last: reading one moves the reader to another section.
    if (filter6581[0]) {
        s->filter6581Defined = readFilter(ini, filter6581, &s->filter6581);
        ok &= s->filter6581Defined;
    }
    if (filter8580[0]) {
        s->filter8580Defined = readFilter(ini, filter8580, &s->filter8580);
        ok &= s->filter8580Defined;
    }

    ini_close(ini);
    s->read = ok;
}
