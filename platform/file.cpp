// Files on POSIX descriptors: paths, open files, temporary files, replace
// and delete, and the mapping of platform errors.
#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/err.h"
#include "engine/base/mem.h"

// A file reference: the descriptor and what closing it involves.
struct OSFileStruct {
    int fd;
    Bool ownsDescriptor;  // 0 for standard output, which is never closed
    Bool writable;        // flushed to the disk when closed
};

namespace {

// A path reference is one engine block holding the zero-terminated UTF-8
// path; the slot's pointer points at its first byte.
char* Text(OSPathRef path) { return reinterpret_cast<char*>(path); }

const char* PathOf(const OSPathRef* slot) { return (slot && *slot) ? Text(*slot) : nullptr; }

OSFileFaultProc gFaultProc = nullptr;
void* gFaultRefcon = nullptr;

// Whether a test wants this call to fail; sets errno as an I/O error would.
bool Fault(OSFileFaultPoint point) {
    if (!gFaultProc || !gFaultProc(point, gFaultRefcon)) return false;
    errno = EIO;
    return true;
}

TnqErr FromErrno(int code) {
    const OSPlatformError error = {kOSErrorDomainPOSIX, code};
    return NSErrorToTNQError(&error);
}

TnqErr NewPath(OSPathRef* pathOut, const char* text, size_t length) {
    auto* block = static_cast<char*>(Mem_Allocate(length + 1, 0));
    if (!block) return kOSErrOutOfMemory;
    std::memcpy(block, text, length);
    block[length] = 0;
    *pathOut = reinterpret_cast<OSPathRef>(block);
    return 0;
}

TnqErr NewFile(int fd, Bool owns, Bool writable, OSFileRef* fileOut) {
    auto* file = static_cast<OSFileStruct*>(Mem_Allocate(sizeof(OSFileStruct), kMemZeroFill));
    if (!file) return kOSErrOutOfMemory;
    file->fd = fd;
    file->ownsDescriptor = owns;
    file->writable = writable;
    *fileOut = file;
    return 0;
}

// Flushes the folder that holds the path, so that a rename in it survives
// a crash.  Best effort: some file systems refuse to sync a folder.
void SyncFolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::string folder = slash ? std::string(path, slash == path ? 1 : size_t(slash - path)) : ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The longest file name the folders of this system hold.
constexpr size_t kNameMax = 255;
constexpr char kTempSuffix[] = "XXXXXX";
constexpr size_t kTempSuffixLength = sizeof kTempSuffix - 1;

// Cuts the last component of path so that it and the random suffix fit in
// a file name, without splitting a UTF-8 sequence.
void ShortenLastComponent(std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t keep = kNameMax - kTempSuffixLength;
    if (path.size() - nameStart <= keep) return;
    size_t cut = nameStart + keep;
    while (cut > nameStart && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;
    path.resize(cut);
}

}  // namespace

// ---- Paths --------------------------------------------------------------------------

TnqErr OS_FilePathFromUTF8(OSPathRef* pathOut, const char* utf8) {
    *pathOut = nullptr;
    if (!utf8) utf8 = "";
    return NewPath(pathOut, utf8, std::strlen(utf8));
}

const char* OS_FilePathUTF8(const OSPathRef* path) {
    const char* text = PathOf(path);
    return text ? text : "";
}

void OS_FileDisposePath(OSPathRef* path) {
    if (!path) return;
    Mem_Free(*path);
    *path = nullptr;
}

// ---- Files ----------------------------------------------------------------------------

TnqErr OS_FileCreate(OSPathRef* path, OSFileRef* fileOut, uint32_t update) {
    *fileOut = nullptr;
    const char* text = PathOf(path);
    if (!text) return kOSErrNotFound;
    struct stat info;
    if (lstat(text, &info) == 0 && !S_ISDIR(info.st_mode)) unlink(text);
    const int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int fd = Fault(kOSFaultOpen) ? -1 : open(text, flags, 0666);
    if (fd < 0) return FromErrno(errno);
    const TnqErr err = NewFile(fd, 1, 1, fileOut);
    if (err) {
        close(fd);
        unlink(text);
    }
    return err;
}

TnqErr OS_FileCreateForWriting(OSPathRef* path, OSFileRef* fileOut) {
    return OS_FileCreate(path, fileOut, 0);
}

TnqErr OS_FileOpenForReading(OSPathRef* path, OSFileRef* fileOut) {
    *fileOut = nullptr;
    const char* text = PathOf(path);
    if (!text) return kOSErrNotFound;
    // Without blocking, so that a pipe at the path cannot hang the open.
    const int fd = Fault(kOSFaultOpen) ? -1 : open(text, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kOSErrNotFound;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return kOSErrNotFound;
    }
    const TnqErr err = NewFile(fd, 1, 0, fileOut);
    if (err) close(fd);
    return err;
}

TnqErr OS_FileOpenStandardOutput(OSFileRef* fileOut) {
    *fileOut = nullptr;
    return NewFile(STDOUT_FILENO, 0, 0, fileOut);
}

TnqErr OS_FileClose(OSFileRef file) {
    if (!file) return kOSErrFileIO;
    TnqErr err = 0;
    if (file->writable && (Fault(kOSFaultFlush) || fsync(file->fd) != 0)) err = kOSErrFileIO;
    // After close(2) the descriptor is gone even when it reports an error.
    if (file->ownsDescriptor && close(file->fd) != 0 && errno != EINTR) err = kOSErrFileIO;
    Mem_Free(file);
    return err;
}

TnqErr OS_FileRead(OSFileRef file, void* buffer, uint32_t count, uint32_t* countOut) {
    if (countOut) *countOut = 0;
    if (!file || (count > 0 && !buffer)) return kOSErrFileIO;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = Fault(kOSFaultRead) ? -1 : read(file->fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::memset(bytes + done, 0, count - done);
            return kOSErrFileIO;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    if (done < count) std::memset(bytes + done, 0, count - done);
    if (countOut) *countOut = done;
    return 0;
}

TnqErr OS_FileWrite(OSFileRef file, const void* bytes, uint32_t count) {
    if (!file || (count > 0 && !bytes)) return kOSErrFileIO;
    const auto* data = static_cast<const uint8_t*>(bytes);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = Fault(kOSFaultWrite) ? -1 : write(file->fd, data + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return kOSErrFileIO;
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

TnqErr OS_FileSeek(OSFileRef file, int64_t offset, uint32_t origin) {
    if (!file) return kOSErrFileIO;
    int64_t target = 0;
    switch (origin) {
    case kOSSeekFromStart:
        target = offset;
        break;
    case kOSSeekFromCurrent: {
        const off_t here = lseek(file->fd, 0, SEEK_CUR);
        if (here < 0 || __builtin_add_overflow(int64_t{here}, offset, &target)) return kOSErrFileIO;
        break;
    }
    case kOSSeekFromEnd: {
        struct stat info;
        if (fstat(file->fd, &info) != 0 || __builtin_sub_overflow(int64_t{info.st_size}, offset, &target)) {
            return kOSErrFileIO;
        }
        break;
    }
    default:
        return 0;
    }
    if (target < 0 || Fault(kOSFaultSeek) || lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        return kOSErrFileIO;
    }
    return 0;
}

TnqErr OS_FileGetPosition(OSFileRef file, uint64_t* positionOut) {
    *positionOut = 0;
    if (!file) return kOSErrFileIO;
    const off_t here = lseek(file->fd, 0, SEEK_CUR);
    if (here < 0) return kOSErrFileIO;
    *positionOut = static_cast<uint64_t>(here);
    return 0;
}

TnqErr OS_FileGetLength(OSFileRef file, uint64_t* lengthOut) {
    *lengthOut = 0;
    if (!file) return kOSErrFileIO;
    struct stat info;
    if (fstat(file->fd, &info) != 0 || info.st_size < 0) return kOSErrFileIO;
    *lengthOut = static_cast<uint64_t>(info.st_size);
    return 0;
}

TnqErr OS_FileMakeTempPath(OSPathRef* finalPath, OSPathRef* tempOut) {
    *tempOut = nullptr;
    const char* text = PathOf(finalPath);
    if (!text || !*text) return kOSErrUnfamiliar;
    std::string name = text;
    ShortenLastComponent(name);
    name += kTempSuffix;
    // mkstemp draws the characters at random and creates the file
    // exclusively, so no other process can have the name ready for us.
    const int fd = Fault(kOSFaultTempName) ? -1 : mkstemp(name.data());
    if (fd < 0) return kOSErrUnfamiliar;
    close(fd);
    const TnqErr err = NewPath(tempOut, name.data(), name.size());
    if (err) unlink(name.c_str());
    return err;
}

TnqErr OS_FileReplace(OSPathRef* finalPath, OSPathRef* tempPath) {
    const char* finalText = PathOf(finalPath);
    const char* tempText = PathOf(tempPath);
    if (!finalText || !tempText) return kOSErrLocked;
    struct stat info;
    if (stat(finalText, &info) == 0 && S_ISREG(info.st_mode)) chmod(tempText, info.st_mode & 07777);
    // rename(2) replaces the old file in one step: until it succeeds the
    // old file is there, untouched.
    if (Fault(kOSFaultReplace) || rename(tempText, finalText) != 0) return kOSErrLocked;
    SyncFolderOf(finalText);
    return 0;
}

TnqErr OS_FileDelete(OSPathRef* path) {
    const char* text = PathOf(path);
    TnqErr err = kOSErrNotFound;
    if (text) {
        struct stat info;
        if (lstat(text, &info) == 0 && S_ISDIR(info.st_mode)) {
            err = kOSErrLocked;
        } else if (Fault(kOSFaultDelete) || unlink(text) != 0) {
            err = errno == ENOENT ? kOSErrNotFound : FromErrno(errno);
        } else {
            err = 0;
        }
    }
    OS_FileDisposePath(path);
    return err;
}

// ---- Errors -------------------------------------------------------------------------

TnqErr NSErrorToTNQError(const OSPlatformError* error) {
    if (!error) return 0;
    if (error->domain && std::strcmp(error->domain, kOSErrorDomainPOSIX) == 0) {
        switch (error->code) {
        case 0: return 0;
        case ENOENT:
        case ENOTDIR: return kOSErrNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EEXIST:
        case EISDIR:
        case ETXTBSY: return kOSErrLocked;
        default: break;
        }
    }
    std::fprintf(stderr, "NSErrorToTNQError() unfamiliar with %s:%i\n",
                 error->domain ? error->domain : "(none)", error->code);
    return kOSErrUnfamiliar;
}

// ---- Testing hooks ------------------------------------------------------------------

void OS_FileSetFaultProc(OSFileFaultProc proc, void* refcon) {
    gFaultProc = proc;
    gFaultRefcon = refcon;
}
