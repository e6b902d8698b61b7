// Tunes: note lists played by our own SID player routine (sound/psid_writer).
//
//   [instrument lead]   wave (pulse, saw, triangle, noise or the control
//                       bits), ad, sr (the envelope registers), pulse (0-4095)
//   [theme march]       voice1, voice2, voice3: words played one step each:
//                       a note (C4, F#3, Bb2), '-' a rest, with '*N' for N
//                       steps; '@name' switches the instrument. Every voice
//                       of a theme lasts the same number of steps.
//   [tune NAME]         theme, transpose (semitones), tempo (frames a step);
//                       a level-music name (levelNNN, 0 to 101) follows its
//                       render row; any other name needs 'seconds' and is
//                       rendered now into NAME.wav
//   [series PREFIX FIRST LAST]  tunes PREFIX000.. from lists cycled by the
//                       number: themes (n mod count), transpose (n / themes
//                       mod count), tempo (n mod count)
//
// A level's tune is planned against its render row: the render's looping
// stretch (from the loop point, or the lead-in, to the end less the tail)
// holds a whole number of passes of the theme, the step lengths spread so
// the passes fill it exactly, so the sample loops without a jump. Before
// it, the theme plays at its own tempo.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "data/gen/compile.h"
#include "data/gen/synth.h"
#include "sound/psid_writer.h"
#include "sound/sample_bank.h"
#include "sound/sid_renderer.h"

namespace datagen {

namespace {

// Millisecond times from a render row become frames by dividing by FRAME_MS.
constexpr int FRAME_MS = 20; // the player runs 50 times a second
// Serves as both the renderer's -f rate and the rate in the WAVE header, so the two agree.
constexpr uint32_t BUILD_RENDER_RATE = 22050;

// One word of a voice: a note, a rest or an instrument switch. steps counts theme steps and is 0
// for a switch.
struct Step {
    writers::SidEvent::Type type;
    int value; // note or instrument
    int steps;
};

struct Theme {
    std::vector<Step> voices[3];
    int steps = 0;
};

// Filled in document order. instrumentIndex maps a name to its position in instruments, and that
// position is the value an '@name' step carries.
struct TuneSource {
    std::map<std::string, int> instrumentIndex;
    std::vector<writers::SidInstrument> instruments;
    std::map<std::string, Theme> themes;
};

// Letters map to semitones above C, so C4 is 4 * 12 + 0 = 48, F#3 is 36 + 6 = 42 and Bb2 is 24 +
// 10 = 34.
bool noteValue(const std::string &word, int &out)
{
    static const int SEMITONES[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (word.empty() || word[0] < 'A' || word[0] > 'G')
        return false;
    int value = SEMITONES[word[0] - 'A'];
    size_t at = 1;
    if (at < word.size() && (word[at] == '#' || word[at] == 'b'))
        value += word[at++] == '#' ? 1 : -1;
    // Exactly one octave digit, 0 to 7, must end the word, so "C", "C#" and "C10" all fail.
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '7')
        return false;
    out = (word[at] - '0') * 12 + value;
    return true;
}

// Appends to out rather than replacing it, and stops at the first bad word with its reason in
// problem.
bool voiceWords(const std::string &text, const TuneSource &src, std::vector<Step> &out, std::string &problem)
{
    for (const std::string &word : splitWords(text)) {
        if (word[0] == '@') {
            auto it = src.instrumentIndex.find(word.substr(1));
            if (it == src.instrumentIndex.end()) {
                problem = "no instrument named '" + word.substr(1) + "'";
                return false;
            }
            out.push_back({writers::SidEvent::INSTRUMENT, it->second, 0});
            continue;
        }
        size_t star = word.find('*');
        std::string head = word.substr(0, star);
        int64_t steps = 1;
        // A word without '*' lasts one step. "C4*4" lasts four steps and "-*64" is the longest
        // rest one word can give.
        if (star != std::string::npos && (!parseInteger(word.substr(star + 1), steps) || steps < 1 || steps > 64)) {
            problem = "'" + word + "': a length is '*1' to '*64'";
            return false;
        }
        int note = 0;
        if (head == "-")
            out.push_back({writers::SidEvent::REST, 0, (int)steps});
        else if (noteValue(head, note))
            out.push_back({writers::SidEvent::NOTE, note, (int)steps});
        else {
            problem = "'" + word + "' is not a note (C4, F#3, Bb2), a rest '-' or an instrument '@name'";
            return false;
        }
    }
    return true;
}

int themeSteps(const std::vector<Step> &voice)
{
    int n = 0;
    for (const Step &s : voice)
        n += s.steps;
    return n;
}

// The events of one voice: `passes` passes whose step boundaries are
// spread over `frames` frames, after an intro of `intro` frames at the
// natural tempo.
bool voiceEvents(const std::vector<Step> &voice, int transpose, int steps, int tempo, int intro, int passes,
                 int frames, std::vector<writers::SidEvent> &out, std::string &problem)
{
    // Returns false with problem set. An instrument switch is emitted with no length and no range
    // check.
    auto emit = [&](const Step &s, int64_t length) {
        if (s.type == writers::SidEvent::INSTRUMENT) {
            out.push_back({writers::SidEvent::INSTRUMENT, (uint8_t)s.value, 0});
            return true;
        }
        int value = s.value + transpose;
        // The check applies to the transposed note, so a theme can pass at one transpose and fail
        // at another.
        if (s.type == writers::SidEvent::NOTE && (value < 0 || value >= writers::SID_NOTE_COUNT)) {
            problem = "a transposed note falls outside C0 to A7";
            return false;
        }
        // A rest longer than a byte of frames splits; a note cannot.
        while (length > 0) {
            // A rest of 600 frames becomes parts of 255, 255 and 90. A note of 300 frames fails
            // instead.
            int64_t part = std::min<int64_t>(length, 255);
            if (s.type == writers::SidEvent::NOTE && part < length) {
                problem = "a note lasts more than 255 frames at this tempo";
                return false;
            }
            out.push_back({s.type, (uint8_t)(s.type == writers::SidEvent::NOTE ? value : 0), (uint8_t)part});
            length -= part;
        }
        return true;
    };
    // The intro: passes at the natural tempo, cut at `intro` frames.
    int64_t time = 0;
    while (time < intro) {
        for (const Step &s : voice) {
            if (s.type == writers::SidEvent::INSTRUMENT) {
                emit(s, 0);
                continue;
            }
            // Each step is cut to the frames left. At tempo 6, an intro of 200 frames holds 33
            // one-step words of 6 frames, then 2 frames of the next.
            int64_t length = std::min<int64_t>((int64_t)s.steps * tempo, intro - time);
            if (length <= 0)
                break;
            if (!emit(s, length))
                return false;
            time += length;
        }
    }
    int64_t total = (int64_t)passes * steps;
    int64_t step = 0;
    for (int p = 0; p < passes; ++p)
        for (const Step &s : voice) {
            if (s.type == writers::SidEvent::INSTRUMENT) {
                emit(s, 0);
                continue;
            }
            // Boundaries fall at step * frames / total with integer division, so the last one
            // lands exactly on frames. With 160 steps over 1000 frames, one-step words get 6 or 7
            // frames each.
            int64_t from = step * frames / total, to = (step + s.steps) * frames / total;
            if (!emit(s, to - from))
                return false;
            step += s.steps;
        }
    return true;
}

// Lays out a tune: songs comes from the row's subtune, then intro frames before the loop, loop
// frames filled by whole passes, and seconds for a tune rendered now.
struct Plan {
    int songs = 1;
    int introFrames = 0;
    int loopFrames = 0;
    int seconds = 0; // for a render now
};

bool buildMusic(const Theme &theme, const std::vector<writers::SidInstrument> &instruments, int transpose, int tempo,
                const Plan &plan, const std::string &name, writers::SidMusic &music, std::string &problem)
{
    music.spec.songs = (uint16_t)plan.songs;
    // The start song is the highest song number, equal to songs.
    music.spec.startSong = (uint16_t)plan.songs;
    music.spec.name = name;
    music.spec.author = "Drovek";
    music.spec.released = "Drovek";
    music.instruments = instruments;
    int natural = theme.steps * tempo;
    // Passes is the loop length in natural passes, rounded and at least one. 32 steps at tempo 6
    // take 192 frames, so a 1000-frame loop holds 5 passes.
    int passes = std::max(1, (int)std::lround((double)plan.loopFrames / natural));
    // Drops passes until each step of the loop gets at least one frame.
    while (passes > 1 && plan.loopFrames < passes * theme.steps)
        --passes;
    // Even one pass needs a frame for each step, so a loop shorter than the theme's step count
    // fails.
    if (plan.loopFrames < theme.steps) {
        problem = "the render's loop is shorter than one frame a step";
        return false;
    }
    // All three voices share passes and loopFrames, so their step boundaries fall on the same
    // frames.
    for (int v = 0; v < 3; ++v)
        if (!voiceEvents(theme.voices[v], transpose, theme.steps, tempo, plan.introFrames, passes, plan.loopFrames,
                         music.voices[v], problem))
            return false;
    return true;
}

// Renders a tune now through the game's SID front end, into 16-bit mono PCM.
bool renderNow(const std::vector<uint8_t> &tune, int seconds, std::vector<int16_t> &pcm, std::string &problem)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the X's in place, so pattern then names the new folder.
    char pattern[] = "/tmp/drovek-tune-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        problem = "cannot make a folder for the render";
        return false;
    }
    fs::path dir = pattern;
    std::string sid = (dir / "tune.sid").string();
    FILE *f = std::fopen(sid.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(tune.data(), 1, tune.size(), f) == tune.size();
    if (f != nullptr)
        std::fclose(f);
    // The renderer reads its settings from $HOME: an empty folder keeps the
    // defaults (16-bit mono), whatever the builder's own settings say.
    const char *home = std::getenv("HOME");
    // The value is copied because setenv may invalidate the pointer getenv returned. It is
    // restored after the render, or unset if it was absent.
    std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", dir.c_str(), 1);
    std::string rate = "-f" + std::to_string(BUILD_RENDER_RATE), time = "-t" + std::to_string(seconds),
                wav = "-w" + (dir / "w.wav").string();
    // argv points into the strings of args, so args must outlive the call. The list ends with the
    // null pointer that C-style mains expect.
    std::vector<std::string> args = {"make_data", "-q", rate, "-os", "-o0", "-ns0", time, wav, sid};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Reset so a count left by an earlier render cannot pass the check below.
    sidCaptureBytes = 0;
    // The front end prints the tune's information screen: not into the build's output.
    std::fflush(stdout);
    // stdout is flushed before and after the swap so buffered text lands where it was written. If
    // dup or open fails, the output is just not hidden.
    int savedOut = dup(STDOUT_FILENO);
    int quiet = open("/dev/null", O_WRONLY);
    if (savedOut >= 0 && quiet >= 0)
        dup2(quiet, STDOUT_FILENO);
    // Short-circuits, so a failed write skips the render. Success needs a zero result and at least
    // one captured byte.
    ok = ok && sidConsoleMain((int)args.size(), argv.data()) == 0 && sidCaptureBytes > 0;
    std::fflush(stdout);
    if (savedOut >= 0 && quiet >= 0)
        dup2(savedOut, STDOUT_FILENO);
    if (quiet >= 0)
        close(quiet);
    if (savedOut >= 0)
        close(savedOut);
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code ec;
    // With an error_code, a failed cleanup neither throws nor changes the result.
    fs::remove_all(dir, ec);
    if (!ok) {
        problem = "the SID front end could not render the tune";
        return false;
    }
    // Bytes pair up little-endian, low byte first. An odd last byte is dropped.
    pcm.resize((size_t)sidCaptureBytes / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (int16_t)(uint16_t)(sidCaptureBuffer[2 * i] | sidCaptureBuffer[2 * i + 1] << 8);
    return true;
}

// The render row of a level-music name, -1 for another name.
int renderRow(const std::string &name)
{
    if (name.size() != 8 || name.rfind("level", 0) != 0)
        return -1;
    int64_t n;
    // "level042" gives row 42. The sign test keeps "level+12" out, which parseInteger alone would
    // accept.
    if (!parseInteger(name.substr(5), n) || n < 0 || n >= SID_RENDER_ROWS || name[5] == '-' || name[5] == '+')
        return -1;
    return (int)n;
}

void makeTune(const Document &doc, int line, const std::string &name, const Theme &theme, int transpose, int tempo,
              int seconds, const TuneSource &src, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    Plan plan;
    int row = renderRow(name);
    if (row >= 0) {
        const SidRenderRow &r = sidRenderRows[row];
        // A loop point of 0 means none, and the lead-in then starts the loop.
        int loopStart = r.loop != 0 ? r.loop : r.leadIn;
        plan.songs = std::max(1, (int)r.subtune);
        plan.introFrames = loopStart / FRAME_MS;
        // Times are taken as milliseconds. 60 seconds with a 2000 tail and a 4000 loop start give
        // 200 intro frames and (60000 - 2000 - 4000) / 20 = 2700 loop frames.
        plan.loopFrames = (r.seconds * 1000 - r.tail - loopStart) / FRAME_MS;
    } else if (seconds > 0) {
        // A tune rendered now is all loop, seconds * 50 frames with no intro.
        plan.loopFrames = seconds * 1000 / FRAME_MS;
        plan.seconds = seconds;
    } else {
        reader.fail(line, "tune '" + name + "' is no level's music (level000 to level101): it needs 'seconds'");
        return;
    }
    writers::SidMusic music;
    std::string problem;
    if (!buildMusic(theme, src.instruments, transpose, tempo, plan, name, music, problem)) {
        reader.fail(line, "tune '" + name + "': " + problem);
        return;
    }
    std::vector<uint8_t> tune = writers::buildPsidMusic(music);
    if (tune.empty()) {
        reader.fail(line, "tune '" + name + "' does not fit the player's memory");
        return;
    }
    // Both maps are checked, so a level tune and a rendered sound cannot share a name. The check
    // comes after building, so a tune that fails to build is reported for that.
    if (ctx.set.tunes.count(name) != 0 || ctx.set.sounds.count(name) != 0) {
        reader.fail(line, "tune '" + name + "' is defined twice");
        return;
    }
    // A level tune is stored as NAME.sid in the root folder. Only other names are rendered into a
    // WAVE file.
    if (row >= 0) {
        ctx.set.tunes[name] = doc.at(line);
        ctx.set.add(FOLDER_ROOT, "", name + ".sid", tune, doc.at(line));
        return;
    }
    std::vector<int16_t> pcm;
    if (!renderNow(tune, plan.seconds, pcm, problem)) {
        reader.fail(line, "tune '" + name + "': " + problem);
        return;
    }
    ctx.set.sounds[name] = doc.at(line);
    ctx.set.add(FOLDER_SOUNDS, "", name + ".wav", waveFile(pcm, BUILD_RENDER_RATE), doc.at(line));
}

void instrumentSection(ValueReader &reader, const Section &s, TuneSource &src)
{
    // A missing or repeated name, or a full instrument table, drops the whole section.
    if (s.args.size() != 1 || src.instrumentIndex.count(s.args[0]) != 0 ||
        src.instruments.size() >= (size_t)writers::SID_INSTRUMENT_COUNT) {
        reader.fail(s.line, "an instrument needs a new name (16 at most)");
        return;
    }
    writers::SidInstrument in;
    for (const Entry &e : s.entries) {
        int64_t v;
        if (e.key == "wave") {
            static const std::pair<const char *, uint8_t> WAVES[] = {
                {"triangle", 0x10}, {"saw", 0x20}, {"pulse", 0x40}, {"noise", 0x80}};
            bool known = false;
            for (const auto &[n, bits] : WAVES)
                if (e.value == n) {
                    in.waveform = bits;
                    known = true;
                }
            // A wave name never reaches reader.integer. Any other value must be the control byte
            // itself, 0 to 255.
            if (!known && reader.integer(e, 0, 255, v))
                in.waveform = (uint8_t)v;
        } else if (e.key == "ad" && reader.integer(e, 0, 255, v)) {
            in.attackDecay = (uint8_t)v;
        } else if (e.key == "sr" && reader.integer(e, 0, 255, v)) {
            in.sustainRelease = (uint8_t)v;
        } else if (e.key == "pulse" && reader.integer(e, 0, 4095, v)) {
            in.pulseWidth = (uint16_t)v;
        } else if (e.key != "ad" && e.key != "sr" && e.key != "pulse") {
            reader.fail(e.line, "unknown instrument value '" + e.key + "'");
        }
    }
    // The index is taken before the push, so it is the instrument's position in the table.
    src.instrumentIndex[s.args[0]] = (int)src.instruments.size();
    src.instruments.push_back(in);
}

void themeSection(ValueReader &reader, const Section &s, TuneSource &src)
{
    if (s.args.size() != 1 || src.themes.count(s.args[0]) != 0) {
        reader.fail(s.line, "a theme needs a new name");
        return;
    }
    Theme theme;
    for (const Entry &e : s.entries) {
        // A repeated voice key appends its words to the same voice.
        if (e.key.size() != 6 || e.key.rfind("voice", 0) != 0 || e.key[5] < '1' || e.key[5] > '3') {
            reader.fail(e.line, "a theme holds voice1, voice2 and voice3");
            continue;
        }
        std::string problem;
        if (!voiceWords(e.value, src, theme.voices[e.key[5] - '1'], problem))
            reader.fail(e.line, problem);
    }
    // voice1 sets the length, and an empty voice becomes one rest of that length. An empty voice1
    // makes it 0, which fails below.
    theme.steps = themeSteps(theme.voices[0]);
    for (int v = 0; v < 3; ++v) {
        if (theme.voices[v].empty())
            theme.voices[v].push_back({writers::SidEvent::REST, 0, theme.steps});
        // A mismatch drops the whole theme, so later tunes naming it report it as missing.
        if (themeSteps(theme.voices[v]) != theme.steps || theme.steps == 0) {
            reader.fail(s.line, "every voice of theme '" + s.args[0] + "' lasts the same number of steps");
            return;
        }
    }
    src.themes[s.args[0]] = theme;
}

const Theme *findTheme(ValueReader &reader, const TuneSource &src, const std::string &name, int line)
{
    auto it = src.themes.find(name);
    if (it == src.themes.end()) {
        reader.fail(line, "no theme named '" + name + "'");
        return nullptr;
    }
    return &it->second;
}

void tuneSection(const Document &doc, ValueReader &reader, const Section &s, const TuneSource &src, Context &ctx)
{
    if (s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > 26) {
        reader.fail(s.line, "a tune needs a plain name of at most 26 characters");
        return;
    }
    const Entry *themeEntry = s.find("theme");
    int64_t transpose = 0, tempo = 6, seconds = 0;
    const Entry *e;
    // find gives the first entry of each key. A bad value ends the section after its report.
    if ((e = s.find("transpose")) != nullptr && !reader.integer(*e, -48, 48, transpose))
        return;
    if ((e = s.find("tempo")) != nullptr && !reader.integer(*e, 1, 60, tempo))
        return;
    if ((e = s.find("seconds")) != nullptr && !reader.integer(*e, 1, 120, seconds))
        return;
    // An unknown theme name was already reported by findTheme, so only a missing theme entry adds
    // a message here.
    const Theme *theme = themeEntry != nullptr ? findTheme(reader, src, themeEntry->value, themeEntry->line) : nullptr;
    if (theme == nullptr) {
        if (themeEntry == nullptr)
            reader.fail(s.line, "a tune needs its theme");
        return;
    }
    makeTune(doc, s.line, s.args[0], *theme, (int)transpose, (int)tempo, (int)seconds, src, ctx);
}

void seriesSection(const Document &doc, ValueReader &reader, const Section &s, const TuneSource &src, Context &ctx)
{
    int64_t first, last;
    // Both numbers must lie in 0..999 with first no greater than last, so each number fits the
    // three digits of %03d.
    if (s.args.size() != 3 || !isPlainName(s.args[0]) || !parseInteger(s.args[1], first) ||
        !parseInteger(s.args[2], last) || first < 0 || last < first || last > 999) {
        reader.fail(s.line, "expected '[series PREFIX FIRST LAST]' with numbers 0 to 999");
        return;
    }
    const Entry *themes = s.find("themes"), *transposes = s.find("transpose"), *tempos = s.find("tempo");
    if (themes == nullptr || transposes == nullptr || tempos == nullptr) {
        reader.fail(s.line, "a series needs themes, transpose and tempo lists");
        return;
    }
    // Theme names are not checked here. Each is looked up when a tune needs it, and the first
    // unknown one stops the series.
    std::vector<std::string> themeNames = splitWords(themes->value);
    std::vector<int64_t> shift, speed;
    for (const std::string &w : splitWords(transposes->value)) {
        int64_t v;
        if (!parseInteger(w, v) || v < -48 || v > 48) {
            reader.fail(transposes->line, "transpositions are -48 to 48 semitones");
            return;
        }
        shift.push_back(v);
    }
    for (const std::string &w : splitWords(tempos->value)) {
        int64_t v;
        if (!parseInteger(w, v) || v < 1 || v > 60) {
            reader.fail(tempos->line, "tempos are 1 to 60 frames a step");
            return;
        }
        speed.push_back(v);
    }
    if (themeNames.empty() || shift.empty() || speed.empty()) {
        reader.fail(s.line, "a series' lists are not empty");
        return;
    }
    for (int64_t n = first; n <= last; ++n) {
        const Theme *theme = findTheme(reader, src, themeNames[(size_t)n % themeNames.size()], themes->line);
        if (theme == nullptr)
            return;
        char name[32];
        // The prefix level with numbers 0 to 101 gives level000 to level101, the names renderRow
        // maps to rows.
        std::snprintf(name, sizeof name, "%s%03d", s.args[0].c_str(), (int)n);
        // The transpose advances once per cycle through the themes. With 3 themes and 2
        // transpositions, n = 0..2 use the first, 3..5 the second and 6..8 the first again.
        int transpose = (int)shift[(size_t)(n / (int64_t)themeNames.size()) % shift.size()];
        // seconds is 0, so a series whose names are not level names fails in makeTune for each
        // tune.
        makeTune(doc, s.line, name, *theme, transpose, (int)speed[(size_t)n % speed.size()], 0, src, ctx);
    }
}

} // namespace

// Sections are handled in document order, so an instrument must come before a theme that names it,
// and a theme before a tune that plays it.
void compileTunes(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    TuneSource src;
    // A failing section is reported and the rest still build.
    for (const Section &s : doc.sections) {
        if (s.name == "instrument")
            instrumentSection(reader, s, src);
        else if (s.name == "theme")
            themeSection(reader, s, src);
        else if (s.name == "tune")
            tuneSection(doc, reader, s, src, ctx);
        else if (s.name == "series")
            seriesSection(doc, reader, s, src, ctx);
        else
            reader.fail(s.line, "unknown section '" + s.name + "' in a tune source");
    }
}

} // namespace datagen
