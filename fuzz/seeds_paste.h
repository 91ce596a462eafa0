// The seeds of the paste fuzz target (fuzz_paste.cpp): the first byte
// chooses how the rest is pasted.
//
//   template text   formula trees of every kind, edited in a session as
//                   the user edits them and copied as the edit session
//                   puts them on the pasteboard (UTF-8, quoted texts);
//                   the same trees written by the template writer as
//                   UTF-16 and Mac Roman markup for the fallback readings
//   plain text      UTF-16 texts of several lines, line ends of every
//                   kind, symbols, a NUL, lone surrogates
//   cut off         template texts ended early, in the middle of an
//                   element, a count or a quoted text
//   hostile         counts past the end, nesting deeper than the reader
//                   allows, break records and choices out of range
//
// The edit session lays its tree out, so the caller runs a Qt GUI
// application and has registered the node kinds.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/mem.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/mfsedit.h"
#include "platform/fontregistry.h"
#include "platform/textenc.h"

namespace fuzz_seeds_paste {

using SeedSink = std::function<void(const std::string& name, const std::vector<uint8_t>& bytes)>;

// The first byte of an input (fuzz_paste.cpp).
enum : uint8_t {
    kAtCaret = 0,
    kOverAll = 1,
    kOverSome = 2,
    kPlain = 4,
    kFallbackMacRoman = 8,
    kFallbackUTF16 = 16,
};

inline std::vector<uint8_t> Input(uint8_t how, const void* data, size_t size) {
    std::vector<uint8_t> bytes(1, how);
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return bytes;
}

inline std::vector<uint8_t> Input(uint8_t how, const std::string& text) { return Input(how, text.data(), text.size()); }

inline std::vector<uint8_t> Input(uint8_t how, const std::u16string& text) {
    return Input(how, text.data(), text.size() * sizeof(char16_t));
}

// A session of our own over a tree read from UTF-16 markup.
class Session {
public:
    explicit Session(const char16_t* markup) {
        context_.m.MfsOS_Ptr = &view_;
        context_.m.runningStyle.attr[kMFSStyleSize] = 12;
        context_.m.runningStyle.attr[kMFSStyleFont] = FontRegistry_PlatformFontIDFromName("Times New Roman");
        context_.opacity = 1.0f;
        MFS_NodeStruct* tree = nullptr;
        MFSTemplate_Parse(&tree, markup, nullptr);
        if (!tree) return;
        session_ = MFSEdit_NewSession(tree, &context_, &frame_, kMFSEditCaretAtEnd, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
        if (!session_) MFS_DisposeNode(tree);
    }
    ~Session() {
        if (session_) MFS_DisposeNode(MFSEdit_EndSession(session_, 0));
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    MFSEditSession* get() const { return session_; }
    void Type(const char16_t* text) {
        if (session_) MFSEdit_InsertChars(session_, text, int32_t(std::char_traits<char16_t>::length(text)));
    }
    void Key(uint32_t code, Bool extend = 0) {
        if (session_) MFSEdit_HandleKey(session_, code, extend);
    }
    // Everything, copied as the session puts it on the pasteboard.
    std::string Copy() {
        std::string text;
        if (!session_) return text;
        MFSEdit_SelectAll(session_);
        uint8_t* markup = nullptr;
        uint32_t length = 0;
        MFSEditPlainTexts plain{};
        if (MFSEdit_CopySelection(session_, &markup, &length, &plain)) text.assign(markup, markup + length);
        Mem_Free(markup);
        MFSEdit_FreePlainTexts(&plain);
        MFSEdit_SetSelection(session_, ~0u, ~0u);
        return text;
    }
    // The whole tree through the template writer in an encoding.
    std::vector<uint8_t> Written(uint32_t encoding) {
        std::vector<uint8_t> bytes;
        if (!session_) return bytes;
        MFS_WriteOptions options{nullptr, nullptr, 0, encoding};
        const int32_t units = MFSTemplate_Write(session_->tree, nullptr, &options);
        if (units <= 0) return bytes;
        const size_t unitSize = encoding == uint32_t(kTextEncUTF16) ? 2 : 1;
        bytes.resize(size_t(units) * unitSize);
        MFSTemplate_Write(session_->tree, bytes.data(), &options);
        return bytes;
    }

private:
    int view_ = 0;
    MFS_RenderingContext context_{};
    INT_Rect frame_{100, 50, 200, 450};
    MFSEditSession* session_ = nullptr;
};

struct Formula {
    const char* name;
    const char16_t* markup;
};

// Trees of every kind the reader makes.
inline constexpr Formula kFormulas[] = {
    {"text", u"<T'ab'>"},
    {"text_counted", u"<T8x'a\"b'c\"d>"},
    {"text_unicode", u"<T'π ≈ 3, Жx'>"},
    {"row", u"<H<T'ab'><!d7><0>>"},
    {"brackets", u"<H<(<T'x'>><[<0>><{<T'y'>><|<T'z'>>>"},
    {"root", u"<R<+<T'x'><T'2'>>>"},
    {"fraction", u"</<T'1'><-<T'x'><T'i'>>>"},
    {"overbar", u"<O<T'AB'>>"},
    {"styles", u"<H<S#CW2<T'a'>><SS2U2<T'b'>><SR80G1L40<T'c'>><S+1<T'd'>>>"},
    {"stack", u"<VL<H<T'a'>><H<T'b'>><H<T'c'>>>"},
    {"stack_breaks", u"<VC<H<T'a'>><H<T'b'>><H<T'c'>><H<T'd'>><H<T'e'>><F19xx64x1xA8x<F1Axx64x20x10x>>>"},
    {"choice", u"<?2x1F<T'a'><T'b'>>"},
    {"choice_none", u"<?<T'a'>>"},
    {"kept_span", u"<H<T'a'><FP9x<T'x'><0>><T'b'>>"},
    {"skipped", u"<H<F03xabc><T'a'>>"},
    {"nested", u"<H</<R<(<+<T'x'><T'2'>>>></<T'1'><T'3'>>><[<|<-<T'a'><T'n'>>>>>"},
};

inline void ForEachSeed(const SeedSink& sink) {
    std::vector<std::pair<std::string, std::string>> copied;

    // Trees read from markup, copied whole and pasted at the caret, over
    // everything and over a part.
    for (const Formula& f : kFormulas) {
        Session s(f.markup);
        const std::string text = s.Copy();
        if (text.empty()) continue;
        copied.emplace_back(f.name, text);
        sink(std::string("tpl_") + f.name, Input(kAtCaret, text));
        const std::vector<uint8_t> utf16 = s.Written(uint32_t(kTextEncUTF16));
        if (!utf16.empty())
            sink(std::string("tpl16_") + f.name, Input(kFallbackUTF16 | kOverSome, utf16.data(), utf16.size()));
    }
    {
        Session s(u"<T'x'>");
        const std::string text = s.Copy();
        sink("tpl_over_all", Input(kOverAll, text));
        sink("tpl_over_some", Input(kOverSome, text));
    }

    // Trees the session builds from keys, typing and styles.
    {
        Session s(u"<H>");
        s.Type(u"x");
        s.Key(kMFSEditKeySuperscript);
        s.Type(u"2");
        s.Key(kMFSEditKeyRight);
        s.Type(u" + ");
        s.Key(kMFSEditKeyFraction);
        s.Type(u"1");
        s.Key(kMFSEditKeyDown);
        s.Type(u"n");
        s.Key(kMFSEditKeyRight);
        s.Key(kMFSEditKeyRoot);
        s.Type(u"y");
        s.Key(kMFSEditKeyRight);
        s.Key(kMFSEditKeySymbol + 0x14);
        s.Key(kMFSEditKeyAbsoluteValue);
        s.Type(u"z");
        s.Key(kMFSEditKeyRight);
        s.Key(kMFSEditKeySubscript);
        s.Type(u"k");
        sink("keys_structures", Input(kAtCaret, s.Copy()));
    }
    {
        Session s(u"<H>");
        s.Type(u"first line");
        s.Key(kMFSEditKeyReturn);
        s.Type(u"second");
        s.Key(kMFSEditKeyReturn);
        s.Key(kMFSEditKeyParentheses);
        s.Type(u"third");
        s.Key(kMFSEditKeyRight);
        s.Key(kMFSEditKeyCenter);
        MFSEdit_SetSelection(s.get(), 2, 7);
        MFS_Style bold{};
        bold.attr[kMFSStyleWeight] = kMFSStyleOn;
        bold.attr[kMFSStyleRed] = 0x80;
        MFSEdit_ApplyStyle(s.get(), &bold);
        sink("keys_lines_styles", Input(kOverAll, s.Copy()));
        const std::vector<uint8_t> roman = s.Written(uint32_t(kTextEncMacRoman));
        sink("tpl_macroman_lines", Input(kFallbackMacRoman, roman.data(), roman.size()));
    }
    {
        // Mac Roman bytes that do not read as UTF-8: the fallback reads them.
        Session s(u"<H<T'é ü ∞'><S#E<T'Ω'>>>");
        const std::vector<uint8_t> roman = s.Written(uint32_t(kTextEncMacRoman));
        sink("tpl_macroman_accents", Input(kFallbackMacRoman | kOverSome, roman.data(), roman.size()));
    }

    // Plain UTF-16 text.
    sink("plain_word", Input(kPlain, std::u16string(u"abc")));
    sink("plain_lines", Input(kPlain | kOverSome, std::u16string(u"one\rtwo\nthree\r\nfour\n\rfive")));
    sink("plain_symbols", Input(kPlain | kOverAll, std::u16string(u"α ≤ β → ∞, x² ± √y")));
    sink("plain_nul", Input(kPlain, std::u16string(u"before\0after", 12)));
    sink("plain_surrogates", Input(kPlain, std::u16string(u"\xD83D\xDE00 \xD800 \xDC00 end")));
    sink("plain_long_line", Input(kPlain, std::u16string(600, u'w')));
    sink("plain_odd_byte", Input(kPlain, "ab\0c\0d", 7));

    // Cut off: every copied tree ended early at a few places.
    for (const auto& [name, text] : copied) {
        if (text.size() < 4) continue;
        sink("cut_half_" + name, Input(kAtCaret, text.substr(0, text.size() / 2)));
        sink("cut_last_" + name, Input(kFallbackUTF16, text.substr(0, text.size() - 1)));
    }
    sink("cut_quote", Input(kAtCaret, std::string("<H<T'ab")));
    sink("cut_count", Input(kAtCaret, std::string("<T5xab")));
    sink("cut_placeholder", Input(kAtCaret, std::string("<H<%'name")));
    sink("cut_breaks", Input(kAtCaret, std::string("<VL<H<T'a'>><H<T'b'>><F19xx64x1xA")));

    // Hostile.
    sink("hostile_count", Input(kAtCaret, std::string("<TFFFFFFFFxab>")));
    sink("hostile_skip", Input(kAtCaret, std::string("<FFFFFFFFFab>")));
    sink("hostile_kept_span", Input(kAtCaret, std::string("<FPFFFFFFFx<T'a'>>")));
    sink("hostile_symbol", Input(kAtCaret, std::string("<!FFFFFFFF>")));
    sink("hostile_choice", Input(kAtCaret, std::string("<?FFx<T'a'>>")));
    sink("hostile_breaks", Input(kAtCaret, std::string("<VL<H<T'a'>><F1FFFFFFFFxxFFFFFFFFxFFFFxFFFFFFFFx>>")));
    sink("hostile_style", Input(kAtCaret, std::string("<SPFFFF#FFFFF+7FFF\x80<T'a'>>")));
    sink("hostile_placeholder", Input(kAtCaret, std::string("<H<%FFFFFFFFx><%'a'><%[b]><%c>>")));
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "<H";
    sink("hostile_deep", Input(kAtCaret, deep + std::string(200, '>')));
    deep.clear();
    for (int i = 0; i < 120; ++i) deep += "<(";
    deep += "<T'x'>";
    sink("hostile_deep_brackets", Input(kOverAll, deep + std::string(120, '>')));
    sink("hostile_utf16_odd", Input(kFallbackUTF16, "<\0T\0'\0a\0'\0>", 11));
    sink("hostile_high_units", Input(kFallbackUTF16, std::u16string(u"<\xFF3CT'a'>")));
}

}  // namespace fuzz_seeds_paste
