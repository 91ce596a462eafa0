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

// The interaction hooks start empty: without a shell they do nothing.
constexpr OSShellHooks kDefaultHooks = {&DefaultGeneralMessage, &DefaultIsDocumentNameUnused,
                                        &DefaultRebuildColorMenus, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

OSShellHooks gHooks = kDefaultHooks;

}  // namespace

OSShellHooks& OS_ShellHooks() { return gHooks; }

void OS_ResetShellHooks() { gHooks = kDefaultHooks; }
