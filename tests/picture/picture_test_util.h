// Shared set-up of the picture tests: the library's block, the file system,
// and loading byte vectors through files written into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fs/filesystem.h"
#include "picture/picture.h"
#include "support/picture_writers.h"
#include "support/temp_dir.h"

namespace pictest {

using testsupport::Bytes;

// Initialises the file system once and the picture library with the given
// maxima for every test.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override { initLibrary(64, 64, 4); }
    void TearDown() override { block().clear(); }

    void initLibrary(int32_t maxWidth, int32_t maxHeight, int32_t maxBytes)
    {
        ensureFileSystem();
        config_ = PicLibConfig{maxWidth, maxHeight, maxBytes, 0, nullptr};
        ASSERT_EQ(picComputeMemorySize(&config_), 1);
        block().assign(static_cast<size_t>(config_.memorySize), 0xCD);
        config_.memoryBase = block().data();
        ASSERT_EQ(picInit(&config_), 1);
    }

    // Writes bytes to a file named name and loads it with picLoad.
    int loadBytes(const Bytes &bytes, const std::string &name, Picture *picture, int32_t pictureClass = 0,
                  int32_t formatCode = 0)
    {
        std::string path = dir_.file(name);
        testsupport::writeFile(path, bytes.data(), bytes.size());
        return picLoad(path.c_str(), picture, pictureClass, formatCode);
    }

    // The same through picLoadFromStream.
    int loadBytesFromStream(const Bytes &bytes, const std::string &name, Picture *picture, int32_t pictureClass = 0,
                            int32_t formatCode = 0)
    {
        std::string path = dir_.file(name);
        testsupport::writeFile(path, bytes.data(), bytes.size());
        ZnFile *file = znFileOpen(path.c_str());
        if (file == nullptr)
            return -1;
        int result = picLoadFromStream(path.c_str(), file, znFileSize(file), picture, pictureClass, formatCode);
        znFileClose(file);
        return result;
    }

    std::string path(const std::string &name) const { return dir_.file(name); }

    static Picture emptyPicture()
    {
        Picture p{};
        return p;
    }

    PicLibConfig config_{};
    testsupport::TempDir dir_;

private:
    static std::vector<uint8_t> &block()
    {
        static std::vector<uint8_t> block;
        return block;
    }
    static void ensureFileSystem()
    {
        static std::vector<uint8_t> fsBlock;
        static bool done = false;
        if (done)
            return;
        ZnFsConfig fs{64, 1, 64, 0, 95, 0, nullptr};
        znFsComputeSize(&fs);
        fsBlock.assign(static_cast<size_t>(fs.memorySize) + 64, 0);
        fs.memoryBlock = fsBlock.data();
        znFsInit(&fs);
        done = true;
    }
};

// Pixel bytes of a loaded picture as a vector.
inline Bytes pixelBytes(const Picture &p, size_t count) { return Bytes(p.pixels, p.pixels + count); }

} // namespace pictest
