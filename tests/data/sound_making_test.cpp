// The synthesiser's WAVE files and the PSID music writer: the game's WAVE
// loader and SID front end read what they make, and a tune renders audible.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "data/gen/synth.h"
#include "port/sound_device.h"
#include "sound/psid_writer.h"
#include "sound/sample_bank.h"
#include "sound/sid_renderer.h"
#include "sound/sound_layer.h"
#include "support/temp_dir.h"

#include <mikmod.h>

namespace {

using datagen::SoundLayer;
using datagen::SoundRecipe;
using datagen::Wave;
using writers::SidEvent;
using writers::SidMusic;

// Counts sign changes between neighbouring samples in [from, to); the loop starts at from + 1, so
// pcm[from] only serves as the first neighbour. A square wave gives two changes a period, so the
// count follows the pitch in the window.
int signChanges(const std::vector<int16_t> &pcm, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0))
            ++n;
    return n;
}

// One square layer sweeps linearly from 100 to 400 over a second at 22050 samples a second, so the
// buffer holds 22050 samples and the window 19845..22050 is the last tenth. Taking the sweep as
// pitch in Hz, the first tenth averages about 115 Hz (about 23 changes) and the last about 385 Hz
// (about 77 changes), well over twice as many.
TEST(Synthesiser, LayersSweepsAndTheEnvelope)
{
    SoundRecipe r;
    r.rate = 22050;
    r.length = 1.0;
    r.gain = 0.5;
    SoundLayer square;
    square.wave = Wave::SQUARE;
    square.from = 100;
    square.to = 400;
    square.exponential = false;
    square.release = 0.5;
    r.layers.push_back(square);
    std::vector<int16_t> pcm = datagen::synthesise(r);
    ASSERT_EQ(pcm.size(), 22050u);
    int peak = 0;
    for (int16_t v : pcm)
        peak = std::max(peak, std::abs((int)v));
    // A gain of 0.5 puts the square's peak near half of full scale, 0.5 × 32768 = 16384, within
    // rounding.
    EXPECT_NEAR(peak, 16384, 2);
    // The pitch rises: more crossings in the last tenth than in the first.
    EXPECT_GT(signChanges(pcm, 19845, 22050), 2 * signChanges(pcm, 0, 2205));
    // The release fades the end out.
    EXPECT_LT(std::abs((int)pcm.back()), 200);
    // Noise is the same for the same seed and differs for another.
    SoundRecipe a;
    // Every field but the wave keeps its default, so a and b differ only in b's seed of 7;
    // synthesising a twice must give the same buffer.
    a.layers.push_back(SoundLayer{Wave::NOISE});
    SoundRecipe b = a;
    b.seed = 7;
    EXPECT_EQ(datagen::synthesise(a), datagen::synthesise(a));
    EXPECT_NE(datagen::synthesise(a), datagen::synthesise(b));
}

// Selects the fake sound backend and points HOME at a temporary folder for each test, so the SID
// front end writes its defaults there; TearDown puts HOME back as it was.
class SoundFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        soundFakeReset();
        soundSelectBackend(SOUND_BACKEND_FAKE);
        // initSoundSystem reports success with 1; the tests below need the system up to load
        // samples.
        ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 64, 16), 1);
        const char *h = std::getenv("HOME");
        savedHome = h != nullptr ? h : "";
        // Kept apart from savedHome so an unset HOME is unset again afterwards, not set to an
        // empty string.
        hadHome = h != nullptr;
        setenv("HOME", dir.path().c_str(), 1); // the SID front end's defaults
    }
    void TearDown() override
    {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        // The system is shut down before the backend goes back to automatic selection, so later
        // tests pick their own backend.
        shutdownSoundSystem();
        soundSelectBackend(SOUND_BACKEND_AUTO);
    }

    // Renders a tune file through the game's render command.
    int render(const std::string &tune, int song, int seconds)
    {
        // Builds a command line for the render command: the song number goes in with -o, the
        // length in seconds with -t, and -w names a wave file inside the temporary folder.
        std::vector<std::string> args = {"drovek", "-q", "-f44100", "-os", "-o" + std::to_string(song), "-ns0",
                                         "-t" + std::to_string(seconds), "-w" + dir.file("w.wav"), tune};
        // The entry point takes mutable char pointers, so they come from the non-const strings in
        // args, which must outlive the call; argv ends in a null pointer as main's does.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Reset before the run, so the check afterwards sees only the bytes this render captured.
        sidCaptureBytes = 0;
        return sidConsoleMain((int)args.size(), argv.data());
    }

    testsupport::TempDir dir;
    std::string savedHome;
    bool hadHome = false;
};

// A triangle wave written out as a WAVE file must load back with as many frames as the synthesiser
// made and with its rate as the sample's speed; a negative handle means the load failed.
TEST_F(SoundFiles, TheWaveLoaderReadsASynthesisedSound)
{
    SoundRecipe r;
    r.rate = 22050;
    r.length = 0.25;
    r.layers.push_back(SoundLayer{Wave::TRIANGLE, 880});
    std::vector<int16_t> pcm = datagen::synthesise(r);
    std::vector<uint8_t> file = datagen::waveFile(pcm, r.rate);
    ASSERT_TRUE(testsupport::writeFile(dir.file("tri.wav"), file.data(), file.size()));
    int16_t sample = loadSample(dir.file("tri.wav").c_str());
    ASSERT_GE(sample, 0);
    const SampleSlot *slot = getSampleSlot(sample);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->sample->length, pcm.size());
    EXPECT_EQ(slot->sample->speed, 22050u);
    releaseSample(sample);
}

// Base tune for the tests: voice 0 picks instrument 0, plays a 25-frame note and rests 25, voice 1
// only rests, voice 2 plays two 10-frame notes. Each refusal case below breaks one rule in a copy
// of it.
SidMusic oneNoteMusic()
{
    SidMusic m;
    m.instruments.push_back(writers::SidInstrument{0x40, 0x08, 0xC4, 0x800});
    m.voices[0] = {{SidEvent::INSTRUMENT, 0, 0}, {SidEvent::NOTE, 57, 25}, {SidEvent::REST, 0, 25}};
    m.voices[1] = {{SidEvent::REST, 0, 50}};
    m.voices[2] = {{SidEvent::NOTE, 33, 10}, {SidEvent::NOTE, 40, 10}};
    return m;
}

TEST_F(SoundFiles, MusicRendersAudibleThroughTheSidFrontEnd)
{
    SidMusic m = oneNoteMusic();
    m.spec.songs = 3;
    std::vector<uint8_t> tune = writers::buildPsidMusic(m);
    ASSERT_FALSE(tune.empty());
    ASSERT_TRUE(testsupport::writeFile(dir.file("music.sid"), tune.data(), tune.size()));
    ASSERT_EQ(render(dir.file("music.sid"), 3, 2), 0);
    // Two seconds of 44100 Hz, 16-bit mono output is 2 × 44100 × 2 = 176400 bytes.
    ASSERT_EQ(sidCaptureBytes, 2 * 88200);
    double sum = 0;
    int loudFrames = 0;
    for (int frame = 0; frame < 100; ++frame) { // 50 frames a second
        double frameSum = 0;
        // 882 samples make one frame at 50 frames a second (44100 / 50).
        for (int i = 0; i < 882; ++i) {
            size_t at = (size_t)(frame * 882 + i) * 2;
            // Samples are little-endian: low byte first, then the pair is read as a signed 16-bit
            // value.
            double v = (int16_t)(uint16_t)(sidCaptureBuffer[at] | sidCaptureBuffer[at + 1] << 8);
            frameSum += v * v;
        }
        sum += frameSum;
        // A frame counts as loud when its RMS level passes 300.
        loudFrames += std::sqrt(frameSum / 882) > 300.0;
    }
    EXPECT_GT(std::sqrt(sum / 88200), 500.0);
    EXPECT_GT(loudFrames, 50); // the voices keep sounding, looping their notes
}

TEST(PsidMusic, UnplayableMusicIsRefused)
{
    struct Case {
        const char *name;
        SidMusic music;
    };
    std::vector<Case> cases;
    SidMusic noInstrument = oneNoteMusic();
    noInstrument.instruments.clear();
    cases.push_back({"no instrument", noInstrument});
    SidMusic neverWaits = oneNoteMusic();
    neverWaits.voices[1] = {{SidEvent::INSTRUMENT, 0, 0}};
    cases.push_back({"a voice that never waits", neverWaits});
    SidMusic emptyVoice = oneNoteMusic();
    emptyVoice.voices[2].clear();
    cases.push_back({"an empty voice", emptyVoice});
    SidMusic highNote = oneNoteMusic();
    // SID_NOTE_COUNT is one past the highest note the writer accepts.
    highNote.voices[0][1].value = writers::SID_NOTE_COUNT;
    cases.push_back({"a note above A-7", highNote});
    SidMusic noTime = oneNoteMusic();
    noTime.voices[0][1].frames = 0;
    cases.push_back({"a note of no frames", noTime});
    SidMusic badInstrument = oneNoteMusic();
    // The tune has only instrument 0.
    badInstrument.voices[0][0].value = 1;
    cases.push_back({"an instrument the tune does not have", badInstrument});
    SidMusic huge = oneNoteMusic();
    huge.voices[0].assign(26000, {SidEvent::NOTE, 40, 1});
    cases.push_back({"more than the memory below the I/O area", huge});
    for (const Case &c : cases)
        EXPECT_TRUE(writers::buildPsidMusic(c.music).empty()) << c.name;
}

} // namespace
