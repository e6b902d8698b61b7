/*
 * Tests the path string helpers and the directory walkers. The FileName tests are table-driven:
 * each case feeds a path to one helper (extension replacement, splitting into file and folder,
 * joining, parent-component checks) and compares the result. That includes null, empty and
 * over-long inputs, which must be refused without touching the output. DirectoryTest builds real
 * folders through the fixture, walks them with forEachFile and forEachFileSorted through callbacks
 * that record into globals, and restores the working directory in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fs_fixture.h"

namespace {

using fstest::FsTest;

TEST(FileName, SetFileExtension)
{
    struct Case {
        const char *path;
        const char *extension;
        const char *expected;
    };
    // The part after the last dot of the final component is replaced. Extra leading dots in the
    // extension collapse to one, and a missing dot is supplied. Dots in folder names and a leading
    // dot are not treated as an extension, so ".cfg" becomes ".cfg.txt", and an empty path stays
    // empty.
    const Case cases[] = {
        {"level.level", ".blocks", "level.blocks"},
        {"level.level", "..blocks", "level.blocks"},
        {"readme", ".txt", "readme.txt"},
        {"a.b", ".c", "a.c"},
        {"dir.x/file", "dat", "dir.x/file.dat"},
        {"dir.x\\file", "dat", "dir.x\\file.dat"},
        {".cfg", "txt", ".cfg.txt"},
        {"", ".txt", ""},
    };
    for (const Case &c : cases) {
        char path[1024];
        std::snprintf(path, sizeof path, "%s", c.path);
        EXPECT_STREQ(setFileExtension(path, c.extension), c.expected) << c.path << " + " << c.extension;
    }
    char path[1024];
    std::memset(path, 'p', 1000);
    path[1000] = '\0';
    // 1000 characters plus a dot and 23 'e' would be 1024, with no room for the terminator, so the
    // path is left unchanged.
    setFileExtension(path, std::string(23, 'e').c_str());
    EXPECT_EQ(std::strlen(path), 1000u);
    // A dot and 22 'e' make 1023 characters, which just fit in 1024 bytes.
    setFileExtension(path, std::string(22, 'e').c_str());
    EXPECT_EQ(std::strlen(path), 1023u);

    // Bounded by the caller's buffer, not by the 1024 the interface assumes.
    char small[8] = "ab.c";
    // "ab.longer" needs 9 characters in an 8-byte array, so it is refused, while "ab.de" fits.
    EXPECT_STREQ(setFileExtension(small, ".longer"), "ab.c");
    EXPECT_STREQ(setFileExtension(small, ".de"), "ab.de");
    char *pointer = small;
    // A plain pointer carries no size, so the size is passed explicitly. "ab.wxyz" is 7 characters
    // and fits in 8, but "ab.vwxyz" would be 8 and is refused.
    EXPECT_STREQ(setFileExtension(pointer, ".wxyz", sizeof small), "ab.wxyz");
    EXPECT_STREQ(setFileExtension(pointer, ".vwxyz", sizeof small), "ab.wxyz");
    EXPECT_EQ(setFileExtension(static_cast<char *>(nullptr), ".x", 1024), nullptr);
}

TEST(FileName, PartsOfPaths)
{
    EXPECT_EQ(hasFileExtension("menu.level", ".level"), 1);
    // A name with more than one dot does not count, even when it ends in the extension.
    EXPECT_EQ(hasFileExtension("a.b.level", ".level"), 0);
    EXPECT_EQ(hasFileExtension("menu", ".level"), 0);
    EXPECT_EQ(hasFileExtension(nullptr, ".level"), 0);

    const char *withDots = "dir.d/file.x.y";
    // Offset 12 is the last dot, in ".y".
    EXPECT_EQ(getFileExtension(withDots), withDots + 12);
    EXPECT_EQ(getFileExtension("none"), nullptr);
    EXPECT_EQ(getFileExtension(static_cast<const char *>(nullptr)), nullptr);

    char strip[] = "dir.d/file";
    // Cuts at the first dot anywhere in the path, even one inside a folder name.
    EXPECT_STREQ(stripFileExtension(strip), "dir");
    char plain[] = "plain";
    EXPECT_STREQ(stripFileExtension(plain), "plain");
    EXPECT_EQ(stripFileExtension(nullptr), nullptr);

    // When a '/' is present, the name starts after the last one and backslashes after it stay in
    // the name; otherwise the last backslash is used.
    EXPECT_STREQ(getFileName("a/b\\c.x"), "b\\c.x");
    EXPECT_STREQ(getFileName("a\\b\\c.x"), "c.x");
    EXPECT_STREQ(getFileName("c.x"), "c.x");
    EXPECT_EQ(getFileName(static_cast<const char *>(nullptr)), nullptr);

    char folder[] = "pics/level01/load1.GIF";
    // The trailing separator is kept, while a bare name with no separator comes back unchanged.
    EXPECT_STREQ(stripFileName(folder), "pics/level01/");
    char backslashes[] = "pics\\load1.GIF";
    EXPECT_STREQ(stripFileName(backslashes), "pics\\");
    char bare[] = "load1.GIF";
    EXPECT_STREQ(stripFileName(bare), "load1.GIF");

    EXPECT_EQ(hasPrefix("g_videomode 3", "g_video"), 1);
    EXPECT_EQ(hasPrefix("g_v", "g_video"), 0);
    EXPECT_EQ(hasPrefix(nullptr, "g"), 0);
    // A prefix longer than the string cannot match.
    EXPECT_EQ(hasPrefix("x", std::string(1024, 'x').c_str()), 0);

    char out[6];
    // Output is capped at 5 characters plus the terminator, and xoring with 0x20 turns these
    // capitals into lower case.
    EXPECT_STREQ(copyStringXor(out, sizeof out, "ABCDEFGH", 0x20), "abcde");
}

// A folder and a path under it meet with one separator.
TEST(FileName, JoinPath)
{
    // Exactly one separator is left where the two parts meet, and a backslash counts as one. When
    // neither side has a separator none is added, so "a" and "b" give "ab".
    struct Case {
        const char *head, *tail, *joined;
    } cases[] = {
        {"/game/", "/USRDIR/levels/", "/game/USRDIR/levels/"},
        {"/game/", "USRDIR/", "/game/USRDIR/"},
        {"/game", "/USRDIR/", "/game/USRDIR/"},
        {"C:\\game\\", "/pics/", "C:\\game\\pics/"},
        {"/game/", "", "/game/"},
        {"", "/USRDIR/", "/USRDIR/"},
        {"a", "b", "ab"},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(joinPath(out, sizeof out, c.head, c.tail), 1) << c.head << " + " << c.tail;
        EXPECT_STREQ(out, c.joined) << c.head << " + " << c.tail;
    }
    // A join that does not fit is refused and leaves the output as it was.
    char small[8] = "kept";
    // "/game/levels/" needs 13 characters, too many for 8 bytes.
    EXPECT_EQ(joinPath(small, sizeof small, "/game/", "/levels/"), 0);
    EXPECT_STREQ(small, "kept");
    EXPECT_EQ(joinPath(small, sizeof small, nullptr, "x"), 0);
    EXPECT_EQ(joinPath(nullptr, 4, "a", "b"), 0);
}

TEST(FileName, ParentComponentsAreFoundWhateverTheSeparator)
{
    // Only a ".." that forms a whole component counts, bounded by either separator kind or by the
    // ends of the string. Dots inside a name, "..." and "." do not count.
    struct Case {
        const char *path;
        int climbs;
    } cases[] = {
        {"..", 1},          {"../x", 1},       {"a/../b", 1},     {"a\\..\\b", 1},
        {"a/..", 1},        {"/abs/../x", 1},  {"a..b", 0},       {"...", 0},
        {"..a/b", 0},       {"a/b..", 0},      {"/abs/name", 0},  {"", 0},
        {"./x", 0},         {"a//b", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasParentComponent(c.path), c.climbs) << c.path;
    EXPECT_EQ(hasParentComponent(nullptr), 0);
}

// A name from data lands under its folder, folder parts and all; only a
// ".." component keeps it out.
TEST(FileName, NamesJoinUnderTheirFolderUnlessTheyClimb)
{
    // A leading slash on the name is dropped so that the folder's own slash serves, and any ".."
    // component refuses the whole name.
    struct Case {
        const char *name, *joined; // joined nullptr: refused
    } cases[] = {
        {"x", "/data/x"},           {"sub/x", "/data/sub/x"},    {"/sub/x", "/data/sub/x"},
        {"a..b", "/data/a..b"},     {"x..y/z", "/data/x..y/z"},  {"sub\\x", "/data/sub\\x"},
        {"..", nullptr},            {"../x", nullptr},           {"sub/../x", nullptr},
        {"sub\\..\\x", nullptr}, {"/..", nullptr},
    };
    for (const Case &c : cases) {
        char out[32] = "kept";
        EXPECT_EQ(joinNameUnder(out, sizeof out, "/data/", c.name), c.joined != nullptr ? 1 : 0) << c.name;
        EXPECT_STREQ(out, c.joined != nullptr ? c.joined : "kept") << c.name;
    }
    char small[8] = "kept";
    EXPECT_EQ(joinNameUnder(small, sizeof small, "/data/", "name"), 0);
    EXPECT_EQ(joinNameUnder(small, sizeof small, "/d/", nullptr), 0);
    EXPECT_STREQ(small, "kept");
    // With an extension, the last component's own gives way to it; a path
    // with no room for it is refused.
    const struct {
        const char *name, *joined;
    } extended[] = {
        {"x", "/data/x.txt"}, {"x.bin", "/data/x.txt"}, {"a.b/x", "/data/a.b/x.txt"}, {"a..b", "/data/a..txt"},
        {"../x", nullptr},
    };
    for (const auto &c : extended) {
        char out[32] = "kept";
        EXPECT_EQ(joinNameUnder(out, sizeof out, "/data/", c.name, ".txt"), c.joined != nullptr ? 1 : 0) << c.name;
        if (c.joined != nullptr) {
            EXPECT_STREQ(out, c.joined) << c.name;
        }
    }
    char tight[12];
    // "/data/name.txt" is 14 characters, more than 12 bytes can hold.
    EXPECT_EQ(joinNameUnder(tight, sizeof tight, "/data/", "name", ".txt"), 0);
}

class DirectoryTest : public FsTest {
protected:
    void SetUp() override
    {
        FsTest::SetUp();
        ASSERT_TRUE(getCurrentDir(saved_));
    }
    void TearDown() override
    {
        changeDir(saved_);
        FsTest::TearDown();
    }
    char saved_[1023];
};

std::vector<std::string> sortedNames;
// Records each name in the order the walk delivers it and returns 1 so the walk goes on.
int collectSorted(const char *name, const DirRecord *)
{
    sortedNames.emplace_back(name);
    return 1;
}

TEST_F(DirectoryTest, SortedWalkPutsFoldersFirstThenSignedByteOrder)
{
    std::string folder = makeFolder("walk", {{"b", {1}}, {"a", {1, 2}}, {"B", {}}, {"\xC3\xA9t\xC3\xA9", {}}, {"abc", {}}, {"abcd", {}}});
    makeDir((folder + "/z").c_str());
    sortedNames.clear();
    ASSERT_EQ(forEachFileSorted((folder + "/*.*").c_str(), collectSorted), 1);
    // "." and ".." come first, then folders, then files in signed byte order. Bytes above 0x7F
    // count as negative and sort before ASCII, capitals sort before lower case, and a prefix sorts
    // before its longer forms. The "*.*" pattern also matches names with no dot.
    const std::vector<std::string> expected = {".", "..", "z", "\xC3\xA9t\xC3\xA9", "B", "a", "abc", "abcd", "b"};
    EXPECT_EQ(sortedNames, expected);

    // Relative patterns walk the current directory.
    ASSERT_TRUE(changeDir(folder.c_str()));
    sortedNames.clear();
    // A pattern without a folder is matched in the current directory.
    ASSERT_EQ(forEachFileSorted("a*", collectSorted), 1);
    EXPECT_EQ(sortedNames, (std::vector<std::string>{"a", "abc", "abcd"}));
    // A pattern that matches nothing makes the walk return 0.
    EXPECT_EQ(forEachFileSorted("*.level", collectSorted), 0);
    EXPECT_EQ(forEachFileSorted(nullptr, collectSorted), 0);
}

std::vector<std::pair<std::string, DirRecord>> records;
int collectRecords(const char *name, const DirRecord *record)
{
    records.emplace_back(name, *record);
    return 1;
}

TEST_F(DirectoryTest, RecordsCarrySynthesisedAttributesAndSizes)
{
    std::string folder = makeFolder("attrs", {{"data.bin", std::vector<uint8_t>(1234, 7)}, {".hidden", {1}}, {"locked", {1, 2}}});
    makeDir((folder + "/sub").c_str());
    chmod((folder + "/locked").c_str(), 0444);
    records.clear();
    ASSERT_EQ(forEachFileSorted((folder + "/*").c_str(), collectRecords), 1);
    // The lookup returns attribute 0xFF for a name that was not recorded, so a missing entry fails
    // every attribute check.
    auto find = [](const std::string &name) {
        for (const auto &r : records)
            if (r.first == name)
                return r.second;
        return DirRecord{0xFF, 0};
    };
    EXPECT_EQ(find("data.bin").attributes, DIR_ARCHIVE);
    EXPECT_EQ(find("data.bin").size, 1234u);
    // Attributes are built from the entry: a regular file gets DIR_ARCHIVE, and a leading dot adds
    // DIR_HIDDEN.
    EXPECT_EQ(find(".hidden").attributes, DIR_ARCHIVE | DIR_HIDDEN);
    EXPECT_EQ(find("sub").attributes, DIR_FOLDER);
    // ".." is a folder but is not marked hidden despite its leading dot.
    EXPECT_EQ(find("..").attributes & (DIR_FOLDER | DIR_HIDDEN), DIR_FOLDER);
    // Running as root, the read-only bit may not be reported for a file without write permission,
    // so only the archive bit is checked then.
    if (geteuid() != 0)
        EXPECT_EQ(find("locked").attributes, DIR_ARCHIVE | DIR_READ_ONLY);
    else
        EXPECT_EQ(find("locked").attributes & DIR_ARCHIVE, DIR_ARCHIVE);
}

int stopAtOnce(const char *) { return 0; }
int plainCount;
int countPlain(const char *)
{
    ++plainCount;
    return 1;
}

TEST_F(DirectoryTest, WalksStopWhenTheCallbackSaysSoAndKeepTheFirstEntries)
{
    ASSERT_TRUE(initFs(16, 1, 16, 0, 12));
    std::string folder = dir_.file("many");
    makeDir(folder.c_str());
    for (int i = 0; i < 40; ++i)
        testsupport::writeFile(folder + "/file" + std::to_string(i) + ".txt", "x");
    plainCount = 0;
    EXPECT_EQ(forEachFile((folder + "/*.txt").c_str(), countPlain), 1);
    EXPECT_EQ(plainCount, 40);
    // The walk still returns 1 when the callback stops it at the first entry.
    EXPECT_EQ(forEachFile((folder + "/*.txt").c_str(), stopAtOnce), 1);
    EXPECT_EQ(forEachFile((folder + "/*.none").c_str(), countPlain), 0);

    // Only the first 16 entries fit the scan tables; names are cut to 11.
    testsupport::writeFile(folder + "/a-very-long-file-name", "x");
    sortedNames.clear();
    ASSERT_EQ(forEachFileSorted((folder + "/*.*").c_str(), collectSorted), 1);
    // 41 files plus "." and ".." are present, but only 16 entries are kept.
    EXPECT_EQ(sortedNames.size(), 16u);
    for (const std::string &name : sortedNames)
        EXPECT_LE(name.size(), 11u);
    // The two dot entries are removed before the order check so that only the file names are
    // compared.
    std::erase(sortedNames, ".");
    std::erase(sortedNames, "..");
    EXPECT_TRUE(std::is_sorted(sortedNames.begin(), sortedNames.end()));
}

std::vector<std::string> listed;
int collectListed(const char *name)
{
    listed.emplace_back(name);
    return 1;
}

TEST_F(DirectoryTest, NameListKeepsTheFirstEntriesSortsAndEmpties)
{
    // 1025 names are added, from n1024 down to n0, so the last one added, n0, finds the list full.
    for (int i = 1024; i >= 0; --i)
        nameListAdd(("n" + std::to_string(i)).c_str());
    nameListAdd(nullptr);
    nameListSort();
    listed.clear();
    nameListForEach(collectListed);
    ASSERT_EQ(listed.size(), 1024u);
    // The sort is by string, so "n1" comes before "n10".
    EXPECT_EQ(listed.front(), "n1");
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "n0"), 0);

    nameListAdd("only");
    // A pass over the list empties it even when the callback stops at the first name.
    nameListForEach(stopAtOnce);
    listed.clear();
    nameListForEach(collectListed);
    EXPECT_TRUE(listed.empty());
}

TEST_F(DirectoryTest, PlainFileTestsAndOsWrappers)
{
    std::string file = writeBytes("sized.bin", std::vector<uint8_t>(5000, 1));
    EXPECT_EQ(fileExists(file.c_str()), 1);
    // A directory is not reported as an existing file.
    EXPECT_EQ(fileExists(dir_.path().c_str()), 0);
    EXPECT_EQ(fileExists(dir_.file("missing").c_str()), 0);
    EXPECT_EQ(fileExists(nullptr), 0);
    EXPECT_EQ(getFileSize(file.c_str()), 5000u);
    EXPECT_EQ(getFileSize(dir_.file("missing").c_str()), 0u);
    // The size call also takes a wildcard pattern and reports the matching file.
    EXPECT_EQ(getFileSize(dir_.file("size*.bin").c_str()), 5000u);

    std::string deep = dir_.file("one");
    ASSERT_EQ(makeDir(deep.c_str()), 1);
    ASSERT_EQ(makeDir((deep + "/two").c_str()), 1);
    ASSERT_EQ(changeDir((deep + "/two").c_str()), 1);
    char cwd[1023];
    ASSERT_EQ(getCurrentDir(cwd), 1);
    char real[1023];
    ASSERT_NE(realpath((deep + "/two").c_str(), real), nullptr);
    // getCurrentDir returns the resolved path with a trailing slash.
    EXPECT_EQ(std::string(cwd), std::string(real) + "/");
    EXPECT_EQ(getCurrentDir(nullptr), 0);
    EXPECT_EQ(changeDir(nullptr), 0);
    EXPECT_EQ(changeDir(dir_.file("missing").c_str()), 0);

    std::string copy = dir_.file("copy.bin");
    EXPECT_NE(copyFile(copy.c_str(), file.c_str()), 0);
    EXPECT_EQ(testsupport::readFile(copy), testsupport::readFile(file));
    // Copying a file onto itself fails and leaves its 5000 bytes intact.
    EXPECT_EQ(copyFile(file.c_str(), file.c_str()), 0);
    EXPECT_EQ(getFileSize(file.c_str()), 5000u);
    // deleteFile returns non-zero on success, whereas removeDir and makeDir return 1.
    EXPECT_NE(deleteFile(copy.c_str()), 0);
    EXPECT_EQ(fileExists(copy.c_str()), 0);
    EXPECT_EQ(removeDir((deep + "/two").c_str()), 1);
    EXPECT_EQ(removeDir(dir_.file("missing").c_str()), 0);
}

} // namespace
