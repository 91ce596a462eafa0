// Drag sessions of texts: lining a dragged text up with its neighbour, and
// never by an offset of five pixels or more.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/documents/codec.h"
#include "engine/interact/motion.h"
#include "tests/engine/interact/interact_fixture.h"
#include "tests/support/sketch_support.h"

namespace {

using interact_testing::InteractTest;
using testing_support::ExpectRect;

// A stand-in text kind whose class record is its bounds, so that a drag
// can snapshot and restore it.
TnqErr BoundsRecord(CodecContext* codec, GObjRef obj) {
    const uint32_t n = sizeof(INT_Rect);
    if (codec->mode == kCodecSize) {
        codec->destination.size = n;
        return 0;
    }
    if (codec->mode == kCodecExchange) {
        // Undo swaps the live bounds with the snapshot's.
        uint8_t* saved = codec->destination.cursor;
        INT_Rect live = obj->geomBounds;
        std::memcpy(&obj->geomBounds, saved, n);
        std::memcpy(saved, &live, n);
        codec->destination.cursor += n;
    } else if (codec->source.kind == kCodecLiveRecord) {
        std::memcpy(codec->destination.cursor, &obj->geomBounds, n);
        codec->destination.cursor += n;
    } else {
        std::memcpy(&obj->geomBounds, codec->source.cursor, n);
        codec->source.cursor += n;
    }
    return 0;
}

class DragTest : public InteractTest {
protected:
    void RegisterKinds() override {
        InteractTest::RegisterKinds();
        GObjKindRow text = testing_support::StandInKind(0);
        text.classRecord = &BoundsRecord;
        GObj_RegisterKind(kKindText, text);
    }

    GObjRef Text(INT_Rect bounds) {
        GObjRef obj = testing_support::Bare(kKindText, kConstraintFree, kGenusCaption);
        obj->geomBounds = bounds;
        return obj;
    }

    // Drags the text by (dx, dy) as the arrow tool does and drops it.
    void DragBy(GObjRef obj, int dx, int dy) {
        ConstructMoverEntry* movers = nullptr;
        ConstructAnalysedEntry* analysed = nullptr;
        ASSERT_TRUE(Construct_AnalyzeRoles(obj, kConstructSingleObject, kAnalyzeTranslate, &movers, &analysed));
        Mem_Free(analysed);
        UndoDescriptor translate{23, 65535, 0, nullptr};
        ASSERT_TRUE(Motion_BeginDrag(obj, nullptr, Pt(500, 500), movers, &translate, nullptr));
        Motion_DragTo(Pt(500 + dx, 500 + dy), 0);
        Frame();
        Motion_EndDrag();
    }
};

TEST_F(DragTest, ATextDraggedBesideAnotherLinesUpWithIt) {
    Text({100, 100, 120, 200});
    GObjRef dragged = Text({200, 300, 220, 400});
    // Its top comes 3 pixels below the other's, 3 pixels right of it.
    DragBy(dragged, -97, -97);
    ExpectRect(dragged->geomBounds, {100, 201, 120, 301});
    ASSERT_EQ(Undo_Step(1), 0u);
    ExpectRect(dragged->geomBounds, {200, 300, 220, 400});
}

TEST_F(DragTest, ATextJustBelowAnotherLinesUpItsLeftEdge) {
    Text({100, 100, 120, 200});
    GObjRef dragged = Text({200, 300, 220, 380});
    // Two pixels below the other, its left edge three to the right.
    DragBy(dragged, -197, -78);
    ExpectRect(dragged->geomBounds, {121, 100, 141, 180});
}

TEST_F(DragTest, OffsetsOfFivePixelsOrMoreAreNeverApplied) {
    Text({100, 100, 120, 200});
    GObjRef dragged = Text({200, 300, 220, 400});
    // Seven pixels below the other's top: the top is left alone.
    DragBy(dragged, -97, -93);
    EXPECT_EQ(dragged->geomBounds.top, 107);
}

}  // namespace
