// Engine start fills every table the registrations own, and shutdown gives
// back what start took.

#include <gtest/gtest.h>

#include "Corvantis/app/EngineLifecycle.h"
#include "engine/base/color.h"
#include "engine/core/gobj.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"

namespace {

// No probe is used here. The test reads the tables themselves after the start, which shows that
// the registrations took effect and not just that their steps ran.
TEST(EngineStart, RegistersKindsNodesRenderersAndTextStyles) {
    ASSERT_TRUE(OS_StartEngine());
    EXPECT_NE(Color_GetCurrentPalette(), nullptr);
    struct Slots {
        uint32_t kind;
        // Both drawing pointers are compared with this flag for equality, so a row with false
        // would demand that they are null. The kinds listed here all expect drawing.
        bool drawn;  // the renderer's and the kind's scaled drawing
    } const kinds[] = {{kKindPoint, true}, {kKindStraight, true}, {kKindCircle, true}, {kKindPolygon, true},
                       {kKindCircleInterior, true}, {kKindArc, true}, {kKindArcInterior, true}};
    for (const Slots& k : kinds) {
        SCOPED_TRACE(k.kind);
        const GObjKindRow& row = GObj_KindRow(k.kind);
        EXPECT_NE(row.hitTest, nullptr);
        EXPECT_NE(row.classRecord, nullptr);
        EXPECT_EQ(row.draw != nullptr, k.drawn);
        EXPECT_EQ(row.drawScaled != nullptr, k.drawn);
        EXPECT_EQ(row.restyle, &GObj_DefaultRestyleProc);
        EXPECT_EQ(row.namingProvider, &kDescDefaultNaming);
    }
    EXPECT_EQ(GObj_GetTextTypeProcs(kTextTypeLabels)->layoutText, &Label_UpdateLayout);
    // Making a node and asking for its kind shows that the row kind was registered with a measure
    // procedure. The node is disposed of while the engine is still running.
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(MFS_KindOf(row)->measure, nullptr);
    MFS_DisposeNode(row);
    // The services are read between start and shutdown, since the test is about what the start
    // filled in.
    const MFS_Services* services = MFS_GetServices();
    EXPECT_NE(services->templateParse, nullptr);
    EXPECT_NE(services->beginDraw, nullptr);
    EXPECT_NE(services->printScale, nullptr);
    OS_ShutdownEngine();
    EXPECT_EQ(Color_GetCurrentPalette(), nullptr);
}

}  // namespace
