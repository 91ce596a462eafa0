// Support files: copies of the program's resources in a folder the user
// chose, and the whole-buffer Base64 text.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/strres.h"
#include "engine/documents/base64.h"
#include "platform/file.h"

namespace {

// String list 30: pairs of {resource name, name of the copy}.
constexpr uint32_t kSupportFileList = 30;
constexpr size_t kNameUnits = 256;

// The program's resources that are copied out live under this prefix.
const QString kSupportResourcePrefix = QStringLiteral(":/support/");

// The characters a URL fragment may hold besides letters, digits and
// "-._~".
const QByteArray kFragmentCharacters = "!$&'()*+,;=:@/?";

QString FromUTF16(const UniChar* text) {
    return text ? QString::fromUtf16(text) : QString();
}

TnqErr FromErrno(int code) {
    const OSPlatformError error = {kOSErrorDomainPOSIX, code};
    return NSErrorToTNQError(&error);
}

// The local path of the copy, or empty when no URL can be made of the
// folder and the name.  A name that would leave the folder makes none.
QString DestinationPath(const UniChar* folderURL, const QString& target) {
    if (!folderURL || target.isEmpty() || target.contains(u'/') || target == u"." || target == u"..") {
        return QString();
    }
    QString text = FromUTF16(folderURL);
    if (!text.endsWith(u'/')) text += u'/';
    text += QString::fromLatin1(QUrl::toPercentEncoding(target, kFragmentCharacters));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return QString();
    return url.toLocalFile();
}

// Writes the bytes to a new temporary file beside path and moves it over
// path once it is complete and on the disk.
TnqErr WriteBeside(const QByteArray& path, const QByteArray& bytes) {
    OSPathRef final = nullptr;
    TnqErr err = OS_FilePathFromUTF8(&final, path.constData());
    if (err) return err;
    OSPathRef temp = nullptr;
    err = OS_FileMakeTempPath(&final, &temp);
    OSFileRef file = nullptr;
    if (!err) err = OS_FileCreateForWriting(&temp, &file);
    if (!err) {
        err = OS_FileWrite(file, bytes.constData(), static_cast<uint32_t>(bytes.size()));
        const TnqErr closed = OS_FileClose(file);
        if (!err) err = closed;
    }
    if (!err) err = OS_FileReplace(&final, &temp);
    if (err && temp) {
        OS_FileDelete(&temp);
    } else {
        OS_FileDisposePath(&temp);
    }
    OS_FileDisposePath(&final);
    return err;
}

}  // namespace

TnqErr OS_CopySupportFile(uint32_t fileNumber, const UniChar* destinationFolderURL) {
    UniChar resource[kNameUnits];
    UniChar target[kNameUnits];
    const uint64_t entry = uint64_t{fileNumber} * 2;
    if (entry + 1 >= StrRes_EntryCount(kSupportFileList)) return kOSErrNoResource;
    StrRes_GetUTF16(kSupportFileList, static_cast<uint32_t>(entry), resource, kNameUnits);
    StrRes_GetUTF16(kSupportFileList, static_cast<uint32_t>(entry + 1), target, kNameUnits);
    return OS_CopyResourceFile(resource, destinationFolderURL, target);
}

TnqErr OS_CopyResourceFile(const UniChar* resourceName, const UniChar* destinationFolderURL,
                           const UniChar* targetName) {
    const QString resource = FromUTF16(resourceName);
    const QString destination = DestinationPath(destinationFolderURL, FromUTF16(targetName));
    if (destination.isEmpty()) return kOSErrNoDestination;

    QFile source(kSupportResourcePrefix + resource);
    if (resource.isEmpty() || !source.open(QIODevice::ReadOnly)) return kOSErrNoResource;
    const QByteArray bytes = source.readAll();
    if (bytes.size() > INT32_MAX) return kOSErrNoResource;

    // A folder that is missing, or that cannot be written, is reported as
    // the copy would report it.
    const QByteArray path = QFile::encodeName(destination);
    const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    struct stat info;
    TnqErr err = 0;
    if (stat(folder.constData(), &info) != 0) {
        err = FromErrno(errno);
    } else if (!S_ISDIR(info.st_mode)) {
        err = kOSErrNotFound;
    } else if (access(folder.constData(), W_OK | X_OK) != 0) {
        err = FromErrno(errno);
    } else {
        err = WriteBeside(path, bytes);
    }
    if (err == kOSErrNotFound) err = kOSErrNoResource;
    if (err == kOSErrLocked) err = kOSErrResourceNotWritable;
    return err;
}

size_t OS_Base64Encode(const uint8_t* bytes, size_t count, char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    if (!bytes) count = 0;
    const uint64_t length = Base64_EncodedLength(count);
    if (length >= capacity) return 0;
    Base64EncodeState state;
    Base64_InitEncoder(&state);
    size_t n = Base64_EncodeBlock(bytes, count, out, &state);
    n += Base64_EncodeBlockEnd(out + n, &state);
    out[n] = 0;
    return n;
}
