// Controller names in sources, checked against the registered lists.
#include <map>
#include <set>

#include "data/gen/compile.h"
#include "entity/controller.h"
#include "fs/crc.h"
#include "kinds/kind_formats.h"

namespace datagen {

namespace {

const char *familyName(int family)
{
    static const char *const NAMES[CTRL_FAMILY_COUNT] = {"animation", "environment", "mind",
                                                         "node",      "body",        "attack",
                                                         "map collision", "entity collision"};
    return family >= 0 && family < CTRL_FAMILY_COUNT ? NAMES[family] : "?";
}

// The names of the sources' pending list, for the build under way.
std::set<std::string> pendingKinds, pendingControllers;

} // namespace

void clearPendingNames()
{
    pendingKinds.clear();
    pendingControllers.clear();
}

bool isPendingKind(const std::string &name)
{
    return pendingKinds.count(name) != 0;
}

void compilePending(const Document &doc, Context &ctx)
{
    ValueReader reader(doc, ctx.diag);
    for (const Section &s : doc.sections) {
        bool kinds = s.name == "kinds";
        if (!kinds && s.name != "controllers") {
            reader.fail(s.line, "a pending list has [kinds] and [controllers] sections");
            continue;
        }
        for (const Entry &e : s.entries)
            reader.fail(e.line, "a pending list holds names, one a line");
        for (const RawLine &l : s.lines) {
            const std::string &name = l.text;
            if (kinds) {
                if (findKindFormatByName(name.c_str()) != nullptr)
                    reader.fail(l.line, "the " + name + " kind is registered now: take it off the pending list");
                else if (kindId(name) < 0)
                    reader.fail(l.line, "no kind named '" + name + "'");
                else
                    pendingKinds.insert(name);
                continue;
            }
            bool registered = false;
            for (int family = 0; family < CTRL_FAMILY_COUNT; ++family)
                registered = registered || findControllerByName(name.c_str(), family) >= 0;
            if (registered)
                reader.fail(l.line, "controller '" + name + "' is registered now: take it off the pending list");
            else
                pendingControllers.insert(name);
        }
    }
}

bool resolveController(ValueReader &reader, const Entry &e, int family, uint16_t &id)
{
    int64_t number;
    if (parseInteger(e.value, number)) {
        if (number < 0 || number > 0xFFFF) {
            reader.fail(e.line, "controller id " + e.value + " is outside 0..0xFFFF");
            return false;
        }
        id = (uint16_t)number;
        return true;
    }
    int index = findControllerByName(e.value.c_str(), family);
    if (index < 0 && pendingControllers.count(e.value) != 0) {
        // The id the controller will have once its list is registered.
        id = nameHash(e.value.c_str());
        return true;
    }
    if (index < 0) {
        reader.fail(e.line, std::string("no ") + familyName(family) + " controller named '" + e.value + "'");
        return false;
    }
    id = getControllerIdByIndex(index, family);
    return true;
}

void checkControllerHashes(Diagnostics &diag)
{
    for (int family = 0; family < CTRL_FAMILY_COUNT; ++family) {
        std::map<uint16_t, std::string> seen;
        uint32_t capacity = getControllerCapacity(family);
        for (uint32_t i = 0; i < capacity; ++i) {
            const char *name = getControllerNameByIndex((int)i, family);
            if (name == nullptr)
                continue;
            uint16_t id = getControllerIdByIndex((int)i, family);
            auto it = seen.find(id);
            if (it != seen.end() && it->second != name)
                diag.error(Origin{"registered controllers", 0}, std::string(familyName(family)) + " controllers '" +
                                                                    it->second + "' and '" + name +
                                                                    "' share the name hash " + std::to_string(id));
            else
                seen[id] = name;
        }
    }
}

} // namespace datagen
