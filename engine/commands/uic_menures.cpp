// The built-in menu resource: the menus of the menu bar, written out once in
// the byte form the menu-bar builder reads (see uic.h).
//
// The menus are rows, one a line: a row opens a menu (its title an entry of
// string list 2, the Color menu also marked with title code 260), adds a
// command item or a separator, or closes the menu it is in.  Commands are
// named by id; the bytes carry their menu codes.
#include "engine/commands/uic.h"

#include <array>

namespace {

enum class Row : uint8_t { Open, Command, Separator, Close };

struct MenuRow {
    Row row;
    uint16_t value;  // Open: the title's entry of string list 2; Command: the command id
    Bool colorMenu = 0;
};

constexpr MenuRow Open(uint32_t title, Bool colorMenu = 0) { return {Row::Open, static_cast<uint16_t>(title), colorMenu}; }
constexpr MenuRow Cmd(uint32_t command) { return {Row::Command, static_cast<uint16_t>(command)}; }
constexpr MenuRow Sep() { return {Row::Separator, 0}; }
constexpr MenuRow Close() { return {Row::Close, 0}; }

// The resource's File menu is merged into the application's own: only
// Document Options… moves there (the application's own items open, save,
// print and quit); Preferences… goes to the application's placeholder.
constexpr MenuRow kMenus[] = {
    Open(kUICMenuTitleFile),
        Cmd(24), Cmd(16), Cmd(17), Cmd(18), Sep(),
        Cmd(101), Cmd(19), Cmd(20), Sep(),
        Cmd(107), Sep(),
        Cmd(108), Cmd(109), Cmd(110), Sep(),
        Cmd(80), Sep(),
        Cmd(33), Cmd(15),
    Close(),
    Open(kUICMenuTitleEdit),
        Cmd(25), Cmd(26), Sep(),
        Cmd(111), Cmd(112), Cmd(113), Cmd(114), Sep(),
        Cmd(48), Cmd(49), Cmd(50), Sep(),
        Cmd(27), Cmd(119), Cmd(81),
    Close(),
    Open(kUICMenuTitleDisplay),
        Open(kUICMenuTitleLineStyle),
            Cmd(90), Cmd(91), Cmd(92), Cmd(93), Sep(),
            Cmd(89), Cmd(88), Cmd(87),
        Close(),
        Open(kUICMenuTitlePointStyle),
            Cmd(94), Cmd(95), Cmd(96), Cmd(97),
        Close(),
        Open(kUICMenuTitleColor, 1),
            Sep(), Cmd(103), Cmd(104),
        Close(),
        Cmd(98), Sep(),
        Cmd(22), Cmd(23), Cmd(73), Cmd(123), Sep(),
        Cmd(29), Cmd(71), Sep(),
        Cmd(28), Cmd(30), Cmd(31), Cmd(72), Sep(),
        Open(kUICMenuTitleActionButtons),
            Cmd(51), Cmd(52), Cmd(53), Cmd(55), Cmd(56), Cmd(54), Cmd(102),
        Close(),
        Sep(),
        Cmd(82), Cmd(99), Cmd(105),
    Close(),
    Open(kUICMenuTitleConstruct),
        Cmd(0), Cmd(1), Cmd(2), Sep(),
        Cmd(3), Cmd(70), Cmd(69), Cmd(4), Cmd(5), Cmd(6), Sep(),
        Cmd(7), Cmd(8), Cmd(115), Cmd(116), Sep(),
        Cmd(9), Sep(),
        Cmd(21),
    Close(),
    Open(kUICMenuTitleTransform),
        Cmd(74), Cmd(75), Cmd(76), Cmd(77), Cmd(79), Cmd(78), Sep(),
        Cmd(10), Cmd(11), Cmd(12), Cmd(13), Sep(),
        Cmd(118), Sep(),
        Cmd(136), Cmd(137), Cmd(138), Sep(),
        Cmd(139),
    Close(),
    Open(kUICMenuTitleMeasure),
        Cmd(34), Cmd(35), Cmd(36), Cmd(37), Cmd(38), Cmd(39), Cmd(40), Cmd(41), Cmd(43), Cmd(44), Sep(),
        Cmd(46), Cmd(83), Cmd(84), Cmd(120), Cmd(121), Cmd(47), Sep(),
        Cmd(127),
    Close(),
    Open(kUICMenuTitleNumber),
        Cmd(122), Cmd(106), Cmd(45), Cmd(117), Cmd(146), Sep(),
        Cmd(124), Cmd(125), Cmd(126),
    Close(),
    Open(kUICMenuTitleGraph),
        Cmd(57), Cmd(58), Open(kUICMenuTitleGridForm),
            Cmd(65), Cmd(66), Cmd(67), Cmd(148), Sep(), Cmd(68),
        Close(),
        Cmd(59), Cmd(60), Sep(),
        Cmd(61), Cmd(62), Cmd(63), Sep(),
        Cmd(64), Cmd(147),
    Close(),
};

constexpr size_t kRowCount = sizeof(kMenus) / sizeof(kMenus[0]);

// Generous room for the bytes (checked as they are written).
constexpr size_t kCapacity = 2048;

struct Writer {
    std::array<uint8_t, kCapacity> bytes{};
    size_t size = 0;
    bool overflow = false;

    void U16(uint32_t v) {
        if (size + 2 > bytes.size()) {
            overflow = true;
            return;
        }
        bytes[size++] = static_cast<uint8_t>(v & 0xff);
        bytes[size++] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
};

// The rows of the menu opened at row open: the items it holds directly.
uint32_t ItemCount(size_t open) {
    uint32_t items = 0;
    int depth = 0;
    for (size_t r = open + 1; r < kRowCount; ++r) {
        const Row row = kMenus[r].row;
        if (row == Row::Close) {
            if (depth == 0) break;
            --depth;
            continue;
        }
        if (depth == 0) ++items;
        if (row == Row::Open) ++depth;
    }
    return items;
}

// A menu record: header, an empty inline title (the title codes name it),
// the title codes, then the items up to the menu's Close row.  Answers the
// row after that Close.
size_t WriteMenu(Writer& w, size_t open, uint16_t titleCode, Bool colorMenu) {
    w.U16(0);
    w.U16(ItemCount(open));
    w.U16(0);
    w.U16(0);
    w.U16(0);  // the inline title: a 0 byte and its pad byte
    if (titleCode) w.U16(titleCode);
    if (colorMenu) {
        w.U16(kUICMenuTitleCodeColor);
        w.U16(0);
    }
    w.U16(0);
    size_t r = open + 1;
    while (r < kRowCount && kMenus[r].row != Row::Close) {
        const MenuRow& row = kMenus[r];
        switch (row.row) {
            case Row::Separator:
                w.U16(kUICMenuItemSeparator);
                ++r;
                break;
            case Row::Command: {
                uint32_t code = 0;
                if (UIC_MenuCodeForCommand(row.value, &code)) w.U16(kUICMenuItemCommand | code);
                ++r;
                break;
            }
            case Row::Open:
                w.U16(kUICMenuItemSubmenu);
                r = WriteMenu(w, r, static_cast<uint16_t>(row.value + 1), row.colorMenu);
                break;
            case Row::Close:
                break;
        }
    }
    return r + 1;
}

uint32_t CommandCount() {
    uint32_t n = 0;
    for (const MenuRow& row : kMenus) n += row.row == Row::Command ? 1 : 0;
    return n;
}

// The menu bar: one submenu item per top-level menu.
Writer Build() {
    Writer w;
    w.U16(0);
    w.U16(0);
    w.U16(CommandCount());
    uint32_t menus = 0;
    int depth = 0;
    for (const MenuRow& row : kMenus) {
        if (row.row == Row::Open && depth == 0) ++menus;
        depth += row.row == Row::Open ? 1 : row.row == Row::Close ? -1 : 0;
    }
    w.U16(0);
    w.U16(menus);
    w.U16(0);
    w.U16(0);
    w.U16(0);
    w.U16(0);
    for (size_t r = 0; r < kRowCount;) {
        w.U16(kUICMenuItemSubmenu);
        r = WriteMenu(w, r, static_cast<uint16_t>(kMenus[r].value + 1), kMenus[r].colorMenu);
    }
    return w;
}

}  // namespace

const uint8_t* UIC_BuiltInMenuResource(size_t* size) {
    static const Writer resource = Build();
    if (size) *size = resource.overflow ? 0 : resource.size;
    return resource.bytes.data();
}
