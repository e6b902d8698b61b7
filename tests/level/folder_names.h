// The names a loader that joins a data name under its data folder is tried
// with: a name in a folder of the data folder's loads, an absolute name is
// joined under the folder, "x..y" is a folder like any other; a name with a
// ".." component is refused, even one that would lead back into the folder
// (a test puts a file at "<folder><stem>" so that only the refusal keeps it
// from loading).
#pragma once

#include <string>
#include <vector>

namespace leveltest {

// The folders of the data folder the names below lie in.
inline const char *const NAME_FOLDERS[] = {"sub", "x..y"};

struct FolderName {
    std::string name;
    std::string file; // under the data folder; empty: refused
};

inline std::vector<FolderName> folderNames(const std::string &stem)
{
    return {
        {"sub/" + stem, "sub/" + stem},  {"/sub/" + stem, "sub/" + stem}, {"x..y/" + stem, "x..y/" + stem},
        {"sub/../" + stem, ""},          {"x..y/../" + stem, ""},         {"/sub/../" + stem, ""},
    };
}

} // namespace leveltest
