// A temporary folder for one test, removed with everything in it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Path of a file inside the folder.
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole-file helpers for fixtures.
bool writeFile(const std::string &path, const void *data, size_t size);
bool writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);
// Names of the folder's entries that end with suffix (a writer's scratch
// files left behind, ".new").
std::vector<std::string> filesEndingWith(const std::string &folder, const std::string &suffix);

} // namespace testsupport
