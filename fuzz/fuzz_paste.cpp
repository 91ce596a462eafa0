// Fuzz target of the formula-text paste: pasteboard bytes pasted into an
// edit session.  The first byte chooses how they are pasted (template text
// with or without a fallback encoding, or plain UTF-16 text) and where (a
// caret or a selection); the rest is the pasteboard data, in a block of
// exactly its length so that a read past it is the sanitizer's to see.
// After the paste the whole text is cut and pasted back, which writes and
// reads the tree once more.  Linked with libFuzzer it is fuzz_paste, with
// replay_main.cpp the corpus replay of the tests; the seed corpus is
// written by make_corpus (seeds_paste.h).
//
//   first byte  bits 0-1  0 caret at the end, 2 tokens 1..4 selected,
//                         1 or 3 everything selected
//               bit 2     plain UTF-16 text (whole units of the rest)
//               bit 3     template text, Mac Roman when not UTF-8
//               bit 4     template text, UTF-16 when not UTF-8 (bit 3 unset)
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QGuiApplication>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/mfsedit.h"
#include "platform/fontregistry.h"
#include "platform/textenc.h"

namespace {

int gView;

void ExitProc() {
    std::fprintf(stderr, "the engine asked to exit the process\n");
    std::abort();
}

MFS_RenderingContext Context() {
    MFS_RenderingContext context{};
    context.m.MfsOS_Ptr = &gView;
    context.m.runningStyle.attr[kMFSStyleSize] = 12;
    context.m.runningStyle.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Times New Roman");
    context.opacity = 1.0f;
    return context;
}

}  // namespace

// The font configuration the Qt application loads lives as long as the
// process: not a leak of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_paste";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Mem_Init(&ExitProc);
    MFS_RegisterAllNodeKinds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t how = data[0];
    std::vector<uint8_t> block(data + 1, data + size);
    const MFS_RenderingContext context = Context();
    const INT_Rect frame{100, 50, 200, 450};
    MFS_NodeStruct* tree = nullptr;
    const char16_t start[] = u"<H<T'ab'></<T'c'><T'd'>><T'e'>>";
    MFSTemplate_Parse(&tree, start, nullptr);
    const uint32_t initial = how & 3 ? kMFSEditSelectAll : kMFSEditCaretAtEnd;
    MFSEditSession* session = MFSEdit_NewSession(tree, &context, &frame, initial, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
    if (!session) {
        MFS_DisposeNode(tree);
        return 0;
    }
    if ((how & 3) == 2) MFSEdit_SetSelection(session, 1, 4);
    const uint8_t* bytes = block.empty() ? nullptr : block.data();
    if (how & 4) {
        // Plain text: whole UTF-16 units only.
        std::vector<UniChar> units(block.size() / 2);
        if (!units.empty()) std::memcpy(units.data(), bytes, units.size() * sizeof(UniChar));
        MFSEdit_Paste(session, units.empty() ? nullptr : units.data(), uint32_t(units.size()), 0, -1);
    } else {
        const int32_t fallback = how & 8 ? kTextEncMacRoman : how & 16 ? kTextEncUTF16 : -1;
        MFSEdit_Paste(session, bytes, uint32_t(block.size()), 1, fallback);
    }
    MFSEdit_HandleKey(session, kMFSEditKeySelectAll, 0);
    uint8_t* markup = nullptr;
    uint32_t length = 0;
    MFSEditPlainTexts plain{};
    if (MFSEdit_CutSelection(session, &markup, &length, &plain)) {
        std::vector<uint8_t> copy(markup, markup + length);
        MFSEdit_Paste(session, copy.empty() ? nullptr : copy.data(), uint32_t(copy.size()), 1, -1);
    }
    Mem_Free(markup);
    MFSEdit_FreePlainTexts(&plain);
    MFS_DisposeNode(MFSEdit_EndSession(session, 0));
    return 0;
}
