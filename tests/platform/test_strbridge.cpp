// String-list entries as platform strings.
#include <gtest/gtest.h>

#include <QString>

#include "engine/base/strres.h"
#include "platform/strbridge.h"

namespace {

TEST(StrBridge, CopiesAStringListEntryAsAPlatformString) {
    // List 26 entry 4 is the build tag; list 3 entry 74 names a font.
    EXPECT_EQ(StrRes_CopyCFString(26, 4), QStringLiteral("MacX_3056_N"));
    EXPECT_EQ(StrRes_CopyCFString(3, 74), QString::fromUtf8(StrRes_GetText(3, 74)));
    // Entries with their placeholders as they stand.
    EXPECT_EQ(StrRes_CopyCFString(19, 37), QString::fromUtf8("Domain (in ^A):"));
    // Out of range: the empty string, never a crash.
    EXPECT_TRUE(StrRes_CopyCFString(26, 100000).isEmpty());
    EXPECT_TRUE(StrRes_CopyCFString(9999, 0).isEmpty());
}

}  // namespace
