// The catalogue of the 149 commands: each command's refresh group, flags and
// update procedure, and the enable rules of the rule-driven ones.
//
// The rules are written through the builder of uic_rulebuild.h in command
// order, each after a line naming the entries of string list 1 its results
// show ("entry text", as the list holds them).  The rule area holds one copy
// of each distinct rule, in command order; a command's descriptor param is
// the offset of its rule.  UIC_DecodeRule writes a rule back in the same
// notation the catalogue is read in.
#include "engine/commands/uic.h"
#include "engine/commands/uic_rulebuild.h"

namespace {

using namespace uic_rule;

// 0  1 "Point On Perimeter", 2 "Point On Circumference", 3 "Point on ^A", 4 "Points On Perimeters", 5 "Points On
//     Circumferences", 6 "Points on ^A", 7 "Point on Object"
constexpr Rule kRule0 = MakeRule({
    If({N(1) == 1, N(15) == 1}, Show(1).Run(3, 0)),
    If({N(1) == 1, N(16) == 1}, Show(2).Run(3, 0)),
    If({N(1) == 1, N(5) == 1}, Show(3).Fmt(1).Run(3, 0)),
    If({N(15) >= 2, N(1) == N(15)}, Show(4).Run(3, 0)),
    If({N(16) >= 1, N(1) == N(16) + N(22)}, Show(5).Run(3, 0)),
    If({N(5) >= 2, N(1) == N(5)}, Show(6).Fmt(1).Run(3, 0)),
    Else(Show(7).Off()),
});
// 1  8 "Midpoint", 9 "Midpoints"
constexpr Rule kRule1 = MakeRule({
    If({N(1) == 1, N(14) == 1}, Show(8).Run(0, 10)),
    If({N(14) >= 1, N(1) == N(14)}, Show(9).Run(0, 10)),
    Else(Show(8).Off()),
});
// 2  10 "Intersection", 11 "Intersections", 12 "First Intersection"
constexpr Rule kRule2 = MakeRule({
    If({N(1) == 2, N(7) == 2, Pred(4)}, Show(10).Run(0, 39)),
    If({N(1) == 2, N(8) >= 1, N(1) == N(7) + N(22) + N(24), Isect(1)}, Show(10).Run(2, 0)),
    If({N(1) == 2, N(8) >= 1, N(1) == N(7) + N(22) + N(24), Isect(2)}, Show(11).Run(2, 0)),
    If({N(1) == 2, N(13) == 1, N(15) == 1, Pred(19)}, Show(12).Run(0, 148)),
    If({N(1) == 2, N(13) == 1, N(15) == 1}, Show(12).Off()),
    If({N(5) == 2, Pred(20)}, Show(10).Run(68, 0)),
    If({N(5) == 2, Pred(21)}, Show(11).Run(68, 0)),
    Else(Show(10).Off()),
});
// 3  13 "Segment", 14 "Segments"
constexpr Rule kRule3 = MakeRule({
    If({Flag(7)}, Show(13).Run(1, 2)),
    If({N(4) >= 3, N(1) == N(4)}, Show(14).Run(1, 2)),
    Else(Show(13).Off()),
});
// 4  15 "Parallel Line", 16 "Parallel Lines"
constexpr Rule kRule4 = MakeRule({
    If({N(1) == 2, N(4) == 1, N(7) == 1}, Show(15).Run(0, 25)),
    If({N(4) == 1, N(7) >= 1, N(1) == N(7) + 1}, Show(16).Run(0, 25)),
    If({N(4) >= 1, N(7) == 1, N(1) == N(4) + 1}, Show(16).Run(0, 30)),
    Else(Show(15).Off()),
});
// 5  19 "Perpendicular Line", 20 "Perpendicular Lines"
constexpr Rule kRule5 = MakeRule({
    If({N(1) == 2, N(4) == 1, N(7) == 1}, Show(19).Run(0, 0)),
    If({N(4) == 1, N(7) >= 1, N(1) == N(7) + 1}, Show(20).Run(0, 0)),
    If({N(4) >= 1, N(7) == 1, N(1) == N(4) + 1}, Show(20).Run(0, 5)),
    Else(Show(19).Off()),
});
// 6  21 "Angle Bisector"
constexpr Rule kRule6 = MakeRule({
    If({N(1) == 3, N(4) == 3, !Pred(3)}, Show(21).Run(0, 35)),
    If({N(1) <= 3, N(7) == 2, N(1) == N(13) + N(14) + N(4), Pred(22)}, Show(21).Run(0, 171)),
    Else(Show(21).Off()),
});
// 7  22 "Circle by Center+Point"
constexpr Rule kRule7 = MakeRule({
    If({Flag(7)}, Show(22).Run(0, 13)),
    Else(Show(22).Off()),
});
// 8  23 "Circle by Center+Radius", 24 "Circles by Center+Radii", 25 "Circles by Centers+Radius"
constexpr Rule kRule8 = MakeRule({
    If({N(1) == 2, N(4) == 1, N(1) == N(4) + N(14) + N(43), Flag(10)}, Show(23).Run(0, 15)),
    If({N(1) >= 2, N(4) == 1, N(1) == N(4) + N(14) + N(43), Flag(10)}, Show(24).Run(0, 15)),
    If({N(4) >= 1, N(14) == 1, N(1) == N(4) + 1}, Show(25).Run(0, 20)),
    If({N(4) >= 1, N(43) == 1, N(1) == N(4) + 1, Flag(10)}, Show(25).Run(0, 20)),
    Else(Show(23).Off()),
});
// 9  26 "Polygon Interior", 27 "^A Interior", 28 "Circle Interior", 29 "Circle Interiors", 17 "Arc Interior", 18
//     "Arc Interiors", 30 "Interior"
constexpr Rule kRule9 = MakeRule({
    If({N(1) == N(4), N(4) >= 7}, Show(26).Run(0, 37)),
    If({N(1) == N(4), N(4) >= 3}, Show(27).Fmt(9).Run(0, 37)),
    If({N(22) == 1, N(1) == 1}, Show(28).Run(0, 41)),
    If({N(1) == N(22), N(22) >= 2}, Show(29).Run(0, 41)),
    If({N(24) == 1, N(1) == 1}, Show(17).Fmt(13).Run(52, 0)),
    If({N(1) == N(24), N(24) >= 2}, Show(18).Fmt(13).Run(52, 0)),
    Else(Show(30).Off()),
});
// 10  31 "Translate…"
constexpr Rule kRule10 = MakeRule({
    If({Flag(16)}, Show(31).Run(4, 0)),
    Else(Show(31).Off()),
});
// 11  32 "Rotate…"
constexpr Rule kRule11 = MakeRule({
    If({Flag(16)}, Show(32).Run(4, 1)),
    Else(Show(32).Off()),
});
// 12  33 "Dilate…"
constexpr Rule kRule12 = MakeRule({
    If({Flag(16)}, Show(33).Run(4, 2)),
    Else(Show(33).Off()),
});
// 13  34 "Reflect"
constexpr Rule kRule13 = MakeRule({
    If({Flag(16)}, Show(34).Run(4, 3)),
    Else(Show(34).Off()),
});
// 14  35 "Mark Vector", 36 "Mark Segment Ratio", 37 "Mark Ratio", 38 "Mark Angle", 39 "Mark Center", 40 "Mark
//     Mirror", 41 "Mark Scale Factor", 42 "Mark Distance", 43 "Mark"
constexpr Rule kRule14 = MakeRule({
    If({N(1) == 2, N(4) == 2}, Show(35).Run(5, 3)),
    If({N(1) == 2, N(14) == 2}, Show(36).Run(5, 16)),
    If({N(4) == 3, N(1) == 3, Pred(1)}, Show(37).Run(5, 19)),
    If({N(4) == 3, N(1) == 3}, Show(38).Run(5, 6)),
    If({N(74) >= 1}, Show(38).Run(5, 13)),
    If({N(1) <= 3, N(7) == 2, N(1) == N(13) + N(14) + N(4), Pred(22)}, Show(38).Run(5, 10)),
    If({N(4) >= 1}, Show(39).Run(5, 0)),
    If({N(7) >= 1}, Show(40).Run(5, 1)),
    If({N(46) == 1, Flag(10)}, Show(41).Run(5, 14)),
    If({N(43) == 1, Flag(10)}, Show(42).Run(5, 32)),
    If({N(44) == 1, Flag(10)}, Show(38).Run(5, 12)),
    Else(Show(43).Off()),
});
// 21  54 "Locus", 55 "Locus…"
constexpr Rule kRule21 = MakeRule({
    If({N(1) == 2, N(10) >= 1, Pred(0)}, Show(54).Run(10, 0)),
    If({N(1) == 3, N(4) >= 1, N(5) >= 1, Pred(0)}, Show(54).Run(10, 0)),
    If({N(1) == 1, N(4) == 1, Pred(17)}, Show(54).Run(10, 1)),
    If({N(64) == 1, N(1) == 2, Pred(0)}, Show(55).Run(10, 2)),
    If({N(65) == 1, N(1) == 2, Pred(0)}, Show(55).Run(10, 2)),
    If({N(66) == 1, N(1) == 2, Pred(0)}, Show(55).Run(10, 2)),
    Else(Show(54).Off()),
});
// 22  48 "Hide ^A", 49 "Hide Objects"
constexpr Rule kRule22 = MakeRule({
    If({N(1) >= 1}, Show(48).Fmt(1).Run(11, 0)),
    Else(Show(49).Off()),
});
// 28  65 "Resume Animation", 67 "Pause Animation", 79 "Animate ^A", 80 "Animate"
constexpr Rule kRule28 = MakeRule({
    If({Flag(9)}, Show(65).Run(34, 0x8001)),
    If({Flag(8), N(1) == 0}, Show(67).Run(34, 0x8000)),
    If({Flag(22), !Flag(21)}, Show(79).Fmt(2).Run(18, 0x4000)),
    Else(Show(80).Off()),
});
// 29  81 "Trace", 82 "Trace ^A"
constexpr Rule kRule29 = MakeRule({
    If({!Flag(26)}, Show(81).Off()),
    If({Flag(27), !Flag(3)}, Show(81).Run(19, 0)),
    If({Flag(27), !Flag(1)}, Show(81).Fmt(11).Run(19, 0)),
    If({Flag(27)}, Show(81).Fmt(10).Run(19, 0)),
    If({!Flag(3)}, Show(82).Fmt(1).Run(19, 0)),
    If({!Flag(1)}, Show(82).Fmt(4).Run(19, 0)),
    If({N(2) >= 1}, Show(82).Fmt(3).Run(19, 0)),
    Else(Show(81).Off()),
});
// 30  83 "Increase Speed", 84 "Increase All Speeds"
constexpr Rule kRule30 = MakeRule({
    If({!Flag(9), Flag(20)}, Show(83).Run(20, 0x4003)),
    If({!Flag(9), Flag(8), N(1) == 0}, Show(84).Run(20, 0x8002)),
    Else(Show(83).Off()),
});
// 31  85 "Decrease Speed", 86 "Decrease All Speeds"
constexpr Rule kRule31 = MakeRule({
    If({!Flag(9), Flag(20)}, Show(85).Run(20, 0x4001)),
    If({!Flag(9), Flag(8), N(1) == 0}, Show(86).Run(20, 0x8000)),
    Else(Show(85).Off()),
});
// 32  87 "Delete ^A", 88 "Delete"
constexpr Rule kRule32 = MakeRule({
    If({N(1) >= 1}, Show(87).Fmt(1).Run(21, 0)),
    Else(Show(88).Off()),
});
// 34  90 "Length", 91 "Lengths"
constexpr Rule kRule34 = MakeRule({
    If({N(1) == 1, N(14) == 1}, Show(90).Run(0, 44)),
    If({N(14) >= 2, N(1) == N(14)}, Show(91).Run(0, 44)),
    Else(Show(90).Off()),
});
// 35  92 "Distance", 93 "Distances"
constexpr Rule kRule35 = MakeRule({
    If({N(1) == 2, N(4) == 2}, Show(92).Run(0, 102)),
    If({N(1) == 2, N(4) == 1, N(7) == 1}, Show(92).Run(0, 47)),
    If({N(1) >= 3, N(4) == 1, N(7) >= 2, N(1) == N(4) + N(7)}, Show(93).Run(0, 47)),
    If({N(1) >= 3, N(4) >= 2, N(7) == 1, N(1) == N(4) + N(7)}, Show(93).Run(0, 52)),
    Else(Show(92).Off()),
});
// 36  94 "Perimeter", 95 "Perimeters"
constexpr Rule kRule36 = MakeRule({
    If({N(1) == 1, N(1) == N(15) + N(25)}, Show(94).Run(0, 57)),
    If({N(1) >= 2, N(1) == N(15) + N(25)}, Show(95).Run(0, 57)),
    Else(Show(94).Off()),
});
// 37  96 "Circumference", 97 "Circumferences"
constexpr Rule kRule37 = MakeRule({
    If({N(1) == 1, N(1) == N(22) + N(16)}, Show(96).Run(0, 60)),
    If({N(1) >= 2, N(1) == N(22) + N(16)}, Show(97).Run(0, 60)),
    Else(Show(96).Off()),
});
// 38  98 "Angle", 99 "Angles"
constexpr Rule kRule38 = MakeRule({
    If({N(1) == 3, N(4) == 3}, Show(98).Run(0, 63)),
    If({N(1) <= 3, N(7) == 2, N(1) == N(13) + N(14) + N(4), Pred(22)}, Show(98).Run(0, 167)),
    If({N(74) == 1, N(1) == 1}, Show(98).Run(0, 175)),
    If({N(74) >= 2, N(1) == N(74)}, Show(99).Run(0, 175)),
    Else(Show(98).Off()),
});
// 39  100 "Area", 101 "Areas"
constexpr Rule kRule39 = MakeRule({
    If({N(1) == 1, N(1) == N(9) + N(25) + N(22)}, Show(100).Run(0, 65)),
    If({N(1) >= 2, N(1) == N(9) + N(25) + N(22)}, Show(101).Run(0, 65)),
    Else(Show(100).Off()),
});
// 40  102 "Arc Angle", 103 "Arc Angles"
constexpr Rule kRule40 = MakeRule({
    If({N(23) == 1, N(1) == N(23)}, Show(102).Run(0, 68)),
    If({N(23) >= 2, N(1) == N(23)}, Show(103).Run(0, 68)),
    If({N(1) == 3, N(22) == 1, N(4) == 2, Pred(2)}, Show(102).Run(0, 71)),
    If({N(1) == 4, N(22) == 1, N(4) == 3, Pred(2)}, Show(102).Run(0, 71)),
    Else(Show(102).Off()),
});
// 41  104 "Arc Length", 105 "Arc Lengths"
constexpr Rule kRule41 = MakeRule({
    If({N(23) == 1, N(1) == 1}, Show(104).Run(0, 75)),
    If({N(23) >= 2, N(1) == N(23)}, Show(105).Run(0, 75)),
    If({N(1) == 3, N(22) == 1, N(4) == 2, Pred(2)}, Show(104).Run(0, 78)),
    If({N(1) == 4, N(22) == 1, N(4) == 3, Pred(2)}, Show(104).Run(0, 78)),
    Else(Show(104).Off()),
});
// 42  106 "Geometric Slope"
constexpr Rule kRule42 = MakeRule({
    If({N(7) >= 1, N(1) == N(7)}, Show(106).Run(0, 82)),
    Else(Show(106).Off()),
});
// 43  107 "Radius", 108 "Radii"
constexpr Rule kRule43 = MakeRule({
    If({N(1) == 1, N(1) == N(22) + N(16) + N(23)}, Show(107).Run(0, 85)),
    If({N(1) >= 2, N(1) == N(22) + N(16) + N(23)}, Show(108).Run(0, 85)),
    Else(Show(107).Off()),
});
// 44  109 "Ratio"
constexpr Rule kRule44 = MakeRule({
    If({N(1) == 2, N(14) == 2}, Show(109).Run(0, 88)),
    If({N(1) == 3, N(4) == 3, Pred(1)}, Show(109).Run(0, 88)),
    Else(Show(109).Off()),
});
// 45  110 "Calculate…"
constexpr Rule kRule45 = MakeRule({
    Else(Show(110).Run(40, 0x8000)),
});
// 46  111 "Abscissa & Ordinate", 112 "Abscissae & Ordinates", 113 "Coordinates", 114 "Polar Distance & Direction",
//     115 "Polar Distances & Directions"
constexpr Rule kRule46 = MakeRule({
    If({Flag(0), N(4) == 1, N(1) == 1, Flag(29)}, Show(111).Run(66, 0x4000)),
    If({Flag(0), N(4) >= 2, N(1) == N(4), Flag(29)}, Show(112).Run(66, 0x4000)),
    If({N(4) >= 1, N(1) == N(4), Flag(29)}, Show(113).Run(0, 104)),
    If({Flag(0), N(4) == 1, N(1) == 1}, Show(114).Run(66, 0x4001)),
    If({Flag(0), N(4) >= 2, N(1) == N(4)}, Show(115).Run(66, 0x4001)),
    If({N(4) >= 1, N(1) == N(4)}, Show(113).Run(0, 114)),
    Else(Show(113).Off()),
});
// 47  116 "Equation", 117 "Equations"
constexpr Rule kRule47 = MakeRule({
    If({N(1) == 1, N(1) == N(12) + N(22)}, Show(116).Run(41, 0)),
    If({N(1) >= 2, N(1) == N(12) + N(22)}, Show(117).Run(41, 0)),
    Else(Show(116).Off()),
});
// 49  118 "Select Parents"
constexpr Rule kRule49 = MakeRule({
    If({Flag(11)}, Show(118).Run(24, 0)),
    Else(Show(118).Off()),
});
// 50  119 "Select Children"
constexpr Rule kRule50 = MakeRule({
    If({Flag(12)}, Show(119).Run(24, 1)),
    Else(Show(119).Off()),
});
// 51  120 "Hide/Show", 121 "Hide & Show"
constexpr Rule kRule51 = MakeRule({
    If({N(1) >= 1, !Flag(0)}, Show(120).Run(25, 0)),
    If({Flag(0), N(1) >= 1}, Show(121).Run(25, 11)),
    Else(Show(120).Off()),
});
// 52  122 "Animation…"
constexpr Rule kRule52 = MakeRule({
    If({Flag(22)}, Show(122).Run(25, 2)),
    Else(Show(122).Off()),
});
// 53  123 "Movement…"
constexpr Rule kRule53 = MakeRule({
    If({N(1) == N(4), N(4) >= 2, Pred(6)}, Show(123).Run(25, 3)),
    If({N(1) == N(18) + N(4), N(1) >= 2, Pred(23)}, Show(123).Run(25, 3)),
    Else(Show(123).Off()),
});
// 55  125 "Scroll…"
constexpr Rule kRule55 = MakeRule({
    If({N(1) == N(4), N(4) == 1}, Show(125).Run(25, 4)),
    Else(Show(125).Off()),
});
// 56  126 "Sound"
constexpr Rule kRule56 = MakeRule({
    If({N(1) == 1, N(54) == 1}, Show(126).Run(25, 8)),
    If({N(1) == 1, N(55) == 1}, Show(126).Run(25, 8)),
    If({N(1) == 2, N(54) == 2}, Show(126).Run(25, 9)),
    If({N(1) == 2, N(55) == 2}, Show(126).Run(25, 9)),
    If({N(1) == 2, N(55) == 1, N(54) == 1}, Show(126).Run(25, 9)),
    Else(Show(126).Off()),
});
// 57  127 "Define Origin", 128 "Define Unit Circle", 129 "Define Unit Distance", 130 "Define Unit Distances", 131
//     "Define Coordinate System"
constexpr Rule kRule57 = MakeRule({
    If({N(4) == 1, N(1) == 1}, Show(127).Run(26, 1)),
    If({N(1) == 1, N(22) == 1}, Show(128).Run(26, 8)),
    If({N(1) == 1, N(1) == N(14) + N(43), Flag(10)}, Show(129).Run(26, 2)),
    If({N(1) == 2, N(4) == 1, N(1) == N(14) + N(43) + N(4), Flag(10)}, Show(129).Run(26, 3)),
    If({N(1) == 2, N(1) == N(14) + N(43), Flag(10)}, Show(130).Run(26, 6)),
    If({N(1) == 3, N(4) == 1, N(1) == N(14) + N(43) + N(4), Flag(10)}, Show(130).Run(26, 7)),
    If({!Pred(11)}, Show(131).Run(26, 0)),
    Else(Show(131).Off(26, 0)),
});
// 58  132 "Mark Coordinate System"
constexpr Rule kRule58 = MakeRule({
    If({N(1) == 1, N(1) == N(33) + N(4) + N(34) + N(22), Pred(12)}, Show(132).Run(5, 24)),
    Else(Show(132).Off()),
});
// 61  133 "Plot as (x, y)", 139 "Plot as (r, θ)", 140 "Plot Points…"
constexpr Rule kRule61 = MakeRule({
    If({N(28) == 2, N(1) == 2, Flag(29), Flag(10)}, Show(133).Run(0, 108)),
    If({N(28) == 2, N(1) == 2, Flag(10)}, Show(139).Run(0, 111)),
    Else(Show(140).Run(29, 0x8000)),
});
// 62  141 "Plot Table Data…"
constexpr Rule kRule62 = MakeRule({
    If({N(67) == 1, N(1) == 1}, Show(141).Run(64, 0)),
    Else(Show(141).Off()),
});
// 63  142 "Plot Value on ^A", 143 "Plot Values on ^A", 149 "Plot Value on ^A…"
constexpr Rule kRule63 = MakeRule({
    If({N(28) == 1, N(5) >= 1, N(1) == N(5) + 1}, Show(142).Fmt(14).Run(0, 0x40A2)),
    If({N(28) >= 2, N(5) == 1, N(1) == N(28) + 1}, Show(143).Fmt(14).Run(0, 0x409D)),
    If({N(5) == 1, N(1) == 1}, Show(149).Fmt(1).Run(30, 0x4000)),
    If({N(28) == 1, N(1) == 1}, Show(149).Fmt(16).Run(30, 0x4000)),
    Else(Show(149).Fmt(16).Run(30, 0x8000)),
});
// 64  150 "Plot Function", 151 "Plot Functions", 152 "Plot New Function…"
constexpr Rule kRule64 = MakeRule({
    If({N(54) == 1, N(1) == 1}, Show(150).Run(50, 0x4000)),
    If({N(54) >= 2, N(1) == N(54)}, Show(151).Run(50, 0x4000)),
    If({N(54) == 0}, Show(152).Run(40, 0x8005)),
    Else(Show(152).Off(40, 0x8005)),
});
// 69  153 "Line", 154 "Lines"
constexpr Rule kRule69 = MakeRule({
    If({Flag(7)}, Show(153).Run(1, 71)),
    If({N(4) >= 3, N(1) == N(4)}, Show(154).Run(1, 71)),
    Else(Show(153).Off()),
});
// 70  155 "Ray", 156 "Rays"
constexpr Rule kRule70 = MakeRule({
    If({Flag(7)}, Show(155).Run(1, 72)),
    If({N(4) >= 3, N(1) == N(4)}, Show(156).Run(1, 72)),
    Else(Show(155).Off()),
});
// 72  199 "Stop All Sketches", 158 "Stop Animation", 159 "Stop All Motions"
//     Stop Animation is this rule, not the motion commands' update procedure:
//     Shift stops every sketch; the menu command stops the selection's
//     motions (argument 2) or, with nothing selected, all of them (0).
constexpr Rule kRule72 = MakeRule({
    If({Flag(0), Flag(23)}, Show(199).Run(45, 0)),
    If({!Flag(9), Flag(20)}, Show(158).Run(33, 0x4002)),
    If({!Flag(9), Flag(8), N(1) == 0}, Show(159).Run(33, 0x8000)),
    Else(Show(158).Off()),
});
// 73  160 "Hide Labels", 161 "Hide Label", 164 "Show Labels", 165 "Show Label"
constexpr Rule kRule73 = MakeRule({
    If({Flag(5), Flag(4), N(2) >= 2}, Show(160).Run(35, 0)),
    If({Flag(5), Flag(4)}, Show(161).Run(35, 0)),
    If({Flag(5), N(2) >= 2}, Show(164).Run(35, 1)),
    If({Flag(5)}, Show(165).Run(35, 1)),
    Else(Show(164).Off()),
});
// 74  39 "Mark Center"
constexpr Rule kRule74 = MakeRule({
    If({N(4) >= 1}, Show(39).Run(5, 0)),
    Else(Show(39).Off()),
});
// 75  40 "Mark Mirror"
constexpr Rule kRule75 = MakeRule({
    If({N(7) >= 1}, Show(40).Run(5, 1)),
    Else(Show(40).Off()),
});
// 76  38 "Mark Angle"
constexpr Rule kRule76 = MakeRule({
    If({N(44) >= 1, Flag(10)}, Show(38).Run(5, 12)),
    If({N(74) >= 1}, Show(38).Run(5, 13)),
    If({N(4) >= 3}, Show(38).Run(5, 6)),
    If({N(1) <= 3, N(7) == 2, N(1) == N(13) + N(14) + N(4), Pred(22)}, Show(38).Run(5, 10)),
    Else(Show(38).Off()),
});
// 77  36 "Mark Segment Ratio", 37 "Mark Ratio", 41 "Mark Scale Factor"
constexpr Rule kRule77 = MakeRule({
    If({N(14) >= 2}, Show(36).Run(5, 16)),
    If({N(4) == 3, N(1) == 3, Pred(1)}, Show(37).Run(5, 19)),
    If({N(46) >= 1, Flag(10)}, Show(41).Run(5, 14)),
    Else(Show(37).Off()),
});
// 78  42 "Mark Distance"
constexpr Rule kRule78 = MakeRule({
    If({N(43) >= 1, Flag(10)}, Show(42).Run(5, 32)),
    Else(Show(42).Off()),
});
// 79  35 "Mark Vector"
constexpr Rule kRule79 = MakeRule({
    If({N(4) >= 2}, Show(35).Run(5, 3)),
    Else(Show(35).Off()),
});
// 81  166 "Properties…"
constexpr Rule kRule81 = MakeRule({
    If({N(1) == 1}, Show(166).Run(37, 0)),
    Else(Show(166).Off()),
});
// 83  167 "Abscissa (x)", 168 "Abscissae (x)", 169 "Polar Distance (r)", 170 "Polar Distances (r)"
constexpr Rule kRule83 = MakeRule({
    If({Flag(29), N(4) == 1, N(1) == 1}, Show(167).Run(0, 90)),
    If({Flag(29), N(4) >= 2, N(1) == N(4)}, Show(168).Run(0, 90)),
    If({N(4) == 1, N(1) == 1}, Show(169).Run(0, 178)),
    If({N(4) >= 2, N(1) == N(4)}, Show(170).Run(0, 178)),
    If({!Flag(29)}, Show(169).Off()),
    Else(Show(167).Off()),
});
// 84  171 "Ordinate (y)", 172 "Ordinates (y)", 173 "Polar Direction (θ)", 174 "Polar Directions (θ)"
constexpr Rule kRule84 = MakeRule({
    If({Flag(29), N(4) == 1, N(1) == 1}, Show(171).Run(0, 96)),
    If({Flag(29), N(4) >= 2, N(1) == N(4)}, Show(172).Run(0, 96)),
    If({N(4) == 1, N(1) == 1}, Show(173).Run(0, 184)),
    If({N(4) >= 2, N(1) == N(4)}, Show(174).Run(0, 184)),
    If({!Flag(29)}, Show(173).Off()),
    Else(Show(171).Off()),
});
// 85  92 "Distance", 90 "Length", 107 "Radius", 104 "Arc Length", 175 "Length/Distance"
constexpr Rule kRule85 = MakeRule({
    If({N(1) == 2, N(4) == 2}, Show(92).Run(0, 102)),
    If({N(1) == 2, N(4) == 1, N(7) == 1}, Show(92).Run(0, 47)),
    If({N(14) >= 1, N(1) == N(14)}, Show(90).Run(0, 44)),
    If({N(1) >= 1, N(1) == N(22) + N(16) + N(23)}, Show(107).Run(0, 85)),
    If({N(1) == 3, N(22) == 1, N(4) == 2, Pred(2)}, Show(104).Run(0, 78)),
    If({N(1) == 4, N(22) == 1, N(4) == 3, Pred(2)}, Show(104).Run(0, 78)),
    Else(Show(175).Off()),
});
// 86  94 "Perimeter", 96 "Circumference"
constexpr Rule kRule86 = MakeRule({
    If({N(15) >= 1, N(1) == N(15)}, Show(94).Run(0, 57)),
    If({N(1) >= 1, N(1) == N(22) + N(16)}, Show(96).Run(0, 60)),
    Else(Show(94).Off()),
});
// 87..97  the line and point style items: their titles are the command + 93,
//     180 "Dotted", 181 "Dashed", 182 "Solid", 183 "Hairline", 184 "Thin", 185 "Medium", 186 "Thick",
//     187 "Dot", 188 "Small", 189 "Medium", 190 "Large"
constexpr Rule kStyleItemRule = MakeRule({
    If({Flag(0)}, StyleItem(1)),
    Else(StyleItem(0)),
});
// 98  176 "Text Style…"
constexpr Rule kRule98 = MakeRule({
    If({Flag(0), Flag(15)}, Show(176).Fmt(12).Run(43, 1)),
    If({Flag(15)}, Show(176).Fmt(12).Run(43, 0)),
    If({Pred(9)}, Show(176).Fmt(12).Run(43, 0)),
    Else(Show(176).Off()),
});
// 100  98 "Angle", 102 "Arc Angle"
constexpr Rule kRule100 = MakeRule({
    If({N(1) == 3, N(4) == 3}, Show(98).Run(0, 63)),
    If({N(1) == 3, N(22) == 1, N(4) == 2, Pred(2)}, Show(102).Run(0, 71)),
    If({N(1) == 4, N(22) == 1, N(4) == 3, Pred(2)}, Show(102).Run(0, 71)),
    Else(Show(98).Off()),
});
// 102  179 "Presentation…"
constexpr Rule kRule102 = MakeRule({
    If({N(20) >= 1, N(1) == N(20)}, Show(179).Run(25, 7)),
    Else(Show(179).Off()),
});
// 103  205 "Parametric…"
constexpr Rule kRule103 = MakeRule({
    If({N(28) == 1, N(17) == 1, Flag(19)}, Show(205).Run(47, 0)),
    If({N(28) == 3, N(17) == 3, Flag(19)}, Show(205).Run(47, 1)),
    Else(Show(205).Off()),
});
// 104  206 "Other…"
constexpr Rule kRule104 = MakeRule({
    If({Flag(0), Flag(2)}, Show(206).Run(48, 1)),
    If({Flag(2)}, Show(206).Run(48, 0)),
    If({Pred(9)}, Show(206).Run(48, 1)),
    Else(Show(206).Off()),
});
// 105  191 "Hide Motion Controller", 192 "Show Motion Controller"
constexpr Rule kRule105 = MakeRule({
    If({Flag(24), Pred(7)}, Show(191).Run(49, 0)),
    Else(Show(192).Run(49, 1)),
});
// 106  193 "New Function…"
constexpr Rule kRule106 = MakeRule({
    Else(Show(193).Run(40, 0x8001)),
});
// 111  203 "Cut"
constexpr Rule kRule111 = MakeRule({
    If({Pred(10)}, Show(203).Run(53, 0)),
    If({N(1) >= 1, !Pred(8)}, Show(203).Run(53, 0)),
    Else(Show(203).Off()),
});
// 112  204 "Copy"
constexpr Rule kRule112 = MakeRule({
    If({Pred(10)}, Show(204).Run(54, 0)),
    If({N(1) >= 1, !Pred(8)}, Show(204).Run(54, 0)),
    Else(Show(204).Off()),
});
// 114  207 "Clear", 208 "Clear ^A"
constexpr Rule kRule114 = MakeRule({
    If({Pred(10)}, Show(207).Run(21, 0)),
    If({N(1) >= 1, !Pred(8)}, Show(208).Fmt(1).Run(21, 0)),
    Else(Show(207).Off()),
});
// 115  209 "Arc on Circle"
constexpr Rule kRule115 = MakeRule({
    If({N(22) == 1, N(4) == 2, N(1) == 3, Pred(2)}, Show(209).Run(0, 122)),
    If({N(4) == 3, N(1) == 3, Pred(2)}, Show(209).Run(0, 126)),
    Else(Show(209).Off()),
});
// 116  210 "Arc through 3 Points"
constexpr Rule kRule116 = MakeRule({
    If({N(4) == 3, N(1) == 3, !Pred(1)}, Show(210).Run(0, 128)),
    Else(Show(210).Off()),
});
// 117  211 "Define Derivative Function", 212 "Define Derivative Functions"
constexpr Rule kRule117 = MakeRule({
    If({N(54) == 1, N(1) == 1}, Show(211).Run(51, 0x4000)),
    If({N(54) >= 2, N(1) == N(54)}, Show(212).Run(51, 0x4000)),
    Else(Show(211).Off()),
});
// 118  213 "Iterate to Depth…", 214 "Iterate…", 215 "Terminal Point", 216 "Terminal Points"
constexpr Rule kRule118 = MakeRule({
    If({Flag(0), N(28) >= 1, N(1) >= 2, Pred(15)}, Show(213).Run(61, 256)),
    If({Flag(25)}, Show(214).Run(61, 0)),
    If({N(52) == 1, N(1) == 1, Pred(13)}, Show(215).Run(0, 143)),
    If({N(52) >= 1, N(1) == N(52), Pred(13)}, Show(216).Run(0, 143)),
    If({Flag(0)}, Show(213).Off()),
    Else(Show(214).Off()),
});
// 119  217 "Edit Parameter…", 218 "Edit Calculation…", 220 "Edit Function…", 221 "Redefine Action Button", 222
//     "Edit Definition…"
constexpr Rule kRule119 = MakeRule({
    If({N(64) == 1, Flag(13)}, Show(217).Run(40, 0x400A)),
    If({N(66) == 1, Flag(13)}, Show(217).Run(40, 0x400A)),
    If({N(65) == 1, Flag(13)}, Show(217).Run(40, 0x400A)),
    If({N(28) == 1, N(1) == 1, Flag(13)}, Show(218).Run(40, 0x4002)),
    If({N(54) == 1, N(1) == 1, N(57) == 0, N(60) == 0}, Show(220).Run(40, 0x4003)),
    If({N(20) >= 1, N(1) >= 2, Pred(24)}, Show(221).Run(80, 0x4001)),
    Else(Show(222).Off()),
});
// 120  223 "Coordinate Distance"
constexpr Rule kRule120 = MakeRule({
    If({N(1) == 2, N(4) == 2}, Show(223).Run(0, 136)),
    Else(Show(223).Off()),
});
// 121  224 "Slope", 225 "Slopes"
constexpr Rule kRule121 = MakeRule({
    If({N(7) == 1, N(1) == 1}, Show(224).Run(0, 139)),
    If({N(7) >= 2, N(1) == N(7)}, Show(225).Run(0, 139)),
    Else(Show(224).Off()),
});
// 123  227 "Label ^A…", 228 "Reset Next Labels…", 229 "Label…"
constexpr Rule kRule123 = MakeRule({
    If({N(1) >= 1, Flag(6)}, Show(227).Fmt(1).Run(65, 0)),
    If({Flag(0), N(1) == 0}, Show(228).Run(65, 0)),
    Else(Show(229).Off()),
});
// 124  230 "Tabulate"
constexpr Rule kRule124 = MakeRule({
    If({N(1) >= 1, N(1) == N(28) + N(21) + N(56)}, Show(230).Run(0, 146)),
    Else(Show(230).Off()),
});
// 125  231 "Add Table Data…"
constexpr Rule kRule125 = MakeRule({
    If({N(68) == 1, N(1) == 1}, Show(231).Run(62, 0)),
    Else(Show(231).Off()),
});
// 126  236 "Remove Table Data…"
constexpr Rule kRule126 = MakeRule({
    If({N(68) == 1, N(1) == 1, Pred(16)}, Show(236).Run(63, 0)),
    Else(Show(236).Off()),
});
// 127  239 "Value of Point", 240 "Values of Points"
constexpr Rule kRule127 = MakeRule({
    If({N(1) == 1, N(10) == 1}, Show(239).Run(67, 0x4000)),
    If({N(10) >= 1, N(1) == N(10)}, Show(240).Run(67, 0x4000)),
    If({Flag(0), N(1) == 2, N(4) == 1, N(5) == 1}, Show(239).Run(0, 152)),
    If({Flag(0), N(5) == 1, N(4) >= 2, N(1) == N(4) + 1}, Show(240).Run(0, 152)),
    Else(Show(239).Off()),
});
// 130  246 "Increase Value"
constexpr Rule kRule130 = MakeRule({
    If({N(64) + N(66) + N(65) >= 1}, Show(246).Run(70, 0)),
    Else(Show(246).Off()),
});
// 131  247 "Decrease Value"
constexpr Rule kRule131 = MakeRule({
    If({N(64) + N(66) + N(65) >= 1}, Show(247).Run(70, 1)),
    Else(Show(247).Off()),
});
// 132  248 "Increase Resolution"
constexpr Rule kRule132 = MakeRule({
    If({Flag(28)}, Show(248).Run(71, 0)),
    Else(Show(248).Off()),
});
// 133  249 "Decrease Resolution"
constexpr Rule kRule133 = MakeRule({
    If({Flag(28)}, Show(249).Run(71, 1)),
    Else(Show(249).Off()),
});
// 134  250 "Increase Iterations"
constexpr Rule kRule134 = MakeRule({
    If({N(52) + N(69) >= 1, Pred(14)}, Show(250).Run(72, 0)),
    Else(Show(250).Off()),
});
// 135  251 "Decrease Iterations"
constexpr Rule kRule135 = MakeRule({
    If({N(52) + N(69) >= 1, Pred(14)}, Show(251).Run(72, 1)),
    Else(Show(251).Off()),
});
// 136  252 "Define Custom Color Transform…", 279 "Define Custom Transform…"
constexpr Rule kRule136 = MakeRule({
    If({N(4) == 1, N(1) == 1, Pred(18)}, Show(252).Run(73, 1)),
    If({N(4) == 2, N(1) == 2, Flag(18), Pred(0)}, Show(252).Run(73, 2)),
    If({N(4) == 2, N(1) == 2, Pred(0)}, Show(279).Run(73, 0)),
    Else(Show(279).Off()),
});
// 138
constexpr Rule kRule138 = MakeRule({
    If({Flag(17)}, Show(0).Fmt(15).Run(0, 0)),
    Else(Show(0).Fmt(15).Off()),
});
// 139  253 "Crop ^A to ^B", 254 "Crop Picture to Polygon"
constexpr Rule kRule139 = MakeRule({
    If({N(62) == 1, N(15) == 1, N(1) == 2}, Show(253).Fmt(8).Run(75, 0)),
    Else(Show(254).Off()),
});
// 146  255 "Define Function from ^A", 256 "Define Function from Drawing"
constexpr Rule kRule146 = MakeRule({
    If({N(62) == 1, N(1) == 1}, Show(255).Fmt(1).Run(77, 0)),
    Else(Show(256).Off()),
});

// How a command is updated: by its update procedure with a param, or by a
// rule (update procedure 1, the param being the rule's offset).
struct How {
    uint8_t updateProc;
    int16_t param;
    const Rule* rule;
};

// Update procedures 0 and 13: title id x 128 + action slot, read back as
// unsigned 16 bits.
constexpr How Fixed(int title, int slot) {
    return {kUICUpdateFixed, static_cast<int16_t>(title * 128 + slot), nullptr};
}
constexpr How FixedIfSketch(int title, int slot) {
    return {kUICUpdateFixedIfSketch, static_cast<int16_t>(title * 128 + slot), nullptr};
}
constexpr How Proc(uint8_t updateProc, int param) { return {updateProc, static_cast<int16_t>(param), nullptr}; }
constexpr How RuleRow(const Rule* rule) { return {kUICUpdateRule, 0, rule}; }

struct CatalogRow {
    uint8_t group;
    uint8_t flags;
    How how;
};

// One row per command, in command order: group, flags, update.
constexpr CatalogRow kCatalog[kUICCommandCount] = {
    /*   0 */ {1, 0x00, RuleRow(&kRule0)},
    /*   1 */ {1, 0x00, RuleRow(&kRule1)},
    /*   2 */ {1, 0x00, RuleRow(&kRule2)},
    /*   3 */ {1, 0x00, RuleRow(&kRule3)},
    /*   4 */ {1, 0x00, RuleRow(&kRule4)},
    /*   5 */ {1, 0x00, RuleRow(&kRule5)},
    /*   6 */ {1, 0x00, RuleRow(&kRule6)},
    /*   7 */ {1, 0x00, RuleRow(&kRule7)},
    /*   8 */ {1, 0x00, RuleRow(&kRule8)},
    /*   9 */ {1, 0x00, RuleRow(&kRule9)},
    /*  10 */ {1, 0x00, RuleRow(&kRule10)},
    /*  11 */ {1, 0x00, RuleRow(&kRule11)},
    /*  12 */ {1, 0x00, RuleRow(&kRule12)},
    /*  13 */ {1, 0x00, RuleRow(&kRule13)},
    /*  14 */ {1, 0x03, RuleRow(&kRule14)},
    /*  15 */ {0, 0x01, Fixed(44, 6)},  // 44 "Quit"
    /*  16 */ {0, 0x00, Fixed(45, 7)},  // 45 "Open…"
    /*  17 */ {0, 0x00, Fixed(46, 8)},  // 46 "Corvantis Coursevine…"
    /*  18 */ {0, 0x00, Fixed(47, 8)},  // 47 "Corvantis Tradewell…"
    /*  19 */ {4, 0x05, Proc(kUICUpdateSave, 0)},  // Save
    /*  20 */ {3, 0x01, Proc(kUICUpdateSaveAs, 0)},  // Save As
    /*  21 */ {1, 0x00, RuleRow(&kRule21)},
    /*  22 */ {1, 0x02, RuleRow(&kRule22)},
    /*  23 */ {12, 0x04, Proc(kUICUpdateShowAllHidden, 0)},  // Show All Hidden
    /*  24 */ {0, 0x00, Fixed(64, 13)},  // 64 "New Sketch"
    /*  25 */ {6, 0x25, Proc(kUICUpdateUndoRedo, 0)},  // Undo
    /*  26 */ {6, 0x25, Proc(kUICUpdateUndoRedo, 1)},  // Redo
    /*  27 */ {7, 0x02, Proc(kUICUpdateSplitMerge, 0)},  // Split/Merge
    /*  28 */ {7, 0x08, RuleRow(&kRule28)},
    /*  29 */ {1, 0x13, RuleRow(&kRule29)},
    /*  30 */ {8, 0x19, RuleRow(&kRule30)},
    /*  31 */ {8, 0x19, RuleRow(&kRule31)},
    /*  32 */ {1, 0x02, RuleRow(&kRule32)},
    /*  33 */ {0, 0x25, Fixed(89, 22)},  // 89 "About Corvantis…"
    /*  34 */ {1, 0x02, RuleRow(&kRule34)},
    /*  35 */ {1, 0x02, RuleRow(&kRule35)},
    /*  36 */ {1, 0x02, RuleRow(&kRule36)},
    /*  37 */ {1, 0x02, RuleRow(&kRule37)},
    /*  38 */ {1, 0x02, RuleRow(&kRule38)},
    /*  39 */ {1, 0x02, RuleRow(&kRule39)},
    /*  40 */ {1, 0x02, RuleRow(&kRule40)},
    /*  41 */ {1, 0x02, RuleRow(&kRule41)},
    /*  42 */ {1, 0x02, RuleRow(&kRule42)},
    /*  43 */ {1, 0x02, RuleRow(&kRule43)},
    /*  44 */ {1, 0x00, RuleRow(&kRule44)},
    /*  45 */ {1, 0x08, RuleRow(&kRule45)},
    /*  46 */ {7, 0x02, RuleRow(&kRule46)},
    /*  47 */ {1, 0x02, RuleRow(&kRule47)},
    /*  48 */ {10, 0x25, Proc(kUICUpdateSelectAll, 23)},  // Select All
    /*  49 */ {1, 0x03, RuleRow(&kRule49)},
    /*  50 */ {1, 0x03, RuleRow(&kRule50)},
    /*  51 */ {7, 0x00, RuleRow(&kRule51)},
    /*  52 */ {1, 0x00, RuleRow(&kRule52)},
    /*  53 */ {1, 0x00, RuleRow(&kRule53)},
    /*  54 */ {2, 0x00, FixedIfSketch(124, 25)},  // 124 "Link…"
    /*  55 */ {1, 0x00, RuleRow(&kRule55)},
    /*  56 */ {1, 0x00, RuleRow(&kRule56)},
    /*  57 */ {1, 0x00, RuleRow(&kRule57)},
    /*  58 */ {1, 0x03, RuleRow(&kRule58)},
    /*  59 */ {12, 0x04, Proc(kUICUpdateShowGrid, 0)},  // Show Grid
    /*  60 */ {11, 0x15, Proc(kUICUpdateSnapPoints, 0)},  // Snap Points
    /*  61 */ {1, 0x08, RuleRow(&kRule61)},
    /*  62 */ {1, 0x02, RuleRow(&kRule62)},
    /*  63 */ {1, 0x08, RuleRow(&kRule63)},
    /*  64 */ {1, 0x08, RuleRow(&kRule64)},
    /*  65 */ {11, 0x04, Proc(kUICUpdateGridForm, 0)},  // Polar Grid
    /*  66 */ {11, 0x04, Proc(kUICUpdateGridForm, 0)},  // Square Grid
    /*  67 */ {11, 0x04, Proc(kUICUpdateGridForm, 0)},  // Rectangular Grid
    /*  68 */ {11, 0x04, Proc(kUICUpdateGridForm, 0)},  // Trigonometric Axis
    /*  69 */ {1, 0x00, RuleRow(&kRule69)},
    /*  70 */ {1, 0x00, RuleRow(&kRule70)},
    /*  71 */ {13, 0x15, Proc(kUICUpdateEraseTraces, 0)},  // Erase Traces
    /*  72 */ {7, 0x19, RuleRow(&kRule72)},
    /*  73 */ {1, 0x12, RuleRow(&kRule73)},
    /*  74 */ {1, 0x02, RuleRow(&kRule74)},
    /*  75 */ {1, 0x02, RuleRow(&kRule75)},
    /*  76 */ {1, 0x02, RuleRow(&kRule76)},
    /*  77 */ {1, 0x02, RuleRow(&kRule77)},
    /*  78 */ {1, 0x02, RuleRow(&kRule78)},
    /*  79 */ {1, 0x02, RuleRow(&kRule79)},
    /*  80 */ {3, 0x04, Proc(kUICUpdatePreferences, 0)},  // Preferences
    /*  81 */ {1, 0x02, RuleRow(&kRule81)},
    /*  82 */ {9, 0x35, Proc(kUICUpdateToolbox, 0)},  // Show/Hide Toolbox
    /*  83 */ {1, 0x02, RuleRow(&kRule83)},
    /*  84 */ {1, 0x02, RuleRow(&kRule84)},
    /*  85 */ {1, 0x02, RuleRow(&kRule85)},
    /*  86 */ {1, 0x02, RuleRow(&kRule86)},
    /*  87 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  88 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  89 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  90 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  91 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  92 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  93 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  94 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  95 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  96 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  97 */ {7, 0x03, RuleRow(&kStyleItemRule)},
    /*  98 */ {14, 0x22, RuleRow(&kRule98)},
    /*  99 */ {15, 0x35, Proc(kUICUpdateTextPalette, 0)},  // Show/Hide Text Palette
    /* 100 */ {1, 0x00, RuleRow(&kRule100)},
    /* 101 */ {4, 0x05, Proc(kUICUpdateClose, 0)},  // Close
    /* 102 */ {1, 0x00, RuleRow(&kRule102)},
    /* 103 */ {1, 0x00, RuleRow(&kRule103)},
    /* 104 */ {7, 0x22, RuleRow(&kRule104)},
    /* 105 */ {8, 0x05, RuleRow(&kRule105)},
    /* 106 */ {1, 0x08, RuleRow(&kRule106)},
    /* 107 */ {2, 0x04, FixedIfSketch(194, 42)},  // 194 "Document Options…"
    /* 108 */ {2, 0x00, FixedIfSketch(195, 59)},  // 195 "Page Setup…"
    /* 109 */ {2, 0x00, FixedIfSketch(196, 58)},  // 196 "Print Preview…"
    /* 110 */ {2, 0x04, FixedIfSketch(202, 57)},  // 202 "Print…"
    /* 111 */ {14, 0x20, RuleRow(&kRule111)},
    /* 112 */ {14, 0x20, RuleRow(&kRule112)},
    /* 113 */ {5, 0x24, Proc(kUICUpdatePaste, 0)},  // Paste
    /* 114 */ {14, 0x20, RuleRow(&kRule114)},
    /* 115 */ {1, 0x00, RuleRow(&kRule115)},
    /* 116 */ {1, 0x00, RuleRow(&kRule116)},
    /* 117 */ {1, 0x02, RuleRow(&kRule117)},
    /* 118 */ {7, 0x00, RuleRow(&kRule118)},
    /* 119 */ {1, 0x02, RuleRow(&kRule119)},
    /* 120 */ {1, 0x02, RuleRow(&kRule120)},
    /* 121 */ {1, 0x02, RuleRow(&kRule121)},
    /* 122 */ {2, 0x04, FixedIfSketch(226, 60)},  // 226 "New Parameter…"
    /* 123 */ {7, 0x02, RuleRow(&kRule123)},
    /* 124 */ {1, 0x00, RuleRow(&kRule124)},
    /* 125 */ {1, 0x02, RuleRow(&kRule125)},
    /* 126 */ {1, 0x02, RuleRow(&kRule126)},
    /* 127 */ {7, 0x02, RuleRow(&kRule127)},
    /* 128 */ {1, 0x02, Proc(kUICUpdateArrange, 0)},  // Bring to Front
    /* 129 */ {1, 0x02, Proc(kUICUpdateArrange, 1)},  // Send to Back
    /* 130 */ {1, 0x02, RuleRow(&kRule130)},
    /* 131 */ {1, 0x02, RuleRow(&kRule131)},
    /* 132 */ {1, 0x02, RuleRow(&kRule132)},
    /* 133 */ {1, 0x02, RuleRow(&kRule133)},
    /* 134 */ {1, 0x02, RuleRow(&kRule134)},
    /* 135 */ {1, 0x02, RuleRow(&kRule135)},
    /* 136 */ {1, 0x04, RuleRow(&kRule136)},
    /* 137 */ {16, 0x04, Proc(kUICUpdateEditCustomTransforms, 0)},  // Edit Custom Transforms
    /* 138 */ {1, 0x00, RuleRow(&kRule138)},
    /* 139 */ {1, 0x02, RuleRow(&kRule139)},
    /* 140 */ {1, 0x02, Proc(kUICUpdateArrowStyle, 0)},  // Crossbar
    /* 141 */ {1, 0x02, Proc(kUICUpdateArrowStyle, 1)},  // Open Arrow
    /* 142 */ {1, 0x02, Proc(kUICUpdateArrowStyle, 2)},  // Hollow Arrow
    /* 143 */ {1, 0x02, Proc(kUICUpdateArrowStyle, 3)},  // Solid Arrow
    /* 144 */ {1, 0x02, Proc(kUICUpdateArrowStyle, 4)},  // Forward Arrow
    /* 145 */ {1, 0x02, Proc(kUICUpdateArrowStyle, 5)},  // Backward Arrow
    /* 146 */ {1, 0x02, RuleRow(&kRule146)},
    /* 147 */ {2, 0x04, FixedIfSketch(257, 79)},  // 257 "Plot Parametric Curve…"
    /* 148 */ {11, 0x04, Proc(kUICUpdateGridForm, 0)},  // Dotted Grid
};

// The first command whose rule has the same bytes as command c's.
constexpr uint32_t FirstCopy(uint32_t c) {
    for (uint32_t j = 0; j < c; ++j)
        if (kCatalog[j].how.rule && SameRule(*kCatalog[j].how.rule, *kCatalog[c].how.rule)) return j;
    return c;
}

constexpr size_t AreaSize() {
    size_t size = 0;
    for (uint32_t c = 0; c < kUICCommandCount; ++c)
        if (kCatalog[c].how.rule && FirstCopy(c) == c) size += kCatalog[c].how.rule->size;
    return size;
}

constexpr size_t kAreaSize = AreaSize();
static_assert(kAreaSize < 0x8000, "rule offsets are signed 16-bit params");

struct Tables {
    uint8_t area[kAreaSize] = {};
    UIC_CommandDescriptor descriptors[kUICCommandCount] = {};
};

constexpr Tables BuildTables() {
    Tables t;
    size_t at = 0;
    for (uint32_t c = 0; c < kUICCommandCount; ++c) {
        const CatalogRow& row = kCatalog[c];
        UIC_CommandDescriptor& d = t.descriptors[c];
        d.group = row.group;
        d.flags = row.flags;
        d.updateProc = row.how.updateProc;
        d.param = row.how.param;
        if (!row.how.rule) continue;
        const uint32_t first = FirstCopy(c);
        if (first != c) {
            d.param = t.descriptors[first].param;
            continue;
        }
        d.param = static_cast<int16_t>(at);
        for (size_t i = 0; i < row.how.rule->size; ++i) t.area[at++] = row.how.rule->bytes[i];
    }
    return t;
}

constexpr Tables kTables = BuildTables();

}  // namespace

const UIC_CommandDescriptor* UIC_GetDescriptor(uint32_t command) {
    return command < kUICCommandCount ? &kTables.descriptors[command] : nullptr;
}

UIC_MenuRule UIC_RuleArea(size_t* size) {
    if (size) *size = kAreaSize;
    return kTables.area;
}

UIC_MenuRule UIC_GetRule(uint32_t command, size_t* bytesLeft) {
    const UIC_CommandDescriptor* d = UIC_GetDescriptor(command);
    if (!d || d->updateProc != kUICUpdateRule || d->param < 0 || static_cast<size_t>(d->param) >= kAreaSize) {
        if (bytesLeft) *bytesLeft = 0;
        return nullptr;
    }
    if (bytesLeft) *bytesLeft = kAreaSize - static_cast<size_t>(d->param);
    return kTables.area + d->param;
}
