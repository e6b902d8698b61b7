// ALSA backend of the sound device layer. The device is opened without
// blocking; a playing secondary buffer is fed to it by a pump thread that
// copies from the ring at the play cursor and advances the cursor by what
// the device took, the way a DirectSound buffer plays on its own while the
// game mixes ahead of the cursor.
#include "port/sound_device_internal.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdio>
#include <pthread.h>
#include <time.h>

// One per streaming buffer: alsaStreamCreate makes it, alsaStreamStart and alsaStreamStop start
// and join its pump thread, alsaStreamRelease deletes it; run is atomic because the pump polls it
// while the caller's thread clears it, and frameBytes holds the block size of one frame.
struct AlsaStream {
    pthread_t thread;
    std::atomic<int> run;
    int threadStarted;
    snd_pcm_uframes_t frameBytes;
};

namespace {

// Names longer than 63 characters are cut short by the bounded copy.
char alsaDeviceName[64] = "default";

// Discards the library's messages, so a failed open under AUTO prints nothing.
void silentAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

snd_pcm_t *pcmOf(SoundBuffer *buffer) { return static_cast<snd_pcm_t *>(buffer->device->pcm); }

void *pumpThread(void *argument)
{
    SoundBuffer *buffer = static_cast<SoundBuffer *>(argument);
    AlsaStream *stream = buffer->stream;
    snd_pcm_t *pcm = pcmOf(buffer);
    const uint32_t frameBytes = static_cast<uint32_t>(stream->frameBytes);
    const uint32_t ringFrames = buffer->size / frameBytes;
    while (stream->run.load()) {
        // A negative count signals an xrun or suspend; after recovery the pass writes nothing and
        // tries again after the pause.
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(avail), 1) < 0)
                snd_pcm_prepare(pcm);
            avail = 0;
        }
        while (avail > 0 && stream->run.load()) {
            uint32_t cursor = buffer->cursor.load() % buffer->size;
            // Writes stop at the ring's end, so the next inner pass starts again at 0: size 8000,
            // frameBytes 4, cursor 7600 and 300 frames free write 100 frames, then 200 from the
            // start.
            uint32_t frames = (buffer->size - cursor) / frameBytes;
            if (frames > static_cast<uint32_t>(avail))
                frames = static_cast<uint32_t>(avail);
            if (frames > ringFrames)
                frames = ringFrames;
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, buffer->data + cursor, frames);
            // The nonblocking device is full; wait out the pause.
            if (written == -EAGAIN)
                break;
            if (written < 0) {
                snd_pcm_recover(pcm, static_cast<int>(written), 1);
                break;
            }
            // The cursor moves only by the frames the device accepted.
            buffer->cursor.store((cursor + static_cast<uint32_t>(written) * frameBytes) % buffer->size);
            avail -= written;
        }
        timespec pause{0, 4 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return nullptr;
}

} // namespace

void soundAlsaSetDeviceName(const char *name)
{
    // Null restores "default".
    std::snprintf(alsaDeviceName, sizeof alsaDeviceName, "%s", name != nullptr ? name : "default");
}

bool alsaDeviceOpen(SoundDevice *device)
{
    snd_lib_error_set_handler(silentAlsaErrors);
    snd_pcm_t *pcm = nullptr;
    // Nonblocking: a busy device fails the open at once, and writes in the pump thread return
    // -EAGAIN instead of waiting.
    if (snd_pcm_open(&pcm, alsaDeviceName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    device->pcm = pcm;
    return true;
}

void alsaDeviceClose(SoundDevice *device)
{
    if (device->pcm != nullptr)
        snd_pcm_close(static_cast<snd_pcm_t *>(device->pcm));
    device->pcm = nullptr;
}

bool alsaStreamCreate(SoundBuffer *buffer)
{
    snd_pcm_t *pcm = pcmOf(buffer);
    if (pcm == nullptr)
        return false;
    const SoundWaveFormat &f = buffer->format;
    // Only 16-bit signed and 8-bit unsigned samples are taken; any other width leaves the buffer
    // clock-driven.
    snd_pcm_format_t format = f.bitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE
                              : f.bitsPerSample == 8 ? SND_PCM_FORMAT_U8
                                                     : SND_PCM_FORMAT_UNKNOWN;
    if (format == SND_PCM_FORMAT_UNKNOWN)
        return false;
    // 80 ms of device buffer in 20 ms periods keeps the device's own delay
    // below the mixing lead.
    snd_pcm_drop(pcm);
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, f.samplesPerSec, 1, 80000) < 0)
        return false;
    AlsaStream *stream = new AlsaStream();
    stream->run.store(0);
    stream->threadStarted = 0;
    stream->frameBytes = f.blockAlign;
    buffer->stream = stream;
    return true;
}

void alsaStreamStart(SoundBuffer *buffer)
{
    AlsaStream *stream = buffer->stream;
    if (stream == nullptr || stream->threadStarted)
        return;
    snd_pcm_prepare(pcmOf(buffer));
    // run is set before the thread exists so its loop does not exit at once.
    stream->run.store(1);
    if (pthread_create(&stream->thread, nullptr, pumpThread, buffer) == 0)
        stream->threadStarted = 1;
}

void alsaStreamStop(SoundBuffer *buffer)
{
    AlsaStream *stream = buffer->stream;
    if (stream == nullptr || !stream->threadStarted)
        return;
    // Clearing run and joining must finish before the drop and before the ring or stream is freed,
    // since the pump thread uses all three.
    stream->run.store(0);
    pthread_join(stream->thread, nullptr);
    stream->threadStarted = 0;
    // Dropping discards frames the device still holds, so sound stops at once.
    snd_pcm_drop(pcmOf(buffer));
}

void alsaStreamRelease(SoundBuffer *buffer)
{
    alsaStreamStop(buffer);
    delete buffer->stream;
    buffer->stream = nullptr;
}
