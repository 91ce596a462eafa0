/*
 * Turns font family names into small ids and back over one process-wide list, packs and reads the
 * records that store a family by name, and builds the default text styles from string resources.
 * Lookups by name end in IDFromName and lookups by id in FamilyName, and both go through
 * EnsureFamilies, which fills the list on the first call that can. Ids are positions in that list,
 * so its order must not change once it is made.
 */
#include "platform/fontregistry.h"

#include <cstring>
#include <iterator>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include "engine/base/strres.h"
#include "engine/mfs/mfs_style.h"

namespace {

// Stored names of families installed under another name.
struct FontSubstitution {
    const char* stored;
    const char* installed;
};
constexpr FontSubstitution kFontSubstitutions[] = {
    {"Times", "Times New Roman"},
    {"Chalkboard", "Chalkboard SE"},
};

// Families known by name although the font system lists them under the
// metric-compatible face it draws them with.
struct FontStandIn {
    const char* family;
    const char* face;
};
constexpr FontStandIn kFontStandIns[] = {
    {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},
};

// Each style takes two neighbouring entries, so k = 0 reads 73 and 74, and k = 5 reads 83 and 84.
constexpr uint32_t kDefaultStyleList = 3;
constexpr uint32_t kDefaultStyleFirstEntry = 73;
constexpr int32_t kDefaultStyleCount = 6;
constexpr int32_t kSmallestCodedSize = 7;

struct FamilyList {
    bool made = false;
    QStringList families;
    int16_t systemId = 1;  // the system font's family, 1 when not listed
};

FamilyList& Families() {
    static FamilyList list;
    return list;
}

// The pointer refers to the static list, so it stays valid between calls. A null answer leaves
// made false, so a later call tries again.
const QStringList* EnsureFamilies() {
    FamilyList& list = Families();
    if (list.made) return &list.families;
    // The cast also rejects a plain QCoreApplication, because QFontDatabase needs the GUI
    // application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    list.families = QFontDatabase::families();
    QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // At the front the system family gets id 1, and the trimming below, which drops from the end,
    // cannot remove it.
    if (!system.isEmpty() && !list.families.contains(system)) list.families.prepend(system);
    // Added before any id is handed out. With "Liberation Serif" listed and "Times New Roman" not,
    // the latter is appended, and the substitution for "Times" then finds it.
    for (const FontStandIn& standIn : kFontStandIns) {
        QString family = QString::fromLatin1(standIn.family);
        if (!list.families.contains(family) && list.families.contains(QString::fromLatin1(standIn.face)))
            list.families.append(family);
    }
    // Ids are 16-bit.
    while (list.families.size() > INT16_MAX) list.families.removeLast();
    // Looked up only after the list has its final order and length. The last possible index is
    // 32766, so at + 1 still fits in 16 bits.
    qsizetype at = list.families.indexOf(system);
    list.systemId = at < 0 ? int16_t{1} : static_cast<int16_t>(at + 1);
    list.made = true;
    return &list.families;
}

// 1-based position, 0 when absent.
int16_t FindFamily(const QStringList& families, const QString& name) {
    qsizetype at = families.indexOf(name);
    return at < 0 ? int16_t{0} : static_cast<int16_t>(at + 1);
}

int16_t IDFromName(const QString& name) {
    const QStringList* families = EnsureFamilies();
    if (!families) return 1;
    QString wanted = name;
    // Each substitution is followed at most once, so no chain can loop.
    for (size_t step = 0; step <= std::size(kFontSubstitutions); ++step) {
        // The wanted name is tried before its substitution, so an installed "Times" wins over
        // "Times New Roman". Two substitutions allow three passes, the last one looking up the
        // name the second step gave.
        if (int16_t id = FindFamily(*families, wanted)) return id;
        const FontSubstitution* next = nullptr;
        for (const FontSubstitution& s : kFontSubstitutions)
            if (wanted == QLatin1String(s.stored)) next = &s;
        if (!next) break;
        wanted = QString::fromLatin1(next->installed);
    }
    return Families().systemId;
}

QString NameInRecord(const uint8_t* record, size_t size) {
    if (!record || size <= 2) return QString();
    const char* name = reinterpret_cast<const char*>(record + 2);
    size_t room = size - 2;
    // The search is bounded by the record's size, so a name without a 0 byte ends where the record
    // does.
    const void* end = std::memchr(name, 0, room);
    size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - name) : room;
    return QString::fromUtf8(name, static_cast<qsizetype>(length));
}

QString FamilyName(int32_t id) {
    const QStringList* families = EnsureFamilies();
    // Ids can come from callers unchecked, and at() requires an index inside the list.
    if (!families || id < 1 || id > families->size()) return QString();
    return families->at(id - 1);
}

}  // namespace

// ---- Families ----------------------------------------------------------------------

int32_t FontRegistry_CountFamilies() {
    const QStringList* families = EnsureFamilies();
    return families ? static_cast<int32_t>(families->size()) : 0;
}

size_t FontRegistry_FamilyNameFromPlatformFontID(int32_t id, UniChar* buffer, size_t capacity) {
    QString name = FamilyName(id);
    size_t length = static_cast<size_t>(name.size());
    if (buffer && capacity > 0) {
        size_t n = length < capacity - 1 ? length : capacity - 1;
        std::memcpy(buffer, name.utf16(), n * sizeof(UniChar));
        buffer[n] = 0;
    }
    // The full length is returned even when the copy was cut, so a result of capacity or more
    // tells the caller that the buffer was too small.
    return length;
}

int16_t FontRegistry_DefaultPlatformFontID() {
    return EnsureFamilies() ? Families().systemId : int16_t{1};
}

int16_t FontRegistry_PlatformFontIDFromName(const char* name) {
    return IDFromName(QString::fromUtf8(name ? name : ""));
}

void OS_GetCSSFontFamilyString(UniChar*, int32_t) {}

// ---- Font-name records ---------------------------------------------------------------

int16_t FontRegistry_PlatformFontIDFromNameRecord(const uint8_t* record, size_t size) {
    return IDFromName(NameInRecord(record, size));
}

size_t FontRegistry_PackFontNameRecord(uint8_t* out, size_t capacity, int32_t id, uint32_t /*archiveVersion*/) {
    // A family with characters beyond ASCII is stored as its UTF-8 bytes,
    // which read back through the same rule.
    QByteArray name = FamilyName(id).toUtf8();
    size_t length = static_cast<size_t>(name.size());
    // Two leading bytes, the name and its 0 byte, rounded up to an even size: "Arial" gives (5 +
    // 4) & ~1 = 8 with no pad, a four-byte name also gives 8 with one pad byte.
    size_t size = (length + 4) & ~size_t{1};
    if (out && capacity >= size) {
        // Clearing first writes the leading zero, the terminator and any pad byte.
        std::memset(out, 0, size);
        std::memcpy(out + 2, name.constData(), length);
    }
    return size;
}

int16_t FontRegistry_UnpackFontNameRecord(int16_t* outId, const uint8_t* record, size_t size) {
    int16_t id = record ? FontRegistry_PlatformFontIDFromNameRecord(record, size) : FontRegistry_DefaultPlatformFontID();
    if (outId) *outId = id;
    return id;
}

// ---- Default text styles ---------------------------------------------------------------

void FontRegistry_DefaultTextStyle(int32_t k, MFS_Style* out) {
    // Every attribute off, font 1, the size unset.  (Weight and slant stay
    // explicitly off: these are the root styles that text inherits from, and
    // the formula-text layer reads a weight of 2 or more as bold.)
    MFS_Style_Fill(out, kMFSStyleOff);
    out->attr[kMFSStyleFont] = 1;
    out->attr[kMFSStyleSize] = 0;
    out->attr[kMFSStyleReduction] = 0;

    if (k >= 0 && k < kDefaultStyleCount) {
        const char* code = StrRes_GetText(kDefaultStyleList, kDefaultStyleFirstEntry + 2 * static_cast<uint32_t>(k));
        // The letters may come in any order and number: "BI12" sets weight and slant, then leaves
        // code at "12".
        for (;; ++code) {
            if (*code == 'B' || *code == 'b') {
                out->attr[kMFSStyleWeight] = kMFSStyleOn;
            } else if (*code == 'I' || *code == 'i') {
                out->attr[kMFSStyleSlant] = kMFSStyleOn;
            } else {
                break;
            }
        }
        int32_t size = 0;
        for (; *code >= '0' && *code <= '9'; ++code) {
            size = size * 10 + (*code - '0');
            // Capping after each digit keeps the next step at most 327679, so a long run of digits
            // cannot overflow.
            if (size > INT16_MAX) size = INT16_MAX;
        }
        // A code without digits gives 0 and, like any size below 7, leaves the size unset.
        if (size >= kSmallestCodedSize) out->attr[kMFSStyleSize] = static_cast<int16_t>(size);

        QString font =
            QString::fromUtf8(StrRes_GetText(kDefaultStyleList, kDefaultStyleFirstEntry + 2 * static_cast<uint32_t>(k) + 1));
        qsizetype comma = font.indexOf(QLatin1Char(','));
        if (comma >= 0) font.truncate(comma);
        out->attr[kMFSStyleFont] = IDFromName(font);
    }

    // An id of 1 stands for a family the list could not place; the serif
    // face "Garamond" is preferred there when it is installed.
    if (out->attr[kMFSStyleFont] == 0) out->attr[kMFSStyleFont] = FontRegistry_DefaultPlatformFontID();
    // A k outside the table arrives here too, still with font 1 from the start.
    if (out->attr[kMFSStyleFont] == 1) {
        const QStringList* families = EnsureFamilies();
        int16_t garamond = families ? FindFamily(*families, QStringLiteral("Garamond")) : int16_t{0};
        out->attr[kMFSStyleFont] = garamond != 0 ? garamond : int16_t{1};
    }
}
