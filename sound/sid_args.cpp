// SID renderer command line: options, times and the usage screens.
#include <sys/stat.h>

#include <cstring>

#include "sound/sid_console.h"

namespace {

// Largest plain number of seconds taken as a time.
constexpr uint32_t SID_MAX_TIME = 0x7FFFFFFFu;
// Header lengths of the two PSID layouts. Version 1 uses 0x76 bytes and versions 2 and up use
// 0x7C. The smaller one is also the least data offset sidTuneHeaderFits accepts.
constexpr uint32_t SID_PSID_HEADER_V1 = 0x76;
constexpr uint32_t SID_PSID_HEADER_V2 = 0x7C;

// Reads a non-empty run of decimal digits filling the whole text; false for
// anything else or a value above max.
bool parseNumber(const char *text, uint32_t max, uint32_t *out)
{
    // A null or empty text is rejected. Leading zeros are allowed, so "007" reads as 7.
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (uint64_t)(*p - '0');
        // The bound is checked after each digit, so the 64-bit value never grows past max*10+9 and
        // cannot wrap. With max 255, "30" passes and "300" fails at its third digit.
        if (value > max)
            return false;
    }
    *out = (uint32_t)value;
    return true;
}

// Digits or nothing (0) after an option letter.
bool parseOptionalNumber(const char *text, uint32_t max, uint32_t *out)
{
    // text must not be null. An option with nothing after its letters, such as "-ol", means 0,
    // which the tune maps to its start track.
    if (*text == '\0') {
        *out = 0;
        return true;
    }
    return parseNumber(text, max, out);
}

void syntaxError(const SidConsole *console)
{
    sidMessage(console, "command line syntax error");
    fprintf(stderr, "Try `%s --help' for more information.\n", console->programName);
}

int normalisePrecision(int bits)
{
    // Anything below 9 bits becomes 8 and anything else becomes 16. 0 gives 8, and 12 gives 16.
    return bits < 9 ? 8 : 16;
}

void setOutputFile(PlayerOptions *o, int kind, const char *name)
{
    o->outputKind = kind;
    o->recording = true;
    // The name may be empty, as in "-w" or "--wav", leaving outputFile empty. A longer name is cut
    // to the buffer. parseArgs forces a single track only when this name is non-empty.
    snprintf(o->outputFile, sizeof(o->outputFile), "%s", name);
}

// parseArgs prints the usage screen only for OPTION_BAD. OPTION_FAILED has already printed its
// message.
enum OptionResult { OPTION_BAD = 0, OPTION_OK = 1, OPTION_FAILED = 2 };

// Applies one option: OPTION_BAD when it is unknown or its value is bad,
// OPTION_FAILED when it failed and printed its own message.
int parseOption(SidConsole *console, const char *arg)
{
    PlayerOptions *o = &console->options;
    sid2_config_t *e = &o->engine;
    uint32_t n = 0;

    // Exact names are tested before their prefixes. "--crc" is matched before "--crc=", "-fd" and
    // "-fs" before the general -f frequency, "-nf" before "-nf<name>", and "-ols" before "-ol",
    // "-os" and -o.
    if (strcmp(arg, "--cpu-debug") == 0) {
        o->cpuDebug = true;
    } else if (strcmp(arg, "--crc") == 0) {
        o->crc = true;
        // Without a count, the largest count is stored, covering all writes as the debug screen
        // puts it. Power-on delay is zeroed here, and parseArgs zeroes it again after all options
        // so that a later "--delay=" cannot bring it back.
        e->sid2crcCount = 0xFFFFFFFFu;
        e->powerOnDelay = 0;
    } else if (strncmp(arg, "--crc=", 6) == 0) {
        if (!parseNumber(arg + 6, 0xFFFFFFFFu, &n))
            return OPTION_BAD;
        o->crc = true;
        e->sid2crcCount = n;
        e->powerOnDelay = 0;
    } else if (strncmp(arg, "--delay=", 8) == 0) {
        if (!parseNumber(arg + 8, 0xFFFF, &n))
            return OPTION_BAD;
        e->powerOnDelay = (uint_least16_t)n;
    } else if (strcmp(arg, "--none") == 0) {
        o->outputKind = SID_OUTPUT_NONE;
        o->sidEmulation = SID_EMULATION_NONE;
    } else if (strcmp(arg, "--nosid") == 0) {
        o->sidEmulation = SID_EMULATION_NONE;
    } else if (strncmp(arg, "--wav", 5) == 0) {
        setOutputFile(o, SID_OUTPUT_WAV, arg + 5);
    } else if (strncmp(arg, "--au", 4) == 0) {
        setOutputFile(o, SID_OUTPUT_AU, arg + 4);
    } else if (arg[1] == '-') {
        return OPTION_BAD;
    } else if (arg[1] == 'b') {
        return parseTimeArg(arg + 2, &o->startTime) ? OPTION_OK : OPTION_BAD;
    } else if (strcmp(arg, "-fd") == 0) {
        e->forceDualSids = true;
    } else if (strcmp(arg, "-fs") == 0) {
        e->sidSamples = false;
    } else if (arg[1] == 'f') {
        // A frequency of 0 would give the devices no buffer at all.
        if (!parseNumber(arg + 2, 0xFFFFFFFFu, &n) || n == 0)
            return OPTION_BAD;
        // Any value from 1 to 0xFFFFFFFF is accepted here.
        e->frequency = n;
    } else if (strcmp(arg, "-m") == 0) {
        e->environment = sid2_envPS;
    } else if (strcmp(arg, "-mt") == 0) {
        e->environment = sid2_envTP;
    } else if (strcmp(arg, "-mb") == 0) {
        e->environment = sid2_envBS;
    } else if (strcmp(arg, "-mr") == 0) {
        e->environment = sid2_envR;
    } else if (strcmp(arg, "-nf") == 0) {
        o->filterEnabled = false;
    } else if (strncmp(arg, "-nf", 3) == 0) {
        o->filterEnabled = true;
        o->filterFromArgs = true;
        if (!isPlainIniFile(arg + 3)) {
            sidMessage(console, "ERROR: Could not open file for binary input.");
            return OPTION_FAILED;
        }
        console->argsFilter.read(arg + 3);
        // The filter object tests false when the read failed. Its own error text is preferred over
        // the generic message.
        if (!console->argsFilter) {
            const char *error = console->argsFilter.error();
            sidMessage(console, error ? error : "ERROR: Could not open file for binary input.");
            return OPTION_FAILED;
        }
    } else if (strcmp(arg, "-ns") == 0 || strcmp(arg, "-ns1") == 0) {
        // "-ns" and "-ns1" both choose the 8580, and "-ns0" the 6581. Other digits, such as
        // "-ns2", match no branch and are OPTION_BAD.
        e->sidModel = SID2_MOS8580;
        e->sidDefault = SID2_MOS8580;
    } else if (strcmp(arg, "-ns0") == 0) {
        e->sidModel = SID2_MOS6581;
        e->sidDefault = SID2_MOS6581;
    } else if (strncmp(arg, "-ols", 4) == 0) {
        if (!parseOptionalNumber(arg + 4, 0xFFFF, &n))
            return OPTION_BAD;
        o->loop = true;
        o->single = true;
        o->firstTrack = (uint16_t)n;
    } else if (strncmp(arg, "-ol", 3) == 0) {
        if (!parseOptionalNumber(arg + 3, 0xFFFF, &n))
            return OPTION_BAD;
        o->loop = true;
        o->firstTrack = (uint16_t)n;
    } else if (strncmp(arg, "-os", 3) == 0) {
        if (!parseOptionalNumber(arg + 3, 0xFFFF, &n))
            return OPTION_BAD;
        o->single = true;
        o->firstTrack = (uint16_t)n;
    } else if (arg[1] == 'o') {
        // A bare "-o" has no digits and is rejected, unlike "-ol" and "-os".
        if (!parseNumber(arg + 2, 0xFFFF, &n))
            return OPTION_BAD;
        o->firstTrack = (uint16_t)n;
    } else if (arg[1] == 'O') {
        // Accepts 0 to 255 and stores it unchanged.
        if (!parseNumber(arg + 2, 255, &n))
            return OPTION_BAD;
        e->optimisation = (uint_least8_t)n;
    } else if (arg[1] == 'p') {
        if (!parseNumber(arg + 2, 0xFFFF, &n))
            return OPTION_BAD;
        e->precision = normalisePrecision((int)n);
    } else if (arg[1] == 'q') {
        if (!parseOptionalNumber(arg + 2, 255, &n))
            return OPTION_BAD;
        // A bare "-q" means 1, while "-q0" gives 0 and "-q3" gives 3. "-v" below works the same
        // way.
        o->quiet = arg[2] ? (int)n : 1;
    } else if (strcmp(arg, "-s") == 0) {
        e->playback = sid2_stereo;
    } else if (strcmp(arg, "-sl") == 0) {
        e->playback = sid2_left;
    } else if (strcmp(arg, "-sr") == 0) {
        e->playback = sid2_right;
    } else if (arg[1] == 't') {
        if (!parseTimeArg(arg + 2, &o->playLength))
            return OPTION_BAD;
        o->lengthGiven = true;
    } else if (arg[1] == 'v' && (arg[2] == 'p' || arg[2] == 'n' || arg[2] == 'f')) {
        const char *p = arg + 2;
        sid2_clock_t clock = e->clockDefault;
        if (*p == 'p' || *p == 'n') {
            clock = *p == 'p' ? SID2_CLOCK_PAL : SID2_CLOCK_NTSC;
            ++p;
        }
        bool forced = false;
        if (*p == 'f') {
            forced = true;
            ++p;
        }
        // Trailing text, as in "-vp2", is rejected here rather than read as a verbose level.
        if (*p != '\0')
            return OPTION_BAD;
        e->clockDefault = clock;
        e->clockSpeed = clock;
        // This option can only set clockForced, never clear one set by the settings.
        if (forced)
            e->clockForced = true;
    } else if (arg[1] == 'v') {
        if (!parseOptionalNumber(arg + 2, 255, &n))
            return OPTION_BAD;
        // Only reached when arg[2] is not p, n or f. "-v" gives 1 and "-v2" gives 2.
        o->verbose = arg[2] ? (int)n : 1;
    } else if (arg[1] == 'w') {
        setOutputFile(o, SID_OUTPUT_WAV, arg + 2);
    } else {
        return OPTION_BAD;
    }
    return OPTION_OK;
}

uint32_t readBe16(const uint8_t *p)
{
    // PSID header fields are big-endian, so bytes 0x12, 0x34 give 0x1234.
    return (uint32_t)p[0] << 8 | p[1];
}

// A tune file's header (its first got bytes) and length, checked before
// the tune loader reads the file (sidTuneHeaderFits).
bool tuneHeaderIsSound(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return true; // the loader reports a missing file itself
    uint8_t header[SID_TUNE_HEADER_BYTES];
    size_t got = fread(header, 1, sizeof(header), f);
    // If seeking to the end fails, the file is refused. If ftell fails, it returns -1, which
    // sidTuneHeaderFits refuses as a length.
    bool ok = fseek(f, 0, SEEK_END) == 0;
    long length = ok ? ftell(f) : -1;
    fclose(f);
    return ok && sidTuneHeaderFits(header, got, length);
}

} // namespace

// Only PSID and RSID files are handed to the tune loader, and only when
// their header's sizes fit the file: the loader trusts a data offset that
// points past the file and reads beyond it, and its parsers of the other
// formats (the text "SIDPLAY INFOFILE" among them) free memory they do not
// own on some damaged input.
bool sidTuneHeaderFits(const uint8_t *header, size_t got, int64_t length)
{
    // got above length cannot come from a real read, but it is refused like any other inconsistent
    // input.
    if (header == nullptr || length <= 0 || got < 4 || (int64_t)got > length ||
        (memcmp(header, "PSID", 4) != 0 && memcmp(header, "RSID", 4) != 0))
        return false;
    // A file shorter than the version 1 header cannot hold the fields read below.
    if (got < SID_PSID_HEADER_V1)
        return false;
    uint32_t version = readBe16(header + 4);
    uint32_t dataOffset = readBe16(header + 6);
    uint32_t loadAddress = readBe16(header + 8);
    // Versions 2 and up need the longer header to fit the file. The data offset must still be at
    // least the version 1 length for any version.
    uint32_t headerSize = version >= 2 ? SID_PSID_HEADER_V2 : SID_PSID_HEADER_V1;
    if ((int64_t)headerSize > length || dataOffset < SID_PSID_HEADER_V1)
        return false;
    // With a load address of 0 the data starts with a two-byte address.
    uint32_t need = dataOffset + (loadAddress == 0 ? 2u : 0u);
    // Example: version 2, data offset 0x7C and load address 0 need 0x7E (126) bytes. A 126-byte
    // file passes, and a 125-byte one fails.
    return (int64_t)need <= length;
}

bool parseTimeArg(const char *text, uint32_t *seconds)
{
    if (!text || !*text)
        return false;
    // Without a colon, plain seconds up to SID_MAX_TIME are taken. With one, the form is
    // minutes:seconds.
    const char *colon = strchr(text, ':');
    if (!colon)
        return parseNumber(text, SID_MAX_TIME, seconds);
    char minutesText[8];
    size_t length = (size_t)(colon - text);
    // The minutes part must be 1 to 7 characters, so ":30" fails. Leading zeros are allowed, as in
    // "0000003:05".
    if (length == 0 || length >= sizeof(minutesText))
        return false;
    memcpy(minutesText, text, length);
    minutesText[length] = '\0';
    uint32_t minutes = 0;
    uint32_t secs = 0;
    // Minutes are at most 99 and seconds 0 to 59, so "1:60", "2:" and "1:2:3" all fail. "3:05"
    // gives 185, and the largest is 99:59, giving 5999.
    if (!parseNumber(minutesText, 99, &minutes) || !parseNumber(colon + 1, 59, &secs))
        return false;
    *seconds = minutes * 60 + secs;
    return true;
}

void setDefaultOptions(PlayerOptions *o, const SidIniSettings *s)
{
    // Every field parseOption can change is set here first. Options are then applied on top of
    // these values.
    o->outputKind = SID_OUTPUT_SOUNDCARD;
    o->recording = false;
    o->outputFile[0] = '\0';
    o->sidEmulation = SID_EMULATION_RESID;
    o->firstTrack = 0;
    o->loop = false;
    o->single = false;
    o->startTime = 0;
    o->playLength = 0;
    o->lengthGiven = false;
    o->quiet = 0;
    o->verbose = 0;
    o->crc = false;
    o->cpuDebug = false;
    o->filterEnabled = s->useFilter;
    o->filterFromArgs = false;

    sid2_config_t *e = &o->engine;
    e->clockDefault = SID2_CLOCK_PAL;
    e->clockSpeed = s->clockSpeed;
    e->clockForced = s->forceSongSpeed;
    // A concrete clock from the settings also becomes the default. SID2_CLOCK_CORRECT keeps PAL as
    // the default.
    if (s->clockSpeed != SID2_CLOCK_CORRECT)
        e->clockDefault = s->clockSpeed;
    e->environment = sid2_envR;
    e->forceDualSids = false;
    e->frequency = s->frequency;
    // Clamped to a byte, so a setting of -3 gives 0 and 300 gives 255.
    e->optimisation = (uint_least8_t)(s->optimiseLevel < 0 ? 0 : s->optimiseLevel > 255 ? 255 : s->optimiseLevel);
    // Only a setting of 1 gives mono. Every other value, including 0, gives stereo.
    e->playback = s->channels == 1 ? sid2_mono : sid2_stereo;
    e->precision = normalisePrecision(s->precision);
    e->sidDefault = SID2_MOS6581;
    e->sidModel = s->sidModel;
    // As with the clock, only a concrete model replaces the 6581 default. SID2_MODEL_CORRECT
    // leaves the choice to the tune.
    if (s->sidModel != SID2_MODEL_CORRECT)
        e->sidDefault = s->sidModel;
    e->sidEmulation = nullptr;
    e->sidSamples = s->sidSamples;
    e->sampleFormat = SID2_LITTLE_SIGNED;
    e->powerOnDelay = SID2_DEFAULT_POWER_ON_DELAY;
    e->sid2crcCount = 0;
}

void printUsage(const SidConsole *console, const char *badArg)
{
    // An option error goes to stderr and names the rejected argument. The plain help screen goes
    // to stdout.
    FILE *out = badArg ? stderr : stdout;
    if (badArg)
        fprintf(out, "Option Error: %s\n", badArg);
    else
        fprintf(out, "Syntax: %s [-<option>...] <datafile>\n", console->programName);
    fprintf(out, "Options:\n");
    fprintf(out, " --help|-h    display this screen\n");
    fprintf(out, " --help-debug debug help menu\n");
    fprintf(out, " -b<num>      set start time in [m:]s format (default 0)\n");
    fprintf(out, " -f<num>      set frequency in Hz (default: %u)\n", (unsigned)SID2_DEFAULT_SAMPLING_FREQ);
    fprintf(out, " -fd          force dual sid environment\n");
    fprintf(out, " -fs          force samples to a channel (default: samples through the sid)\n");
    fprintf(out, " -nf[name]    no sid filter emulation, or the filter definition in name\n");
    fprintf(out, " -ns[0|1]     MOS 8580 waveforms (0 = MOS 6581; default: from the tune)\n");
    fprintf(out, " -o<l|s>      loop over the tracks and/or play a single track\n");
    fprintf(out, " -o<num>      first track (default: the tune's start track)\n");
    fprintf(out, " -O<num>      optimisation level, maximum %d (default: %d)\n", (int)SID2_MAX_OPTIMISATION,
            (int)SID2_DEFAULT_OPTIMISATION);
    fprintf(out, " -p<num>      sample precision in bits (default: %d)\n", (int)SID2_DEFAULT_PRECISION);
    fprintf(out, " -s[l|r]      stereo sid playback, or the left or right channel only\n");
    fprintf(out, " -t<num>      set play length in [m:]s format (0 plays forever)\n");
    fprintf(out, " -<v|q>[num]  verbose output, or quiet (no time display)\n");
    fprintf(out, " -v[p|n][f]   PAL or NTSC clock; f forces it (no song speed fixing)\n");
    fprintf(out, " -w[name]     write a wav file (default: <datafile>[n].wav)\n");
}

void printDebugUsage(const SidConsole *console)
{
    (void)console;
    printf("Debug Options:\n");
    printf(" --cpu-debug   processor register and assembly dumps\n");
    printf(" --crc[=num]   print a CRC of all sid writes, or of the first num\n");
    printf(" --delay=<num> simulated C64 power-on delay\n");
    printf(" -m            PlaySID compatibility environment\n");
    printf(" -mt           transparent ROM environment\n");
    printf(" -mb           bank switching environment\n");
    printf(" -mr           real C64 environment (default)\n");
    printf(" --none        no output device and no sid emulation\n");
    printf(" --nosid       no sid emulation\n");
}

int parseArgs(SidConsole *console, int argc, char **argv)
{
    PlayerOptions *o = &console->options;
    // Returns -1 after any error, 0 after a help screen, and 1 when the tune is loaded and the
    // engine configured.
    if (argc <= 0) {
        printUsage(console, nullptr);
        return -1;
    }

    const char *tuneFile = nullptr;
    // Every entry from index 0 is examined and null entries are skipped. Options may come before
    // or after the tune name.
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        if (!arg)
            continue;
        if (arg[0] != '-') {
            // Only one non-option argument is allowed. A second one is reported through the usage
            // screen.
            if (tuneFile) {
                printUsage(console, arg);
                return -1;
            }
            tuneFile = arg;
            continue;
        }
        // A help option ends parsing at once with 0, even after other options were applied.
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            printUsage(console, nullptr);
            return 0;
        }
        if (strcmp(arg, "--help-debug") == 0) {
            printDebugUsage(console);
            return 0;
        }
        // parseOption is only called for text starting with '-', so arg[1] is always readable.
        int result = parseOption(console, arg);
        if (result == OPTION_FAILED)
            return -1;
        if (result == OPTION_BAD) {
            printUsage(console, arg);
            return -1;
        }
    }

    if (!tuneFile) {
        syntaxError(console);
        return -1;
    }
    snprintf(console->tuneFile, sizeof(console->tuneFile), "%s", tuneFile);

    // 1. The tune. A path that exists but is no regular file (a folder, a
    // device) is refused before the tune loader tries to read it.
    struct stat st;
    // A failed stat is not an error here. A missing file is left for the tune loader to report.
    if (stat(console->tuneFile, &st) == 0 && !S_ISREG(st.st_mode)) {
        sidMessage(console, "ERROR: Could not open file for binary input.");
        return -1;
    }
    if (!tuneHeaderIsSound(console->tuneFile)) {
        sidMessage(console, "ERROR: Tune file is corrupt.");
        return -1;
    }
    // The tune's own status text is preferred. The generic message is used when it has none.
    if (!console->tune.load(console->tuneFile)) {
        const char *status = console->tune.getInfo().statusString;
        sidMessage(console, status ? status : "ERROR: Could not open file for binary input.");
        return -1;
    }

    // 2. A named output file plays one track; file output never loops.
    if (o->outputFile[0])
        o->single = true;
    // This applies to WAV and AU output even when no file name was given.
    if (o->outputKind == SID_OUTPUT_WAV || o->outputKind == SID_OUTPUT_AU)
        o->loop = false;

    // 3.
    if (o->recording && o->sidEmulation > SID_EMULATION_RESID) {
        // Recording is refused for any emulation kind numbered above SID_EMULATION_RESID.
        sidMessage(console, "ERROR: Cannot generate audio files using hardware emulations");
        return -1;
    }

    // 4. The tune maps track 0 to its start track.
    o->firstTrack = console->tune.selectSong(o->firstTrack);
    console->selectedTrack = o->firstTrack;
    // A single-track run counts one song. Otherwise the tune's song count is used.
    console->songs = o->single ? 1 : console->tune.getInfo().songs;

    // 5.
    if (o->crc)
        o->engine.powerOnDelay = 0;

    // 6. Play length.
    if (o->lengthGiven) {
        // Recording with a zero length would never end, since 0 plays forever.
        if (o->recording && o->playLength == 0) {
            sidMessage(console, "ERROR: -t0 invalid in record mode");
            return -1;
        }
    } else {
        // Without -t, the length comes from the settings, with separate values for recording and
        // playing. The song length database is opened only in this case, and only when a path is
        // set.
        o->playLength = o->recording ? console->settings.recordLength : console->settings.playLength;
        const char *db = console->settings.database;
        if (db[0]) {
            // The database path must pass isPlainIniFile before it is opened. A negative open
            // result is an error.
            if (!isPlainIniFile(db) || console->database.open(db) < 0) {
                const char *error = console->database.error();
                sidMessage(console, error ? error : "ERROR: Could not open file for binary input.");
                return -1;
            }
            console->databaseOpen = true;
        }
    }

    // 7. The settings' filter for the chosen SID model.
    if (!o->filterFromArgs) {
        const SidIniSettings *s = &console->settings;
        sid2_model_t model = o->engine.sidModel;
        // With the model left to the tune, an 8580 tune gets the 8580 filter and any other tune
        // gets the one for sidDefault.
        if (model == SID2_MODEL_CORRECT)
            model = console->tune.getInfo().sidModel == SIDTUNE_SIDMODEL_8580 ? SID2_MOS8580 : o->engine.sidDefault;
        if (model == SID2_MOS8580)
            console->filterDefinition = s->filter8580Defined ? s->filter8580.provide() : nullptr;
        else
            console->filterDefinition = s->filter6581Defined ? s->filter6581.provide() : nullptr;
    } else {
        console->filterDefinition = console->argsFilter.provide();
    }

    // 8.
    o->engine.sidEmulation = nullptr;
    // The engine receives the options with no emulation object attached. A negative result reports
    // the engine's error text and ends parsing with -1.
    if (console->engine.config(o->engine) < 0) {
        sidMessage(console, console->engine.error());
        return -1;
    }
    return 1;
}
