// What the fuzz targets share: a scratch folder for the inputs, the file
// system started once, a GL table that draws nothing (the rasteriser runs
// without a context), and a way to start a test fixture outside GoogleTest
// so a target sets up its library exactly as the unit tests do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The target's scratch folder (made once, with a trailing '/').
const std::string &scratchFolder();
// Writes the input to a file of the scratch folder; its full path.
std::string writeInput(const char *name, const uint8_t *data, size_t size);
// The file system on its own block, the data root at the scratch folder
// and every data folder at its root.
void startFileSystem();
// The rasteriser on its own block with GL calls that do nothing, so meshes
// get their lists and textures their slots without a context.
void startNullRaster();

// A GoogleTest fixture whose SetUp runs once, outside a test run.
template <class Fixture>
struct Harness : Fixture {
    void TestBody() override {}
    void start() { this->SetUp(); }
};

template <class Fixture>
Harness<Fixture> &startedHarness()
{
    static Harness<Fixture> *harness = [] {
        auto *h = new Harness<Fixture>();
        h->start();
        return h;
    }();
    return *harness;
}

} // namespace fuzz
