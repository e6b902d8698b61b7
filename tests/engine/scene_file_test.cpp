// Scene files that fail while an object's mesh is read: the counts the
// file states never reach the scene's counters, so the clean-up of the
// failed load stays within range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/scene_file.h"
#include "engine/scene_writer.h"
#include "fs/filesystem.h"
#include "support/temp_dir.h"

namespace {

class SceneFileTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ZnFsConfig fs{64, 2, 64, 64, 95, 0, nullptr};
        ASSERT_EQ(znFsComputeSize(&fs), 1);
        fsBlock_.assign((size_t)fs.memorySize, 0);
        fs.memoryBlock = fsBlock_.data();
        ASSERT_EQ(znFsInit(&fs), 1);
    }

    std::string save(const std::string &name, const scenewriter::Bytes &bytes)
    {
        std::string path = dir_.file(name);
        EXPECT_TRUE(scenewriter::saveFile(path, bytes));
        return path;
    }

    testsupport::TempDir dir_;
    std::vector<uint8_t> fsBlock_;
};

TEST_F(SceneFileTest, StatedMeshCountsOfAMeshThatIsNotThereTouchNoCounter)
{
    for (int64_t stated : {int64_t(0x80000000u), int64_t(0x7FFFFFFF), int64_t(0xFFFFFFFFu)}) {
        SCOPED_TRACE(stated);
        scenewriter::Scene s;
        scenewriter::Chain c;
        c.top.name = "hugecount";
        c.top.hasMesh = true;
        c.top.vertexCountOverride = stated;
        c.top.meshLeftOut = true; // the file ends after the record
        s.objects.push_back(c);
        std::string path = save("huge.znscene", scenewriter::writeScene(s));
        EXPECT_LT(znLoadSceneFile(path.c_str(), nullptr, nullptr, 1), 0);
        EXPECT_EQ(engineState.objectsUsed, 0);
        for (int i = 0; i < engineState.config.maxScenes; ++i)
            EXPECT_FALSE(znSceneUsed(&engineState.scenes[i])) << i;
    }
}

} // namespace
