// The wiring of an object kind: which table holds what, and who fills it.
//
// An object has no class.  What it is and what it does is spread over five
// tables, each reached through a number the object record (or another
// row) holds, and each answering one sort of question.  Generic code asks
// the tables and never switches on these numbers:
//
//   table              header           row chosen by         answers
//   -----------------  ---------------  --------------------  ------------------------------
//   kind table         gobj.h           d.kind      0..19     drawing, hit tests, storing
//                                                             (class record, text record),
//                                                             worker clones, maps, styles
//   relation table     construct.h      d.relation  0..122    computing: the parents taken,
//                                                             the compute and data-thread
//                                                             procedures, equal objects,
//                                                             descriptions, roles in a drag
//   genus table        genus.h          d.genus     0..90     "is a" (Genus_IsA), and which
//                                                             path class a path has
//   image-class table  imageclass.h     kind word 2  0..8     the images of an object stored
//                                                             many at a time (loci, iterated
//                                                             images, traces)
//   path-class table   objects/path.h   genus word 3 0..7     where a point lies on a path:
//                                                             parameters, closest points,
//                                                             lengths, samples
//
// So an object is computed by its relation, drawn and stored by its kind,
// and classified by its genus; the two tables behind the kind and the genus
// serve the kinds that keep many images or carry points.
//
// Every row starts with constant words, fixed in the module that owns the
// table (gobj_kind.cpp, construct.cpp, genus.cpp, imageclass.cpp,
// objects/path.cpp) in the order of the kinds, relations and genera; a new
// kind first adds its constant rows there.  The procedure words start
// empty, or with the core's shared defaults, and the modules that own the
// procedures fill them when the engine starts, so the core never names a
// kind's procedure.  A kind's module does it in its Register procedure,
// which Objects_RegisterAll (objects/objects.h) calls in kind order:
//
//   GObj_RegisterKind             the kind's row: instance size (record and
//                                 class data) and the words it brings (init
//                                 and dispose of class data, hit and
//                                 rectangle tests, class record, map,
//                                 worker clone, ...); a word left null
//                                 keeps the shared default
//   Construct_RegisterRelationProcs
//                                 compute and data-thread procedures of each
//                                 relation that makes objects of the kind
//   Construct_RegisterParentGenusProc
//                                 the parent genera of a relation whose
//                                 parents vary (16, 17, 70)
//   ImageClass_Register           the kind's image class, when it has one
//   Path_RegisterClass            the kind's path classes, when it is a path
//   GObj_RegisterDuplicateTest    a test of equal definition of its own
//   GObj_RegisterTextTypeProcs    the layout of a kind with text
//
// Other layers fill the words they own in the same rows: the renderer the
// drawing words 3 and 4 (GObj_RendererDrawProcs, platform/renderer.h), the
// scaled drawing of the figures word 5 (Figures_RegisterScaledDrawing), the
// text styles of objects the restyle word 6 (GObj_RegisterTextStyleProcs),
// and the renderer, the formula text, the field codec and the path classes
// the words several kinds share (GObj_RegisterSharedProcs).
// Objects_RegisterAll registers the path classes' shared words first and
// the scaled drawing last; the engine's start then calls the renderer's and
// the text styles' registrations.  Tests that build real objects reset the
// tables and register the kinds again (tests/support/sketch_support.h).
//
// Including this header gives a kind's module every table it registers in
// but the path classes, which live with the objects.
#pragma once

#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
