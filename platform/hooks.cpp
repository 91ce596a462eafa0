/*
 * Keeps the one hook table that the accessor hands out by reference, so the shell can overwrite
 * single entries in place. The table starts as a copy of what DefaultHooks builds and goes back to
 * such a copy on reset. The default functions touch no state: apart from the alert, which is
 * written to standard error, they do nothing or give a fixed answer.
 */
#include "platform/hooks.h"

#include <cstdio>
#include <string>

namespace {

// Makes ASCII for the error stream: each unit from 0x80 up becomes one '?', so a surrogate pair
// gives two. A null string gives an empty one.
std::string Narrow(const UniChar* s) {
    std::string out;
    for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
    return out;
}

bool DefaultGeneralMessage(const OSGeneralMessage& alert) {
    std::fprintf(stderr, "Corvantis: %s: %s\n", Narrow(alert.title).c_str(),
                 Narrow(alert.message).c_str());
    return false;
}

bool DefaultIsDocumentNameUnused(const UniChar*) { return true; }

void DefaultRebuildColorMenus(const ColorPalette*) {}

bool DefaultOpenUrlOnDesktop(const char*) { return false; }

bool DefaultOpenDocumentAtUrl(const char*, const UniChar*) { return false; }

std::string DefaultCurrentDocumentFolder() { return std::string(); }

bool DefaultRunDialog(uint32_t, DialogDataRecord*, Bool (*)(DialogDataRecord*), uint32_t, Bool) { return false; }

void DefaultUpdateCommandItem(uint64_t, uint32_t, uint32_t, uint32_t, bool, bool) {}
void DefaultUpdateColorMenus(bool, const RGBColorStruct*) {}
void DefaultNothing() {}
bool DefaultNotShown() { return false; }
void DefaultShow(bool) {}
bool DefaultBookHasFile(const BookRecord*) { return false; }

void DefaultInvalidateCanvasRect(void*, const INT_Rect*) {}

void DefaultBookDidSwitchPage(BookRecord*, int32_t, int32_t) {}

// Hooks without a default here are null and do nothing (callers check).
OSShellHooks DefaultHooks() {
    // The braces set every pointer to null, so a hook not assigned below stays null.
    OSShellHooks h{};
    h.runGeneralMessage = &DefaultGeneralMessage;
    h.isDocumentNameUnused = &DefaultIsDocumentNameUnused;
    h.rebuildColorMenus = &DefaultRebuildColorMenus;
    h.openUrlOnDesktop = &DefaultOpenUrlOnDesktop;
    h.openDocumentAtUrl = &DefaultOpenDocumentAtUrl;
    h.currentDocumentFolder = &DefaultCurrentDocumentFolder;
    h.runDialog = &DefaultRunDialog;
    h.updateCommandItem = &DefaultUpdateCommandItem;
    h.updateColorMenus = &DefaultUpdateColorMenus;
    h.beep = &DefaultNothing;
    h.requestQuit = &DefaultNothing;
    h.toolboxIsVisible = &DefaultNotShown;
    h.showToolbox = &DefaultShow;
    h.textStylePaletteIsVisible = &DefaultNotShown;
    h.showTextStylePalette = &DefaultShow;
    h.motionControllerIsVisible = &DefaultNotShown;
    h.bookHasFile = &DefaultBookHasFile;
    h.invalidateCanvasRect = &DefaultInvalidateCanvasRect;
    h.bookDidSwitchPage = &DefaultBookDidSwitchPage;
    return h;
}


OSShellHooks gHooks = DefaultHooks();

}  // namespace

OSShellHooks& OS_ShellHooks() { return gHooks; }

// Assigns into the same object, so references taken earlier from OS_ShellHooks stay valid and see
// the defaults.
void OS_ResetShellHooks() { gHooks = DefaultHooks(); }
