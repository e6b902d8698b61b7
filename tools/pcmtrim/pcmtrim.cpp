// The pcmtrim program: option scan, stream bookkeeping and the common ending.
#include "tools/pcmtrim/pcmtrim.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

const int maxOpenStreams = 32;
const char optionLetters[] = "s:e:l:o:hv";

const char usageText[] =
    "USAGE: %s [options] [<wave-file>]\n"
    "Cuts a section out of a wave-file. If no wave-file is specified, it\n"
    "is read from stdin.\n"
    "Options: -s<start time>, -e<end time>, -l<length> in s, ms or values\n"
    "         -o<output file>, -h print this message, -v verbose mode\n";

const char *const statusMessages[statusCount] = {
    "Terminated without errors",
    "Terminated due to previous errors",
    "Invalid time specification",
    "Invalid frequency specification",
    "Invalid parameter",
    "Invalid Wave-File",
    "Unsupported Wave-File-Format",
    "Read Error",
    "Write Error",
    "Out of Memory",
    "Invalid syntax",
    "Too many arguments",
};

struct PcmtrimState {
    const char *programName;
    bool verbose;
    int optionIndex;
    const char *optionValue;
    CutRequest cut;
    // Every stream opened by name, closed by the common ending; standard
    // input and output are never recorded.
    FILE *openStreams[maxOpenStreams];
    int openStreamCount;
    WaveStream input;
    WaveStream output;
};

PcmtrimState pcmtrimState;

// Closes every recorded stream, prints the status message when the status is
// an error or verbose is set (and the ending is not quiet), and returns status.
int terminateWithStatus(int status, bool quiet = false)
{
    PcmtrimState *state = &pcmtrimState;
    for (int i = 0; i < state->openStreamCount; i++)
        std::fclose(state->openStreams[i]);
    state->openStreamCount = 0;
    if (!quiet && (status > statusPreviousErrors || state->verbose))
        std::fprintf(stderr, "%s: %s.\n", state->programName, pcmtrimStatusMessage(status));
    return status;
}

// Opens name with mode, and when that fails and ext is given, the name with
// ext appended. Records the stream; prints why on failure and returns null.
FILE *openFileWithExt(const char *name, const char *ext, const char *mode)
{
    PcmtrimState *state = &pcmtrimState;
    if (state->openStreamCount >= maxOpenStreams) {
        std::fprintf(stderr, "%s: Too many files, cannot open %s\n", state->programName, name);
        return nullptr;
    }
    FILE *file = std::fopen(name, mode);
    if (file == nullptr && ext != nullptr) {
        size_t nameLength = std::strlen(name);
        size_t extLength = std::strlen(ext);
        char *withExt = static_cast<char *>(std::malloc(nameLength + extLength + 1));
        if (withExt == nullptr) {
            std::fprintf(stderr, "%s: Can neither open file %s nor %s%s\n", state->programName, name, name, ext);
            return nullptr;
        }
        std::memcpy(withExt, name, nameLength);
        std::memcpy(withExt + nameLength, ext, extLength + 1);
        file = std::fopen(withExt, mode);
        if (file == nullptr)
            std::fprintf(stderr, "%s: Can neither open file %s nor %s\n", state->programName, name, withExt);
        std::free(withExt);
    } else if (file == nullptr) {
        std::fprintf(stderr, "%s: Cannot open file %s\n", state->programName, name);
    }
    if (file != nullptr)
        state->openStreams[state->openStreamCount++] = file;
    return file;
}

// Takes the next command-line word as an option. Returns its letter, '?' for
// an unknown letter or a flag with characters after it, ':' for a value
// letter without a value, or 0 when the word is not an option (which ends
// the scan; a lone "-" is a file name).
int nextOption(int argc, char **argv)
{
    PcmtrimState *state = &pcmtrimState;
    if (state->optionIndex >= argc)
        return 0;
    const char *word = argv[state->optionIndex];
    if (word[0] != '-' || word[1] == '\0')
        return 0;
    state->optionIndex++;
    state->optionValue = nullptr;
    int letter = static_cast<unsigned char>(word[1]);
    const char *rest = word + 2;
    const char *entry = letter == ':' ? nullptr : std::strchr(optionLetters, letter);
    if (entry == nullptr)
        return '?';
    if (entry[1] == ':') {
        if (*rest == '\0')
            return ':';
        state->optionValue = rest;
        return letter;
    }
    return *rest == '\0' ? letter : '?';
}

bool parseCutValue(CutValue *target, const char *text)
{
    double value = 0.0;
    int kind = parseValueWithUnit(text, &value);
    if (kind == unitNone)
        return false;
    target->value = value;
    target->kind = kind;
    return true;
}

// Acts on one option. Returns -1 to go on scanning, else the status to end with.
int handleOption(int letter)
{
    PcmtrimState *state = &pcmtrimState;
    switch (letter) {
    case 'h':
        std::fprintf(stderr, usageText, state->programName);
        return statusOk;
    case 'v':
        state->verbose = true;
        return -1;
    case 's':
        return parseCutValue(&state->cut.start, state->optionValue) ? -1 : statusInvalidParameter;
    case 'e':
        return parseCutValue(&state->cut.end, state->optionValue) ? -1 : statusInvalidParameter;
    case 'l':
        return parseCutValue(&state->cut.length, state->optionValue) ? -1 : statusInvalidParameter;
    case 'o': {
        FILE *file = openFileWithExt(state->optionValue, nullptr, "wb");
        if (file == nullptr)
            return statusPreviousErrors;
        state->output.file = file;
        return -1;
    }
    default:
        std::fprintf(stderr, "Type %s -h for help.\n", state->programName);
        return statusPreviousErrors;
    }
}

} // namespace

const char *pcmtrimStatusMessage(int status)
{
    if (static_cast<unsigned>(status) >= static_cast<unsigned>(statusCount))
        return nullptr;
    return statusMessages[status];
}

int pcmtrimMain(int argc, char **argv)
{
    // Values are read with strtod: the decimal point is "." whatever the
    // environment says.
    std::setlocale(LC_ALL, "C");

    PcmtrimState *state = &pcmtrimState;
    std::memset(state, 0, sizeof *state);
    state->programName = argc > 0 && argv[0] != nullptr ? argv[0] : "pcmtrim";
    state->optionIndex = 1;
    // Standard input and output carry the WAVE data untranslated: POSIX
    // streams are binary already.
    state->input.file = stdin;
    state->output.file = stdout;

    for (int letter; (letter = nextOption(argc, argv)) != 0;) {
        int status = handleOption(letter);
        if (status >= 0)
            return terminateWithStatus(status);
    }

    int remaining = argc - state->optionIndex;
    if (remaining > 1)
        return terminateWithStatus(statusTooManyArguments);
    if (remaining == 1) {
        FILE *file = openFileWithExt(argv[state->optionIndex], ".wav", "rb");
        if (file == nullptr)
            return terminateWithStatus(statusPreviousErrors);
        state->input.file = file;
    }

    WaveStream *in = &state->input;
    WaveStream *out = &state->output;
    bool quiet = false;
    int status = readWaveHeader(in, &quiet);
    if (status != statusOk)
        return terminateWithStatus(status, quiet);

    uint32_t start = 0;
    uint32_t end = 0;
    status = computeCut(&state->cut, in, &start, &end);
    if (status != statusOk)
        return terminateWithStatus(status);

    if (state->verbose) {
        char summary[160];
        formatCutSummary(summary, sizeof summary, in->frames, start, end, in->sampleRate);
        std::fputs(summary, stderr);
    }

    out->frames = end - start;
    out->position = 0;
    out->sampleRate = in->sampleRate;
    out->bitsPerSample = in->bitsPerSample;
    out->blockAlign = in->blockAlign;
    status = writeWaveHeader(out);
    if (status == statusOk)
        status = skipFrames(in, start);
    if (status == statusOk)
        status = copyFrames(in, out);
    // Buffered output fails late; the cut counts as written only once flushed.
    if (std::fflush(out->file) != 0 && status == statusOk)
        status = statusWriteError;
    return terminateWithStatus(status);
}
