// What the game's data sources (data/src) use yet: the tests of the whole
// game skip a step whose controller or kind the data set does not use.
#pragma once

#include <string>

namespace testsupport {

// Whether a source under folder names `name` (a controller or kind) and no
// pending list (*.pending: names still being built, left out of the set)
// holds it.
bool dataSetUses(const std::string &folder, const std::string &name);

} // namespace testsupport
