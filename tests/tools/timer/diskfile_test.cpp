/*
 * Exercises the disk file layer: opens with creation and sharing modes, the mapping of errno to
 * Windows-style codes and then to file error codes with their texts, reads and writes with a
 * position stack, memory images, byte-range locks, mapped views, whole-file and text-file helpers,
 * and path and temporary-name routines. The fixture swaps the library's sleep function for one
 * that records each requested delay, so retry loops finish at once and their sleeps can be
 * compared with expected lists. Cases that must end the process or change process limits run
 * through runInChild, so the test process itself survives. Each fixture owns a TempDir that holds
 * the files its test creates.
 */
#include "tools/timer/diskfile.h"
#include "tools/timer/system.h"
#include "tools/timer/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Delays requested through setSleepFunction during the current test, in milliseconds; cleared in
// SetUp and before each retry case so one case's sleeps do not leak into the next.
std::vector<uint32_t> sleeps;
void recordSleep(uint32_t ms)
{
    sleeps.push_back(ms);
}

class DiskFileTest : public ::testing::Test {
protected:
    // Installs the recorder before any file call so lock-retry loops never really wait.
    void SetUp() override
    {
        sleeps.clear();
        setSleepFunction(recordSleep);
    }
    void TearDown() override { setSleepFunction(nullptr); }
    TempDir dir;
};

// Copies exactly length bytes, so embedded NUL bytes survive and an empty DynString compares equal
// to "".
std::string str(const DynString &s)
{
    return std::string(stringText(&s), (size_t)s.length);
}

TEST(FileErrorTest, TextsByCode)
{
    const char *texts[] = {
        "The file was successfully opened.", "An unknown error occurred.", "The filename is invalid.",
        "The file was not found.", "The directory does not exist.", "The file is locked by another application.",
        "Failed to read the file into memory.", "Failed to write data to the file.", "Too many files are already open.",
        "An invalid parameter was used.", "The file already exists.", "Too many indexed files exist.", "Access denied.",
        "The file's Read-Only attribute is set.", "The file's contents are corrupted.", "Deletion failed.",
        "The file is too large to load into memory.",
    };
    // Codes 0 through 16 each have their own text; a code outside that range, such as 17 or -1,
    // gets the unknown-error text that code 1 also uses.
    for (int code = 0; code <= 16; code++)
        EXPECT_STREQ(fileErrorText(code), texts[code]) << code;
    EXPECT_STREQ(fileErrorText(17), "An unknown error occurred.");
    EXPECT_STREQ(fileErrorText(-1), "An unknown error occurred.");
}

TEST_F(DiskFileTest, ErrnoAndWindowsErrorTables)
{
    // The parent directory of missingDir does not exist, which is what turns ENOENT into the
    // no-directory codes rather than not-found.
    std::string missingDir = dir.file("none/x.txt");
    std::string missingFile = dir.file("x.txt");
    struct Case {
        int error;
        const std::string *path;
        int windowsError;
        int fileError;
    } cases[] = {
        {ENOENT, &missingFile, 2, kFileNotFound},
        {ENOENT, &missingDir, 3, kFileNoDirectory},
        {ENOTDIR, &missingFile, 3, kFileNoDirectory},
        {EMFILE, &missingFile, 4, kFileTooManyOpen},
        {ENFILE, &missingFile, 4, kFileTooManyOpen},
        {EACCES, &missingFile, 5, kFileAccessDenied},
        {EISDIR, &missingFile, 5, kFileAccessDenied},
        {EWOULDBLOCK, &missingFile, 32, kFileLocked},
        {EEXIST, &missingFile, 80, kFileExists},
        {EINVAL, &missingFile, 87, kFileBadParameter},
        {ENAMETOOLONG, &missingFile, 123, kFileBadName},
        {EIO, &missingFile, 31, kFileUnknownError},
    };
    // Each errno is mapped twice: first to a Windows-style number, which for ENOENT depends on
    // whether the path's directory exists, then to the file error code with writing requested.
    for (const Case &c : cases) {
        int windowsError = windowsErrorFromErrno(c.error, c.path->c_str());
        EXPECT_EQ(windowsError, c.windowsError) << strerror(c.error);
        EXPECT_EQ(fileErrorFromWindows(windowsError, true, c.path->c_str()), c.fileError) << strerror(c.error);
    }
    // Access denied on a file nobody may write is the read-only case when writing was asked.
    std::string readOnly = dir.file("ro.txt");
    ASSERT_TRUE(writeFile(readOnly, "1"));
    // With mode 0444 nobody may write, so access denied is reported as read-only only when the
    // caller asked for write access.
    chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(fileErrorFromWindows(5, true, readOnly.c_str()), kFileReadOnly);
    EXPECT_EQ(fileErrorFromWindows(5, false, readOnly.c_str()), kFileAccessDenied);
}

TEST_F(DiskFileTest, OpenFailuresGiveTheirCodes)
{
    ASSERT_TRUE(writeFile(dir.file("exists.txt"), "abc"));
    struct Case {
        std::string path;
        uint32_t mode;
        int code;
    } cases[] = {
        {dir.file("absent.txt"), kOpenExisting, kFileNotFound},
        {dir.file("missing/absent.txt"), kOpenAlways, kFileNoDirectory},
        {dir.file("missing/absent.txt"), kOpenExisting, kFileNoDirectory},
        {"", kOpenAlways, kFileBadName},
        {dir.file("exists.txt"), kCreateNew, kFileExists},
        {dir.path(), kOpenExisting, kFileAccessDenied},
        {dir.file("exists.txt") + "/below", kOpenAlways, kFileNoDirectory},
    };
    // Every failed open leaves the handle at -1 and readable false but still records the requested
    // path, so messages can name it.
    for (const Case &c : cases) {
        DiskFile file;
        EXPECT_EQ(fileOpen(&file, c.path.c_str(), c.mode, kAttributeNormal), c.code) << c.path;
        EXPECT_EQ(file.handle, -1);
        EXPECT_EQ(str(file.path), c.path);
        EXPECT_FALSE(file.readable);
    }
    // None of these failures is a sharing conflict, so no retry sleeps happen.
    EXPECT_TRUE(sleeps.empty());
    DiskFile file;
    // Without kOpenRequired in the mode, the required open returns the code and stores its text in
    // errorText instead of ending the program.
    EXPECT_EQ(fileOpenRequired(&file, dir.file("absent.txt").c_str(), kOpenExisting, kAttributeNormal), kFileNotFound);
    EXPECT_EQ(str(file.errorText), "The file was not found.");
}

TEST_F(DiskFileTest, RequiredOpenFailureEndsTheProgram)
{
    std::string path = dir.file("absent.txt");
    // kOpenRequired makes the failure fatal, so it runs in a child, which must exit with status 1
    // after printing the message with CRLF line breaks, the path and the error text.
    timertest::ChildResult r = timertest::runInChild([&] {
        DiskFile file;
        fileOpenRequired(&file, path.c_str(), kOpenExisting | kOpenRequired, kAttributeNormal);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "\r\nFailed to open required file:\r\n" + path + "\r\n\r\nThe file was not found.\r\n");
}

TEST_F(DiskFileTest, LockContentionRetries)
{
    std::string path = dir.file("held.txt");
    ASSERT_TRUE(writeFile(path, "12"));
    // A separate descriptor holds an exclusive flock for the whole loop, so every open below meets
    // a held lock.
    int holder = open(path.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {kOpenAlways, {100, 100, 100, 100, 100}}, // six attempts
        {kOpenAlways | kNoSharingRetry, {}},
        {kOpenAlways | kRetryOnce, {150, 100, 100}}, // four attempts
        {kOpenExisting | kNoWriteAccess | kShareRead, {100, 100, 100, 100, 100}},
    };
    // Worked counts: the default mode sleeps 100 ms five times, six attempts in all; kRetryOnce
    // sleeps 150 then 100 twice, four attempts; kNoSharingRetry gives up at once; a shared
    // read-only open is refused by the exclusive lock just the same.
    for (const Case &c : cases) {
        sleeps.clear();
        DiskFile file;
        EXPECT_EQ(fileOpen(&file, path.c_str(), c.mode, kAttributeNormal), kFileLocked) << c.mode;
        EXPECT_EQ(sleeps, c.sleeps) << c.mode;
    }
    // Once the holder is closed the same open succeeds, and open-always leaves the existing two
    // bytes untouched.
    close(holder);
    DiskFile file;
    EXPECT_EQ(fileOpen(&file, path.c_str(), kOpenAlways, kAttributeNormal), kFileOk);
    EXPECT_EQ(readFile(path), "12");
}

TEST_F(DiskFileTest, SharingModesBetweenOpens)
{
    std::string path = dir.file("shared.txt");
    ASSERT_TRUE(writeFile(path, "abc"));
    const uint32_t reader = kOpenExisting | kNoWriteAccess | kShareRead; // others may read and write
    DiskFile first, second, writer;
    ASSERT_EQ(fileOpen(&first, path.c_str(), reader, kAttributeNormal), kFileOk);
    // Two readers that share read access can hold the file together.
    EXPECT_EQ(fileOpen(&second, path.c_str(), reader, kAttributeNormal), kFileOk);
    // A create-always writer conflicts with the open readers and, with kNoSharingRetry, fails
    // without sleeping.
    EXPECT_EQ(fileOpen(&writer, path.c_str(), kCreateAlways | kNoSharingRetry, kAttributeNormal), kFileLocked);
    EXPECT_EQ(readFile(path), "abc"); // a refused create-always truncates nothing
    fileClose(&first);
    fileClose(&second);
    // After both readers close, the writer gets the file, and its unshared handle now keeps out a
    // later reader.
    EXPECT_EQ(fileOpen(&writer, path.c_str(), kCreateAlways, kAttributeNormal), kFileOk);
    EXPECT_EQ(fileOpen(&first, path.c_str(), reader | kNoSharingRetry, kAttributeNormal), kFileLocked);
}

TEST_F(DiskFileTest, ReadWriteSeekAndErrorTexts)
{
    std::string path = dir.file("rw.bin");
    DiskFile file;
    ASSERT_EQ(fileOpen(&file, path.c_str(), kCreateAlways, kAttributeNormal), kFileOk);
    // Writing zero bytes succeeds as a no-op, while a negative size fails and sets errorText.
    EXPECT_TRUE(file.write("hello world", 11));
    EXPECT_TRUE(file.write("x", 0));
    EXPECT_FALSE(file.write("x", -1));
    EXPECT_EQ(str(file.errorText), "Illegal block size");
    EXPECT_EQ(fileSize(&file), 11);
    EXPECT_EQ(file.tell(), 11);
    // Position 11 equals the file size, so it is not a valid position to read from; after seeking
    // to 6 it is.
    EXPECT_FALSE(file.isValidPosition());
    EXPECT_TRUE(file.seek(6));
    EXPECT_TRUE(file.isValidPosition());
    // peekByte returns the byte at the position without moving it.
    EXPECT_EQ(file.peekByte(), 'w');
    EXPECT_EQ(file.tell(), 6);
    char buffer[8] = {};
    EXPECT_TRUE(file.read(buffer, 5));
    EXPECT_STREQ(buffer, "world");
    // At the end of file, reads fail with distinct texts for a short read, a negative size and a
    // null buffer, while a zero-byte read still succeeds.
    EXPECT_FALSE(file.read(buffer, 1));
    EXPECT_EQ(str(file.errorText), "Read past end of file");
    EXPECT_FALSE(file.read(buffer, -3));
    EXPECT_EQ(str(file.errorText), "Illegal block size -3");
    EXPECT_FALSE(file.read(nullptr, 3));
    EXPECT_EQ(str(file.errorText), "read(NULL)");
    EXPECT_TRUE(file.read(buffer, 0));

    // Popping an empty position stack returns INT32_MIN and leaves the position at 11.
    EXPECT_EQ(filePopPosition(&file), INT32_MIN);
    EXPECT_EQ(file.tell(), 11);
    EXPECT_TRUE(file.seek(2));
    // Push saves the current position 2, returns it and moves to the end; pop then returns 2 and
    // restores it.
    EXPECT_EQ(filePushPositionToEnd(&file), 2);
    EXPECT_EQ(file.tell(), 11);
    EXPECT_EQ(filePopPosition(&file), 2);
    EXPECT_EQ(file.tell(), 2);
    // fileReadAt reads bytes 4..6 of "hello world" without moving the position, and fileWriteAtEnd
    // appends "!" the same way, so the position stays 2.
    EXPECT_TRUE(fileReadAt(&file, 4, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "o w");
    EXPECT_EQ(file.tell(), 2);
    EXPECT_TRUE(fileWriteAtEnd(&file, "!"));
    EXPECT_EQ(file.tell(), 2);
    // Skipping 3 from 2 leaves the position at 5, so truncating there cuts "hello world!" to
    // "hello".
    EXPECT_TRUE(file.skip(3));
    EXPECT_TRUE(fileTruncateHere(&file));
    EXPECT_EQ(fileSize(&file), 5);
    EXPECT_FALSE(fileEndsWithLineBreak(&file));
    fileClose(&file);
    EXPECT_EQ(readFile(path), "hello");
    // After close, tell and fileSize both report -1, and reads fail as if no access had been
    // granted.
    EXPECT_EQ(file.tell(), -1);
    EXPECT_EQ(fileSize(&file), -1);
    EXPECT_FALSE(file.read(buffer, 1));
    EXPECT_EQ(str(file.errorText), "Read access denied"); // closed: no access granted
    // A closed file reports true here, unlike the open file above whose last byte was 'o'.
    EXPECT_TRUE(fileEndsWithLineBreak(&file));

    // The same DiskFile is reopened without an explicit close; kNoWriteAccess refuses writes and
    // truncation, kNoReadAccess refuses reads.
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kNoWriteAccess, kAttributeNormal), kFileOk);
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_EQ(str(file.errorText), "Write access denied");
    EXPECT_FALSE(fileTruncateHere(&file));
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kNoReadAccess, kAttributeNormal), kFileOk);
    EXPECT_FALSE(file.read(buffer, 1));
    EXPECT_EQ(str(file.errorText), "Read access denied");
}

TEST_F(DiskFileTest, AppendAndCloseAfterOpen)
{
    std::string path = dir.file("append.txt");
    ASSERT_TRUE(writeFile(path, "ab"));
    DiskFile file;
    // kAppend places the position at the current end, 2, so the write extends the file.
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kAppend, kAttributeNormal), kFileOk);
    EXPECT_EQ(file.tell(), 2);
    EXPECT_TRUE(file.write("cd", 2));
    // kCloseAfterOpen reports success but leaves no handle, and the appended bytes are on disk by
    // the time readFile runs.
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kCloseAfterOpen, kAttributeNormal), kFileOk);
    EXPECT_EQ(file.handle, -1);
    EXPECT_EQ(readFile(path), "abcd");
}

TEST_F(DiskFileTest, MemoryImageIsWrittenBackAtClose)
{
    std::string path = dir.file("image.txt");
    ASSERT_TRUE(writeFile(path, "0123456789"));
    DiskFile file;
    // kMemoryImage loads the contents into memory; reads, writes and truncation act on the image
    // and the disk file stays unchanged until close.
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kMemoryImage, kAttributeNormal), kFileOk);
    EXPECT_TRUE(file.memoryImage);
    char buffer[8] = {};
    EXPECT_TRUE(file.read(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_TRUE(file.write("ab", 2));
    EXPECT_EQ(readFile(path), "0123456789"); // not yet
    // Worked trace: after the 3-byte read, "ab" overwrites bytes 3..4 giving "012ab56789",
    // appending "XY" makes 12 bytes, and truncating at 4 leaves "012a" for close to write back.
    EXPECT_TRUE(fileSeekFromEnd(&file, 0));
    EXPECT_TRUE(file.write("XY", 2));
    EXPECT_EQ(fileSize(&file), 12);
    EXPECT_TRUE(file.seek(4));
    EXPECT_TRUE(fileTruncateHere(&file));
    fileClose(&file);
    EXPECT_EQ(readFile(path), "012a");
    // Close also clears memoryImage.
    EXPECT_FALSE(file.memoryImage);

    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kMemoryImage, kAttributeNormal), kFileOk);
    // The reopened image holds only four bytes, so a five-byte read fails; since the image was not
    // changed, close writes nothing back.
    EXPECT_FALSE(file.read(buffer, 5));
    EXPECT_EQ(str(file.errorText), "Read past end of file");
    fileClose(&file);
    EXPECT_EQ(readFile(path), "012a"); // unchanged image: nothing written
}

TEST_F(DiskFileTest, LockedRangeBlocksOtherOpenersUntilReleased)
{
    std::string path = dir.file("locked.bin");
    ASSERT_TRUE(writeFile(path, "0123456789abcdefghij"));
    // Both handles share reading and writing, so only range locks, not sharing modes, can keep
    // them apart.
    const uint32_t shared = kOpenExisting | kShareRead | kShareWrite;
    DiskFile owner, other;
    ASSERT_EQ(fileOpen(&owner, path.c_str(), shared, kAttributeNormal), kFileOk);
    ASSERT_EQ(fileOpen(&other, path.c_str(), shared, kAttributeNormal), kFileOk);

    // A zero-length range is rejected, and a range overlapping one the same handle already holds
    // is refused with its own text: 8..11 overlaps 4..9.
    EXPECT_FALSE(fileLockRange(&owner, 4, 0));
    EXPECT_EQ(str(owner.errorText), "Illegal lock range");
    ASSERT_TRUE(fileLockRange(&owner, 4, 6)); // bytes 4..9
    EXPECT_FALSE(fileLockRange(&owner, 8, 4));
    EXPECT_EQ(str(owner.errorText), "The range is already locked");
    // Bytes 12..13 touch neither held range, so owner ends up with two entries in lockedRanges.
    ASSERT_TRUE(fileLockRange(&owner, 12, 2));
    EXPECT_EQ(owner.lockedRanges.count(), 2);

    // The second opener is kept out of the locked bytes only.
    EXPECT_FALSE(fileLockRange(&other, 9, 3));
    EXPECT_EQ(str(other.errorText), "The file is locked by another application.");
    char buffer[4] = {};
    // Reads and writes that touch bytes 6..7 inside owner's range fail for the other handle, while
    // bytes 0..3 outside it read normally.
    EXPECT_TRUE(other.seek(6));
    EXPECT_FALSE(other.read(buffer, 2));
    EXPECT_EQ(str(other.errorText), "The file is locked by another application.");
    EXPECT_TRUE(other.seek(6));
    EXPECT_FALSE(other.write("xx", 2));
    EXPECT_TRUE(other.seek(0));
    EXPECT_TRUE(other.read(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Bytes 10..11 lie in the gap between owner's ranges, so the other handle can lock them.
    EXPECT_TRUE(fileLockRange(&other, 10, 2));
    // The owner reads and writes its own range.
    EXPECT_TRUE(owner.seek(4));
    EXPECT_TRUE(owner.write("XY", 2));

    // Another process meets the same lock.
    timertest::ChildResult child = timertest::runInChild([&] {
        DiskFile elsewhere;
        // A return of -1 marks a failed open, so 0 means the open worked and only the lock on byte
        // 5 was refused.
        if (fileOpen(&elsewhere, path.c_str(), shared, kAttributeNormal) != kFileOk)
            return -1;
        return fileLockRange(&elsewhere, 5, 1) ? 1 : 0;
    });
    // returned is checked first because value only means something when the child's function came
    // back normally.
    ASSERT_TRUE(child.returned);
    EXPECT_EQ(child.value, 0);

    // fileUnlockAll returns how many ranges it released: 2 the first time, 0 once the list is
    // empty.
    EXPECT_EQ(fileUnlockAll(&owner), 2);
    EXPECT_EQ(owner.lockedRanges.count(), 0);
    EXPECT_EQ(fileUnlockAll(&owner), 0);
    // With owner's locks gone, the other handle sees owner's "XY" at 4 and can lock bytes 4..9
    // itself.
    EXPECT_TRUE(other.seek(4));
    EXPECT_TRUE(other.read(buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "XY");
    EXPECT_TRUE(fileLockRange(&other, 4, 6));

    // Closing the holder releases its ranges too.
    fileClose(&other);
    // Locking all 20 bytes succeeds only because closing other dropped its 10..11 and 4..9 locks;
    // the closed handle then fails with "File not open".
    EXPECT_TRUE(fileLockRange(&owner, 0, 20));
    EXPECT_FALSE(fileLockRange(&other, 0, 1));
    EXPECT_EQ(str(other.errorText), "File not open");
}

TEST_F(DiskFileTest, MappedViewsReadAndWriteTheFile)
{
    std::string path = dir.file("mapped.bin");
    std::string content;
    // 10000 bytes of repeating lowercase letters, larger than one page, so a view can start inside
    // a page.
    for (int i = 0; i < 10000; i++)
        content.push_back((char)('a' + i % 26));
    ASSERT_TRUE(writeFile(path, content));

    DiskFile file;
    // Before open, a view returns nullptr and creating a mapping fails with "File not open".
    EXPECT_EQ(fileMapView(&file, 0, 0), nullptr);
    EXPECT_FALSE(fileCreateMapping(&file, 0, false));
    EXPECT_EQ(str(file.errorText), "File not open");
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kNoWriteAccess, kAttributeNormal), kFileOk);
    // A writable mapping needs write access, and a read-only mapping can not exceed the 10000-byte
    // file; size 0 maps the whole file.
    EXPECT_FALSE(fileCreateMapping(&file, 0, true));
    EXPECT_EQ(str(file.errorText), "Write access denied");
    EXPECT_FALSE(fileCreateMapping(&file, 20000, false));
    ASSERT_TRUE(fileCreateMapping(&file, 0, false));
    EXPECT_EQ(file.mappingSize, 10000);
    // A view at an offset inside a page reads the file's bytes there.
    const uint8_t *view = fileMapView(&file, 5000, 100);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string((const char *)view, 100), content.substr(5000, 100));
    // A view length of 0 runs to the end of the mapping, here the last 10 bytes; 9990 plus 11
    // passes the end and an offset of -1 is refused, both with the same text.
    view = fileMapView(&file, 9990, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string((const char *)view, 10), content.substr(9990));
    EXPECT_EQ(fileMapView(&file, 9990, 11), nullptr);
    EXPECT_EQ(fileMapView(&file, -1, 1), nullptr);
    EXPECT_EQ(str(file.errorText), "The view lies outside the mapping");
    // Close unmaps and resets mappedView and mappingSize.
    fileClose(&file);
    EXPECT_EQ(file.mappedView, nullptr);
    EXPECT_EQ(file.mappingSize, 0);

    // A writable mapping grows the file and its view writes through.
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting, kAttributeNormal), kFileOk);
    // A writable mapping of 12000 bytes extends the 10000-byte file, and bytes copied through the
    // view are on disk when it is read after close.
    ASSERT_TRUE(fileCreateMapping(&file, 12000, true));
    EXPECT_EQ(fileSize(&file), 12000);
    uint8_t *out = fileMapView(&file, 11996, 4);
    ASSERT_NE(out, nullptr);
    memcpy(out, "TAIL", 4);
    EXPECT_TRUE(file.seek(100));
    EXPECT_FALSE(fileTruncateHere(&file)); // not under a mapping
    fileClose(&file);
    std::string after = readFile(path);
    ASSERT_EQ(after.size(), 12000u);
    EXPECT_EQ(after.substr(0, 10000), content);
    EXPECT_EQ(after.substr(11996), "TAIL");

    // Nothing to map: an empty file, or one held as a memory image.
    std::string empty = dir.file("empty.bin");
    ASSERT_TRUE(writeFile(empty, ""));
    ASSERT_EQ(fileOpen(&file, empty.c_str(), kOpenExisting, kAttributeNormal), kFileOk);
    // Size 0 on an empty file leaves nothing to map, and a memory-image open refuses a mapping as
    // well.
    EXPECT_FALSE(fileCreateMapping(&file, 0, false));
    ASSERT_EQ(fileOpen(&file, path.c_str(), kOpenExisting | kMemoryImage, kAttributeNormal), kFileOk);
    EXPECT_FALSE(fileCreateMapping(&file, 0, false));
}

TEST(MemoryFileTest, ReadsWritesAndShortReads)
{
    MemoryFile m;
    EXPECT_TRUE(m.write("abcdef", 6));
    EXPECT_EQ(m.tell(), 6);
    EXPECT_TRUE(m.seek(4));
    EXPECT_TRUE(m.write("XYZ", 3)); // overwrites and extends
    EXPECT_EQ(str(m.content), "abcdXYZ");
    // Seeking to 8 fails because the content is only 7 bytes long.
    EXPECT_FALSE(m.seek(8));
    EXPECT_TRUE(m.seek(5));
    // A short read fails but still copies the two bytes left, zero-fills the rest of the buffer
    // and moves to the end at 7.
    char buffer[5] = {'?', '?', '?', '?', '?'};
    EXPECT_FALSE(m.read(buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), std::string("YZ\0\0\0", 5));
    EXPECT_EQ(m.tell(), 7);
    EXPECT_FALSE(m.isValidPosition());
    // At the end, peekByte returns 0 rather than failing.
    EXPECT_EQ(m.peekByte(), 0);
    // Skipping back 7 reaches 0; one more step before the start fails and the position stays at 0.
    EXPECT_TRUE(m.skip(-7));
    EXPECT_FALSE(m.skip(-1));
    EXPECT_EQ(m.peekByte(), 'a');
    EXPECT_TRUE(m.read(buffer, 0));
    EXPECT_FALSE(m.read(buffer, -1));
    EXPECT_FALSE(m.read(nullptr, 1));
    EXPECT_TRUE(m.seek(3));
    // truncate cuts the content at the position, 3, and reset frees the buffer and returns the
    // position to 0.
    m.truncate();
    EXPECT_EQ(str(m.content), "abc");
    m.reset();
    EXPECT_EQ(m.content.data, nullptr);
    EXPECT_EQ(m.tell(), 0);
}

TEST_F(DiskFileTest, WriteTextFileStartsANewLineOnlyWhenNeeded)
{
    struct Case {
        const char *before; // nullptr: no file
        const char *after;
    } cases[] = {
        {"12", "12\r\n34"}, {"12\n", "12\n34"}, {"12\r", "12\r34"}, {"", "34"}, {nullptr, "34"},
    };
    // With kTextAppendLine a CRLF goes before the new text only when the file exists, is not empty
    // and does not already end in CR or LF.
    for (const Case &c : cases) {
        std::string path = dir.file("text.txt");
        // The file is removed each round so the nullptr case really starts with no file.
        unlink(path.c_str());
        if (c.before) {
            ASSERT_TRUE(writeFile(path, c.before));
        }
        EXPECT_TRUE(writeTextFile(path.c_str(), "34", kTextAppendLine));
        EXPECT_EQ(readFile(path), c.after);
    }
    std::string path = dir.file("plain.txt");
    // Without flags each text is appended with no separator.
    EXPECT_TRUE(writeTextFile(path.c_str(), "a", 0));
    EXPECT_TRUE(writeTextFile(path.c_str(), "b", 0));
    EXPECT_EQ(readFile(path), "ab");
    // Each of these fails: kTextMustExist on a missing file, an empty name, and a missing
    // directory.
    EXPECT_FALSE(writeTextFile(dir.file("absent.txt").c_str(), "a", kTextMustExist));
    EXPECT_FALSE(writeTextFile("", "a", 0));
    EXPECT_FALSE(writeTextFile(dir.file("no/dir.txt").c_str(), "a", 0));
    EXPECT_TRUE(sleeps.empty()); // a failed open is not retried
    // A null text with kTextAppendLine writes only the line break, since "ab" does not end in one.
    EXPECT_TRUE(writeTextFile(path.c_str(), nullptr, kTextAppendLine));
    EXPECT_EQ(readFile(path), "ab\r\n");
}

TEST_F(DiskFileTest, WriteTextFileRetriesFailedWrites)
{
    std::string path = dir.file("full.txt");
    struct Case {
        unsigned flags;
        size_t attempts;
    } cases[] = {{kTextAppendLine, 10}, {kTextAppendLine | kTextNoRetry, 0}};
    // The default retries a failed write after each of 10 sleeps; kTextNoRetry gives up after the
    // first failure without sleeping.
    for (const Case &c : cases) {
        // Runs in a child because the zero file-size limit and the ignored SIGXFSZ apply to the
        // whole process; ignoring the signal makes writes fail with EFBIG instead of killing the
        // child.
        timertest::ChildResult r = timertest::runInChild([&] {
            // Every write fails: the file size limit is 0 bytes.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {0, 0};
            setrlimit(RLIMIT_FSIZE, &limit);
            sleeps.clear();
            bool ok = writeTextFile(path.c_str(), "123", c.flags);
            // Packs the result into one int as sleeps times 1000 plus the last system error, so 10
            // retries give 10 * 1000 + EFBIG; -1 means the write succeeded.
            return ok ? -1 : (int)sleeps.size() * 1000 + lastSystemError();
        });
        ASSERT_TRUE(r.returned);
        EXPECT_EQ(r.value / 1000, (int)c.attempts);
        EXPECT_EQ(r.value % 1000, EFBIG);
    }
}

TEST_F(DiskFileTest, WholeFileRoutines)
{
    std::string path = dir.file("whole.bin");
    const char data[] = {'a', 0, 'b', '\r', '\n'};
    // Binary data with an embedded NUL and a CRLF round-trips byte for byte; kWholeText as the
    // length takes the text up to its NUL.
    EXPECT_EQ(writeWholeFile(path.c_str(), data, 5), kFileOk);
    DynString text;
    EXPECT_EQ(readWholeFile(path.c_str(), &text), kFileOk);
    EXPECT_EQ(str(text), std::string(data, 5));
    EXPECT_EQ(writeWholeFile(path.c_str(), "xyz", kWholeText), kFileOk);
    EXPECT_EQ(readFile(path), "xyz");
    DynString empty;
    // Writing an empty string leaves an empty file, which reads back with length 0.
    EXPECT_EQ(writeStringToFile(path.c_str(), &empty), kFileOk);
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(readWholeFile(path.c_str(), &text), kFileOk);
    EXPECT_EQ(text.length, 0);
    EXPECT_EQ(writeWholeFile("", "x", 1), kFileBadName);
    EXPECT_EQ(writeWholeFile(dir.file("no/dir.bin").c_str(), "x", 1), kFileNoDirectory);

    // A failed read clears the stale output string, leaving no buffer.
    stringAssignText(&text, "stale");
    EXPECT_EQ(readWholeFile(dir.file("absent.bin").c_str(), &text), kFileNotFound);
    EXPECT_EQ(text.data, nullptr);
    EXPECT_EQ(readWholeFile("", &text), kFileBadName);
    // A directory path reads as access denied.
    EXPECT_EQ(readWholeFile(dir.path().c_str(), &text), kFileAccessDenied);
}

TEST_F(DiskFileTest, TemporaryPathKinds)
{
    // TMPDIR points at the test directory so tempDirectory and each temp name land there; it is
    // unset at the end.
    setenv("TMPDIR", dir.path().c_str(), 1);
    DynString temp = tempDirectory();
    EXPECT_EQ(str(temp), dir.path());
    std::string sub = dir.file("sub");
    mkdir(sub.c_str(), 0755);
    struct Case {
        uint32_t kind;
        std::string path;
        std::string expectedDirectory;
    } cases[] = {
        {kPathNewTemp, "", dir.path()},
        {kPathNewTempIn, sub, sub},
        {kPathNewTempBeside, sub + "/ignored.txt", sub},
    };
    // Each temp kind takes its directory from a different source: the temp directory, the given
    // directory, or the directory of the given file; the generated name starts with "KQT" and the
    // file accepts a write.
    for (const Case &c : cases) {
        DiskFile file;
        ASSERT_EQ(fileOpen(&file, c.path.c_str(), c.kind | kOpenExisting, kAttributeNormal), kFileOk) << c.kind;
        std::string opened = str(file.path);
        DynString directory = directoryOfPath(opened.c_str());
        EXPECT_EQ(str(directory), c.expectedDirectory);
        EXPECT_EQ(opened.substr(c.expectedDirectory.size() + 1, 3), "KQT");
        EXPECT_TRUE(file.write("t", 1));
    }
    DiskFile file;
    // kPathInTemp places the given bare name inside the temp directory.
    EXPECT_EQ(fileOpen(&file, "named.txt", kPathInTemp, kAttributeNormal), kFileOk);
    EXPECT_EQ(str(file.path), dir.file("named.txt"));
    // For a directory that does not exist, tempFileName falls back to the temp directory.
    DynString fallback = tempFileName(dir.file("missing").c_str());
    EXPECT_EQ(str(directoryOfPath(fallback.data)), dir.path());
    unsetenv("TMPDIR");
}

TEST(PathTest, DirectoryOfPath)
{
    struct Case {
        const char *path;
        const char *directory;
    } cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir"}, {"C:\\file", "C:\\"}, {"C:file", "C:"}, {"file", ""},
        {"/usr/bin/timer", "/usr/bin"},   {"/timer", "/"},      {"a/b;c/d", "a"}, {"\"a;b\"/c", "\"a;b\""},
        {"", ""},
    };
    // Backslash and slash both separate, a drive prefix keeps its colon and a root keeps its
    // separator; the cases also show text from an unquoted semicolon on being ignored, while a
    // quoted semicolon is kept.
    for (const Case &c : cases) {
        DynString directory = directoryOfPath(c.path);
        EXPECT_EQ(str(directory), c.directory) << c.path;
    }
}

TEST(PathTest, JoinPath)
{
    struct Case {
        const char *directory;
        const char *name;
        const char *joined;
    } cases[] = {
        {"C:", "x", "C:x"},
        {"C:\\dir", "\\x", "C:\\dir\\x"},
        {"C:\\dir\\", "x", "C:\\dir\\x"},
        {"C:\\dir", "x", "C:\\dir\\x"},
        {"/usr/bin", "timer.txt", "/usr/bin/timer.txt"},
        {"/usr/bin/", "/x", "/usr/bin/x"},
        {"/", "x", "/x"},
        {"", "x", "x"},
        {"dir", "", "dir"},
        {"dir", "x", "dir/x"},
    };
    // One separator joins the parts: a separator already ending the directory or starting the name
    // is not doubled, a bare drive "C:" gets none, and an empty part yields the other.
    for (const Case &c : cases) {
        DynString joined = joinPath(c.directory, c.name);
        EXPECT_EQ(str(joined), c.joined) << c.directory << " + " << c.name;
    }
}

TEST(PathTest, ProgramPathAndErrorTexts)
{
    DynString program;
    ASSERT_TRUE(getProgramPath(&program));
    EXPECT_EQ(program.data[0], '/');
    // With an override set, pathBesideProgram replaces the program's file name with the given one.
    setProgramPathOverride("/opt/tools/timer");
    DynString beside = pathBesideProgram("timer.txt");
    EXPECT_EQ(str(beside), "/opt/tools/timer.txt");
    // A 601-character override makes getProgramPath fail, and pathBesideProgram then returns the
    // bare name.
    std::string tooLong = "/" + std::string(600, 'a');
    setProgramPathOverride(tooLong.c_str());
    EXPECT_FALSE(getProgramPath(&program));
    beside = pathBesideProgram("timer.txt");
    EXPECT_EQ(str(beside), "timer.txt");
    setProgramPathOverride(nullptr);

    // Error 0 gives an empty text; other codes match strerror.
    DynString none = systemErrorText(0);
    EXPECT_EQ(none.length, 0);
    DynString text = systemErrorText(ENOENT);
    EXPECT_EQ(str(text), strerror(ENOENT));
    setLastSystemError(EACCES);
    text = lastErrorText();
    EXPECT_EQ(str(text), strerror(EACCES));
    clearLastError();
    EXPECT_EQ(lastSystemError(), 0);
    // renameat2 must resolve, while an unknown name returns nullptr.
    EXPECT_NE(lookupKernelEntry("renameat2"), nullptr);
    EXPECT_EQ(lookupKernelEntry("no_such_entry_anywhere"), nullptr);
}

} // namespace
