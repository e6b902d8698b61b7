/*
 * Turns [object], [anim] and [child] sections into object and child record descriptors and
 * serializes them as chunk bytes. ChunkBuilder::section sends each section to its handler; the
 * handler uses sectionIndex to either append a record with default values or pick an existing one,
 * then applies the entries in order, so a later duplicate key overrides an earlier one. Each
 * record has a parallel entry in the facts vectors at the same index, holding the accepted names
 * and the section's origin for later checks. [anim] sections attach to the object slot named by
 * the most recent [object] section. Bad values go to the diagnostics through ValueReader and leave
 * the field as it was.
 */
#include "data/gen/chunks.h"

#include <algorithm>

#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity.h"

namespace datagen {

namespace {

// The most characters reader.name accepts for each record's name field.
constexpr size_t SCENE_NAME_MAX = 30;
constexpr size_t SCENE2_NAME_MAX = 31;
constexpr size_t MASK_NAME_MAX = 30;
constexpr size_t ANIM_NAME_MAX = 30;
constexpr size_t SOUND_NAME_MAX = 30 - 4; // the sample's name is this name and ".wav"
constexpr size_t RECORDING_NAME_MAX = 15;
constexpr size_t TARGET_NAME_MAX = 31;

// Maps a shape word to its position in SHAPES, which is the value packed into the animation flags;
// for example "box" gives 2. An unknown word is reported and out is left unchanged.
bool shapeBits(ValueReader &reader, const Entry &e, int &out)
{
    static const char *const SHAPES[] = {"none", "point", "box", "sphere", "mesh"};
    for (int k = 0; k < 5; ++k)
        if (e.value == SHAPES[k]) {
            out = k;
            return true;
        }
    reader.fail(e.line, "'" + e.key + "' is one of none, point, box, sphere, mesh");
    return false;
}

// A volume whose node is not named follows the animated object itself
// (child 0): without a node the engine places no volume at all.
void followObjectUnlessNamed(int shape, int16_t &node)
{
    // Only a real shape (anything but "none") with a node still at -1 is changed; a node set
    // explicitly is kept. A bodyNode or attackNode entry that comes after the shape entry
    // overwrites this default.
    if (shape != 0 && node < 0)
        node = 0;
}

// Reads exactly three numbers and checks each against [low, high], stopping at the first one out
// of range; components before it are already stored. For integer T the cast truncates toward zero,
// so the bounds passed are chosen to fit T. The message prints the bounds as whole numbers, so
// -1e6 shows as -1000000.
template <class T>
bool triple(ValueReader &reader, const Entry &e, double low, double high, T *out)
{
    std::vector<double> v;
    if (!reader.numbers(e, 3, v))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (v[i] < low || v[i] > high) {
            reader.fail(e.line, "'" + e.key + "' values lie in " + std::to_string((long long)low) + ".." +
                                    std::to_string((long long)high));
            return false;
        }
        out[i] = (T)v[i];
    }
    return true;
}

// The range check is done by reader.integers, so the casts only narrow values already within T's
// bounds.
template <class T>
bool fourIntegers(ValueReader &reader, const Entry &e, int64_t low, int64_t high, T *out)
{
    std::vector<int64_t> v;
    if (!reader.integers(e, 4, low, high, v))
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = (T)v[i];
    return true;
}

// The range -1..32767 fits int16_t; -1 is the "no index" value that the new-record defaults use.
bool index16(ValueReader &reader, const Entry &e, int16_t &out)
{
    int64_t v;
    if (!reader.integer(e, -1, 32767, v))
        return false;
    out = (int16_t)v;
    return true;
}

// The position a section names (its one argument), or the next one.
bool sectionIndex(ValueReader &reader, const Section &s, size_t size, size_t &out)
{
    if (s.args.empty()) {
        out = size;
        return true;
    }
    int64_t k;
    if (s.args.size() != 1 || !parseInteger(s.args[0], k) || k < 0 || (size_t)k > size) {
        reader.fail(s.line, "[" + s.name + " k] edits an existing one or adds the next (k = " + std::to_string(size) +
                                " at most)");
        return false;
    }
    out = (size_t)k;
    return true;
}

void objectSection(const Document &doc, const Section &s, ChunkBuilder &b, ValueReader &reader)
{
    size_t k;
    if (!sectionIndex(reader, s, b.objects.size(), k))
        return;
    if (k == b.objects.size()) {
        writers::ObjectRecordDesc o;
        o.staleHandle = -1;
        // The default environment controller, replaced by a later env entry.
        o.envId = getControllerIdByName("ENV_CTRL_DEFAULT", CTRL_ENV);
        // A kind's first object is what it shows in play (slot flag bit 1);
        // the others (edit markers) are drawn only while editing, unless
        // the source's slotFlags says otherwise.
        if (k == 0)
            o.slotFlags = 0x2;
        b.objects.push_back(o);
        // The facts entry is pushed together with the record so that index k addresses both.
        b.facts.objects.push_back(ObjectRef{});
    }
    // This is set when an existing slot is edited too, so the [anim] sections that follow go to
    // slot k.
    b.currentObject = (int)k;
    writers::ObjectRecordDesc &o = b.objects[k];
    ObjectRef &ref = b.facts.objects[k];
    // Each section that edits the slot moves its origin to that section's line.
    ref.origin = doc.at(s.line);
    for (const Entry &e : s.entries) {
        int64_t v;
        if (e.key == "scene") {
            // The name goes into the facts only when reader.name accepts it; a rejected name
            // leaves both record and facts unchanged.
            if (reader.name(e, SCENE_NAME_MAX, o.sceneName))
                ref.scene = o.sceneName;
        } else if (e.key == "scene2") {
            if (reader.name(e, SCENE2_NAME_MAX, o.scene2Name))
                ref.scene2 = o.scene2Name;
        } else if (e.key == "mask") {
            if (reader.name(e, MASK_NAME_MAX, o.maskName))
                ref.mask = o.maskName;
        } else if (e.key == "env") {
            resolveController(reader, e, CTRL_ENV, o.envId);
        } else if (e.key == "scale") {
            triple(reader, e, -1e6, 1e6, o.scale);
        } else if (e.key == "scaleW") {
            double w;
            if (reader.number(e, w))
                o.scaleW = (float)w;
        } else if (e.key == "parentSlot") {
            index16(reader, e, o.parentSlot);
        } else if (e.key == "parentNode") {
            index16(reader, e, o.parentNode);
        } else if (e.key == "rootMark") {
            index16(reader, e, o.rootMark);
        } else if (e.key == "slotFlags") {
            if (reader.integer(e, 0, 255, v))
                o.slotFlags = (uint8_t)v;
        } else if (e.key == "startAnim") {
            if (reader.integer(e, 0, 255, v))
                o.startAnim = (uint8_t)v;
        } else {
            reader.fail(e.line, "unknown object value '" + e.key + "'");
        }
    }
}

void animSection(const Document &doc, const Section &s, ChunkBuilder &b, ValueReader &reader)
{
    // Without a current slot there is no anim list to index.
    if (b.currentObject < 0) {
        reader.fail(s.line, "an [anim] section before any [object]");
        return;
    }
    writers::ObjectRecordDesc &o = b.objects[(size_t)b.currentObject];
    ObjectRef &ref = b.facts.objects[(size_t)b.currentObject];
    size_t k;
    if (!sectionIndex(reader, s, o.anims.size(), k))
        return;
    if (k == o.anims.size()) {
        writers::AnimRecordDesc a;
        a.staleSound = -1;
        // Set to -1 so that followObjectUnlessNamed can tell that no node was named.
        a.bodyNode = a.attackNode = -1;
        a.bodyId = getControllerIdByIndex(0, CTRL_BODY);
        a.attackId = getControllerIdByIndex(0, CTRL_ATTACK);
        a.nodeId = getControllerIdByName("NODE_CTRL_NONE", CTRL_NODE);
        o.anims.push_back(a);
        ref.anims.push_back(AnimRef{});
    }
    writers::AnimRecordDesc &a = o.anims[k];
    AnimRef &ar = ref.anims[k];
    ar.origin = doc.at(s.line);
    for (const Entry &e : s.entries) {
        int64_t v;
        int shape;
        if (e.key == "anim") {
            if (reader.name(e, ANIM_NAME_MAX, a.animName))
                ar.anim = a.animName;
        } else if (e.key == "sound") {
            if (reader.name(e, SOUND_NAME_MAX, a.soundName))
                ar.sound = a.soundName;
        } else if (e.key == "soundFrame") {
            if (reader.integer(e, 0, 65535, v))
                a.soundFrame = (uint16_t)v;
        } else if (e.key == "volume") {
            double volume;
            if (reader.number(e, volume))
                a.volumeScale = (float)volume;
        } else if (e.key == "ctrl") {
            // Each ctrl entry replaces the whole list. Names that fail to resolve are reported and
            // skipped, and the 255 limit is checked after the list is built, so an over-long list
            // is still kept.
            a.ctrls.clear();
            for (const std::string &name : splitWords(e.value)) {
                Entry one{e.key, name, e.line};
                uint16_t id;
                if (resolveController(reader, one, CTRL_ANM, id))
                    a.ctrls.push_back(writers::CtrlRecordDesc{id});
            }
            if (a.ctrls.size() > 255)
                reader.fail(e.line, "an animation runs at most 255 controllers");
        } else if (e.key == "body") {
            resolveController(reader, e, CTRL_BODY, a.bodyId);
        } else if (e.key == "attack") {
            resolveController(reader, e, CTRL_ATTACK, a.attackId);
        } else if (e.key == "node") {
            resolveController(reader, e, CTRL_NODE, a.nodeId);
        } else if (e.key == "bodyShape") {
            if (shapeBits(reader, e, shape)) {
                // Body shape takes bits 2-4 (0x1C), attack shape bits 5-7 (0xE0) and soundMode
                // bits 9-10 (0x600). For example, attackShape sphere gives 3 << 5 = 0x60, with the
                // other bits kept.
                a.animFlags = (uint16_t)((a.animFlags & ~0x1C) | shape << 2);
                followObjectUnlessNamed(shape, a.bodyNode);
            }
        } else if (e.key == "attackShape") {
            if (shapeBits(reader, e, shape)) {
                a.animFlags = (uint16_t)((a.animFlags & ~0xE0) | shape << 5);
                followObjectUnlessNamed(shape, a.attackNode);
            }
        } else if (e.key == "soundMode") {
            if (reader.integer(e, 0, 3, v))
                a.animFlags = (uint16_t)((a.animFlags & ~0x600) | v << 9);
        } else if (e.key == "flags") {
            // This replaces the whole word, so it wipes out shape and soundMode bits from earlier
            // entries, and later entries then repack their bits on top.
            if (reader.integer(e, 0, 65535, v))
                a.animFlags = (uint16_t)v;
        } else if (e.key == "bodySize") {
            triple(reader, e, -32768, 32767, a.bodySize);
        } else if (e.key == "attackSize") {
            triple(reader, e, -32768, 32767, a.attackSize);
        } else if (e.key == "bodyOffset") {
            triple(reader, e, -32768, 32767, a.bodyOffset);
        } else if (e.key == "bodyNode") {
            index16(reader, e, a.bodyNode);
        } else if (e.key == "attackNode") {
            index16(reader, e, a.attackNode);
        } else if (e.key == "childGroup") {
            if (reader.integer(e, -1, 127, v))
                a.childGroup = (int8_t)v;
        } else if (e.key == "push") {
            std::vector<double> p;
            if (reader.numbers(e, 4, p))
                for (int i = 0; i < 4; ++i)
                    a.pushVector[i] = (float)p[i];
        } else {
            reader.fail(e.line, "unknown animation value '" + e.key + "'");
        }
    }
    // This is copied after every section, so the facts always hold the current size, even when
    // this section did not set it.
    std::copy(a.attackSize, a.attackSize + 3, ar.attackSize);
}

void childSection(const Document &doc, const Section &s, ChunkBuilder &b, ValueReader &reader)
{
    size_t k;
    if (!sectionIndex(reader, s, b.children.size(), k))
        return;
    if (k == b.children.size()) {
        writers::EntityRecordDesc c;
        c.staleHandle = -1;
        b.children.push_back(c);
        b.facts.children.push_back(ChildRef{});
    }
    writers::EntityRecordDesc &c = b.children[k];
    ChildRef &ref = b.facts.children[k];
    ref.origin = doc.at(s.line);
    for (const Entry &e : s.entries) {
        int64_t v;
        if (e.key == "kind") {
            int kind = kindId(e.value);
            // A negative id means the name is unknown, and the level kind cannot be a child.
            if (kind < 0 || kind == KIND_LEVEL)
                reader.fail(e.line, "no child kind named '" + e.value + "'");
            else
                c.childKind = (uint8_t)(ref.kind = kind);
        } else if (e.key == "config") {
            if (reader.name(e, CONFIG_NAME_MAX, c.configName))
                ref.config = c.configName;
        } else if (e.key == "recording") {
            if (reader.name(e, RECORDING_NAME_MAX, c.recordingName))
                ref.recording = c.recordingName;
        } else if (e.key == "target") {
            // The target is stored only in the record; the facts do not keep it.
            reader.name(e, TARGET_NAME_MAX, c.targetName);
        } else if (e.key == "offset") {
            triple(reader, e, -1e7, 1e7, c.offset);
        } else if (e.key == "scale") {
            triple(reader, e, -1e6, 1e6, c.childScale);
        } else if (e.key == "velocityStep") {
            triple(reader, e, -1e7, 1e7, c.velocityStep);
        } else if (e.key == "positionStep") {
            triple(reader, e, -1e7, 1e7, c.positionStep);
        } else if (e.key == "orientation") {
            fourIntegers(reader, e, INT32_MIN, INT32_MAX, c.childOrientation);
        } else if (e.key == "localOrientation") {
            fourIntegers(reader, e, INT32_MIN, INT32_MAX, c.childLocalOrientation);
        } else if (e.key == "values") {
            fourIntegers(reader, e, -32768, 32767, c.childValues);
        } else if (e.key == "params") {
            fourIntegers(reader, e, -32768, 32767, c.childParams);
        } else if (e.key == "parentSlot") {
            index16(reader, e, c.parentSlot);
        } else if (e.key == "parentNode") {
            index16(reader, e, c.parentNode);
        } else if (e.key == "chainLink") {
            index16(reader, e, c.chainLink);
        } else if (e.key == "flags") {
            if (reader.integer(e, 0, 255, v))
                c.entitySlotFlags = (uint8_t)v;
        } else {
            reader.fail(e.line, "unknown child value '" + e.key + "'");
        }
    }
    // The check uses the facts rather than this section's entries, so an edit section for a child
    // whose kind was set earlier needs no kind entry.
    if (ref.kind < 0)
        reader.fail(s.line, "a child record needs its kind");
}

} // namespace

bool ChunkBuilder::section(const Document &doc, const Section &s, Context &ctx)
{
    // One reader per section. The three handled names return true even when their entries failed,
    // because failures are reported through the diagnostics.
    ValueReader reader(doc, ctx.diag);
    if (s.name == "object")
        objectSection(doc, s, *this, reader);
    else if (s.name == "anim")
        animSection(doc, s, *this, reader);
    else if (s.name == "child")
        childSection(doc, s, *this, reader);
    else
        return false;
    return true;
}

Bytes ChunkBuilder::objectChunk() const
{
    Bytes out;
    // The bytes are rebuilt on every call from the records as they stand, so this call belongs
    // after all sections have been handled.
    writers::writeObjectChunk(out, objects);
    return out;
}

Bytes ChunkBuilder::entityChunk() const
{
    Bytes out;
    writers::writeEntityChunk(out, children);
    return out;
}

} // namespace datagen
