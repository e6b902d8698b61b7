// Animation masks: which animation an entity shows for its state bits.
// Each raw line names an animation and the state bits it requires; the
// entity shows the first animation whose requirements its bits meet, so an
// animation without requirements ends the list as the fallback.
//
//   [mask arka8]
//   0 dead requires 0          # animation 0 while state bit 0 is set
//   3 burn requires 16 !5      # bit 16 set and bit 5 clear
//   7 idle
#include "data/gen/compile.h"
#include "entity/kind_file_writer.h"

namespace datagen {

namespace {

constexpr size_t MASK_NAME_MAX = 31 - 5; // the name with ".neur" fits the slot's 31 bytes
constexpr size_t ANIM_LABEL_MAX = 30;
constexpr int MASK_ANIMS_MAX = 128;      // modes 0 and 1: what a mask block holds

void buildMask(const Document &doc, const Section &s, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    const std::string &name = s.args[0];
    std::vector<std::string> labels;
    // requirement[bit] = animations that need the bit set / clear
    std::vector<std::pair<int, std::pair<int, bool>>> requirements; // (animation, (bit, set))
    for (const RawLine &l : s.lines) {
        std::vector<std::string> w = splitWords(l.text);
        int64_t index;
        if (w.size() < 2 || !parseInteger(w[0], index) || index != (int64_t)labels.size()) {
            reader.fail(l.line, "animations are listed in order as 'INDEX NAME [requires BIT ...]', this one as " +
                                    std::to_string(labels.size()));
            return;
        }
        if (w[1].size() > ANIM_LABEL_MAX) {
            reader.fail(l.line, "an animation name has at most 30 characters");
            return;
        }
        labels.push_back(w[1]);
        if (w.size() > 2 && (w[2] != "requires" || w.size() == 3)) {
            reader.fail(l.line, "after the name comes 'requires' and the state bits");
            return;
        }
        for (size_t k = 3; k < w.size(); ++k) {
            bool set = w[k][0] != '!';
            int64_t bit;
            if (!parseInteger(set ? w[k] : w[k].substr(1), bit) || bit < 0 || bit > 63) {
                reader.fail(l.line, "'" + w[k] + "' is not a state bit 0 to 63 (or !bit for a clear one)");
                return;
            }
            requirements.push_back({(int)index, {(int)bit, set}});
        }
    }
    if (labels.empty() || labels.size() > MASK_ANIMS_MAX) {
        reader.fail(s.line, "a mask lists 1 to 128 animations");
        return;
    }
    int mode = labels.size() > 64 ? 1 : 0;
    writers::MaskFileDesc desc;
    desc.storedName = name;
    desc.animNames = labels;
    for (int bit = 0; bit < 64; ++bit)
        for (int a = 0; a < (int)labels.size(); ++a)
            for (bool whenSet : {true, false}) {
                bool allowed = true;
                for (const auto &r : requirements)
                    if (r.first == a && r.second.first == bit && r.second.second != whenSet)
                        allowed = false;
                if (allowed)
                    writers::setMaskBit(desc.data, mode, bit, whenSet, a);
            }
    if (ctx.set.masks.count(name) != 0) {
        reader.fail(s.line, "mask '" + name + "' is defined twice");
        return;
    }
    ctx.set.masks[name] = doc.at(s.line);
    ctx.set.add(FOLDER_MASKS, "", name + ".neur", writers::writeMaskFile(desc), doc.at(s.line));
}

} // namespace

void compileMasks(const Document &doc, Context &ctx)
{
    for (const Section &s : doc.sections) {
        if (s.name != "mask" || s.args.size() != 1 || !isPlainName(s.args[0]) || s.args[0].size() > MASK_NAME_MAX) {
            ctx.diag.error(doc.at(s.line), "expected '[mask NAME]' with a plain name of at most 26 characters");
            continue;
        }
        buildMask(doc, s, ctx);
    }
}

} // namespace datagen
