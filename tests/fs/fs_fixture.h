// A file system with its own memory block for each test, and small data
// and archive helpers shared by the fs tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fs/archive.h"
#include "fs/archive_builder.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "support/temp_dir.h"

namespace fstest {

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

// Compressible data: short runs of a few symbols.
inline std::vector<uint8_t> repetitiveBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    std::vector<uint8_t> noise = randomBytes(n / 16 + 1, seed);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>("drovek-brick"[(i / 7 + noise[i / 16] % 3) % 12]);
    return out;
}

class FsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initFs(1024, 2, 1024, 1024, 95)); }

    void TearDown() override
    {
        znUnmountArchives();
        setLoadProgressCallback(nullptr);
        znSetArchiveImage(nullptr, 0);
        packSetCompressor(nullptr);
    }

    bool initFs(int entries, int archives, int capacity0, int capacity1, int nameLength)
    {
        // The last test's block is gone; its archives went in its TearDown.
        if (!block_.empty())
            znUnmountArchives();
        config_ = ZnFsConfig{entries, archives, capacity0, capacity1, nameLength, 0, nullptr};
        if (!znFsComputeSize(&config_))
            return false;
        block_.assign(static_cast<size_t>(config_.memorySize), 0xEE);
        config_.memoryBlock = block_.data();
        return znFsInit(&config_) == 1;
    }

    // Reads size bytes in one call; empty on failure.
    static std::vector<uint8_t> readAll(ZnFile *f, int size)
    {
        std::vector<uint8_t> out(static_cast<size_t>(size));
        if (size > 0 && znFileRead(out.data(), 1, size, f) != size)
            out.clear();
        return out;
    }

    // Writes each (name, bytes) into a new folder under dir_.
    std::string makeFolder(const std::string &name, const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files)
    {
        std::string folder = dir_.file(name);
        makeDir(folder.c_str());
        for (const auto &[file, bytes] : files)
            testsupport::writeFile(folder + "/" + file, bytes.data(), bytes.size());
        return folder;
    }

    std::string writeBytes(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        std::string path = dir_.file(name);
        testsupport::writeFile(path, bytes.data(), bytes.size());
        return path;
    }

    ZnFsConfig config_{};
    std::vector<uint8_t> block_;
    testsupport::TempDir dir_;
};

} // namespace fstest
