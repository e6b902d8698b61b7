// Input recordings: the pad states (and keys) a placed mover replays, one
// raw line per held state.
//
//   [recording NAME]   flag = 1 also replays the keyboard lines
//   [joy1] / [joy2]    FRAMES BUTTONS [AXIS0 AXIS1 AXIS2], two lines at
//                      least (the last one holds for one step)
//   [keyb]             FRAMES [KEY ...]   (game key codes)
#include "data/gen/compile.h"
#include "level/input_recording_writer.h"

namespace datagen {

namespace {

// Longest accepted recording name; the `[recording NAME]` check rejects longer names, and its
// error message states the same 15.
constexpr size_t RECORDING_NAME_MAX = 15;

// Collects one recording's sections until the next `[recording]` header or the end of the
// document, when `finish` turns it into files. An empty name means no recording is open.
struct RecordingBuild {
    std::string name;
    Origin origin;
    writers::RecordingHeaderDesc joyHeader;
    std::vector<writers::PadChunkDesc> joy1, joy2;
    std::vector<writers::KeyChunkDesc> keys;
    // Any `[keyb]` section sets this, even one with no valid lines, so a `.keyb` file is written
    // exactly when the recording has such a section.
    bool hasKeys = false;
};

// True only if the text parses as an integer within the inclusive range `[low, high]`.
bool whole(const std::string &text, int64_t low, int64_t high, int64_t &out)
{
    return parseInteger(text, out) && out >= low && out <= high;
}

// Each raw line becomes one chunk appended to `out`. A malformed line is reported and skipped so
// the remaining lines still parse. For example, "30 4" gives 30 frames, buttons 4 and axes 0 0 0,
// while "30 4 100" has three words and is rejected.
void padLines(ValueReader &reader, const Section &s, std::vector<writers::PadChunkDesc> &out)
{
    for (const RawLine &l : s.lines) {
        std::vector<std::string> w = splitWords(l.text);
        writers::PadChunkDesc c;
        // Zeros stand for the three axes when a line has only two words.
        int64_t v[5] = {0, 0, 0, 0, 0};
        // Frames start at 1, so a zero-frame line is refused.
        bool ok = (w.size() == 2 || w.size() == 5) && whole(w[0], 1, 65535, v[0]) && whole(w[1], 0, 65535, v[1]);
        for (size_t k = 2; ok && k < w.size(); ++k)
            ok = whole(w[k], -32768, 32767, v[k]);
        if (!ok) {
            reader.fail(l.line, "a pad line is 'FRAMES BUTTONS [AXIS0 AXIS1 AXIS2]'");
            continue;
        }
        c.frames = (uint16_t)v[0];
        c.buttons = (uint16_t)v[1];
        for (int i = 0; i < 3; ++i)
            c.axes[i] = (int16_t)v[2 + i];
        out.push_back(c);
    }
}

// Runs before each new recording and once at the end; with no name (nothing open, or a rejected
// header) it does nothing. The checks run in order (both streams present, two lines each, unused
// name), and any failure drops the recording without writing a file.
void finish(RecordingBuild &r, Context &ctx)
{
    if (r.name.empty())
        return;
    if (r.joy1.empty() || r.joy2.empty()) {
        ctx.diag.error(r.origin, "a recording needs [joy1] and [joy2] lines");
        return;
    }
    // Playback holds each line for its frames, but the last for one step:
    // a stream of one line ends the recording before it plays anything.
    if (r.joy1.size() < 2 || r.joy2.size() < 2) {
        ctx.diag.error(r.origin, "a recording's [joy1] and [joy2] need two lines each: one line ends it at once");
        return;
    }
    // `ctx.set` collects recordings from every document compiled into it, so this also catches a
    // name used by another source.
    if (ctx.set.recordings.count(r.name) != 0) {
        ctx.diag.error(r.origin, "recording '" + r.name + "' is defined twice");
        return;
    }
    // Only the `joy1` stream gets the header carrying the flag; `joy2` is written with the
    // writer's default header.
    Bytes joy1 = writers::writePadRecording(r.joy1, r.joyHeader);
    Bytes joy2 = writers::writePadRecording(r.joy2);
    RecordingFacts facts;
    facts.origin = r.origin;
    // Each written file counts its size less 24 bytes: 48 for the two pad files here, and 24 more
    // for the key file below.
    facts.bytes = (int64_t)(joy1.size() + joy2.size()) - 48;
    if (r.hasKeys) {
        Bytes keys = writers::writeKeyRecording(r.keys);
        facts.bytes += (int64_t)keys.size() - 24;
        ctx.set.add(FOLDER_DEMOS, "", r.name + ".keyb", std::move(keys), r.origin);
    }
    ctx.set.add(FOLDER_DEMOS, "", r.name + ".joy1", std::move(joy1), r.origin);
    ctx.set.add(FOLDER_DEMOS, "", r.name + ".joy2", std::move(joy2), r.origin);
    ctx.set.recordings[r.name] = facts;
}

} // namespace

// Walks the sections in order with one build in progress, so each `[recording]` closes the one
// before it, and the final `finish` closes the last.
void compileRecordings(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    RecordingBuild r;
    for (const Section &s : doc.sections) {
        if (s.name == "recording") {
            finish(r, ctx);
            // Resetting before validation means a rejected header leaves the name empty, so its
            // `[joy]` and `[keyb]` sections are reported rather than attached to the previous
            // recording.
            r = RecordingBuild();
            if (s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > RECORDING_NAME_MAX) {
                reader.fail(s.line, "expected '[recording NAME]' with a plain name of at most 15 characters");
                continue;
            }
            r.name = s.args[0];
            r.origin = doc.at(s.line);
            bool flag = false;
            // The flag is optional; without a readable entry the header keeps its default.
            if (const Entry *e = s.find("flag"); e != nullptr && reader.boolean(*e, flag))
                r.joyHeader.flag = flag ? 1 : 0;
        } else if (r.name.empty()) {
            reader.fail(s.line, "a [" + s.name + "] section outside a recording");
        } else if (s.name == "joy1") {
            padLines(reader, s, r.joy1);
        } else if (s.name == "joy2") {
            padLines(reader, s, r.joy2);
        } else if (s.name == "keyb") {
            r.hasKeys = true;
            for (const RawLine &l : s.lines) {
                std::vector<std::string> w = splitWords(l.text);
                writers::KeyChunkDesc c;
                int64_t v = 0;
                // A key line is dropped whole if any word fails, even after earlier keys were read
                // into the chunk.
                bool ok = !w.empty() && whole(w[0], 1, 65535, v);
                c.frames = (uint16_t)v;
                for (size_t k = 1; ok && k < w.size(); ++k) {
                    ok = whole(w[k], 0, 65535, v);
                    c.keys.push_back((uint16_t)v);
                }
                if (!ok)
                    reader.fail(l.line, "a key line is 'FRAMES [KEY ...]'");
                else
                    r.keys.push_back(c);
            }
        } else {
            reader.fail(s.line, "unknown section '" + s.name + "' in a recording source");
        }
    }
    finish(r, ctx);
}

} // namespace datagen
