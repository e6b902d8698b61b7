/*
 * Walks every regular file under folder recursively. A .pending file holding a line exactly equal
 * to name makes the result false at once, wherever it comes in the walk. Otherwise the result is
 * true if any other file contains name anywhere as a substring. An error while iterating ends the
 * walk without an error being reported.
 */
#include "support/data_sources.h"

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"

namespace testsupport {

bool dataSetUses(const std::string &folder, const std::string &name)
{
    bool named = false;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::string text = readFile(it->path().string());
        if (it->path().extension() == ".pending") {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line))
                if (line == name)
                    return false;
        } else if (text.find(name) != std::string::npos) {
            named = true;
        }
    }
    return named;
}

} // namespace testsupport
