// Sound recipes: a [sound NAME] section makes NAME.wav from layers, one
// raw line each: WAVE (sine, square, saw, triangle, noise) and options
// from=HZ to=HZ (a sweep) curve=exp|lin at=S for=S attack=S release=S
// gain=G duty=D. The section sets rate (Hz), length (s), gain (the peak,
// a fraction of full scale) and echo (delay in s and gain).
#include "data/gen/compile.h"
#include "data/gen/synth.h"
#include "fs/crc.h"

namespace datagen {

namespace {

// The 4 leaves room for ".wav", so 26 characters is the longest name the `[sound NAME]` check
// allows.
constexpr size_t SOUND_NAME_MAX = 30 - 4; // the sample's name is this name and ".wav"

// The first word must name a wave, and the other words are `key=value` options. Parsing stops at
// the first bad word and leaves its message in `problem` for the caller to report. Options not
// given keep the `SoundLayer` defaults.
bool layerLine(const std::string &text, SoundLayer &layer, std::string &problem)
{
    std::vector<std::string> w = splitWords(text);
    static const std::pair<const char *, Wave> WAVES[] = {
        {"sine", Wave::SINE}, {"square", Wave::SQUARE}, {"saw", Wave::SAW}, {"triangle", Wave::TRIANGLE},
        {"noise", Wave::NOISE}};
    bool known = false;
    for (const auto &[name, wave] : WAVES)
        if (!w.empty() && w[0] == name) {
            layer.wave = wave;
            known = true;
        }
    if (!known) {
        problem = "a layer starts with sine, square, saw, triangle or noise";
        return false;
    }
    for (size_t k = 1; k < w.size(); ++k) {
        size_t eq = w[k].find('=');
        // A word without '=' gets an empty value, which fails the number parse below, so a bare
        // word is reported as needing a number.
        std::string key = w[k].substr(0, eq), value = eq == std::string::npos ? "" : w[k].substr(eq + 1);
        // Any other curve value falls through to the number parse and is refused there.
        if (key == "curve" && (value == "exp" || value == "lin")) {
            layer.exponential = value == "exp";
            continue;
        }
        double v;
        // Every option but curve must be a number of 0 or more, checked before the key, so "foo=x"
        // reports a number problem rather than an unknown option.
        if (!parseNumber(value, v) || v < 0) {
            problem = "'" + w[k] + "' needs a number of 0 or more";
            return false;
        }
        if (key == "from")
            layer.from = v;
        else if (key == "to")
            layer.to = v;
        else if (key == "at")
            layer.at = v;
        else if (key == "for")
            layer.length = v;
        else if (key == "attack")
            layer.attack = v;
        else if (key == "release")
            layer.release = v;
        else if (key == "gain")
            layer.gain = v;
        else if (key == "duty" && v > 0 && v < 1)
            layer.duty = v;
        else {
            problem = "unknown layer option '" + w[k] + "'";
            return false;
        }
    }
    return true;
}

// Reads the section's values, then its layers; the caller has already checked the name. Output is
// written only when at least one layer parsed and the name is unused.
void buildSound(const Document &doc, const Section &s, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    const std::string &name = s.args[0];
    SoundRecipe recipe;
    // The seed depends only on the name, so the same name gives the same seed on every build.
    recipe.seed = (uint32_t)crc16((int)name.size(), name.data()) + 1;
    for (const Entry &e : s.entries) {
        int64_t rate;
        double v;
        std::vector<double> pair;
        if (e.key == "rate") {
            if (reader.integer(e, 8000, 48000, rate))
                recipe.rate = (uint32_t)rate;
        } else if (e.key == "length" || e.key == "gain") {
            double high = e.key == "length" ? 10.0 : 1.0;
            if (!reader.number(e, v))
                continue;
            // Length lies in (0, 10] and gain in (0, 1]: gain=0 is refused, while length=10 is
            // accepted.
            if (v <= 0 || v > high)
                reader.fail(e.line, "'" + e.key + "' lies above 0 and at most " + std::to_string((int)high));
            else
                (e.key == "length" ? recipe.length : recipe.gain) = v;
        } else if (e.key == "echo") {
            // Echo takes exactly two numbers, with no range check here.
            if (reader.numbers(e, 2, pair)) {
                recipe.echoDelay = pair[0];
                recipe.echoGain = pair[1];
            }
        } else {
            reader.fail(e.line, "unknown sound value '" + e.key + "'");
        }
    }
    // Bad layer lines are reported one by one while the good ones are kept; if none parse, the
    // empty-layer error below is reported as well.
    for (const RawLine &l : s.lines) {
        SoundLayer layer;
        std::string problem;
        if (layerLine(l.text, layer, problem))
            recipe.layers.push_back(layer);
        else
            reader.fail(l.line, problem);
    }
    if (recipe.layers.empty()) {
        reader.fail(s.line, "a sound needs at least one layer");
        return;
    }
    if (ctx.set.sounds.count(name) != 0) {
        reader.fail(s.line, "sound '" + name + "' is defined twice");
        return;
    }
    // Recording the name here lets a later section with the same name hit the duplicate check
    // above.
    ctx.set.sounds[name] = doc.at(s.line);
    ctx.set.add(FOLDER_SOUNDS, "", name + ".wav", waveFile(synthesise(recipe), recipe.rate), doc.at(s.line));
}

} // namespace

// Every section must be a well-formed `[sound NAME]`; any other section is reported and skipped,
// and the rest are still built.
void compileSounds(const Document &doc, Context &ctx)
{
    for (const Section &s : doc.sections) {
        if (s.name != "sound" || s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > SOUND_NAME_MAX) {
            ctx.diag.error(doc.at(s.line), "expected '[sound NAME]' with a plain name of at most 26 characters");
            continue;
        }
        buildSound(doc, s, ctx);
    }
}

} // namespace datagen
