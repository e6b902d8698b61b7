// Font metrics files (".fnt": a 16-byte header with the line height, then
// 256 glyph entries of 4 bytes), as the console font loads them; each
// glyph is then looked up as the text drawing does.
#include "engine/engine_fixture.h"
#include "engine/text.h"
#include "fuzz/harness.h"

namespace {

struct FontHarness : enginetest::EngineTest {
    void SetUp() override
    {
        initMathTables();
        fuzz::startFileSystem();
        start(enginetest::smallConfig());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::startedHarness<FontHarness>();
    std::string path = fuzz::writeInput("in.fnt", data, size);
    if (znLoadFontMetrics(path.c_str()) == 1) {
        volatile uint32_t sum = (uint32_t)znGetFontLineHeight();
        for (int c = 0; c < 256; c++)
            if (const uint8_t *glyph = znGetFontGlyph(c))
                sum = sum + glyph[1];
    }
    return 0;
}
