// SID renderer player: the entry, the play loop over libsidplay2 with the
// reSID builder, the timer event and the choice of output device.
#include <signal.h>
#include <time.h>

#include <cstring>
#include <new>

#include <unistd.h>

#include "sound/sid_console.h"

namespace {

// The signals that stop the player. SID_SIGNAL_COUNT follows the array's size, so adding a signal
// here also sizes the saved-handler table and both install and restore loops.
const int SID_SIGNALS[] = {SIGINT, SIGABRT, SIGTERM};
constexpr int SID_SIGNAL_COUNT = (int)(sizeof(SID_SIGNALS) / sizeof(SID_SIGNALS[0]));

// previous[i] holds the disposition that was in place for SID_SIGNALS[i] before
// installSignalHandlers; restoreSignalHandlers puts it back and reads it to decide whether to
// re-raise.
struct SidSignalState {
    struct sigaction previous[SID_SIGNAL_COUNT];
};

SidSignalState sidSignalState;
// Set by the handler, checked by the play loop between blocks.
volatile sig_atomic_t sidStopRequested;
// The signal that stopped the player: handed on to the host's own handler
// once that is back, so a game asked to quit while its music renders quits.
volatile sig_atomic_t sidStopSignal;

// Only stores two sig_atomic_t flags; playStep does the stopping. A second signal before the check
// overwrites sidStopSignal with the later one.
void onStopSignal(int signal)
{
    sidStopRequested = 1;
    sidStopSignal = signal;
}

// Installs the stop handler, keeping the handlers it replaces.
bool installSignalHandlers()
{
    // Zeroing leaves sa_flags empty, so the handler is a plain one-argument sa_handler without
    // SA_RESTART or SA_SIGINFO.
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Cleared on every install so a stop caught during an earlier tune cannot end the next one at
    // once.
    sidStopRequested = 0;
    sidStopSignal = 0;
    for (int i = 0; i < SID_SIGNAL_COUNT; ++i) {
        if (sigaction(SID_SIGNALS[i], &action, &sidSignalState.previous[i]) != 0) {
            // Entry i failed and was not replaced, so only the entries before it are put back, in
            // reverse order.
            while (--i >= 0)
                sigaction(SID_SIGNALS[i], &sidSignalState.previous[i], nullptr);
            return false;
        }
    }
    return true;
}

// Puts back the handlers that were there before installSignalHandlers.
bool restoreSignalHandlers()
{
    bool ok = true;
    for (int i = 0; i < SID_SIGNAL_COUNT; ++i) {
        if (sigaction(SID_SIGNALS[i], &sidSignalState.previous[i], nullptr) != 0)
            ok = false;
    }
    // Read and cleared together so a caught signal is handed on at most once.
    int caught = sidStopSignal;
    sidStopSignal = 0;
    for (int i = 0; i < SID_SIGNAL_COUNT; ++i) {
        const struct sigaction &previous = sidSignalState.previous[i];
        // A host handler is one installed with SA_SIGINFO or any function other than the default
        // or ignore dispositions; a signal that had no host handler is not raised again, so the
        // player's own stop does not turn into the default action.
        bool hostHandler = (previous.sa_flags & SA_SIGINFO) != 0 ||
                           (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
        // Raised only when every restore succeeded, so the signal reaches the host's handler and
        // not onStopSignal.
        if (ok && caught == SID_SIGNALS[i] && hostHandler)
            raise(caught);
    }
    return ok;
}

void sleepMilliseconds(long ms)
{
    // Splits milliseconds into seconds and nanoseconds: 20 gives {0, 20000000}. An interrupted
    // sleep is not resumed.
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// The output file's default name: the tune's name without its extension,
// the track as "[n]" for a tune of several songs, and the device's extension.
void defaultOutputName(const SidConsole *console, const SidTuneInfo *info, const char *extension, char *out,
                       size_t size)
{
    const char *name = console->tuneFile;
    const char *slash = strrchr(name, '/');
    // The dot is searched after the last slash, so a dot in a directory name is not taken for the
    // extension: "music/a.b/tune.sid", track 3 of 5, gives "music/a.b/tune[3].wav". With no dot
    // the whole name is kept.
    const char *dot = strrchr(slash ? slash : name, '.');
    int length = dot ? (int)(dot - name) : (int)strlen(name);
    if (info->songs > 1)
        snprintf(out, size, "%.*s[%u]%s", length, name, (unsigned)console->selectedTrack, extension);
    else
        snprintf(out, size, "%.*s%s", length, name, extension);
}

// Detaches the reSID builder from the engine and deletes it. The engine
// must hold a tune to be reconfigured.
void releaseSidEmulation(SidConsole *console)
{
    if (!console->builder)
        return;
    // If the tune cannot be loaded the engine is not reconfigured, but the builder is still
    // deleted.
    if (!console->engineLoaded && console->engine.load(&console->tune) >= 0)
        console->engineLoaded = true;
    // Cleared before the delete so no later engine.config call is handed the freed builder.
    console->engineConfig.sidEmulation = nullptr;
    if (console->engineLoaded)
        console->engine.config(console->engineConfig);
    delete console->builder;
    console->builder = nullptr;
}

} // namespace

// Scheduled on the engine's event context, so this runs from inside engine.play while a block is
// being filled.
void SidTimerEvent::event()
{
    onTimerTick(console);
}

SidConsole::SidConsole()
    : programName("sidplay2"), tune(nullptr), engineLoaded(false), state(SID_STATE_STOPPED),
      selectedDevice(nullptr), builder(nullptr), selectedTrack(0), songs(0), stopTime(0),
      currentSecond(SID_SECOND_NONE), speed(1), filterDefinition(nullptr), databaseOpen(false), keyCount(0)
{
    tuneFile[0] = '\0';
    // The engine's defaults are copied into options.engine after the memset, so zeroing the
    // options does not lose them.
    engineConfig = engine.config();
    resetIniSettings(&settings);
    memset(&options, 0, sizeof(options));
    options.engine = engineConfig;
    initAudioDevice(&nullDevice);
    initAudioDevice(&requestedDevice);
    // selectedDevice starts at the null device and every reset below returns it there, so it is
    // never null.
    selectedDevice = &nullDevice;
    memset(&audio, 0, sizeof(audio));
    memset(keyBuffer, 0, sizeof(keyBuffer));
    timerEvent.console = this;
}

void sidMessage(const SidConsole *console, const char *text)
{
    fprintf(stderr, "%s: %s\n", console->programName, text ? text : "");
}

SidConsole *createSidConsole(const char *programName)
{
    // A failed allocation leaves no console for sidMessage, so the message is printed directly.
    SidConsole *console = new (std::nothrow) SidConsole();
    if (!console) {
        fprintf(stderr, "%s: %s\n", programName, "ERROR: Not enough memory.");
        return nullptr;
    }
    console->programName = programName;
    // Settings are loaded first because setDefaultOptions reads them.
    loadIniSettings(&console->settings);
    setDefaultOptions(&console->options, &console->settings);
    return console;
}

void destroySidConsole(SidConsole *console)
{
    if (!console)
        return;
    console->engine.stop();
    destroyAudioDevice(&console->requestedDevice);
    destroyAudioDevice(&console->nullDevice);
    console->selectedDevice = &console->nullDevice;
    releaseSidEmulation(console);
    // The database closes itself when destroyed; an explicit close as well
    // would close its file twice.
    delete console;
}

bool openOutputDevice(SidConsole *console, int kind, const SidTuneInfo *info)
{
    PlayerOptions *o = &console->options;
    // Both devices are rebuilt on every call, so a restart starts from fresh buffers;
    // selectedDevice is reset first so it never points at a freed buffer.
    destroyAudioDevice(&console->requestedDevice);
    destroyAudioDevice(&console->nullDevice);
    console->selectedDevice = &console->nullDevice;
    // Only the null device and the WAV capture writer are made; the sound
    // card, an AU file or any other kind fails as an allocation would.
    if (kind != SID_OUTPUT_NONE && kind != SID_OUTPUT_WAV) {
        sidMessage(console, "ERROR: Not enough memory.");
        return false;
    }

    // bufferSize 0 lets each device pick its size: at 44100 Hz, 16 bits, stereo, the null device
    // takes a quarter second (11025 × 2 × 2 = 44100 bytes) and the WAV capture a full second
    // (176400 bytes).
    AudioConfig *cfg = &console->audio;
    cfg->frequency = o->engine.frequency;
    cfg->precision = o->engine.precision;
    cfg->channels = o->engine.playback == sid2_stereo ? 2 : 1;
    cfg->silence = cfg->precision == 8 ? 128 : 0;
    cfg->bufferSize = 0;

    // The null device is opened in every case because it carries the fast-forward before the start
    // time.
    AudioDevice *device = &console->nullDevice;
    if (kind != SID_OUTPUT_NONE) {
        device = &console->requestedDevice;
        char name[SID_PATH_SIZE];
        if (o->outputFile[0])
            snprintf(name, sizeof(name), "%s", o->outputFile);
        else
            defaultOutputName(console, info, ".wav", name, sizeof(name));
        // This fails only when the buffer cannot be allocated; an output file that cannot be
        // created still yields an open device.
        if (!openWavCapture(device, cfg, name)) {
            sidMessage(console, device->error);
            return false;
        }
    }
    if (!openNullDevice(&console->nullDevice, cfg)) {
        sidMessage(console, console->nullDevice.error);
        return false;
    }

    // The engine follows what the device took.
    o->engine.frequency = device->config.frequency;
    o->engine.precision = device->config.precision;
    // A mono device downgrades only stereo playback; any other playback mode is left as it was.
    if (device->config.channels == 1) {
        if (o->engine.playback == sid2_stereo)
            o->engine.playback = sid2_mono;
    } else if (device->config.channels == 2) {
        o->engine.playback = sid2_stereo;
    } else {
        fprintf(stderr, "%s: ERROR: %d audio channels not supported\n", console->programName,
                device->config.channels);
        return false;
    }
    return true;
}

bool openSidEmulation(SidConsole *console, int kind)
{
    // Kinds 0 and 1 need no builder and succeed with console->builder left as it is, possibly
    // null.
    if (kind == SID_EMULATION_NONE || kind == 1)
        return true;
    if (kind != SID_EMULATION_RESID) {
        sidMessage(console, "ERROR: Not enough memory.");
        return false;
    }
    // The builder is made once and reused on restarts; on a failed create it stays in
    // console->builder so releaseSidEmulation deletes it.
    ReSIDBuilder *builder = console->builder;
    if (!builder) {
        builder = new (std::nothrow) ReSIDBuilder("ReSID");
        if (!builder) {
            sidMessage(console, "ERROR: Not enough memory.");
            return false;
        }
        console->builder = builder;
        builder->create(console->engine.info().maxsids);
        if (!*builder) {
            sidMessage(console, builder->error());
            return false;
        }
    }
    // The filter switch is applied on every call; the custom definition only when filtering is on.
    // sampling uses the frequency openOutputDevice may have just changed, which is why openTune
    // opens the device first.
    bool filter = console->options.filterEnabled;
    builder->filter(filter);
    builder->sampling(console->options.engine.frequency);
    if (filter && console->filterDefinition)
        builder->filter(console->filterDefinition);
    if (!*builder) {
        sidMessage(console, builder->error());
        return false;
    }
    return true;
}

bool openTune(SidConsole *console)
{
    PlayerOptions *o = &console->options;
    // The FAST bit is masked off; a fast restart also resets the device that was playing.
    if ((console->state & ~SID_STATE_FAST) == SID_STATE_RESTART) {
        if (o->quiet < 2)
            putchar('\n');
        if (console->state & SID_STATE_FAST)
            resetAudioDevice(console->selectedDevice);
        console->state = SID_STATE_STOPPED;
    }

    console->tune.selectSong(console->selectedTrack);
    console->engineLoaded = console->engine.load(&console->tune) >= 0;
    if (!console->engineLoaded) {
        sidMessage(console, console->engine.error());
        return false;
    }
    // In single mode songs keeps its earlier value.
    if (!o->single)
        console->songs = console->tune.getInfo().songs;

    // Order matters: the device sets the engine's frequency, precision and playback, the builder
    // then samples at that frequency, and only then is the engine configured with the builder.
    if (!openOutputDevice(console, o->outputKind, &console->tune.getInfo()))
        return false;
    if (!openSidEmulation(console, o->sidEmulation))
        return false;
    console->engineConfig = o->engine;
    console->engineConfig.sidEmulation = console->builder;
    if (console->engine.config(console->engineConfig) < 0) {
        sidMessage(console, console->engine.error());
        return false;
    }

    // Run into the start time at full speed through the null device.
    console->selectedDevice = &console->nullDevice;
    console->speed = SID_MAX_SPEED;
    // 100 is the normal rate set in onTimerTick, so this runs at SID_MAX_SPEED times that.
    console->engine.fastForward(100 * SID_MAX_SPEED);

    // A length from the command line wins; otherwise a positive database length replaces
    // playLength.
    uint32_t length = o->playLength;
    if (!o->lengthGiven && console->databaseOpen) {
        int_least32_t known = console->database.length(console->tune);
        if (known > 0)
            length = (uint32_t)known;
    }
    // A given length counts from the start time (start 30, length 60 stops at 90); a database or
    // default length is absolute. The 64-bit sum is clamped to 32 bits.
    uint64_t stop = length;
    if (o->lengthGiven && length)
        stop += o->startTime;
    console->stopTime = stop > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)stop;
    // A stop time of 0 means no end, so the check is skipped then, and also when the length was
    // given.
    if (!o->lengthGiven && console->stopTime && o->startTime >= console->stopTime) {
        sidMessage(console, "ERROR: Start time exceeds song length!");
        return false;
    }

    // With no second recorded, the first tick always counts as a new second, so a start time of 0
    // switches devices on it.
    console->currentSecond = SID_SECOND_NONE;
    console->state = SID_STATE_RUNNING;
    if (o->quiet < 2)
        showTuneInfo(console);
    // Starts the tick chain; each tick schedules the next.
    onTimerTick(console);
    return true;
}

void onTimerTick(SidConsole *console)
{
    PlayerOptions *o = &console->options;
    uint32_t timebase = console->engine.timebase();
    // A zero timebase reads as second 0 instead of dividing by zero.
    uint32_t seconds = timebase ? console->engine.time() / timebase : 0;
    if (o->quiet == 0) {
        // Five backspaces erase the previous "mm:ss"; minutes wrap at 100 to keep two digits.
        printf("\b\b\b\b\b%02u:%02u", (unsigned)(seconds / 60 % 100), (unsigned)(seconds % 60));
        fflush(stdout);
    }

    if (seconds != console->currentSecond) {
        console->currentSecond = seconds;
        if (seconds == o->startTime) {
            // Audio goes to the requested device when one was created, else stays on the null
            // device; the buffer is set to silence so the first block carries nothing left from
            // the fast-forward.
            AudioDevice *device = console->requestedDevice.kind != AUDIO_DEVICE_NONE ? &console->requestedDevice
                                                                                     : &console->nullDevice;
            console->selectedDevice = device;
            if (device->buffer)
                memset(device->buffer, device->config.silence, device->config.bufferSize);
            console->speed = 1;
            console->engine.fastForward(100);
            if (o->cpuDebug)
                console->engine.debug(true, stdout);
        } else if (console->stopTime && seconds >= console->stopTime) {
            console->state = SID_STATE_EXIT;
            if (!o->single) {
                // Tracks wrap from songs to 1: with 3 songs and first track 2, play runs 2, 3, 1
                // and then exits back at 2.
                uint16_t next = console->selectedTrack + 1;
                if (next > console->songs)
                    next = 1;
                console->selectedTrack = next;
                if (next != o->firstTrack)
                    console->state = SID_STATE_RESTART;
            }
            // Looping overrides the exit and the track order, so the tune never reaches EXIT.
            if (o->loop)
                console->state = SID_STATE_RESTART;
        }
    }

    // Without an event context no further tick is scheduled.
    EventContext *context = console->engine.info().eventContext;
    if (context)
        context->schedule(&console->timerEvent, SID_TIMER_CYCLES, EVENT_CLOCK_PHI1);
}

void stopPlayer(SidConsole *console)
{
    console->state = SID_STATE_STOPPED;
    console->engine.stop();
}

bool playStep(SidConsole *console)
{
    PlayerOptions *o = &console->options;
    // Checked once per block; the flag is cleared so the stop is handled once.
    if (sidStopRequested) {
        sidStopRequested = 0;
        stopPlayer(console);
    }

    if (console->state == SID_STATE_RUNNING) {
        // The timer may switch devices during the fill; the block belongs
        // to the device whose buffer was filled.
        AudioDevice *device = console->selectedDevice;
        uint32_t size = device->config.bufferSize;
        uint32_t filled = device->buffer ? (uint32_t)console->engine.play(device->buffer, size) : 0;
        // The state test skips blocks where the timer already chose exit or restart; a short fill
        // is a normal end only if the engine reports stopped.
        if (filled < size && console->state == SID_STATE_RUNNING) {
            if (console->engine.state() == sid2_stopped) {
                console->state = SID_STATE_STOPPED;
            } else {
                console->state = SID_STATE_ERROR;
                sidMessage(console, console->engine.error());
            }
        }
        // Not written if the timer switched devices during the fill, since the new device's buffer
        // was not filled.
        if (console->state == SID_STATE_RUNNING && device == console->selectedDevice)
            writeAudioDevice(device);
    }

    if (console->state == SID_STATE_RUNNING || console->state == SID_STATE_PAUSED) {
        if (o->quiet < 2)
            pollKeys(console);
        // Paused steps sleep 20 ms so the loop does not spin.
        if (console->state == SID_STATE_PAUSED)
            sleepMilliseconds(20);
        return true;
    }

    if (o->quiet == 0)
        putchar('\n');
    if (o->crc) {
        printf("%08lx : %s - song %u/%u\n", (unsigned long)console->engine.info().sid2crc, console->tuneFile,
               (unsigned)console->selectedTrack, (unsigned)console->songs);
    }
    console->engine.stop();
    return false;
}

void closeTune(SidConsole *console)
{
    PlayerOptions *o = &console->options;
    console->engine.stop();
    // A recording that ran to its end rings the bell: the file is done.
    if ((console->state & ~SID_STATE_FAST) == SID_STATE_EXIT && o->recording)
        fputc(7, stderr);
    else
        resetAudioDevice(console->selectedDevice);

    // Destroying the requested device rewrites the WAV header with the final sizes and closes the
    // file.
    destroyAudioDevice(&console->requestedDevice);
    console->selectedDevice = &console->nullDevice;
    // The engine is reconfigured without emulation before the tune goes:
    // configuring it with no tune loaded crashes inside libsidplay2.
    releaseSidEmulation(console);
    // Unloads the tune, after the builder was detached while it was still loaded.
    console->engine.load(nullptr);
    console->engineLoaded = false;

    if (o->quiet < 2) {
        // Resets the terminal's colours.
        if (console->settings.ansi)
            printf("\x1b[0m");
        putchar('\n');
    }
    fflush(stdout);
}

// True only when the last tune ended by reaching its stop time.
bool sidRenderFinished;

int sidConsoleMain(int argc, char **argv)
{
    sidRenderFinished = false;
    const char *name = argc > 0 && argv && argv[0] ? argv[0] : "sidplay2";
    SidConsole *console = createSidConsole(name);
    if (!console)
        return 1;

    // parseArgs gets the arguments after the program name; 0 ends without playing, a negative
    // value is a failure.
    int parsed = argc > 1 ? parseArgs(console, argc - 1, argv + 1) : parseArgs(console, 0, nullptr);
    if (parsed <= 0) {
        destroySidConsole(console);
        return parsed < 0 ? 1 : 0;
    }

    int result = 0;
    // Each restart reopens the tune without closeTune; signal handlers and key input are set up
    // and torn down per pass.
    for (;;) {
        if (!openTune(console)) {
            result = 1;
            break;
        }
        if (!installSignalHandlers()) {
            sidMessage(console, "ERROR: Could not install signal handler.");
            result = 1;
            break;
        }
        bool keys = beginKeyInput(console);
        while (playStep(console)) {
        }
        if (keys)
            endKeyInput();
        if (!restoreSignalHandlers()) {
            sidMessage(console, "ERROR: Could not install signal handler.");
            result = 1;
            break;
        }
        // The track was already advanced by the timer, so the next pass plays it.
        if ((console->state & ~SID_STATE_FAST) == SID_STATE_RESTART)
            continue;
        if (console->state == SID_STATE_ERROR)
            result = 1;
        // A stop by key or signal leaves STOPPED: result 0 and not finished.
        sidRenderFinished = console->state == SID_STATE_EXIT;
        closeTune(console);
        break;
    }
    destroySidConsole(console);
    return result;
}
