/*
 * Gives tests a private scratch folder and whole-file helpers. TempDir makes a new, uniquely named
 * folder under the system temporary path and deletes it, with everything in it, when the object is
 * destroyed. The free functions write and read whole files in binary and list a folder's entries
 * by name suffix.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    // mkdtemp replaces the six trailing X characters in place, so the pattern has to be a writable
    // buffer, which pattern.data() gives.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/drovek-test-XXXXXX";
    char *made = mkdtemp(pattern.data());
    if (made == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

bool writeFile(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // A zero size skips fwrite, so data may be null when writing an empty file; the file is still
    // created, empty.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose is checked as well, because buffered bytes are only written when the file is closed,
    // and that write can fail too.
    return std::fclose(f) == 0 && ok;
}

bool writeFile(const std::string &path, const std::string &text)
{
    return writeFile(path, text.data(), text.size());
}

std::string readFile(const std::string &path)
{
    // A missing file reads as an empty string, so callers cannot tell an absent file from an empty
    // one with this alone.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace testsupport

namespace testsupport {

std::vector<std::string> filesEndingWith(const std::string &folder, const std::string &suffix)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code overload, a missing folder gives an empty loop and an empty list rather
    // than an exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // The length check comes first so the offset cannot wrap; for example "a.new" against
        // ".new" compares from offset 1.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    return names;
}

} // namespace testsupport
