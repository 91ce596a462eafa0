// The class-data records of the figure kinds (kind word 11): straight
// objects, circles and their interiors, polygons, arcs and arc interiors.
// Records go through the field codec into a memory stream and back into
// other objects of the same kind; stored versions are gated; damaged,
// truncated and hostile records end in 39 with the object left as it was;
// snapshots and exchanges give back exactly the object that was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/geom.h"
#include "engine/core/gobj.h"
#include "engine/documents/codec.h"
#include "engine/documents/stream.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"
#include "tests/engine/objects/circlearc_fixture.h"

namespace classrecord_test {
namespace {

constexpr ArchiveVersionInfo kVersion = {1, 0, 0, 5};
constexpr uint32_t kClassChunkBase = 2200;  // chunk 2200 + kind frames word 11's record

void Push(std::vector<double>* out, RealPoint p) {
    out->push_back(p.x);
    out->push_back(p.y);
}
void Push(std::vector<double>* out, INT_Point p) {
    out->push_back(p.x);
    out->push_back(p.y);
}
void Push(std::vector<double>* out, const INT_Rect& r) {
    for (INT_Coord v : {r.top, r.left, r.bottom, r.right}) out->push_back(v);
}

// What an object's class data and bounds amount to, as numbers, so that two
// objects (or one object before and after) can be compared exactly.  With
// withEnds unset an arc leaves out what follows from its ends, which no
// archive holds.
std::vector<double> Capture(GObjRef obj, bool withEnds = true) {
    std::vector<double> out = {static_cast<double>(obj->geomExists)};
    switch (obj->d.kind) {
    case kKindPoint: {
        const PointData* p = Point_Data(obj);
        Push(&out, RealPoint{p->x, p->y});
        Push(&out, obj->geomBounds);
        break;
    }
    case kKindStraight: {
        const StraightData* s = Straight_Data(obj);
        for (RealPoint p : {s->p0, s->p1, s->d}) Push(&out, p);
        out.push_back(s->slope);
        Push(&out, s->vis0);
        Push(&out, s->vis1);
        Push(&out, obj->significantBounds);
        break;
    }
    case kKindCircle:
    case kKindCircleInterior: {
        const CircleData* c = Circle_Data(obj);
        Push(&out, c->centre);
        out.push_back(c->radius);
        Push(&out, c->icentre);
        out.push_back(c->iradius);
        break;
    }
    case kKindPolygon: {
        const PolygonData* p = Polygon_Data(obj);
        out.push_back(p->vertexCount);
        for (uint32_t i = 0; i < p->vertexCount; ++i) {
            Push(&out, p->vertices[i]);
            Push(&out, p->ivertices[i]);
        }
        break;
    }
    default: {
        const ArcData* a = Arc_Data(obj);
        Push(&out, a->centre);
        for (double v : {a->radius, a->a0, a->a1, static_cast<double>(a->orientation)}) out.push_back(v);
        if (a->orientation != 0) {
            Push(&out, a->icentre);
            out.push_back(a->iradius);
            out.push_back(a->span);
            out.push_back(a->arcLength);
        } else {
            Push(&out, a->ie0);
            Push(&out, a->ie1);
            Push(&out, obj->geomBounds);
        }
        if (!withEnds) return out;
        Push(&out, a->e0);
        Push(&out, a->e1);
        Push(&out, a->ie0);
        Push(&out, a->ie1);
        out.push_back(a->pseudoStart);
        out.push_back(a->pseudoEnd);
        break;
    }
    }
    Push(&out, obj->geomBounds);
    return out;
}

GObjClassRecordProc RecordOf(GObjRef obj) { return GObj_KindRow(obj->d.kind).classRecord; }

double StoredReal(const uint8_t* at) {
    double v;
    Codec_GetDoubles(&v, at, 1);
    return v;
}

void PutReal(uint8_t* at, double v) { Codec_PutDoubles(at, &v, 1); }

void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

class ClassRecordTest : public circlearc_test::CircleArcFixture {
protected:
    // The stored record of obj: a size pass, then the transfer, whose
    // cursor must move by exactly the size the pass gave.
    static std::vector<uint8_t> Write(GObjRef obj) {
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecSize, 1, Codec_LiveSide(obj), Codec_UnsizedSide(kCodecArchive, &kVersion));
        EXPECT_EQ(RecordOf(obj)(&transfer, obj), 0u);
        const uint32_t size = transfer.destination.size;
        std::vector<uint8_t> room(size + 8, 0xEE);  // more room than the record needs
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(obj),
                           Codec_BufferSide(kCodecArchive, room.data(), static_cast<uint32_t>(room.size()), &kVersion));
        EXPECT_EQ(RecordOf(obj)(&transfer, obj), 0u);
        EXPECT_EQ(transfer.destination.cursor - room.data(), static_cast<ptrdiff_t>(size));
        EXPECT_EQ(room[size], 0xEE);  // nothing written past the record
        room.resize(size);
        return room;
    }

    // Reads the available bytes at data, stated as a record of statedSize
    // bytes, into obj.
    static TnqErr Read(GObjRef obj, const uint8_t* data, uint32_t available, uint32_t statedSize) {
        CodecTransfer transfer;
        CodecSide source = Codec_BufferSide(kCodecArchive, const_cast<uint8_t*>(data), available, &kVersion);
        source.size = statedSize;
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, source, Codec_LiveSide(obj));
        return RecordOf(obj)(&transfer, obj);
    }

    // The figures of the tables: one to write and another of the same kind
    // (and genus) to read into.
    struct Figure {
        const char* name;
        std::function<GObjRef(double)> make;  // variant 0 or 1
        uint32_t recordBytes;              // archive
        uint32_t snapshotBytes;
        double firstStored;                // the first stored real of variant 0 (not for arcs)
        bool endsStored;                   // the ends travel in the archive
    };

    static std::vector<Figure> Figures() {
        return {
            {"segment",
             [](double v) { return Straight(kConstraintSegment, {10.25 + v, -3}, {40, 17.5 + 3 * v}); }, 32, 32, 10.25,
             true},
            {"line", [](double v) { return Straight(kConstraintLine, {0.5 - v, 0}, {3, 4 + v}); }, 32, 32, 0.5, true},
            {"ray", [](double v) { return Straight(kConstraintRay, {-7, 2 * v}, {9, 1}); }, 32, 32, -7, true},
            {"circle", [](double v) { return CircleThrough({50.5 + v, 60}, {53.5, 64 + v}); }, 24, 24, 50.5, true},
            {"circle interior",
             [](double v) { return Construct(kConstraintCircleInterior, {CircleThrough({-20.75, 5 * v}, {10, 10})}); },
             24, 24, -20.75, true},
            {"quadrilateral",
             [](double v) { return Polygon({{1.5, 2}, {40.25 + v, 3}, {44, 50}, {-6, 41 + v}}); }, 4 + 4 * 16,
             2 + 4 * 16, 1.5, true},
            {"arc", [](double v) { return Arc3({3.5, 0}, {50, -20 - 5 * v}, {100, 0}); }, 42, 80, 0, false},
            {"straight arc", [](double v) { return Arc3({-4.5, v}, {50, v}, {100, v}); }, 42, 80, -4.5, false},
            {"sector",
             [](double v) { return Construct(kConstraintArcSector, {Arc3({0, 0}, {40, 30 + v}, {80, 0})}); }, 42, 80, 40,
             false},
            {"point", [](double v) { return FreePoint(12.5 + v, -7.25); }, 16, 16, 12.5, true},
        };
    }
};

// A record written through the codec into a memory stream (as the chunk
// 2200 + kind the sketch writer frames it in) reads back into another
// object of the kind: the stored fields arrive, and the bounds and derived
// state follow them.  An arc keeps the ends it has; its refresh takes them
// about the centre read.
TEST_F(ClassRecordTest, RecordsRoundTripThroughAMemoryStream) {
    for (const Figure& f : Figures()) {
        SCOPED_TRACE(f.name);
        GObjRef written = f.make(0);
        GObjRef fresh = f.make(1);
        ASSERT_NE(written, nullptr);
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(written->geomExists, 1);
        ASSERT_NE(Capture(written, false), Capture(fresh, false));

        const std::vector<uint8_t> record = Write(written);
        ASSERT_EQ(record.size(), f.recordBytes);
        // The first stored real (after a polygon's count), and an arc's
        // orientation as the last two bytes.
        if (written->d.kind == kKindPolygon) {
            EXPECT_EQ(record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24, 4);
            EXPECT_EQ(StoredReal(record.data() + 4), f.firstStored);
        } else if (written->d.kind >= kKindArc) {
            EXPECT_EQ(StoredReal(record.data()), Arc_Data(written)->centre.x);
            EXPECT_EQ(static_cast<int16_t>(record[40] | record[41] << 8), Arc_Data(written)->orientation);
        } else {
            EXPECT_EQ(StoredReal(record.data()), f.firstStored);
        }

        StreamID id = 0;
        ASSERT_EQ(Stream_OpenMemory(0, 1, &id), 0u);
        const uint32_t tag = kClassChunkBase + written->d.kind;
        ASSERT_EQ(Stream_WriteChunk(id, static_cast<uint32_t>(record.size()), tag, record.data()), 0u);
        ASSERT_EQ(Stream_Seek(id, 0, 0), 0u);
        uint32_t readTag = 0, length = 0;
        void* data = nullptr;
        ASSERT_EQ(Stream_ReadChunk(id, &readTag, &length, &data), 0u);
        EXPECT_EQ(readTag, tag);
        ASSERT_EQ(length, record.size());

        const ArcData endsBefore = fresh->d.kind >= kKindArc ? *Arc_Data(fresh) : ArcData{};
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                           Codec_BufferSide(kCodecArchive, data, length, &kVersion), Codec_LiveSide(fresh));
        EXPECT_EQ(RecordOf(fresh)(&transfer, fresh), 0u);
        EXPECT_EQ(transfer.source.cursor, static_cast<uint8_t*>(data) + length);
        Stream_Close(id, nullptr);
        Stream_Dispose(id);

        EXPECT_EQ(Capture(fresh, f.endsStored), Capture(written, f.endsStored));
        if (!f.endsStored) {
            const ArcData* a = Arc_Data(fresh);
            EXPECT_EQ(a->e0.x, endsBefore.e0.x);
            EXPECT_EQ(a->e1.y, endsBefore.e1.y);
            if (a->orientation != 0) {
                EXPECT_EQ(a->pseudoStart, Geom_PseudoAngle(a->centre, a->e0));
            }
            EXPECT_EQ(a->metricsStamp, fresh->constraintStability - 1);  // the metrics are stale
        }
    }
}

// The version gate works on the stored record's size: shorter than the
// layout is damaged and leaves the object alone, longer is a newer writer
// whose known part is read (notice 4).  A polygon's version word is its
// size, 4 + 16 × count, so any other is damaged; all ones is not checked.
TEST_F(ClassRecordTest, StoredVersionsAreGated) {
    struct Gate {
        int delta;  // the stated size against the record's
        bool unchecked;
        TnqErr fixedCode;
        TnqErr polygonCode;
    } const gates[] = {
        {0, false, 0, 0},
        {-1, false, kCodecErrDamaged, kCodecErrDamaged},
        {+6, false, kCodecNoticeLonger, kCodecErrDamaged},
        {+16, false, kCodecNoticeLonger, kCodecErrDamaged},
        {0, true, kCodecNoticeLonger, 0},  // an unknown size exceeds every layout
    };
    for (const Figure& f : Figures()) {
        GObjRef written = f.make(0);
        std::vector<uint8_t> record = Write(written);
        record.resize(record.size() + 16, 0x5A);  // a newer writer's fields
        for (const Gate& g : gates) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(g.delta) + (g.unchecked ? " unchecked" : ""));
            GObjRef fresh = f.make(1);
            const std::vector<double> before = Capture(fresh);
            const uint32_t stated = g.unchecked ? kPolygonRecordVersionUnchecked : f.recordBytes + g.delta;
            const uint32_t available = g.unchecked ? f.recordBytes : static_cast<uint32_t>(record.size());
            const TnqErr expected = written->d.kind == kKindPolygon ? g.polygonCode : g.fixedCode;
            EXPECT_EQ(Read(fresh, record.data(), available, stated), expected);
            if (expected >= kCodecErrDamaged) {
                EXPECT_EQ(Capture(fresh), before);
            } else {
                EXPECT_EQ(Capture(fresh, f.endsStored), Capture(written, f.endsStored));
            }
        }
    }
}

// Records cut off before their stated end, and stored counts, orientations
// and angles no writer makes, are damaged: 39, nothing read, the object
// untouched.  Sound oddities (a straight arc's unused angle) still read.
TEST_F(ClassRecordTest, TruncatedAndHostileRecordsAreDamaged) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Hostile {
        const char* name;
        int figure;  // index into Figures()
        std::function<void(std::vector<uint8_t>*, uint32_t* stated, uint32_t* available)> damage;
        TnqErr code;
    } const cases[] = {
        {"segment cut short", 0, [](auto*, uint32_t*, uint32_t* n) { *n = 31; }, kCodecErrDamaged},
        {"circle cut short", 3, [](auto*, uint32_t*, uint32_t* n) { *n = 12; }, kCodecErrDamaged},
        {"arc cut short", 6, [](auto*, uint32_t*, uint32_t* n) { *n = 41; }, kCodecErrDamaged},
        {"point cut short", 9, [](auto*, uint32_t*, uint32_t* n) { *n = 15; }, kCodecErrDamaged},
        {"arc empty", 6, [](auto*, uint32_t* s, uint32_t* n) { *s = *n = 0; }, kCodecErrDamaged},
        {"orientation 2", 6, [](auto* r, uint32_t*, uint32_t*) { (*r)[40] = 2; }, kCodecErrDamaged},
        {"orientation -2", 6, [](auto* r, uint32_t*, uint32_t*) { (*r)[40] = 0xFE; }, kCodecErrDamaged},
        {"orientation 0x7FFF", 8, [](auto* r, uint32_t*, uint32_t*) { (*r)[40] = 0xFF, (*r)[41] = 0x7F; },
         kCodecErrDamaged},
        {"orientation 0x0100", 6, [](auto* r, uint32_t*, uint32_t*) { (*r)[40] = 0, (*r)[41] = 1; },
         kCodecErrDamaged},
        {"infinite end angle", 6, [=](auto* r, uint32_t*, uint32_t*) { PutReal(r->data() + 32, kInf); },
         kCodecErrDamaged},
        {"NaN start angle", 8, [=](auto* r, uint32_t*, uint32_t*) { PutReal(r->data() + 24, kNaN); },
         kCodecErrDamaged},
        {"angles a million turns apart", 6,
         [](auto* r, uint32_t*, uint32_t*) { PutReal(r->data() + 32, 2e6 * 3.1415926535898); }, kCodecErrDamaged},
        {"straight arc ignores its fifth real", 7, [=](auto* r, uint32_t*, uint32_t*) { PutReal(r->data() + 32, kInf); },
         0},
        {"straight arc with a vertical second end", 7,
         [](auto* r, uint32_t*, uint32_t*) { PutReal(r->data() + 24, -30.5); }, 0},
        {"polygon count below the vertices", 5,
         [](auto* r, uint32_t* s, uint32_t*) { PutU32(r->data(), 3), *s = kPolygonRecordVersionUnchecked; },
         kCodecErrDamaged},
        {"polygon count above the allocation", 5,
         [](auto* r, uint32_t* s, uint32_t*) {
             PutU32(r->data(), 5);
             r->resize(4 + 5 * 16, 0);
             *s = static_cast<uint32_t>(r->size());
         },
         kCodecErrDamaged},
        {"polygon count all ones", 5,
         [](auto* r, uint32_t* s, uint32_t*) { PutU32(r->data(), 0xFFFFFFFF), *s = kPolygonRecordVersionUnchecked; },
         kCodecErrDamaged},
        {"polygon count whose low 16 bits match", 5,
         [](auto* r, uint32_t* s, uint32_t*) { PutU32(r->data(), 0x10004), *s = kPolygonRecordVersionUnchecked; },
         kCodecErrDamaged},
        {"polygon vertices past the end", 5,
         [](auto*, uint32_t* s, uint32_t* n) { *s = kPolygonRecordVersionUnchecked, *n = 4 + 3 * 16 + 15; },
         kCodecErrDamaged},
        {"polygon without its count", 5, [](auto*, uint32_t* s, uint32_t* n) { *s = *n = 3; }, kCodecErrDamaged},
        {"polygon stated longer than its buffer", 5, [](auto*, uint32_t*, uint32_t* n) { *n -= 1; },
         kCodecErrDamaged},
    };
    const std::vector<Figure> figures = Figures();
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        const Figure& f = figures[c.figure];
        std::vector<uint8_t> record = Write(f.make(0));
        uint32_t stated = static_cast<uint32_t>(record.size());
        uint32_t available = stated;
        c.damage(&record, &stated, &available);
        GObjRef fresh = f.make(1);
        const std::vector<double> before = Capture(fresh);
        // The buffer holds exactly `available` bytes, so a reader that ran
        // past them would be caught by the sanitizers.
        std::vector<uint8_t> exact(record.begin(), record.begin() + std::min<size_t>(available, record.size()));
        EXPECT_EQ(Read(fresh, exact.data(), static_cast<uint32_t>(exact.size()), stated), c.code);
        if (c.code >= kCodecErrDamaged) {
            EXPECT_EQ(Capture(fresh), before);
        }
    }
    // The sound straight arcs above read as straight arcs with their ends.
    GObjRef straightArc = figures[7].make(1);
    std::vector<uint8_t> record = Write(figures[7].make(0));
    PutReal(record.data() + 24, -30.5);
    ASSERT_EQ(Read(straightArc, record.data(), 42, 42), 0u);
    EXPECT_EQ(Arc_Data(straightArc)->ie1.y, -30);  // floor(-30.5 + 0.5)
    EXPECT_EQ(straightArc->geomBounds.top, -30);
}

// Snapshots (undo, motion) hold the class data in memory form; their size
// is what Codec_GetClassDataSize answers.  An exchange swaps the object
// with its snapshot, so running it twice gives back each state exactly.
TEST_F(ClassRecordTest, SnapshotsExchangeWithTheObject) {
    for (const Figure& f : Figures()) {
        SCOPED_TRACE(f.name);
        GObjRef obj = f.make(0);
        GObjRef other = f.make(1);
        EXPECT_EQ(Codec_GetClassDataSize(obj), f.snapshotBytes);

        std::vector<uint8_t> snapshot(f.snapshotBytes + 4, 0xEE);
        CodecTransfer transfer;
        Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(other),
                           Codec_BufferSide(kCodecSnapshot, snapshot.data(), f.snapshotBytes, nullptr));
        ASSERT_EQ(RecordOf(other)(&transfer, other), 0u);
        EXPECT_EQ(transfer.destination.cursor, snapshot.data() + f.snapshotBytes);

        const std::vector<double> first = Capture(obj), second = Capture(other);
        for (const std::vector<double>* expected : {&second, &first}) {
            Codec_InitTransfer(&transfer, kCodecExchange, 1, Codec_LiveSide(obj),
                               Codec_BufferSide(kCodecSnapshot, snapshot.data(), f.snapshotBytes, nullptr));
            ASSERT_EQ(RecordOf(obj)(&transfer, obj), 0u);
            EXPECT_EQ(transfer.destination.cursor, snapshot.data() + f.snapshotBytes);
            EXPECT_EQ(Capture(obj), *expected);
        }

        // A snapshot read back into a third object of the kind.
        GObjRef third = f.make(0);
        Codec_InitTransfer(&transfer, kCodecTransfer, 1,
                           Codec_BufferSide(kCodecSnapshot, snapshot.data(), f.snapshotBytes, nullptr),
                           Codec_LiveSide(third));
        ASSERT_EQ(RecordOf(third)(&transfer, third), 0u);
        EXPECT_EQ(Capture(third), second);
        EXPECT_EQ(snapshot[f.snapshotBytes], 0xEE);
    }
}

// A polygon's snapshot must match the polygon it meets: another count, or
// a snapshot cut short, is refused before a vertex moves; a snapshot
// buffer without room for the record is too small (36).
TEST_F(ClassRecordTest, PolygonSnapshotsAreChecked) {
    GObjRef square = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    GObjRef triangle = Polygon({{0, 0}, {30, 0}, {0, 30}});
    std::vector<uint8_t> snapshot(2 + 4 * 16);
    CodecTransfer transfer;
    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(square),
                       Codec_BufferSide(kCodecSnapshot, snapshot.data(), 2 + 3 * 16, nullptr));
    EXPECT_EQ(Polygon_CodecClassData(&transfer, square), kCodecErrTooSmall);

    Codec_InitTransfer(&transfer, kCodecTransfer, 1, Codec_LiveSide(square),
                       Codec_BufferSide(kCodecSnapshot, snapshot.data(), 2 + 4 * 16, nullptr));
    ASSERT_EQ(Polygon_CodecClassData(&transfer, square), 0u);
    uint16_t count = 0;
    std::memcpy(&count, snapshot.data(), sizeof count);
    EXPECT_EQ(count, 4);

    struct Case {
        const char* name;
        uint32_t mode;
        bool intoTriangle;
        uint32_t available;
    } const cases[] = {
        {"exchange with another count", kCodecExchange, true, 2 + 4 * 16},
        {"read into another count", kCodecTransfer, true, 2 + 4 * 16},
        {"exchange cut short", kCodecExchange, false, 2 + 4 * 16 - 1},
        {"read cut short", kCodecTransfer, false, 2 + 3 * 16},
    };
    const std::vector<uint8_t> held = snapshot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GObjRef target = c.intoTriangle ? triangle : square;
        const std::vector<double> before = Capture(target);
        const CodecSide side = Codec_BufferSide(kCodecSnapshot, snapshot.data(), c.available, nullptr);
        if (c.mode == kCodecExchange) {
            Codec_InitTransfer(&transfer, c.mode, 1, Codec_LiveSide(target), side);
        } else {
            Codec_InitTransfer(&transfer, c.mode, 1, side, Codec_LiveSide(target));
        }
        EXPECT_EQ(Polygon_CodecClassData(&transfer, target), kCodecErrDamaged);
        EXPECT_EQ(Capture(target), before);
        EXPECT_EQ(snapshot, held);
    }
}

}  // namespace
}  // namespace classrecord_test
