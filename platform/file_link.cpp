// Links opened by their scheme, and the help folder.
//
// A link comes from document content, a remote index or a download, so it
// is hostile.  What it may do is decided here, by its kind:
//
//   http, https, mailto, help    handed to the desktop (browser, mail,
//                                help viewer)
//   a document (".tnq")          handed to the document controller, which
//                                reads it with the hostile-input-safe
//                                reader; relative ones (sketchapp,
//                                sketchdoc) must stay below their folder
//   anything else                refused: local files, scripts, launchers
//                                and unknown schemes never reach the
//                                desktop
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/documents/url.h"
#include "platform/file.h"
#include "platform/hooks.h"

namespace {

// String list 26 entry 2: the name of the help folder.
constexpr uint32_t kResourceConfigList = 26;
constexpr uint32_t kHelpFolderNameIndex = 2;

// A title made of a link holds at most this many units.
constexpr qsizetype kMaxLinkTitle = 127;

const QByteArray kFragmentCharacters = "!$&'()*+,;=:@/?";
const QString kDocumentExtension = QStringLiteral(".tnq");

bool gApplicationFolderSet = false;
QString gApplicationFolder;

bool gHelpFolderLooked = false;
QString gHelpFolderURL;  // empty: there is none

QString ApplicationFolder() {
    if (gApplicationFolderSet) return gApplicationFolder;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Found once and kept: first among the program's resources, then beside
// the program.
const QString& HelpFolderURL() {
    if (gHelpFolderLooked) return gHelpFolderURL;
    gHelpFolderLooked = true;
    const QString folder = ApplicationFolder();
    if (folder.isEmpty()) return gHelpFolderURL;
    const QString name = QString::fromUtf8(StrRes_GetText(kResourceConfigList, kHelpFolderNameIndex));
    if (name.isEmpty()) return gHelpFolderURL;
    const QString inResources = folder + QStringLiteral("/resources/") + name;
    const QString beside = folder + u'/' + name;
    for (const QString& candidate : {inResources, beside}) {
        if (QFileInfo(candidate).isDir()) {
            gHelpFolderURL = QUrl::fromLocalFile(candidate + u'/').toString(QUrl::FullyEncoded);
            return gHelpFolderURL;
        }
    }
    std::fprintf(stderr, "Corvantis Help does not exist in Bundle/Resources nor at %s\n",
                 QUrl::fromLocalFile(beside + u'/').toString(QUrl::FullyEncoded).toUtf8().constData());
    return gHelpFolderURL;
}

QString FromUTF16(const UniChar* text) { return text ? QString::fromUtf16(text) : QString(); }

// Whether the path text steps up a folder: a ".." segment, plain or
// percent-encoded.
bool StepsUp(const QString& text) {
    const QString decoded = QUrl::fromPercentEncoding(text.toUtf8());
    for (const QString& form : {text, decoded}) {
        for (const QString& segment : form.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
            if (segment == u"..") return true;
        }
    }
    return false;
}

// The local path of the link text below the folder, or empty when it
// would leave the folder.
QString PathBelow(const QString& folder, const QString& text) {
    if (StepsUp(text)) return QString();
    const QString decoded = QUrl::fromPercentEncoding(text.toUtf8());
    if (decoded.contains(QChar(0))) return QString();
    QString base = QDir::cleanPath(folder);
    if (!base.endsWith(u'/')) base += u'/';
    const QString path = QDir::cleanPath(base + decoded);
    if (!path.startsWith(base) || path.size() == base.size()) return QString();
    return path;
}

bool IsDocumentName(const QString& text) {
    return text.size() >= 5 && text.endsWith(kDocumentExtension, Qt::CaseInsensitive);
}

TnqErr OpenOnDesktop(const QUrl& url) {
    if (!url.isValid()) return kOSErrLinkRefused;
    const QByteArray text = url.toString(QUrl::FullyEncoded).toUtf8();
    return OS_ShellHooks().openUrlOnDesktop(text.constData()) ? 0 : kOSErrLinkRefused;
}

// Hands the document to the document controller with the given title, or
// one made of the last path component without the document extension.
TnqErr OpenDocument(const QUrl& url, const UniChar* windowTitle) {
    if (!url.isValid()) return kOSErrLinkRefused;
    QString title = FromUTF16(windowTitle);
    if (title.isEmpty()) {
        title = url.fileName(QUrl::FullyDecoded);
        if (IsDocumentName(title)) title.chop(kDocumentExtension.size());
        title.truncate(kMaxLinkTitle);
    }
    const QByteArray text = url.toString(QUrl::FullyEncoded).toUtf8();
    return OS_ShellHooks().openDocumentAtUrl(text.constData(), reinterpret_cast<const UniChar*>(title.utf16()))
               ? 0
               : kOSErrLinkRefused;
}

bool IsWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool IsMailUrl(const QUrl& url) {
    return url.isValid() && url.scheme().toLower() == u"mailto" && !url.path().isEmpty();
}

// A file URL of this machine (no host, or "localhost").
bool IsLocalFileUrl(const QUrl& url) {
    return url.isValid() && url.isLocalFile() && (url.host().isEmpty() || url.host() == u"localhost");
}

// A document relative to a folder: the program's (sketchapp) or the
// document's (sketchdoc).
TnqErr OpenRelativeDocument(const QString& folder, const QString& rest, uint32_t target,
                            const UniChar* windowTitle) {
    if (target != kLinkRemoteDocument) return kOSErrLinkRefused;
    const QString path = PathBelow(folder, rest);
    if (path.isEmpty()) return kOSErrLinkRefused;
    return OpenDocument(QUrl::fromLocalFile(path), windowTitle);
}

}  // namespace

UniChar* OS_CopySupportFolderURL() {
    const QString& url = HelpFolderURL();
    if (url.isEmpty()) return nullptr;
    const size_t units = static_cast<size_t>(url.size());
    auto* copy = static_cast<UniChar*>(Mem_Allocate((units + 1) * sizeof(UniChar), 0));
    if (!copy) return nullptr;
    std::memcpy(copy, url.utf16(), units * sizeof(UniChar));
    copy[units] = 0;
    return copy;
}

TnqErr OS_OpenLinkedDocument(const UniChar* link, const UniChar* windowTitle, const UniChar*) {
    if (!link) return kOSErrLinkRefused;
    uint32_t target = kLinkNone;
    const UniChar* after = nullptr;
    const uint32_t scheme = Url_Classify(link, &target, &after);
    const QString text = FromUTF16(link);
    const QString rest = FromUTF16(after);

    switch (scheme) {
    case kLinkSketchApp: {
        const QString folder = ApplicationFolder();
        if (folder.isEmpty()) return kOSErrOutOfMemory;
        return OpenRelativeDocument(folder, rest, target, windowTitle);
    }
    case kLinkSketchDoc: {
        const QString folder = QString::fromStdString(OS_ShellHooks().currentDocumentFolder());
        if (folder.isEmpty()) return kOSErrDocumentNotSaved;
        return OpenRelativeDocument(folder, rest, target, windowTitle);
    }
    case kLinkHelp: {
        const QString& help = HelpFolderURL();
        if (help.isEmpty()) return kOSErrNoHelpFolder;
        if (StepsUp(rest)) return kOSErrLinkRefused;
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(rest, kFragmentCharacters));
        return OpenOnDesktop(QUrl(help + encoded, QUrl::StrictMode));
    }
    case kLinkRemoteDocument:
    case kLinkRemoteIndex: {
        TnqErr err = 0;
        UniChar* address = Url_Build(nullptr, nullptr, link, nullptr, &err);
        if (!address) return err;
        const QUrl url(FromUTF16(address), QUrl::StrictMode);
        Mem_Free(address);
        // Remote document indexes wait for the download and the index
        // browser.
        if (target == kLinkRemoteIndex || !IsWebUrl(url)) return kOSErrLinkRefused;
        return OpenDocument(url, windowTitle);
    }
    case kLinkHttp:
    case kLinkHttps: {
        const QUrl url(text, QUrl::StrictMode);
        if (!IsWebUrl(url) || target == kLinkRemoteIndex) return kOSErrLinkRefused;
        return target == kLinkRemoteDocument ? OpenDocument(url, windowTitle) : OpenOnDesktop(url);
    }
    case kLinkFile: {
        const QUrl url(text, QUrl::StrictMode);
        if (target != kLinkRemoteDocument || !IsLocalFileUrl(url)) return kOSErrLinkRefused;
        return OpenDocument(url, windowTitle);
    }
    default:
        break;
    }
    if (!after) {
        // A plain path: only an absolute path to a document.
        if (!IsDocumentName(text) || !text.startsWith(u'/')) {
            return kOSErrLinkRefused;
        }
        return OpenDocument(QUrl::fromLocalFile(text), windowTitle);
    }
    const QUrl url(text, QUrl::StrictMode);
    return IsMailUrl(url) ? OpenOnDesktop(url) : kOSErrLinkRefused;
}

void OS_SetApplicationFolder(const char* utf8) {
    gApplicationFolderSet = utf8 != nullptr;
    gApplicationFolder = utf8 ? QString::fromUtf8(utf8) : QString();
    gHelpFolderLooked = false;
    gHelpFolderURL.clear();
}
