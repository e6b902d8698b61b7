// Kind configuration files. A [config NAME KIND] section sets the record's
// fields by the names of the kind's format table, and the [object], [anim]
// and [child] sections after it fill its chunks (data/gen/chunks.h).
//
//   [config bexplos explosion]
//   base = explo            # start from an earlier configuration of this source
//   lifetime = 60
//   mapCollisionId = COL_CTRL_NONE
//   speedTrack0.maxSpeed = 8.0
//
// Values: whole numbers (decimal or 0x hexadecimal) as they are, or ORed
// into the field's default value when written "|0x3"; numbers
// with a fraction in 16-bit fields as PackedFloats (the sign-magnitude form
// for a negative value, as the motion tracks read it, except in the scales,
// which keep the plain form), in 32-bit float fields as floats; a quoted text in
// a byte array as its characters and a terminating zero; a controller name
// in a controller field as its id. The head's values are named scale (x y
// z w), speedTrackN.F (N 0-2) and angleTrackN.F (N 0-8), F one of maxSpeed,
// nominalSpeed, gravity, deceleration, trackFlags (the tracks alone in a
// record without the scale). A text field named
// textName names a scroll text of the set, one named nextLevel or
// levelName (a checkpoint's exit) a level.
#include <cstring>

#include "data/gen/chunks.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "kinds/kind_formats.h"
#include "platform/vecmath.h"

namespace datagen {

namespace {

struct KindState {
    const KindFormat *format = nullptr;
    std::string name;
    Bytes record; // in the file's layout
    ChunkBuilder chunks;
    Origin origin;
};

void putLe(Bytes &b, size_t at, int width, uint64_t v)
{
    for (int i = 0; i < width; ++i)
        b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

int controllerFamily(uint8_t std)
{
    switch (std) {
    case STD_MIND: return CTRL_MIND;
    case STD_MAP_COLLISION: return CTRL_MAP;
    case STD_ENTITY_COLLISION: return CTRL_ENTITY;
    default: return -1;
    }
}

// One value into a field element of `width` bytes.
bool encodeValue(ValueReader &reader, const Entry &e, const std::string &word, FieldType type, int width, bool plain,
                 uint64_t &out)
{
    double number;
    int64_t whole = 0;
    bool fraction = looksFractional(word);
    if (fraction ? !parseNumber(word, number) : !parseInteger(word, whole)) {
        reader.fail(e.line, "'" + word + "' is not a number");
        return false;
    }
    if (type == FieldType::F32) {
        float f = (float)(fraction ? number : (double)whole);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        out = bits;
        return true;
    }
    if (fraction) {
        if (width != 2) {
            reader.fail(e.line, "'" + e.key + "' holds whole numbers, not '" + word + "'");
            return false;
        }
        out = plain ? packFloat((float)number) : packFloatSM((float)number);
        return true;
    }
    bool isSigned = type == FieldType::S8 || type == FieldType::S16 || type == FieldType::S32;
    // Hexadecimal words give the bits of a signed field.
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    int64_t low = isSigned && !hex ? -(1ll << (8 * width - 1)) : 0;
    int64_t high = isSigned && !hex ? (1ll << (8 * width - 1)) - 1 : (int64_t)((1ull << (8 * width)) - 1);
    if (whole < low || whole > high) {
        reader.fail(e.line, "'" + e.key + "' value " + word + " does not fit its field");
        return false;
    }
    out = (uint64_t)whole;
    return true;
}

// The head's named values: scale and the twelve track configurations, as
// offsets from the head (or, in a record without the scale, from its
// tracks field); `scale` tells which of the two it is.
bool headValue(const std::string &key, bool withScale, size_t &offset, int &count, bool &scale)
{
    size_t tracksAt = withScale ? 8 : 0;
    scale = key == "scale" && withScale;
    if (scale) {
        offset = 0;
        count = 4;
        return true;
    }
    static const char *const FIELDS[] = {"maxSpeed", "nominalSpeed", "gravity", "deceleration", "trackFlags"};
    size_t dot = key.find('.');
    if (dot == std::string::npos)
        return false;
    std::string track = key.substr(0, dot), field = key.substr(dot + 1);
    size_t base;
    int tracks;
    if (track.rfind("speedTrack", 0) == 0) {
        base = tracksAt;
        tracks = 3;
    } else if (track.rfind("angleTrack", 0) == 0) {
        base = tracksAt + 30;
        tracks = 9;
    } else {
        return false;
    }
    track = track.substr(10);
    if (track.size() != 1 || track[0] < '0' || track[0] - '0' >= tracks)
        return false;
    for (int f = 0; f < 5; ++f)
        if (field == FIELDS[f]) {
            offset = base + (size_t)(track[0] - '0') * 10 + (size_t)f * 2;
            count = 1;
            return true;
        }
    return false;
}

void setField(ValueReader &reader, const Entry &e, KindState &k)
{
    const KindFormat &format = *k.format;
    size_t headOffset;
    int headCount;
    bool scale;
    const KindField *head = findKindField(format, "head");
    const KindField *tracks = head != nullptr ? head : findKindField(format, "tracks");
    if (tracks != nullptr && headValue(e.key, head != nullptr, headOffset, headCount, scale)) {
        std::vector<std::string> words = splitWords(e.value);
        if (words.empty() || (int)words.size() > headCount) {
            reader.fail(e.line, "'" + e.key + "' takes " + std::to_string(headCount) + " value(s)");
            return;
        }
        for (size_t i = 0; i < words.size(); ++i) {
            uint64_t v;
            if (encodeValue(reader, e, words[i], FieldType::U16, 2, scale, v))
                putLe(k.record, tracks->fileOffset + headOffset + 2 * i, 2, v);
        }
        return;
    }
    const KindField *f = findKindField(format, e.key.c_str());
    if (f == nullptr || f->std == STD_HEAD || f->std == STD_TRACKS) {
        reader.fail(e.line, std::string("the ") + format.name + " record has no value '" + e.key + "'");
        return;
    }
    if (f->std == STD_OBJECT_SLOT_COUNT || f->std == STD_OBJECT_SLOTS || f->std == STD_ENTITY_SLOT_COUNT ||
        f->std == STD_ENTITY_SLOTS) {
        reader.fail(e.line, "'" + e.key + "' comes from the [object] and [child] sections");
        return;
    }
    int width = kindFieldSize(*f) / f->count;
    int family = controllerFamily(f->std);
    if (family >= 0) {
        uint16_t id;
        if (resolveController(reader, e, family, id))
            putLe(k.record, f->fileOffset, 2, id);
        return;
    }
    std::vector<std::string> words = splitWords(e.value);
    bool isText = !e.value.empty() && e.value[0] == '"';
    if (isText) {
        if ((f->type != FieldType::U8 && f->type != FieldType::S8) || f->count < 2) {
            reader.fail(e.line, "'" + e.key + "' is not a text field");
            return;
        }
        std::string text = words.empty() ? "" : words[0];
        if (text.size() >= f->count) {
            reader.fail(e.line, "'" + e.key + "' holds at most " + std::to_string(f->count - 1) + " characters");
            return;
        }
        for (size_t i = 0; i < f->count; ++i)
            k.record[f->fileOffset + i] = i < text.size() ? (uint8_t)text[i] : 0;
        // A configuration made from a base names what its own field says.
        std::vector<NameRef> *names = nullptr;
        if (std::strcmp(f->name, "textName") == 0)
            names = &k.chunks.facts.texts;
        else if (std::strcmp(f->name, "nextLevel") == 0 || std::strcmp(f->name, "levelName") == 0)
            names = &k.chunks.facts.levels;
        if (names != nullptr) {
            names->clear();
            if (!text.empty())
                names->push_back({text, reader.at(e.line)});
        }
        return;
    }
    if (words.empty() || words.size() > f->count) {
        reader.fail(e.line, "'" + e.key + "' takes " + std::to_string(f->count) + " value(s)");
        return;
    }
    // The effect scales are copied to the entity as they are: plain form.
    bool plain = std::strcmp(f->name, "startScale") == 0 || std::strcmp(f->name, "endScale") == 0;
    for (size_t i = 0; i < words.size(); ++i) {
        bool addBits = words[i].size() > 1 && words[i][0] == '|';
        std::string word = addBits ? words[i].substr(1) : words[i];
        uint64_t v;
        if (addBits && looksFractional(word)) {
            reader.fail(e.line, "'" + e.key + "': only whole numbers are ORed in");
            continue;
        }
        if (!encodeValue(reader, e, word, f->type, width, plain, v))
            continue;
        size_t at = f->fileOffset + i * (size_t)width;
        if (addBits)
            for (int b = 0; b < width; ++b)
                v |= (uint64_t)k.record[at + (size_t)b] << (8 * b);
        putLe(k.record, at, width, v);
    }
}

KindState newState(const KindFormat &format)
{
    KindState k;
    k.format = &format;
    alignas(8) uint8_t native[KIND_RECORD_MAX] = {};
    if (format.recordDefaults != nullptr)
        format.recordDefaults(native);
    fillKindRecordDefaults(format, reinterpret_cast<KindConfig *>(native));
    k.record.assign(format.recordBytes, 0);
    encodeKindRecord(format, native, k.record.data());
    // Controller fields start at their family's default controller.
    for (uint32_t i = 0; i < format.fieldCount; ++i) {
        int family = controllerFamily(format.fields[i].std);
        if (family >= 0)
            putLe(k.record, format.fields[i].fileOffset, 2, getControllerIdByIndex(0, family));
    }
    return k;
}

void finish(KindState *k, Context &ctx, std::map<std::string, KindState> &done)
{
    if (k == nullptr || k->format == nullptr)
        return;
    const KindFormat &format = *k->format;
    if (!format.hasEntitySlots && !k->chunks.children.empty()) {
        ctx.diag.error(k->origin, std::string("the ") + format.name + " kind has no child records");
        return;
    }
    // The writer puts the counts of the chunks into the record.
    alignas(8) uint8_t native[KIND_RECORD_MAX] = {};
    decodeKindRecord(format, k->record.data(), native);
    Bytes file = writeKindConfigFile(format, native, k->chunks.objectChunk(), k->chunks.entityChunk());
    std::string key = configKey(format.id, k->name);
    if (ctx.set.configs.count(key) != 0) {
        ctx.diag.error(k->origin, "configuration '" + key + "' is defined twice");
        return;
    }
    ConfigFacts facts = k->chunks.facts;
    facts.kind = format.id;
    facts.name = k->name;
    facts.record = k->record;
    facts.origin = k->origin;
    ctx.set.configs[key] = facts;
    ctx.set.add(FOLDER_ENTITIES, std::string(format.name) + "/", k->name + format.extension, std::move(file),
                k->origin);
    done[k->name] = *k;
}

} // namespace

void compileKinds(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    std::map<std::string, KindState> done;
    KindState current;
    bool open = false;
    for (const Section &s : doc.sections) {
        if (s.name == "config") {
            if (open)
                finish(&current, ctx, done);
            open = false;
            if (s.args.size() != 2 || !isPlainName(s.args[0]) || s.args[0].size() > (size_t)CONFIG_NAME_MAX) {
                reader.fail(s.line, "expected '[config NAME KIND]' with a plain name of at most " +
                                        std::to_string(CONFIG_NAME_MAX) + " characters");
                continue;
            }
            const KindFormat *format = findKindFormatByName(s.args[1].c_str());
            if (format == nullptr) {
                reader.fail(s.line, kindId(s.args[1]) >= 0 ? "the " + s.args[1] + " kind has no file format"
                                                          : "no kind named '" + s.args[1] + "'");
                continue;
            }
            current = newState(*format);
            if (const Entry *base = s.find("base"); base != nullptr) {
                auto it = done.find(base->value);
                if (it == done.end() || it->second.format != format) {
                    reader.fail(base->line, "no earlier " + s.args[1] + " configuration '" + base->value +
                                                "' in this source");
                    continue;
                }
                current = it->second;
            }
            current.name = s.args[0];
            current.origin = doc.at(s.line);
            open = true;
            for (const Entry &e : s.entries)
                if (e.key != "base")
                    setField(reader, e, current);
        } else if (!open) {
            reader.fail(s.line, "a [" + s.name + "] section outside a configuration");
        } else if (!current.chunks.section(doc, s, ctx)) {
            reader.fail(s.line, "unknown section '" + s.name + "' in a kind source");
        }
    }
    if (open)
        finish(&current, ctx, done);
}

} // namespace datagen
