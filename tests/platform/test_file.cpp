/*
 * Runs the platform file layer against real files in a temporary folder, from plain reads and
 * seeks up to saves, resource copies, Base64 and ini parsing. Path references and file handles are
 * made by the layer and must be given back by each test. Failures that a disk rarely gives on
 * demand come from a process-wide fault procedure, which a scoped object installs and removes. The
 * saving tests go through the stream module, so it is started before each fixture test, and every
 * stream must be closed before the fixture ends. Results are mostly judged by reading the folder
 * back through Qt, independently of the layer being tested.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/documents/stream.h"
#include "platform/file.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// A fresh folder per test, with helpers for its files.
class FileTest : public ::testing::Test {
protected:
    // The folder is checked first because all paths are built from it. A failed assertion here
    // makes the test framework skip the test body and go on to TearDown.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(Stream_Startup());
    }
    // The fault procedure is cleared first, so nothing after it can be made to fail. The open
    // count is read before the shutdown, so a stream that a test forgot to close shows up as a
    // failure of that test.
    void TearDown() override {
        OS_FileSetFaultProc(nullptr, nullptr);
        EXPECT_EQ(Stream_OpenCount(), 0u);
        Stream_Shutdown();
    }

    // The name is appended as it stands, so it may hold folders, as in "missing/file". Nothing is
    // created.
    std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

    // Returns void because the ASSERT macros need it. A failed assertion leaves only this helper,
    // not the calling test. The file closes when the QFile goes out of scope, so the bytes can be
    // read back right after the call.
    static void Put(const std::string& path, const std::string& bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
    }

    static std::string Get(const std::string& path) {
        QFile file(QString::fromStdString(path));
        // The marker keeps an absent file apart from an empty one, which gives "". Several tests
        // rely on that to prove that an empty file exists.
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll().toStdString();
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Hidden entries are included so that a leftover temporary file can't escape the count by
        // having a name that starts with a dot.
        for (const QString& name : QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                               QDir::Name)) {
            names.push_back(name.toStdString());
        }
        return names;
    }

    // The caller owns the result and must release it with OS_FileDisposePath or OS_FileDelete.
    // EXPECT is used because ASSERT can't be used in a function that returns a value.
    static OSPathRef Ref(const std::string& path) {
        OSPathRef ref = nullptr;
        EXPECT_EQ(OS_FilePathFromUTF8(&ref, path.c_str()), 0u);
        return ref;
    }

    // Removes the folder and what is in it when the fixture is destroyed, which comes after
    // TearDown.
    QTemporaryDir dir_;
};

// Makes every call at one fault point fail.
struct FailAt {
    // Registers its own address, so the object must stay where it is while installed. There is one
    // procedure for the whole process: a second FailAt replaces the first, and the end of either
    // leaves none installed.
    explicit FailAt(OSFileFaultPoint point) : point_(point) { OS_FileSetFaultProc(&Proc, this); }
    ~FailAt() { OS_FileSetFaultProc(nullptr, nullptr); }
    static bool Proc(OSFileFaultPoint point, void* refcon) {
        auto* self = static_cast<FailAt*>(refcon);
        // False lets the real operation run, so only the chosen point fails. A value-initialised
        // OSFileFaultPoint{} is used in the tests below to mean that no fault is wanted.
        if (point != self->point_) return false;
        ++self->hits;
        return true;
    }
    OSFileFaultPoint point_;
    int hits = 0;
};

uint64_t Position(OSFileRef file) {
    // Starts at a value none of the tests reach, so a call that reports success without storing a
    // position is noticed.
    uint64_t position = 99;
    EXPECT_EQ(OS_FileGetPosition(file, &position), 0u);
    return position;
}

// ---- Reads, writes and seeks -------------------------------------------------------------

TEST_F(FileTest, SeeksByTheThreeOrigins) {
    OSPathRef path = Ref(Path("data"));
    OSFileRef file = nullptr;
    ASSERT_EQ(OS_FileCreate(&path, &file, 1), 0u);
    ASSERT_EQ(OS_FileWrite(file, "0123456789", 10), 0u);
    EXPECT_EQ(Position(file), 10u);

    struct Step {
        int64_t offset;
        uint32_t origin;
        TnqErr err;
        uint64_t position;
    };
    // The steps share one file of 10 bytes, so each starts where the one before ended: 3, then 3 +
    // 2 = 5, 5 - 4 = 1, the end at 10, and 10 - 4 = 6. The rest must leave 6 alone: 11 back from
    // the end and 7 back from 6 would both land on -1. INT64_MIN can't be negated in 64 bits, so
    // the distance from the end has to be worked out without overflow.
    const Step steps[] = {
        {3, kOSSeekFromStart, 0, 3},
        {2, kOSSeekFromCurrent, 0, 5},
        {-4, kOSSeekFromCurrent, 0, 1},
        {0, kOSSeekFromEnd, 0, 10},   // the end
        {4, kOSSeekFromEnd, 0, 6},    // end minus offset
        {5, 3, 0, 6},                 // an unknown origin leaves the position
        {11, kOSSeekFromEnd, kOSErrFileIO, 6},
        {-1, kOSSeekFromStart, kOSErrFileIO, 6},
        {-7, kOSSeekFromCurrent, kOSErrFileIO, 6},
        {INT64_MIN, kOSSeekFromEnd, kOSErrFileIO, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(&s - steps);
        EXPECT_EQ(OS_FileSeek(file, s.offset, s.origin), s.err);
        EXPECT_EQ(Position(file), s.position);
    }

    uint64_t length = 0;
    ASSERT_EQ(OS_FileGetLength(file, &length), 0u);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(Position(file), 6u) << "the length leaves the position";

    char buffer[8] = {};
    uint32_t got = 0;
    // Reading starts at 6, where the last good seek left the position, and ends at 8. That leaves
    // two bytes for the larger read that follows.
    ASSERT_EQ(OS_FileRead(file, buffer, 2, &got), 0u);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "67");
    // The x's make the zero filling visible, as the buffer was all zeros before.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(OS_FileRead(file, buffer, 8, &got), 0u);
    EXPECT_EQ(got, 2u) << "reads up to the count";
    // The length is given because a string made from the bare literal would stop at its first zero
    // byte and compare only "89".
    EXPECT_EQ(std::string(buffer, 8), std::string("89\0\0\0\0\0\0", 8)) << "the rest is zero-filled";

    // Writing in the middle overwrites two bytes in place and neither inserts nor cuts the file
    // short. The close comes before the contents are compared, as it is what flushes them.
    ASSERT_EQ(OS_FileSeek(file, 2, kOSSeekFromStart), 0u);
    ASSERT_EQ(OS_FileWrite(file, "ab", 2), 0u);
    EXPECT_EQ(OS_FileClose(file), 0u);
    EXPECT_EQ(Get(Path("data")), "01ab456789");
    OS_FileDisposePath(&path);
}

TEST_F(FileTest, CreateReplacesAFileButNeverWritesThroughALink) {
    Put(Path("old"), "old contents");
    OSPathRef path = Ref(Path("old"));
    OSFileRef file = nullptr;
    ASSERT_EQ(OS_FileCreateForWriting(&path, &file), 0u);
    ASSERT_EQ(OS_FileWrite(file, "new", 3), 0u);
    ASSERT_EQ(OS_FileClose(file), 0u);
    EXPECT_EQ(Get(Path("old")), "new");
    OS_FileDisposePath(&path);

    Put(Path("target"), "keep me");
    // With a plain create, the open would follow the link and empty the target. The link itself
    // has to be removed first, so the target keeps its text and the new bytes land in a separate
    // file.
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
    path = Ref(Path("link"));
    ASSERT_EQ(OS_FileCreateForWriting(&path, &file), 0u);
    ASSERT_EQ(OS_FileWrite(file, "fresh", 5), 0u);
    ASSERT_EQ(OS_FileClose(file), 0u);
    EXPECT_EQ(Get(Path("target")), "keep me");
    EXPECT_EQ(Get(Path("link")), "fresh");
    struct stat info;
    // lstat looks at the entry itself. stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(lstat(Path("link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link was replaced by a file";
    OS_FileDisposePath(&path);
}

TEST_F(FileTest, CreateFailuresAreReported) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    struct Case {
        std::string path;
        TnqErr err;
    };
    const Case cases[] = {
        {Path("missing/file"), kOSErrNotFound},
        {Path("folder"), kOSErrLocked},
    };
    for (const Case& c : cases) {
        OSPathRef path = Ref(c.path);
        // A non-null junk value, never dereferenced, so that the null check below proves the call
        // clears the handle when it fails.
        OSFileRef file = reinterpret_cast<OSFileRef>(&path);
        EXPECT_EQ(OS_FileCreate(&path, &file, 0), c.err) << c.path;
        EXPECT_EQ(file, nullptr);
        OS_FileDisposePath(&path);
    }
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("folder"))).isDir()) << "a folder is never deleted";
}

TEST_F(FileTest, OnlyRegularFilesOpenForReading) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    // Opening a pipe for reading normally waits until someone opens it for writing. The layer has
    // to turn it down without that wait, or this test would hang.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    for (const char* name : {"missing", "folder", "pipe"}) {
        OSPathRef path = Ref(Path(name));
        OSFileRef file = nullptr;
        EXPECT_EQ(OS_FileOpenForReading(&path, &file), kOSErrNotFound) << name;
        EXPECT_EQ(file, nullptr);
        OS_FileDisposePath(&path);
    }
    Put(Path("doc"), "abc");
    OSPathRef path = Ref(Path("doc"));
    OSFileRef file = nullptr;
    ASSERT_EQ(OS_FileOpenForReading(&path, &file), 0u);
    // The write is refused by the handle's mode, not by the file's permissions, since the test has
    // just written the same file.
    EXPECT_EQ(OS_FileWrite(file, "x", 1), kOSErrFileIO) << "opened for reading only";
    EXPECT_EQ(OS_FileClose(file), 0u);
    EXPECT_EQ(Get(Path("doc")), "abc");
    OS_FileDisposePath(&path);
}

TEST_F(FileTest, InputOutputFailuresAre31) {
    OSPathRef path = Ref(Path("data"));
    OSFileRef file = nullptr;
    ASSERT_EQ(OS_FileCreate(&path, &file, 1), 0u);
    {
        // The braces end the fault before the next write. That write succeeds on the same handle,
        // so a failed write doesn't spoil the file for later calls.
        FailAt failing(kOSFaultWrite);
        EXPECT_EQ(OS_FileWrite(file, "abc", 3), kOSErrFileIO);
    }
    ASSERT_EQ(OS_FileWrite(file, "abc", 3), 0u);
    ASSERT_EQ(OS_FileSeek(file, 0, kOSSeekFromStart), 0u);
    char buffer[3] = {'x', 'x', 'x'};
    {
        FailAt failing(kOSFaultRead);
        // The count pointer may be null. The x's put in the buffer beforehand show that a failed
        // read zeroes all 3 bytes.
        EXPECT_EQ(OS_FileRead(file, buffer, 3, nullptr), kOSErrFileIO);
        EXPECT_EQ(std::string(buffer, 3), std::string(3, '\0')) << "no stale bytes";
    }
    {
        FailAt failing(kOSFaultSeek);
        EXPECT_EQ(OS_FileSeek(file, 1, kOSSeekFromStart), kOSErrFileIO);
    }
    // Not in a block of its own, as it must still be installed when the close below flushes.
    FailAt failing(kOSFaultFlush);
    EXPECT_EQ(OS_FileClose(file), kOSErrFileIO) << "a close that cannot flush fails";
    OS_FileDisposePath(&path);
}

// ---- Temporary files, replace and delete ---------------------------------------------------

TEST_F(FileTest, TemporaryNamesAreNewFilesBesideTheFinalOne) {
    OSPathRef final = Ref(Path("Sketch.tnq"));
    OSPathRef a = nullptr;
    OSPathRef b = nullptr;
    ASSERT_EQ(OS_FileMakeTempPath(&final, &a), 0u);
    ASSERT_EQ(OS_FileMakeTempPath(&final, &b), 0u);
    const std::string nameA = OS_FilePathUTF8(&a);
    const std::string nameB = OS_FilePathUTF8(&b);
    EXPECT_NE(nameA, nameB);
    for (const std::string& name : {nameA, nameB}) {
        // The temporary name is the whole final name plus six characters, in the manner of a
        // mkstemp template. Staying in the same folder lets the later move be a rename within one
        // file system.
        EXPECT_EQ(name.size(), Path("Sketch.tnq").size() + 6);
        EXPECT_EQ(name.compare(0, Path("Sketch.tnq").size(), Path("Sketch.tnq")), 0);
        EXPECT_NE(name, Path("Sketch.tnqXXXXXX")) << "the X's are replaced";
        // Get gives "" only for a file that exists, so this shows the name is reserved on disk and
        // another caller can't be given the same one.
        EXPECT_EQ(Get(name), "") << "the name is taken by an empty file";
    }
    // Deleting also releases the reference, so a and b need no dispose call, while the final path
    // does.
    EXPECT_EQ(OS_FileDelete(&a), 0u);
    EXPECT_EQ(OS_FileDelete(&b), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{});
    OS_FileDisposePath(&final);
}

TEST_F(FileTest, TemporaryNamesWorkForPathsOfAnyLength) {
    // Far longer than 256 bytes, in folders and in the last component.
    std::string folder = dir_.path().toStdString();
    // Five folders of 101 bytes with their slashes add 505 bytes to the path. They are made one
    // level at a time because mkdir doesn't create parents.
    for (int i = 0; i < 5; ++i) {
        folder += "/" + std::string(100, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    std::string longName;
    // 125 characters of 2 bytes give 250, and six more make 256, one over the usual limit of 255
    // for a file name. The name has to be shortened, and by whole characters: dropping one byte
    // would split an "é", while dropping two gives 248 + 6 = 254.
    for (int i = 0; i < 125; ++i) longName += "\xC3\xA9";  // 250 bytes of "é"
    for (const std::string& name : {std::string("doc.tnq"), longName}) {
        OSPathRef final = Ref(folder + "/" + name);
        OSPathRef temp = nullptr;
        ASSERT_EQ(OS_FileMakeTempPath(&final, &temp), 0u) << name.size();
        const std::string made = OS_FilePathUTF8(&temp);
        EXPECT_EQ(made.compare(0, folder.size() + 1, folder + "/"), 0) << "in the same folder";
        EXPECT_EQ(made.find('/', folder.size() + 1), std::string::npos);
        EXPECT_LE(made.size() - folder.size() - 1, 255u);
        // Malformed UTF-8 turns into replacement characters when decoded, so the round trip gives
        // back the same bytes only if the name was cut between characters.
        EXPECT_EQ(QString::fromUtf8(made.c_str()).toUtf8().toStdString(), made) << "no UTF-8 sequence is split";
        EXPECT_EQ(OS_FileDelete(&temp), 0u);
        OS_FileDisposePath(&final);
    }

    OSPathRef final = Ref(Path("missing/doc.tnq"));
    OSPathRef temp = nullptr;
    // A folder that doesn't exist is reported here as kOSErrUnfamiliar, unlike OS_FileCreate,
    // which gives kOSErrNotFound for the same situation.
    EXPECT_EQ(OS_FileMakeTempPath(&final, &temp), kOSErrUnfamiliar);
    EXPECT_EQ(temp, nullptr);
    OS_FileDisposePath(&final);
}

TEST_F(FileTest, ReplaceMovesTheTemporaryFileIntoPlace) {
    Put(Path("doc"), "old");
    // The old file gets 0600 and the temporary one 0644, so the check after the move can tell
    // whose permissions survived. A plain rename would bring the temporary file's along.
    ASSERT_EQ(chmod(Path("doc").c_str(), 0600), 0);
    OSPathRef final = Ref(Path("doc"));
    OSPathRef temp = nullptr;
    ASSERT_EQ(OS_FileMakeTempPath(&final, &temp), 0u);
    Put(OS_FilePathUTF8(&temp), "new");
    ASSERT_EQ(chmod(OS_FilePathUTF8(&temp), 0644), 0);
    ASSERT_EQ(OS_FileReplace(&final, &temp), 0u);
    EXPECT_EQ(Get(Path("doc")), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
    struct stat info;
    ASSERT_EQ(stat(Path("doc").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file keeps its permissions";
    // OS_FileReplace consumes the temporary file but the test still disposes of its path
    // reference. Disposing also frees both variables for the second round.
    OS_FileDisposePath(&temp);
    OS_FileDisposePath(&final);

    // Onto a path with no file.
    final = Ref(Path("fresh"));
    ASSERT_EQ(OS_FileMakeTempPath(&final, &temp), 0u);
    Put(OS_FilePathUTF8(&temp), "first");
    ASSERT_EQ(OS_FileReplace(&final, &temp), 0u);
    EXPECT_EQ(Get(Path("fresh")), "first");
    OS_FileDisposePath(&temp);
    OS_FileDisposePath(&final);
}

TEST_F(FileTest, FailedReplaceLeavesBothFiles) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    Put(Path("doc"), "old");
    struct Case {
        std::string final;
        bool fault;
    };
    // The folder row needs no fault, since a file can't be renamed over a folder. The other row
    // would succeed by itself, so its move is made to fail. Both end in the same error code.
    for (const Case& c : {Case{Path("folder"), false}, Case{Path("doc"), true}}) {
        OSPathRef final = Ref(c.final);
        OSPathRef temp = nullptr;
        ASSERT_EQ(OS_FileMakeTempPath(&final, &temp), 0u);
        Put(OS_FilePathUTF8(&temp), "new");
        {
            FailAt failing(c.fault ? kOSFaultReplace : OSFileFaultPoint{});
            EXPECT_EQ(OS_FileReplace(&final, &temp), kOSErrLocked) << c.final;
        }
        // After a failed move the new bytes exist only in the temporary file, so it is kept and
        // the caller must decide to delete it.
        EXPECT_EQ(Get(OS_FilePathUTF8(&temp)), "new");
        EXPECT_EQ(OS_FileDelete(&temp), 0u);
        OS_FileDisposePath(&final);
    }
    EXPECT_EQ(Get(Path("doc")), "old");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("folder"))).isDir());
}

TEST_F(FileTest, DeleteReportsFailureAndAlwaysReleasesThePath) {
    Put(Path("doc"), "x");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    struct Case {
        std::string path;
        bool fault;
        TnqErr err;
    };
    // The order matters: the second row finds no file because the first one deleted it.
    const Case cases[] = {
        {Path("doc"), false, 0},
        {Path("doc"), false, kOSErrNotFound},  // gone now
        {Path("folder"), false, kOSErrLocked},
        {Path("missing/doc"), false, kOSErrNotFound},
    };
    for (const Case& c : cases) {
        OSPathRef path = Ref(c.path);
        EXPECT_EQ(OS_FileDelete(&path), c.err) << c.path;
        // The reference is null after success and failure alike, so a caller who wants to try
        // again must make a new one.
        EXPECT_EQ(path, nullptr);
    }
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("folder"))).isDir());

    Put(Path("stays"), "x");
    OSPathRef path = Ref(Path("stays"));
    {
        FailAt failing(kOSFaultDelete);
        EXPECT_NE(OS_FileDelete(&path), 0u) << "a deletion that fails is not a success";
    }
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(Get(Path("stays")), "x");
}

TEST(FileErrors, PlatformErrorsMapToEngineCodes) {
    struct Case {
        const char* domain;
        int code;
        TnqErr err;
    };
    // The domain is looked at before the number: ENOENT from another domain is unfamiliar, not
    // "not found". A POSIX code of 0 counts as no error, as does a null pointer.
    const Case cases[] = {
        {kOSErrorDomainPOSIX, ENOENT, kOSErrNotFound},
        {kOSErrorDomainPOSIX, EACCES, kOSErrLocked},
        {kOSErrorDomainPOSIX, EPERM, kOSErrLocked},
        {kOSErrorDomainPOSIX, EROFS, kOSErrLocked},
        {kOSErrorDomainPOSIX, EIO, kOSErrUnfamiliar},
        {kOSErrorDomainPOSIX, 0, 0},
        {"elsewhere", ENOENT, kOSErrUnfamiliar},
        {nullptr, 4, kOSErrUnfamiliar},
    };
    for (const Case& c : cases) {
        const OSPlatformError error = {c.domain, c.code};
        EXPECT_EQ(NSErrorToTNQError(&error), c.err) << c.code;
    }
    EXPECT_EQ(NSErrorToTNQError(nullptr), 0u);
}

TEST_F(FileTest, PathsWithoutMemoryAreNotMade) {
    // Junk that is never dereferenced, so that the null check shows the failing call clears its
    // output.
    OSPathRef path = reinterpret_cast<OSPathRef>(this);
    {
        FailAllocations failing(0);
        EXPECT_EQ(OS_FilePathFromUTF8(&path, "/tmp/x"), kOSErrOutOfMemory);
    }
    EXPECT_EQ(path, nullptr);
    // Made outside the failing scope because building a path needs memory itself.
    OSPathRef final = Ref(Path("doc"));
    OSPathRef temp = nullptr;
    {
        FailAllocations failing(0);
        EXPECT_EQ(OS_FileMakeTempPath(&final, &temp), kOSErrOutOfMemory);
    }
    EXPECT_EQ(temp, nullptr);
    EXPECT_EQ(Names(), std::vector<std::string>{}) << "no file is left behind";
    OS_FileDisposePath(&final);
}

// ---- Safe saving through a file stream ---------------------------------------------------------

class SafeSaveTest : public FileTest {
protected:
    // Saves `bytes` as one chunk over Path("doc") with a fault, and answers
    // the result of the sequence.
    TnqErr Save(const std::string& bytes, OSFileFaultPoint fault, OSPathRef* tempKept) {
        // Runs the steps of a save in order: a temporary file beside the target, the chunk, then
        // close and move. Only the reference to the final path is released here. If tempKept comes
        // back non-null, the caller must delete that file.
        OSPathRef final = Ref(Path("doc"));
        OSPathRef temp = nullptr;
        StreamID id = 0;
        // Installed after the path is made and before the temporary file is, so that
        // kOSFaultTempName is in place when the name is chosen. It goes away on return, which lets
        // the caller delete a kept file.
        FailAt failing(fault);
        TnqErr err = Stream_CreateTempFile(&final, &temp, &id);
        if (!err) {
            // The result isn't needed here: an error stays with the stream, and
            // Stream_CloseAndReplace returns it without moving the file over the old one.
            Stream_WriteChunk(id, static_cast<uint32_t>(bytes.size()), 900, bytes.data());
            err = Stream_CloseAndReplace(id, &final, &temp);
        }
        OS_FileDisposePath(&final);
        *tempKept = temp;
        return err;
    }

    // The chunk file of the bytes, as the stream lays it out.
    static std::string Chunk(const std::string& bytes) {
        // An 8-byte header, then the bytes, then a zero if their number is odd. 900 is 0x384,
        // stored low byte first as 0x84 and 0x03. "new" has length 3 in its header and one byte of
        // padding, 12 bytes in all. Only the low byte of the length is written, so the helper
        // suits texts under 256 bytes.
        std::string out(8, '\0');
        out[0] = static_cast<char>(bytes.size());
        out[4] = static_cast<char>(900 & 0xFF);
        out[5] = static_cast<char>(900 >> 8);
        return out + bytes + (bytes.size() % 2 ? std::string(1, '\0') : "");
    }
};

TEST_F(SafeSaveTest, ASaveReplacesTheOldFileOnlyWhenItsBytesAreSafe) {
    Put(Path("doc"), "the user's old file");
    OSPathRef temp = nullptr;
    ASSERT_EQ(Save("new", OSFileFaultPoint{}, &temp), 0u);
    // Success leaves no reference behind, so there is nothing for the caller to delete or dispose
    // of.
    EXPECT_EQ(temp, nullptr);
    EXPECT_EQ(Get(Path("doc")), Chunk("new"));
    EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
}

TEST_F(SafeSaveTest, AFailedSaveLeavesTheOldFileIntact) {
    struct Case {
        OSFileFaultPoint fault;
        TnqErr err;
        bool tempKept;
    };
    const Case cases[] = {
        {kOSFaultWrite, kOSErrFileIO, false},    // the disk is full
        {kOSFaultFlush, kOSErrFileIO, false},    // the bytes never reached the disk
        {kOSFaultReplace, kOSErrLocked, true},   // the folder or file is locked
        {kOSFaultTempName, kOSErrUnfamiliar, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Writes the old contents anew for each row, so a row that damaged the file can't affect
        // the next one.
        Put(Path("doc"), "the user's old file");
        OSPathRef temp = nullptr;
        EXPECT_EQ(Save("new contents", c.fault, &temp), c.err);
        EXPECT_EQ(Get(Path("doc")), "the user's old file");
        // After a failed write or flush the temporary bytes are incomplete, so the sequence
        // removes the file. After a failed move they are complete, and the file is handed back.
        EXPECT_EQ(temp != nullptr, c.tempKept);
        if (temp) {
            EXPECT_EQ(Get(OS_FilePathUTF8(&temp)), Chunk("new contents")) << "a failed move keeps the new bytes";
            EXPECT_EQ(OS_FileDelete(&temp), 0u);
        }
        EXPECT_EQ(Names(), std::vector<std::string>{"doc"}) << "no temporary file is left";
    }
}

TEST_F(SafeSaveTest, AnInterruptedSaveLeavesTheOldFileIntact) {
    Put(Path("doc"), "the user's old file");
    OSPathRef final = Ref(Path("doc"));
    OSPathRef temp = nullptr;
    StreamID id = 0;
    ASSERT_EQ(Stream_CreateTempFile(&final, &temp, &id), 0u);
    ASSERT_EQ(Stream_WriteChunk(id, 5, 900, "half."), 0u);
    // The program stops here: the stream is never finished.
    EXPECT_EQ(Get(Path("doc")), "the user's old file");
    // The old document and the temporary file stand side by side, because the target isn't touched
    // until the move.
    EXPECT_EQ(Names().size(), 2u);
    // A plain close only ends the stream and moves nothing. It is needed because TearDown expects
    // no stream to be open, and it comes before the delete so the file is no longer in use.
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);
    EXPECT_EQ(OS_FileDelete(&temp), 0u);
    OS_FileDisposePath(&final);
}

TEST_F(SafeSaveTest, FileStreamsPassTheFileLayersErrorsOn) {
    Put(Path("doc"), "0123456789");
    OSPathRef path = Ref(Path("doc"));
    StreamID id = 0;
    ASSERT_EQ(Stream_OpenFileForRead(&path, &id), 0u);
    uint32_t size = 0;
    ASSERT_EQ(Stream_GetSize(id, &size), 0u);
    EXPECT_EQ(size, 10u);
    char buffer[4];
    {
        FailAt failing(kOSFaultRead);
        EXPECT_EQ(Stream_Read(id, buffer, 4), kOSErrFileIO);
    }
    // The fault is gone by now, so a fresh read would succeed. The stream remembers its first
    // error and the close returns it too, which lets a caller make several calls and check only
    // the last.
    EXPECT_EQ(Stream_Read(id, buffer, 4), kOSErrFileIO) << "the error sticks";
    EXPECT_EQ(Stream_Close(id, nullptr), kOSErrFileIO);
    OS_FileDisposePath(&path);

    path = Ref(Path("missing"));
    EXPECT_EQ(Stream_OpenFileForRead(&path, &id), kOSErrNotFound);
    // The failed open left no stream to close, and the same path reference can still be used to
    // create the file.
    EXPECT_EQ(Stream_CreateFileForWrite(&path, &id), 0u);
    EXPECT_EQ(Stream_Close(id, nullptr), 0u);
    OS_FileDisposePath(&path);
    EXPECT_EQ(Get(Path("missing")), "");
}

// ---- Support files ---------------------------------------------------------------------------

std::u16string FolderURL(const QString& path) {
    // The ending slash marks the URL as a folder. Full encoding turns the space in "My Tools" into
    // %20, so the copy works only if the URL is decoded again.
    return QUrl::fromLocalFile(path + u'/').toString(QUrl::FullyEncoded).toStdU16String();
}

// Must match the support-fixture.txt resource byte for byte.
const char kFixture[] = "Support file fixture: three lines\nof plain text\nfor the copy tests.\n";

TEST_F(FileTest, SupportFilesAreCopiedOverTheOldCopyOnlyWhenComplete) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("My Tools"));
    const QString folder = dir_.path() + QStringLiteral("/My Tools");
    const std::u16string url = FolderURL(folder);
    const std::string copy = folder.toStdString() + "/Copy of fixture.txt";

    ASSERT_EQ(OS_CopyResourceFile(u"support-fixture.txt", url.c_str(), u"Copy of fixture.txt"), 0u);
    EXPECT_EQ(Get(copy), kFixture);
    struct stat info;
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    // A copy that took over the permissions of a read-only source would fail here.
    EXPECT_TRUE(info.st_mode & S_IWUSR) << "the copy can be edited";

    Put(copy, "the user's edited copy");
    ASSERT_EQ(OS_CopyResourceFile(u"support-fixture.txt", url.c_str(), u"Copy of fixture.txt"), 0u);
    EXPECT_EQ(Get(copy), kFixture) << "copying over an existing file replaces it";

    // A copy that fails keeps the file that was there, and leaves no other.
    const std::pair<OSFileFaultPoint, TnqErr> faults[] = {
        {kOSFaultWrite, kOSErrFileIO},
        {kOSFaultFlush, kOSErrFileIO},
        {kOSFaultReplace, kOSErrResourceNotWritable},  // 22 is reported as 440
        {kOSFaultTempName, kOSErrUnfamiliar},
    };
    for (const auto& [fault, err] : faults) {
        // Puts the user's text back for each fault. It differs from the resource, so an unwanted
        // replacement can't go unnoticed.
        Put(copy, "the user's edited copy");
        FailAt failing(fault);
        EXPECT_EQ(OS_CopyResourceFile(u"support-fixture.txt", url.c_str(), u"Copy of fixture.txt"), err);
        EXPECT_EQ(Get(copy), "the user's edited copy") << fault;
        // Counts hidden files as well, so an abandoned temporary copy is caught whatever its name.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << fault;
    }
    // No fault is installed any more: the resource itself is absent, and that is found without
    // touching the existing copy.
    EXPECT_EQ(OS_CopyResourceFile(u"no-such-resource", url.c_str(), u"Copy of fixture.txt"), kOSErrNoResource);
    EXPECT_EQ(Get(copy), "the user's edited copy");
}

TEST_F(FileTest, SupportFileCopyFailures) {
    // Both strings are kept in variables because the rows below hold bare pointers into them.
    const std::u16string url = FolderURL(dir_.path());
    const std::u16string missing = FolderURL(dir_.path() + QStringLiteral("/missing"));
    struct Case {
        const char* what;
        const char16_t* resource;
        const char16_t* folder;
        const char16_t* target;
        TnqErr err;
    };
    // kOSErrNoDestination means that no path can be formed from the URL and the name. A
    // well-formed path into a folder that doesn't exist gives kOSErrNoResource, the same code as a
    // resource that isn't found.
    const Case cases[] = {
        {"missing folder", u"support-fixture.txt", missing.c_str(), u"copy.txt", kOSErrNoResource},
        {"not a file URL", u"support-fixture.txt", u"http://example.com/tools/", u"copy.txt", kOSErrNoDestination},
        {"no folder", u"support-fixture.txt", nullptr, u"copy.txt", kOSErrNoDestination},
        {"a name that leaves the folder", u"support-fixture.txt", url.c_str(), u"../copy.txt", kOSErrNoDestination},
        {"no name", u"support-fixture.txt", url.c_str(), u"", kOSErrNoDestination},
        {"no resource", u"", url.c_str(), u"copy.txt", kOSErrNoResource},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OS_CopyResourceFile(c.resource, c.folder, c.target), c.err) << c.what;
    }
    // String list 30's web applet is not among the resources.
    EXPECT_EQ(OS_CopySupportFile(0, url.c_str()), kOSErrNoResource);
    // A very large index must be answered with an error instead of being used to reach past the
    // list.
    EXPECT_EQ(OS_CopySupportFile(0x7FFFFFFF, url.c_str()), kOSErrNoResource);
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(FileTest, UnwritableFolderGives440) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    ASSERT_TRUE(QDir(dir_.path()).mkdir("locked"));
    // 0500 lets the folder be entered and listed but no file be created in it. Root ignores these
    // bits, which is why the test is skipped for it.
    ASSERT_EQ(chmod((dir_.path() + QStringLiteral("/locked")).toUtf8().constData(), 0500), 0);
    EXPECT_EQ(OS_CopyResourceFile(u"support-fixture.txt", FolderURL(dir_.path() + QStringLiteral("/locked")).c_str(),
                                  u"copy.txt"),
              kOSErrResourceNotWritable);
}

TEST(FileBase64, WholeBuffersAreTerminatedTexts) {
    // Four bytes encode to 8 characters, a full group of three and one padded group, and the
    // terminator makes 9. The returned length leaves the terminator out.
    char out[9];
    EXPECT_EQ(OS_Base64Encode(reinterpret_cast<const uint8_t*>("abcd"), 4, out, sizeof out), 8u);
    EXPECT_STREQ(out, "YWJjZA==");
    // Text that doesn't fit gives an empty string, not a shortened one. Empty input also returns
    // 0, so the return value alone doesn't tell the two apart.
    EXPECT_EQ(OS_Base64Encode(reinterpret_cast<const uint8_t*>("abcd"), 4, out, 8), 0u) << "no room for the end";
    EXPECT_STREQ(out, "");
    EXPECT_EQ(OS_Base64Encode(nullptr, 0, out, 1), 0u);
    EXPECT_STREQ(out, "");
}

// ---- Ini records ------------------------------------------------------------------------------

struct Seen {
    // Holds its own copies of the texts, so the entries don't depend on the record after the
    // callback returns.
    uint32_t kind;
    std::u16string name;
    std::u16string value;
};

// Keeps what the reader delivers. By default it never stops the reading; with stopAfter set, it
// records that many entries and then returns an error of its own.
struct Collector {
    std::vector<Seen> seen;
    size_t stopAfter = SIZE_MAX;
    static TnqErr Proc(const OSIniRecord* record, void* refcon) {
        auto* self = static_cast<Collector*>(refcon);
        // Sections have a null value, stored as a marker so that it stays distinct from a key
        // whose value is empty, such as quoted = "".
        self->seen.push_back({record->kind, record->name, record->value ? record->value : u"<none>"});
        // Tested after the entry is stored, so a limit of 2 keeps two entries. 77 is just a
        // non-zero code that must come back unchanged from OS_ReadIniRecords.
        return self->seen.size() >= self->stopAfter ? 77 : 0;
    }
};

StreamID StreamOf(const std::string& text) {
    // The stream works on its own copy of the text, so a temporary string may be passed. The
    // caller must dispose of the stream.
    StreamID id = 0;
    EXPECT_EQ(Stream_OpenMemoryCopy(text.data(), static_cast<uint32_t>(text.size()), 1, &id), 0u);
    return id;
}

TEST_F(FileTest, IniLinesGiveSectionsAndKeys) {
    // Mixes the three line endings CR LF, LF and CR. Doubled backslashes in the source are single
    // ones in the text, so the reader itself must resolve the escapes. Lines without an equals
    // sign, blank lines and the unclosed bracket give no record, nor does the last line, which has
    // no line end.
    const std::string text =
        "[CollectionInfo]\r\n"
        "  description = \"Key\\tValue\"  \n"
        "url=week1/index.rdb\r"
        "just a line\n"
        "\n"
        "  [Document]  \n"
        "text = two\\nlines\\r\\nend\n"
        "esc = \\a\\b\\f\\v\\q\\\\\\\"\n"
        "sum = a = b\n"
        "quoted = \"\"\n"
        "half = \"open\n"
        "tail = lone\\\n"
        "[unterminated\n"
        "last = not delivered";
    const StreamID id = StreamOf(text);
    Collector collector;
    EXPECT_EQ(OS_ReadIniRecords(id, 9, &Collector::Proc, &collector), 0u);
    Stream_Dispose(id);
    // An escaped \n or \r\n becomes one carriage return, and an unknown escape such as \q loses
    // only its backslash. A line splits at its first equals sign, so sum gets "a = b". Quotes come
    // off only as a pair, and a lone backslash at the end stays.
    const std::vector<Seen> expected = {
        {kOSIniSection, u"CollectionInfo", u"<none>"},
        {kOSIniKeyValue, u"description", u"Key\tValue"},
        {kOSIniKeyValue, u"url", u"week1/index.rdb"},
        {kOSIniSection, u"Document", u"<none>"},
        {kOSIniKeyValue, u"text", u"two\rlines\rend"},
        {kOSIniKeyValue, u"esc", u"\a\b\f\vq\\\""},
        {kOSIniKeyValue, u"sum", u"a = b"},
        {kOSIniKeyValue, u"quoted", u""},
        {kOSIniKeyValue, u"half", u"\"open"},
        {kOSIniKeyValue, u"tail", u"lone\\"},
    };
    // Stops the test on a different count, because the loop would otherwise index past the end of
    // the shorter list.
    ASSERT_EQ(collector.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(collector.seen[i].kind, expected[i].kind);
        EXPECT_EQ(collector.seen[i].name, expected[i].name);
        EXPECT_EQ(collector.seen[i].value, expected[i].value);
    }
}

TEST_F(FileTest, IniCallbackAndReaderErrorsEndTheReading) {
    const std::string text = "[a]\n[b]\n[c]\n";
    StreamID id = StreamOf(text);
    Collector collector;
    collector.stopAfter = 2;
    EXPECT_EQ(OS_ReadIniRecords(id, 9, &Collector::Proc, &collector), 77u);
    EXPECT_EQ(collector.seen.size(), 2u);
    Stream_Dispose(id);

    // A line longer than the line reader takes is damaged.
    id = StreamOf("[a]\n" + std::string(kStreamMaxTextLine + 1, 'k') + "=v\n");
    // A new collector also takes stopAfter back to no limit. With the old one, still holding two
    // entries and a limit of 2, the first record would end the reading with 77.
    collector = Collector();
    EXPECT_EQ(OS_ReadIniRecords(id, 9, &Collector::Proc, &collector), kStreamErrDamaged);
    // The section before the damaged line has already been delivered, so a caller must expect
    // records to arrive before an error does.
    EXPECT_EQ(collector.seen.size(), 1u);
    Stream_Dispose(id);

    id = StreamOf("k = v\n");
    collector = Collector();
    {
        // The stream is made before allocations start to fail, so the error comes from the reader.
        // It gives up before delivering even the one valid line.
        FailAllocations failing(0);
        EXPECT_EQ(OS_ReadIniRecords(id, 9, &Collector::Proc, &collector), kOSErrOutOfMemory);
    }
    EXPECT_TRUE(collector.seen.empty());
    Stream_Dispose(id);
}

}  // namespace
