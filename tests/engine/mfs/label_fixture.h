// The sketch fixture of the label and description tests: the engine's own
// kinds and formula text, with helpers that read labels and write formula
// trees as markup (the template writer is the oracle of every tree).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/gobj.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "tests/support/sketch_support.h"
#include "tests/support/test_support.h"

namespace label_test {

// The label's text as it stands (no naming level raised).
inline std::u16string TextOf(GObjRef obj) {
    size_t n = 0;
    const UniChar* text = Label_GetTextPtr(obj, 0, &n);
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

inline const UniChar* Units(const std::u16string& s) { return reinterpret_cast<const UniChar*>(s.c_str()); }

// The tree written as markup (texts quoted where possible), as UTF-8; the
// tree is disposed.  "<null>" for no tree.
inline std::string Markup(MFS_NodeStruct* tree, uint16_t flags = kMFSWriteQuoteTexts) {
    if (!tree) return "<null>";
    MFS_WriteOptions options{nullptr, nullptr, flags, 8};
    const int32_t n = MFSTemplate_Write(tree, nullptr, &options);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) MFSTemplate_Write(tree, out.data(), &options);
    MFS_DisposeNode(tree);
    return testing_support::Utf8(out);
}

// The tree as plain UTF-8 text; the tree is disposed.
inline std::string Plain(MFS_NodeStruct* tree) {
    if (!tree) return "<null>";
    MFS_WriteOptions options{nullptr, nullptr, kMFSWritePlainText, 9};
    const int32_t n = MFSTemplate_Write(tree, nullptr, &options);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) MFSTemplate_Write(tree, out.data(), &options);
    MFS_DisposeNode(tree);
    return out;
}

class LabelTest : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        RealKindsTest::SetUp();
        // Plain letters unless a test asks for math italics.
        sketch->d.pref.text.mathItalicization = 0;
    }

    static std::string Name(GObjRef obj, int32_t nounForm = -1) { return Markup(Desc_NewNameMFS(obj, nullptr, nounForm, 0)); }
};

}  // namespace label_test
