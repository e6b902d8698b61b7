// Controller names in sources, checked against the registered lists.
#include <map>

#include "data/gen/compile.h"
#include "entity/controller.h"
#include "fs/crc.h"
#include "kinds/kind_formats.h"

namespace datagen {

namespace {

// Gives the word a message uses for a controller family. An index outside 0 to CTRL_FAMILY_COUNT -
// 1 gives "?" instead of reading past the table.
const char *familyName(int family)
{
    static const char *const NAMES[CTRL_FAMILY_COUNT] = {"animation", "environment", "mind",
                                                         "node",      "body",        "attack",
                                                         "map collision", "entity collision"};
    return family >= 0 && family < CTRL_FAMILY_COUNT ? NAMES[family] : "?";
}

} // namespace

// A value that parses as a whole number is taken as the id itself with no lookup, so "0x12" gives
// 0x12. Any other value is looked up by name within the family and replaced by the id registered
// at the found index. On failure the reader gets a message at the entry's line, and id is left as
// it was.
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
    if (index < 0) {
        reader.fail(e.line, std::string("no ") + familyName(family) + " controller named '" + e.value + "'");
        return false;
    }
    id = getControllerIdByIndex(index, family);
    return true;
}

// For each family, walks every slot up to the family's capacity and skips slots with no name. It
// reports two different names that map to the same id; the same name seen twice is not reported.
// The first name seen for an id stays the one that later names are compared with.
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
