// Object descriptions as formula text: the names of objects in the notation
// of their kinds (a segment under a segment bar, a circle after a circle
// sign, a plot as y = f(x)), the placeholders through which template texts
// mention objects, their parents and values, the step lines of the script
// view, calculations shown as formulas, unit suffixes, plain label text
// turned into formula text, and the names of the marked transformation
// targets.  The plain-text descriptions of the Information tool and the
// existence explanations are the object core's (engine/core/desc.h); the
// same placeholder letters reach it through "^" keys.
//
// Every text comes from the string lists and is parsed with the template
// reader; the placeholder procedures here build what the keys stand for:
//
//   template "<H<%=><T'midpoint of '><%2xL1><%*><T'.'>>"
//      |  <%=> <%*>           script keys      Desc_NewScriptStepMFS
//      |  <%2xL1>  <%@1> ...  object keys      Desc_ExpandObjectPlaceholder
//      v                        |
//   formula tree  <-- names --  Desc_NewNameMFS (naming templates 0..13)
//                                 |  <%>  the label's tree (Label_CopyMFS)
//
// The description nesting level (process-wide, main thread) is 0 while a
// formula is built to be shown in its own right and 1 or more while it is
// built inside another text: fractions, superscripts, roots and bracket
// nodes give way to one-line forms as it rises.
#pragma once

#include "engine/base/types.h"
#include "engine/calc/calc.h"
#include "engine/mfs/mfs_kinds.h"

struct DialogDataRecord;
struct GCtx;

// ---- Nesting level ---------------------------------------------------------------------

int32_t Desc_GetNestingLevel();
void Desc_SetNestingLevel(int32_t level);

// Raises the nesting level by `by` for the guard's life.
class DescNestingGuard {
public:
    explicit DescNestingGuard(int32_t by) : saved_(Desc_GetNestingLevel()) { Desc_SetNestingLevel(saved_ + by); }
    ~DescNestingGuard() { Desc_SetNestingLevel(saved_); }
    DescNestingGuard(const DescNestingGuard&) = delete;
    DescNestingGuard& operator=(const DescNestingGuard&) = delete;

private:
    int32_t saved_;
};

// ---- The parse context of object templates ----------------------------------------------
//
// The template reader's context followed by the object being described
// and, for script steps, the step number and the subtree "&" prepares.

struct DescParseContext {
    MFS_ParseContext base;
    GObjRef object;
    int32_t stepNumber;
    MFS_NodeStruct* pending;
    // The objects bound to the keys 1, 2, 3 of marked-target templates
    // (null: the key names no object), and whether the context binds them.
    GObjRef bound[3];
    Bool binds;
};

// A context for templates about obj with the placeholder procedure; the
// encoding is 8 (UTF-16) or 0 (8-bit ASCII text).
DescParseContext Desc_NewParseContext(GObjRef obj, MFS_PlaceholderProc proc, uint32_t encoding);

// ---- Names ---------------------------------------------------------------------------

// The object's name as formula text, appended as parent's last child when
// a parent is given.  nounForm -1: the bare name; 0 or more: the kind noun
// (string list 0 form) before the name, for form 0 only when the naming
// template is not symbolic.  nested is passed on to measurement names.
// Raises the label to at least state 2.  Null on failure.
MFS_NodeStruct* Desc_NewNameMFS(GObjRef obj, MFS_NodeStruct* parent, int32_t nounForm, Bool nested);

// The default third naming method: the name tree a link shows (the kind's
// noun first for kinds 8, 15, 17, 19), and how the link uses it.  With
// reveal, an object that had no name before shows the labels its new name
// derives from.
MFS_NodeStruct* Desc_NewReferenceMFS(GObjRef obj, uint32_t aspect, Bool* dropFontAndSize, Bool* writeFlag,
                                     Bool* wrapInStyle, MFS_Style* style, Bool* fresh, Bool reveal);

// One string-list entry (at most 256 units) as a text node; null on failure.
MFS_NodeStruct* Desc_NewStringListText(uint32_t list, uint32_t index);

// The naming methods of the object links: aspects, aspect flags, the
// reference tree, the aspect map.  The default table serves kinds 1 to 6,
// 8 to 10, 12, 13, 15, 17 and 19.
struct GObjNamingProvider {
    void (*listAspects)(GObjRef obj, uint32_t* count, const uint32_t** aspects);
    void (*aspectFlags)(GObjRef obj, uint32_t aspect, uint32_t* a, uint32_t* b, uint32_t* c);
    MFS_NodeStruct* (*newReference)(GObjRef obj, uint32_t aspect, Bool* dropFontAndSize, Bool* writeFlag,
                                    Bool* wrapInStyle, MFS_Style* style, Bool* fresh, Bool reveal);
    uint32_t (*mapAspect)(GObjRef obj, uint32_t aspect);
};
extern const GObjNamingProvider kDescDefaultNaming;

// ---- Templates with objects -----------------------------------------------------------

// The placeholder procedure of object keys (the context a DescParseContext).
uint32_t Desc_ExpandObjectPlaceholder(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                      MFS_NodeStruct* parent, MFS_ParseContext* context);

// Parses a script-view template (UTF-16) with the script keys at nesting
// level 1; null on a parse error.
MFS_NodeStruct* Desc_NewScriptStepMFS(int32_t stepNumber, GObjRef obj, const UniChar* templ);

// The object's step: string list 12 entry Desc_GetTemplateID (obj, 1).
MFS_NodeStruct* Desc_NewObjectStepMFS(int32_t stepNumber, GObjRef obj);

// The definition line of a calculation.
MFS_NodeStruct* Desc_NewCalculationDefinitionMFS(GObjRef obj);

// A coordinate letter 0 x, 1 y, 2 theta, 3 r (italic when asked), or null.
MFS_NodeStruct* Desc_NewCoordinateLetter(uint32_t index, Bool italic);

// ---- Values and formulas --------------------------------------------------------------

// How an expression names the objects it refers to (value tokens 0x6000 +
// k, calls 0x7000 + k): a name tree of objects[k], appended to parent.
using DescNameProc = MFS_NodeStruct* (*)(GObjRef obj, MFS_NodeStruct* parent, void* client);

// The expression as a formula from its last token, preceded, when a name or
// value text is given, by Desc_AppendTextEquation (name, value or name,
// with " = "); reintegrated and appended to parent.  objects has
// objectCount entries; variableName names constant slot 0 of a function.
// Null on failure (a damaged program included).
MFS_NodeStruct* Desc_NewCalculationMFS(const UniChar* nameText, const UniChar* valueText,
                                       const UniChar* variableName, GObjRef const* objects, uint32_t objectCount,
                                       const CalcProgram* expression, MFS_NodeStruct* parent, DescNameProc nameProc,
                                       void* client);

// Appends the plain texts as formula text; with both, the value in a bracket
// node after the name (f(x)); with withEquals " = " after them.  True when
// the value (and the " = " when asked) could be appended.
Bool Desc_AppendTextEquation(const UniChar* nameText, const UniChar* valueText, Bool withEquals, Bool italic,
                             MFS_NodeStruct* parent);

// The unit of a value with the angle and length exponents, in the current
// sketch's units; appended to parent.  Null on failure.
MFS_NodeStruct* Desc_NewUnitSuffix(int32_t angleExponent, int32_t lengthExponent, MFS_NodeStruct* parent);

// The tree in an italic style node when the current sketch asks for math
// italics; otherwise, or for null, the tree itself (and null when the
// wrapping node cannot be made: the tree is then disposed).
MFS_NodeStruct* Desc_WrapMathItalic(MFS_NodeStruct* tree);

// The tree in a style node with the font of the current sketch's default
// style of values (text type 2); null stays null (and a failed wrap
// disposes the tree).
MFS_NodeStruct* Desc_WrapInCurrentStyle(MFS_NodeStruct* tree);

// ---- Plain label text ------------------------------------------------------------------

// Formula text of the plain label text first..last (inclusive), appended to
// parent: subscript groups in square brackets, entity names in braces,
// "&c" key marks (recorded in *key while it is 0) and, with italic, italic
// runs of letters.  Null on failure.
MFS_NodeStruct* Desc_PlainTextToMFS(const UniChar* first, const UniChar* last, MFS_NodeStruct* parent,
                                    UniChar* key, Bool italic);

// The first bracket group of [first, end): an opening square bracket and
// its matching closing one; false when there is none (an empty or unclosed
// group, or a text shorter than four units).
Bool Desc_FindSubscriptGroup(const UniChar* first, const UniChar* end, const UniChar** open,
                             const UniChar** close);

// Replaces entity names ("{alpha}") by their characters in place within
// capacity units; true when something was replaced.
Bool Label_DecodeEntities(UniChar* text, size_t capacity);

// ---- Marked targets ------------------------------------------------------------------------

// The name of a marked target of the transformation and plot dialogs (kinds
// 0 to 13); null when the slots it names are not set.
MFS_NodeStruct* Desc_NewMarkedTargetMFS(uint32_t targetKind, DialogDataRecord* dialogData);

// ---- Drawing a text body ---------------------------------------------------------------------

// Draws the body tree of a text-bearing object (types 1 and 2) in its body
// style at the box's top-left plus the text inset.
void TextObj_DrawBody(GCtx* context, GObjRef obj, const INT_Rect* clip, float opacity);

// ---- Engine start -------------------------------------------------------------------------

// Puts the default naming methods into word 25 of their kinds.
void Desc_Register();
