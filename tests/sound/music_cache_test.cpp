// The level-music cache files: lossless FLAC stamped with their frame count,
// checksum and key, refused when damaged or of another key; the cap on the
// folder's renders, and the sweep of what a killed render left.
#include "sound/music_cache.h"
#include "sound/wave_fixture.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using soundtest::writeSndfile;

const char *const KEY = "tune=1234abcd,4321 row=0,81,90,81,500";

// Half a second of every kind of value a render holds: the extremes, silence,
// a square wave and noise, so a coder that rounds or clips anything shows.
std::vector<int16_t> varied(size_t frames)
{
    std::vector<int16_t> pcm(frames);
    uint32_t seed = 12345;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        switch (i / 4000 % 4) {
        case 0: pcm[i] = (i & 1) ? INT16_MIN : INT16_MAX; break;
        case 1: pcm[i] = 0; break;
        case 2: pcm[i] = (i / 50 & 1) ? 9000 : -9000; break;
        default: pcm[i] = static_cast<int16_t>(seed >> 16); break;
        }
    }
    return pcm;
}

struct Read {
    std::vector<int16_t> pcm;
    int rate = 0;
    bool ok = false;
};

Read readBack(const std::string &path, int64_t maxFrames = 1 << 24, const char *key = KEY)
{
    Read r;
    int64_t frames = -1;
    int16_t *pcm = readMusicCache(path.c_str(), key, maxFrames, &frames, &r.rate);
    r.ok = pcm != nullptr;
    if (pcm != nullptr)
        r.pcm.assign(pcm, pcm + frames);
    std::free(pcm);
    return r;
}

bool exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A FLAC file of pcm with the given comment, as another writer could leave.
bool writeFlac(const std::string &path, const std::vector<int16_t> &pcm, int channels, const char *comment)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    if (comment != nullptr)
        sf_set_string(file, SF_STR_COMMENT, comment);
    sf_count_t frames = static_cast<sf_count_t>(pcm.size()) / channels;
    bool ok = sf_writef_short(file, pcm.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

TEST(MusicCache, RendersReadBackBitExactAndCompressed)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("level012.flac");
    const std::vector<int16_t> pcm = varied(44100);
    ASSERT_TRUE(writeMusicCache(path.c_str(), KEY, pcm.data(), static_cast<int64_t>(pcm.size()), 44100));
    EXPECT_FALSE(exists(path + ".part"));
    Read r = readBack(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.rate, 44100);
    EXPECT_EQ(r.pcm, pcm);
    EXPECT_LT(testsupport::readFile(path).size(), pcm.size() * 2);

    // Written again over it, the file holds the new render only.
    const std::vector<int16_t> shorter(pcm.begin(), pcm.begin() + 1000);
    ASSERT_TRUE(writeMusicCache(path.c_str(), KEY, shorter.data(), 1000, 22050));
    r = readBack(path);
    EXPECT_EQ(r.pcm, shorter);
    EXPECT_EQ(r.rate, 22050);

    // A write that cannot be made leaves neither the file nor its scratch.
    const std::string nowhere = dir.file("missing/level001.flac");
    EXPECT_FALSE(writeMusicCache(nowhere.c_str(), KEY, pcm.data(), 100, 44100));
    EXPECT_FALSE(writeMusicCache(dir.file("level002.flac").c_str(), KEY, pcm.data(), 0, 44100));
    EXPECT_FALSE(exists(dir.file("level002.flac")));
}

TEST(MusicCache, DamagedOrForeignFilesReadAsNothing)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> pcm = varied(30000);
    const std::string good = dir.file("good.flac");
    ASSERT_TRUE(writeMusicCache(good.c_str(), KEY, pcm.data(), static_cast<int64_t>(pcm.size()), 44100));
    const std::string whole = testsupport::readFile(good);

    struct Case {
        const char *name;
        std::string bytes;
        int64_t maxFrames;
    };
    std::vector<Case> cases;
    cases.push_back({"cut to half", whole.substr(0, whole.size() / 2), 1 << 24});
    cases.push_back({"cut by one byte", whole.substr(0, whole.size() - 1), 1 << 24});
    for (size_t at : {whole.size() / 3, whole.size() / 2, whole.size() - 20}) {
        std::string changed = whole;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        cases.push_back({"a bit changed in the audio", changed, 1 << 24});
    }
    cases.push_back({"more frames than the reader takes", whole, 29999});
    cases.push_back({"empty", "", 1 << 24});
    cases.push_back({"not a sound", std::string("drovek render frames=1 crc32=00000000 ") + KEY, 1 << 24});
    ASSERT_TRUE(writeSndfile(dir.file("x.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, pcm));
    cases.push_back({"the same sound as a WAVE file", testsupport::readFile(dir.file("x.wav")), 1 << 24});
    // Sound FLAC files that another writer could leave, carrying the good
    // file's stamp or none.
    SF_INFO info{};
    SNDFILE *file = sf_open(good.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    const std::string stamp = sf_get_string(file, SF_STR_COMMENT);
    sf_close(file);
    std::vector<int16_t> otherFrames = pcm;
    otherFrames[12345] = static_cast<int16_t>(otherFrames[12345] + 1);
    std::vector<int16_t> fewerFrames(pcm.begin(), pcm.end() - 1);
    std::vector<int16_t> stereo;
    for (int16_t v : pcm)
        stereo.insert(stereo.end(), {v, v});
    struct Foreign {
        const char *name;
        const std::vector<int16_t> &frames;
        int channels;
        std::string comment;
    } foreign[] = {
        {"no stamp", pcm, 1, ""},
        {"the stamp over frames that differ in one sample", otherFrames, 1, stamp},
        {"the stamp over one frame less", fewerFrames, 1, stamp},
        {"the stamp with more text after it", pcm, 1, stamp + " "},
        {"the stamp over two channels", stereo, 2, stamp},
    };
    for (const Foreign &f : foreign) {
        const std::string path = dir.file("foreign.flac");
        ASSERT_TRUE(writeFlac(path, f.frames, f.channels, f.comment.empty() ? nullptr : f.comment.c_str())) << f.name;
        cases.push_back({f.name, testsupport::readFile(path), 1 << 24});
    }

    const std::string path = dir.file("level012.flac");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(path, c.bytes));
        EXPECT_FALSE(readBack(path, c.maxFrames).ok);
    }
    EXPECT_FALSE(readBack(dir.file("missing.flac")).ok);
    // The same writer with the stamp over the very frames it names: whole.
    ASSERT_TRUE(writeFlac(path, pcm, 1, stamp.c_str()));
    EXPECT_EQ(readBack(path).pcm, pcm);
    // The good file itself reads whole, and exactly at its length as the limit.
    EXPECT_EQ(readBack(good, 30000).pcm, pcm);
}

void setAge(const std::string &path, time_t secondsAgo)
{
    timespec times[2] = {{time(nullptr) - secondsAgo, 0}, {time(nullptr) - secondsAgo, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A render is read back only under the key it was written with; a special
// file under its name is refused at once, never waited on; a file that is
// not one of the cache's is never replaced by a write.
TEST(MusicCache, KeyedAndOnlyOverItsOwnFiles)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("level012.flac");
    const std::vector<int16_t> pcm = varied(8000);
    ASSERT_TRUE(writeMusicCache(path.c_str(), KEY, pcm.data(), static_cast<int64_t>(pcm.size()), 44100));
    EXPECT_TRUE(isMusicCacheFile(path.c_str()));
    EXPECT_EQ(readBack(path).pcm, pcm);
    for (const char *other : {"tune=1234abcd,4321 row=0,81,90,81,0", "tune=1234abce,4321 row=0,81,90,81,500", "",
                              "tune=* row=0,81,90,81,0", "tune=*"})
        EXPECT_FALSE(readBack(path, 1 << 24, other).ok) << other;
    // Any tune's render of the row, for a tune that is gone.
    EXPECT_EQ(readBack(path, 1 << 24, "tune=* row=0,81,90,81,500").pcm, pcm);
    // Keys are one line of text.
    EXPECT_FALSE(writeMusicCache(dir.file("level001.flac").c_str(), "two\nlines", pcm.data(), 10, 44100));
    EXPECT_FALSE(exists(dir.file("level001.flac")));

    const std::string fifo = dir.file("level013.flac");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readBack(fifo).ok);
    EXPECT_FALSE(isMusicCacheFile(fifo.c_str()));
    const std::string players = dir.file("level014.flac");
    ASSERT_TRUE(writeFlac(players, pcm, 1, nullptr));
    const std::string text = dir.file("level015.flac");
    ASSERT_TRUE(testsupport::writeFile(text, std::string("notes")));
    for (const std::string &foreign : {fifo, players, text}) {
        errno = 0;
        EXPECT_FALSE(writeMusicCache(foreign.c_str(), KEY, pcm.data(), 10, 44100)) << foreign;
        EXPECT_EQ(errno, EEXIST);
        EXPECT_FALSE(exists(foreign + ".part"));
    }
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(testsupport::readFile(text), "notes");
    EXPECT_FALSE(isMusicCacheFile(players.c_str()));
}

// The cap: the cache's renders go least recently used first until those
// left fit; anything else in the folder stays, whatever its name.
TEST(MusicCache, TrimKeepsTheLatestRendersUnderTheCap)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> pcm = varied(20000);
    std::vector<std::string> renders;
    for (int i = 0; i < 5; ++i) {
        std::string path = dir.file("level00" + std::to_string(i) + ".flac");
        ASSERT_TRUE(writeMusicCache(path.c_str(), KEY, pcm.data(), static_cast<int64_t>(pcm.size()), 44100));
        setAge(path, 1000 - i * 100); // level000 the oldest
        renders.push_back(path);
    }
    const int64_t size = static_cast<int64_t>(testsupport::readFile(renders[0]).size());
    const std::vector<std::string> others = {"level000.sid", "drovek.cfg", "high.score", "music.flac", "w.wav",
                                             "level1.flac",  "level_notes.flac", "level008.wav", "level007.flac.part"};
    for (const std::string &name : others)
        ASSERT_TRUE(testsupport::writeFile(dir.file(name), std::string(100000, 'x')));
    ASSERT_TRUE(writeFlac(dir.file("level999.flac"), pcm, 1, nullptr));
    ASSERT_EQ(mkdir(dir.file("level009.flac").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("level010.flac").c_str(), 0600), 0);

    // Reading a render makes it the latest used.
    ASSERT_TRUE(readBack(renders[1]).ok);

    trimMusicCache(dir.path().c_str(), 3 * size);
    EXPECT_FALSE(exists(renders[0]));
    EXPECT_TRUE(exists(renders[1]));
    EXPECT_FALSE(exists(renders[2]));
    EXPECT_TRUE(exists(renders[3]));
    EXPECT_TRUE(exists(renders[4]));

    // A cap below one render keeps none; a missing folder is no harm.
    trimMusicCache(dir.path().c_str(), 0);
    for (const std::string &path : renders)
        EXPECT_FALSE(exists(path)) << path;
    for (const std::string &name : others)
        EXPECT_TRUE(exists(dir.file(name))) << name;
    for (const char *name : {"level999.flac", "level009.flac", "level010.flac"})
        EXPECT_TRUE(exists(dir.file(name))) << name;
    trimMusicCache(dir.file("missing").c_str(), 0);
    trimMusicCache("", 0);
}

// What a killed render leaves: the cache's scratch files and the renderer's
// header-only file. A "w.wav" that is more than a header, or no regular
// file, is not the renderer's and stays.
TEST(MusicCache, LeftoversOfAKilledRenderGo)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> pcm = varied(2000);
    const std::string kept = dir.file("level003.flac");
    ASSERT_TRUE(writeMusicCache(kept.c_str(), KEY, pcm.data(), static_cast<int64_t>(pcm.size()), 44100));
    ASSERT_TRUE(testsupport::writeFile(dir.file("level004.flac.part"), std::string(3000, 'p')));
    ASSERT_TRUE(testsupport::writeFile(dir.file("w.wav"), "RIFF" + std::string(40, 'h')));
    removeMusicCacheLeftovers(dir.path().c_str());
    EXPECT_FALSE(exists(dir.file("level004.flac.part")));
    EXPECT_FALSE(exists(dir.file("w.wav")));
    EXPECT_TRUE(exists(kept));

    ASSERT_TRUE(testsupport::writeFile(dir.file("w.wav"), std::string()));
    removeMusicCacheLeftovers(dir.path().c_str());
    EXPECT_FALSE(exists(dir.file("w.wav")));
    ASSERT_TRUE(writeSndfile(dir.file("w.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, pcm));
    ASSERT_EQ(mkfifo(dir.file("level005.flac.part").c_str(), 0600), 0);
    removeMusicCacheLeftovers(dir.path().c_str());
    EXPECT_TRUE(exists(dir.file("w.wav")));
    EXPECT_TRUE(exists(dir.file("level005.flac.part")));
    removeMusicCacheLeftovers("");
}

} // namespace
