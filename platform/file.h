// The file layer: the part of the operating-system interface that touches
// the file system and the places outside the program.
//
// The engine's file streams open, create, read, write, position and close
// files here; safe saving makes a temporary file beside the final one and
// moves it into place; support files are copied out of the program's
// resources; the sectioned key/value text of remote document indexes is
// read line by line; and links are opened by their scheme.
//
// The engine sees two opaque references:
//
//   path reference  OSPathRef, a slot holding a file-system path (UTF-8
//                   bytes).  Made by OS_FilePathFromUTF8 or
//                   OS_FileMakeTempPath; released by OS_FileDelete (which
//                   deletes the file) or OS_FileDisposePath (which does not).
//   file reference  OSFileRef, an open file.  Made by OS_FileCreate,
//                   OS_FileCreateForWriting or OS_FileOpenForReading;
//                   released by OS_FileClose.
//
// The procedures take the address of the slot that holds a path, so that
// the ones that release it can also clear it.
//
// Safe saving (the sequence Stream_CloseAndReplace finishes):
//
//   final path --OS_FileMakeTempPath--> temp path, a new file with an
//       unpredictable name in the same folder (mkstemp)
//   write the temp file, close it (its bytes are flushed to the disk)
//   all went well  --> OS_FileReplace: rename(2) puts it in place in one
//                      step; the old file exists until that moment
//   anything failed --> OS_FileDelete(temp); the old file is untouched
//
// Failures come back as the engine's codes: 22 locked or not writable,
// 24 not readable or not found, 31 an input/output failure on an open file,
// 39 no valid destination, 100 out of memory, 101 no temporary name or an
// unfamiliar platform error, 403 a link that cannot be opened, 412 a
// document-relative link before the document was saved, 416 no help
// folder, 439 an application resource missing, 440 a resource that cannot
// be written to its destination.
//
// Main thread only.
#pragma once

#include "engine/base/types.h"

using StreamID = uint16_t;  // as engine/documents/stream.h declares it

struct OSPathStruct;
using OSPathRef = OSPathStruct*;
struct OSFileStruct;
using OSFileRef = OSFileStruct*;

inline constexpr TnqErr kOSErrLocked = 22;
inline constexpr TnqErr kOSErrNotFound = 24;
inline constexpr TnqErr kOSErrFileIO = 31;
inline constexpr TnqErr kOSErrNoDestination = 39;
inline constexpr TnqErr kOSErrOutOfMemory = 100;
inline constexpr TnqErr kOSErrUnfamiliar = 101;
inline constexpr TnqErr kOSErrLinkRefused = 403;
inline constexpr TnqErr kOSErrDocumentNotSaved = 412;
inline constexpr TnqErr kOSErrNoHelpFolder = 416;
inline constexpr TnqErr kOSErrNoResource = 439;
inline constexpr TnqErr kOSErrResourceNotWritable = 440;

// Origins of OS_FileSeek.
enum : uint32_t {
    kOSSeekFromStart = 0,    // position = offset
    kOSSeekFromCurrent = 1,  // position = current + offset
    kOSSeekFromEnd = 2,      // position = end of file - offset
};

// ---- Paths --------------------------------------------------------------------------

// Makes a path reference of a UTF-8 path.  100 when out of memory.
TnqErr OS_FilePathFromUTF8(OSPathRef* pathOut, const char* utf8);
// The path's UTF-8 text, valid while the reference lives ("" for none).
const char* OS_FilePathUTF8(const OSPathRef* path);
// Releases the reference without touching the file and clears the slot.
void OS_FileDisposePath(OSPathRef* path);

// ---- Files ----------------------------------------------------------------------------

// Deletes a file (never a folder) at the path, creates an empty file there
// and opens it for reading and writing (update set) or for writing.  The
// new file is created exclusively and never through a symbolic link, so
// nothing that appears at the path meanwhile is written through.
TnqErr OS_FileCreate(OSPathRef* path, OSFileRef* fileOut, uint32_t update);
TnqErr OS_FileCreateForWriting(OSPathRef* path, OSFileRef* fileOut);
// Opens a regular file for reading; 24 when there is none or it is not
// readable (a folder, a pipe or a device counts as not readable).
TnqErr OS_FileOpenForReading(OSPathRef* path, OSFileRef* fileOut);
// A file reference on the process's standard output; closing it only
// releases the reference.
TnqErr OS_FileOpenStandardOutput(OSFileRef* fileOut);
// Flushes a file opened for writing to the disk, closes it and releases
// the reference (also when that fails: 31).
TnqErr OS_FileClose(OSFileRef file);
// Reads up to count bytes at the position.  *countOut (may be null) gets
// the bytes read; bytes past the end of the file are zero-filled.
TnqErr OS_FileRead(OSFileRef file, void* buffer, uint32_t count, uint32_t* countOut);
// Writes the bytes at the position; 31 unless all of them were written.
TnqErr OS_FileWrite(OSFileRef file, const void* bytes, uint32_t count);
// Positions by the origin (above); any other origin leaves the position.
// A position before the start is 31 and leaves the position.
TnqErr OS_FileSeek(OSFileRef file, int64_t offset, uint32_t origin);
TnqErr OS_FileGetPosition(OSFileRef file, uint64_t* positionOut);
// The length; the position is left where it was.
TnqErr OS_FileGetLength(OSFileRef file, uint64_t* lengthOut);

// Makes a new, empty file with an unpredictable name in the final path's
// folder: the final path followed by six random characters (a last path
// component too long for that is shortened first).  101 when no name can
// be made.
TnqErr OS_FileMakeTempPath(OSPathRef* finalPath, OSPathRef* tempOut);
// Moves the temporary file to the final path in one step, replacing any
// file there (whose permission bits the new file takes over).  22 when the
// move fails; both files are then left as they are.
TnqErr OS_FileReplace(OSPathRef* finalPath, OSPathRef* tempPath);
// Deletes the file (never a folder), then releases the reference.  24 when
// there is no file, 22 when it cannot be deleted.
TnqErr OS_FileDelete(OSPathRef* path);

// Whether no open document bears the name: declared in platform/os.h.

// ---- Errors -------------------------------------------------------------------------

// A platform error: its domain and code.  The POSIX domain carries errno
// values.
struct OSPlatformError {
    const char* domain;
    int code;
};
inline constexpr const char* kOSErrorDomainPOSIX = "POSIX";

// 0 for null; no such file gives 24, no permission (or a read-only file
// system) 22; anything else is logged as unfamiliar and gives 101.
TnqErr NSErrorToTNQError(const OSPlatformError* error);

// ---- Support files ------------------------------------------------------------------

// Copies the application resource named by string list 30 entry 2n into
// the folder under the name in entry 2n+1.  destinationFolderURL is a
// file URL of the folder ("file:///home/me/Tools/").
TnqErr OS_CopySupportFile(uint32_t fileNumber, const UniChar* destinationFolderURL);
// Copies the application resource into the folder under targetName.  The
// copy is written to a temporary file in the folder and moved over any
// file of that name only once it is complete, so a failed copy never costs
// the user the file that was there.  0, 39, 100, 439, 440 or a mapped
// platform error.
TnqErr OS_CopyResourceFile(const UniChar* resourceName, const UniChar* destinationFolderURL,
                           const UniChar* targetName);

// The standard Base64 text of the bytes, zero-terminated; answers its
// length.  0 (and an empty text) when the text and its terminator do not
// fit in capacity bytes.
size_t OS_Base64Encode(const uint8_t* bytes, size_t count, char* out, size_t capacity);

// ---- Text records ---------------------------------------------------------------------

enum : uint32_t {
    kOSIniSection = 0,   // "[name]"
    kOSIniKeyValue = 1,  // "key = value"
    kOSIniOther = 2,     // any other line (never handed to the callback)
};

struct OSIniRecord {
    uint32_t kind;
    const UniChar* name;   // the section name or the key
    const UniChar* value;  // the value, or null
};

// Answers 0 to go on; any other code stops the reading and is its result.
using OSIniRecordProc = TnqErr (*)(const OSIniRecord* record, void* refcon);

// Reads the stream line by line in the text encoding and hands every
// section header and key/value line to the callback.  Both ends of a line
// lose their white space; a key/value value loses its enclosing double
// quotes, a backslash escapes the next character (\a \b \f \n \r \t \v give
// 7 8 12 10 13 9 11), and every line break in it becomes a single CR.  The
// strings live only for the callback.  0 at the end of the stream, else
// the first error of the line reader or of the callback.
TnqErr OS_ReadIniRecords(StreamID stream, int encoding, OSIniRecordProc proc, void* refcon);

// ---- Links --------------------------------------------------------------------------

// The file URL of the help folder (named by string list 26 entry 2), ending
// in "/", as a new engine string; null when there is no help folder or no
// memory.  The folder is looked for once: in "resources" beside the
// program, then beside the program.
UniChar* OS_CopySupportFolderURL();

// Opens a link by its scheme.  Only web (http, https), mail (mailto) and
// help links go to the desktop; documents (".tnq") named by web, rdl,
// file, sketchapp or sketchdoc links, or by an absolute plain path, go to
// the document controller, which opens them as drafts with windowTitle
// (or their file name); "..", plain or percent-encoded, is refused in
// links relative to the program, the document or the help folder.  Any
// other link is refused: 403.  Remote document indexes cannot be opened
// yet (403).  0, 100, 403, 412 or 416.  The third argument is not used.
TnqErr OS_OpenLinkedDocument(const UniChar* link, const UniChar* windowTitle, const UniChar* unused);

// The folder that holds the program, which sketchapp links and the help
// folder are relative to.  Null restores the program's own folder; tests
// point it at a folder of their own.  Setting it forgets the help folder.
void OS_SetApplicationFolder(const char* utf8);

// ---- Testing hooks ------------------------------------------------------------------
//
// Tests make file operations fail to exercise the failure paths: the fault
// procedure is asked before each platform call and a true answer makes the
// call fail as an input/output error would.
enum OSFileFaultPoint : uint32_t {
    kOSFaultOpen = 1,
    kOSFaultRead,
    kOSFaultWrite,
    kOSFaultSeek,
    kOSFaultFlush,
    kOSFaultTempName,
    kOSFaultReplace,
    kOSFaultDelete,
};
using OSFileFaultProc = bool (*)(OSFileFaultPoint point, void* refcon);
void OS_FileSetFaultProc(OSFileFaultProc proc, void* refcon);
