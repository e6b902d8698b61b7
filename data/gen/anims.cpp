// Animation files: one sequence each, its tracks' keys given as
// "frame x y z" groups separated by ';'.
//
//   [anim menutrans]     length = 16 (frames), sequence = NAME (the file's name)
//   [track]              position, rotation (degrees), scale: "f x y z; ...";
//                        hidden: "f 0|1; ..."; sibling, child: track positions
#include "data/gen/compile.h"

namespace datagen {

namespace {

// Bounds the optional 'sequence' value; without that entry the sequence takes the animation's own
// name, which ANIM_NAME_MAX already keeps shorter.
constexpr size_t SEQUENCE_NAME_MAX = 31;
constexpr size_t ANIM_NAME_MAX = 30 - 7; // the name with ".znanim" fits the slot's 31 bytes

// Splits on ';' and drops pieces that are empty or only spaces and tabs. Running while at <= size
// takes the text after the last ';'. For "a;b", "a" is read, then at = 2 and find gives npos, so
// "b" runs to the end; at becomes 4 and the loop stops. A trailing ';' or ";;" yields an empty
// piece that is dropped.
std::vector<std::string> splitKeys(const std::string &text)
{
    std::vector<std::string> keys;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        std::string key = text.substr(at, end - at);
        if (key.find_first_not_of(" \t") != std::string::npos)
            keys.push_back(key);
        at = end + 1;
    }
    return keys;
}

// Each key must be four numbers whose first is a whole frame in [0, length). With length 16, "15 0
// 0 0" passes, while "16 0 0 0" and "2.5 0 0 0" fail. On the first bad key it reports and returns
// false, keeping the keys already pushed to out.
bool keys3(ValueReader &reader, const Entry &e, uint32_t length, std::vector<scenewriter::Key3> &out)
{
    for (const std::string &k : splitKeys(e.value)) {
        std::vector<std::string> w = splitWords(k);
        double v[4];
        if (w.size() != 4 || !parseNumber(w[0], v[0]) || !parseNumber(w[1], v[1]) || !parseNumber(w[2], v[2]) ||
            !parseNumber(w[3], v[3]) || v[0] < 0 || v[0] >= length || v[0] != (int)v[0]) {
            reader.fail(e.line, "'" + e.key + "' keys are 'frame x y z' with a whole frame below the length");
            return false;
        }
        out.push_back({(float)v[1], (float)v[2], (float)v[3], (uint16_t)v[0]});
    }
    return true;
}

// Each key is two integers: a frame in [0, length) and a flag that must be exactly 0 or 1, stored
// as a bool.
bool hiddenKeys(ValueReader &reader, const Entry &e, uint32_t length, std::vector<scenewriter::HiddenKey> &out)
{
    for (const std::string &k : splitKeys(e.value)) {
        std::vector<std::string> w = splitWords(k);
        int64_t frame, hidden;
        if (w.size() != 2 || !parseInteger(w[0], frame) || !parseInteger(w[1], hidden) || frame < 0 ||
            frame >= length || (hidden != 0 && hidden != 1)) {
            reader.fail(e.line, "'hidden' keys are 'frame 0|1' with a frame below the length");
            return false;
        }
        out.push_back({(uint16_t)frame, hidden == 1});
    }
    return true;
}

// Closes the pending animation. It does nothing when there is none, which covers both before the
// first [anim] and after a header that failed. A track link must be below the track count. Only
// that bound is tested, so -1 passes. keyBytes counts 8 per position, rotation or scale key and 2
// per hidden key; a track with 3 position keys and 1 hidden key gives 26. A name defined a second
// time is reported at the later header and is not written.
void finish(const Document &doc, const Section *anim, scenewriter::Sequence &seq, Context &ctx)
{
    if (anim == nullptr)
        return;
    const std::string &name = anim->args[0];
    if (seq.tracks.empty())
        seq.tracks.emplace_back();
    AnimFacts facts;
    facts.origin = doc.at(anim->line);
    for (const scenewriter::Track &t : seq.tracks)
        if (t.sibling >= (int)seq.tracks.size() || t.child >= (int)seq.tracks.size()) {
            ctx.diag.error(facts.origin, "a track links to a track the animation does not have");
            return;
        }
    SequenceFacts sf;
    sf.name = seq.name;
    sf.tracks = (int)seq.tracks.size();
    for (const scenewriter::Track &t : seq.tracks)
        sf.keyBytes += 8 * (int)(t.position.size() + t.rotation.size() + t.scale.size()) + 2 * (int)t.hidden.size();
    facts.sequences.push_back(sf);
    if (ctx.set.anims.count(name) != 0) {
        ctx.diag.error(facts.origin, "animation '" + name + "' is defined twice");
        return;
    }
    ctx.set.anims[name] = facts;
    ctx.set.add(FOLDER_ANIMS, "", name + ".znanim", scenewriter::writeAnim({seq}), facts.origin);
}

} // namespace

// Sections are read in order, and each [track] joins the most recent valid [anim]. finish runs
// before anim and seq are reset, and once more after the loop for the last animation.
void compileAnims(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    const Section *anim = nullptr;
    scenewriter::Sequence seq;
    for (const Section &s : doc.sections) {
        if (s.name == "anim") {
            finish(doc, anim, seq, ctx);
            // Cleared before validation, so the tracks that follow a rejected header are reported
            // as outside an animation.
            anim = nullptr;
            seq = scenewriter::Sequence();
            if (s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > ANIM_NAME_MAX) {
                reader.fail(s.line, "an animation needs one plain name of at most 23 characters");
                continue;
            }
            int64_t length = 0;
            const Entry *le = s.find("length");
            if (le == nullptr || !reader.integer(*le, 1, 0x3FFFFFFF, length)) {
                reader.fail(s.line, "an animation needs its length in frames");
                continue;
            }
            seq.name = s.args[0];
            seq.length = (uint32_t)length;
            // A rejected 'sequence' value leaves anim null, so the whole animation is dropped.
            if (const Entry *e = s.find("sequence"); e != nullptr && !reader.name(*e, SEQUENCE_NAME_MAX, seq.name))
                continue;
            anim = &s;
        } else if (s.name == "track") {
            if (anim == nullptr) {
                reader.fail(s.line, "a track outside an animation");
                continue;
            }
            scenewriter::Track t;
            for (const Entry &e : s.entries) {
                int64_t link;
                if (e.key == "position")
                    keys3(reader, e, seq.length, t.position);
                else if (e.key == "rotation")
                    keys3(reader, e, seq.length, t.rotation);
                else if (e.key == "scale")
                    keys3(reader, e, seq.length, t.scale);
                else if (e.key == "hidden")
                    hiddenKeys(reader, e, seq.length, t.hidden);
                else if (e.key == "sibling" && reader.integer(e, -1, 255, link))
                    t.sibling = (int16_t)link;
                else if (e.key == "child" && reader.integer(e, -1, 255, link))
                    t.child = (int16_t)link;
                else if (e.key != "sibling" && e.key != "child")
                    reader.fail(e.line, "unknown track value '" + e.key + "'");
            }
            // The track is kept even when some of its keys were rejected.
            seq.tracks.push_back(t);
        } else {
            reader.fail(s.line, "unknown section '" + s.name + "' in an animation source");
        }
    }
    finish(doc, anim, seq, ctx);
}

} // namespace datagen
