#include "platform/hooks.h"

#include <cstdio>
#include <string>

namespace {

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
bool DefaultPickColor(RGBColorStruct*, void (*)(const RGBColorStruct*, void*), void*) { return false; }

void DefaultInvalidateCanvasRect(void*, const INT_Rect*) {}

// Hooks without a default here do nothing (callers check for null).
constexpr OSShellHooks kDefaultHooks = {
    .runGeneralMessage = &DefaultGeneralMessage,
    .isDocumentNameUnused = &DefaultIsDocumentNameUnused,
    .rebuildColorMenus = &DefaultRebuildColorMenus,
    .openUrlOnDesktop = &DefaultOpenUrlOnDesktop,
    .openDocumentAtUrl = &DefaultOpenDocumentAtUrl,
    .currentDocumentFolder = &DefaultCurrentDocumentFolder,
    .runDialog = &DefaultRunDialog,
    .updateCommandItem = &DefaultUpdateCommandItem,
    .updateColorMenus = &DefaultUpdateColorMenus,
    .beep = &DefaultNothing,
    .requestQuit = &DefaultNothing,
    .toolboxIsVisible = &DefaultNotShown,
    .showToolbox = &DefaultShow,
    .textStylePaletteIsVisible = &DefaultNotShown,
    .showTextStylePalette = &DefaultShow,
    .motionControllerIsVisible = &DefaultNotShown,
    .bookHasFile = &DefaultBookHasFile,
    .pickColor = &DefaultPickColor,
    .invalidateCanvasRect = &DefaultInvalidateCanvasRect,
    .setCursor = nullptr,
    .showContextMenu = nullptr,
    .scrollCanvasTo = nullptr,
    .updateStatusMessage = nullptr,
    .updateStatusMessageColor = nullptr,
    .refreshToolbox = nullptr,
    .setToolboxLargeSize = nullptr,
    .setSketchTextInput = nullptr,
    .prepareBookCaret = nullptr,
    .textEditSessionChanged = nullptr,
    .primalViewOfCanvas = nullptr,
    .updateScrollView = nullptr,
    .forEachOpenBook = nullptr,
    .coveringWindowRects = nullptr,
    .bookDidSwitchPage = nullptr,
    .bookPagesChanged = nullptr,
    .bookDisplayName = nullptr,
    .scriptViewIsVisible = nullptr,
    .scriptViewActivate = nullptr,
    .scriptViewComment = nullptr,
    .scriptViewSetTitle = nullptr,
    .scriptViewStatementsChanged = nullptr,
    .scriptViewStatusChanged = nullptr,
    .scriptViewShow = nullptr,
    .menuAddItem = nullptr,
    .menuAddSubmenu = nullptr,
};

OSShellHooks gHooks = kDefaultHooks;

}  // namespace

OSShellHooks& OS_ShellHooks() { return gHooks; }

void OS_ResetShellHooks() { gHooks = kDefaultHooks; }
