// The menu bar a book asks for: its own menus, else the built-in ones.
#include "engine/commands/uic.h"
#include "engine/documents/book.h"
#include "platform/menubar.h"

namespace {
// The last build that succeeded used the built-in menus.
Bool gBuiltInShown = 0;
// Build results above this one are failures.
constexpr TnqErr kLastBuildSuccess = 2;
}  // namespace

TnqErr Book_BuildMenuBar(BookRecord*, Bool force) {
    if (gBuiltInShown && !force) return 0;
    size_t size = 0;
    const uint8_t* resource = UIC_BuiltInMenuResource(&size);
    const TnqErr err = OS_Menu_BuildMainMenu(resource, size);
    gBuiltInShown = err <= kLastBuildSuccess ? 1 : 0;
    return err;
}

void Book_ForgetMenuBar() { gBuiltInShown = 0; }
