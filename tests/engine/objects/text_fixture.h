// Text objects and captions in a sketch of the engine's kinds, with the
// typesetting back end installed so that texts measure as they draw:
//
//   Text (markup)      a tree from template markup (UTF-16)
//   PlainText (tree)   the tree's plain text, UTF-8
//   Caption (markup)   a free caption holding the tree, laid out
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mfs/mfs.h"
#include "engine/mfs/mfslink.h"
#include "engine/objects/caption.h"
#include "engine/objects/textobj.h"
#include "platform/mfsos.h"
#include "tests/engine/objects/xform_fixture.h"
#include "tests/support/test_support.h"

namespace text_test {

class TextFixture : public xform_test::XformFixture {
protected:
    void SetUp() override {
        XformFixture::SetUp();
        savedServices = *MFS_GetServices();
        MFS_OS_InstallServices();
    }
    void TearDown() override {
        XformFixture::TearDown();
        MFS_SetServices(&savedServices);
    }

    static MFS_NodeStruct* Text(const char* markup) {
        const std::u16string units = testing_support::U(markup);
        MFS_NodeStruct* tree = nullptr;
        EXPECT_LT(MFSTemplate_Parse(&tree, units.c_str(), nullptr), kMFSParseOutOfMemory) << markup;
        return tree;
    }

    static std::string PlainText(MFS_NodeStruct* tree) {
        if (!tree) return "";
        MFS_WriteOptions options{};
        options.flags = kMFSWritePlainText;
        const int32_t n = MFSTemplate_Write(tree, nullptr, &options);
        std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) MFSTemplate_Write(tree, out.data(), &options);
        return out;
    }

    static std::string PlainTextOf(GObjRef obj) { return PlainText(TextObj_Data(obj)->text); }

    // A free caption at (x, y) with the tree (made empty when null).
    GObjRef Caption(MFS_NodeStruct* tree, int32_t x = 20, int32_t y = 30) {
        MFS_Style style{};
        MFS_Style_GetDefaultForTextType(&style, kTextTypeCaptions, sketch);
        TextCreationData data{};
        if (tree) {
            data = {tree, style, x, y};
        } else if (!TextObj_MakeCreationData(&data, &style, x, y)) {
            return nullptr;
        }
        GObjPersistent_InternalStruct t = testing_support::Template(kConstraintFree);
        t.kind = kKindText;
        t.genus = kGenusCaption;
        uint16_t status = 0;
        GObjRef caption = GObj_ConstructFromTemplate(&t, &data, 0, 0, nullptr, &status, 0);
        if (caption) {
            caption->geomExists = 1;
            TextObj_Relayout(caption);
        }
        return caption;
    }

    MFS_Services savedServices{};
};

}  // namespace text_test
