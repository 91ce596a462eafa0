// The expression calculator: the token format of every formula the engine
// holds, and the compiler and evaluator that turn an infix token string
// into a postfix program and a value.
//
// A token is 16 bits: the high 4 bits are its group, the low 12 its code
// or index.
//
//   group 0  0x000-0x009 digits, 0x00A decimal point, 0x00B "(", 0x00C ")",
//            0x00D pi, 0x00E e, 0x00F the independent variable,
//            0x100 + u angle unit suffix, 0x200 + u distance unit suffix
//   group 1  operators: 0x1000 + 0 "+", 1 "-", 2 "*", 3 "/", 4 "^",
//            5 unary minus, 6 parenthesis marker, 7 end of input
//   group 2  0x2000 + f built-in function f (opens its own parenthesis)
//   group 3-5  postfix constants: plain, angle (radians), distance (pixels)
//   group 6  0x6000 + k value of parent k
//   group 7  0x7000 + k call of parent function k
//
// Numbers are stored in the infix form as digit tokens and in the postfix
// form as references to the program's constant pool.
#pragma once

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"
#include "engine/calc/measure.h"
#include "engine/mfs/mfs_style.h"

// ---- Tokens -------------------------------------------------------------------

inline constexpr uint16_t kCalcGroupMask = 0xF000;
inline constexpr uint16_t kCalcCodeMask = 0x0FFF;

// Group 0: what the calculator editor types.
inline constexpr uint16_t kCalcTokenDecimalPoint = 0x00A;
inline constexpr uint16_t kCalcTokenOpenParen = 0x00B;
inline constexpr uint16_t kCalcTokenCloseParen = 0x00C;
inline constexpr uint16_t kCalcTokenPi = 0x00D;
inline constexpr uint16_t kCalcTokenE = 0x00E;
inline constexpr uint16_t kCalcTokenVariable = 0x00F;
inline constexpr uint16_t kCalcTokenAngleUnit = 0x100;     // + 0 radians, 1 degrees, 2 directed degrees
inline constexpr uint16_t kCalcTokenDistanceUnit = 0x200;  // + 0 pixels, 1 cm, 2 inches

// Group 1: operators.
inline constexpr uint16_t kCalcOperatorGroup = 0x1000;
inline constexpr uint16_t kCalcTokenPlus = 0x1000;
inline constexpr uint16_t kCalcTokenMinus = 0x1001;   // negation where an operand is expected
inline constexpr uint16_t kCalcTokenTimes = 0x1002;
inline constexpr uint16_t kCalcTokenDivide = 0x1003;
inline constexpr uint16_t kCalcTokenPower = 0x1004;
inline constexpr uint16_t kCalcTokenNegate = 0x1005;  // infix: only as the sign of a number
inline constexpr uint16_t kCalcTokenMarker = 0x1006;  // postfix: a closed "( ... )" group
inline constexpr uint16_t kCalcTokenEnd = 0x1007;     // the compiler's sentinel, never stored

// Group 2: built-in functions, each opening its own parenthesis.
inline constexpr uint16_t kCalcFunctionGroup = 0x2000;
enum : uint16_t {
    kCalcFnSin = 0,
    kCalcFnCos = 1,
    kCalcFnTan = 2,
    kCalcFnArcsin = 3,
    kCalcFnArccos = 4,
    kCalcFnArctan = 5,
    kCalcFnAbs = 6,
    kCalcFnSqrt = 7,
    kCalcFnLn = 8,
    kCalcFnLog = 9,
    kCalcFnSgn = 10,
    kCalcFnRound = 11,
    kCalcFnTrunc = 12,
    kCalcFunctionCount = 13,
};
// The derivative operator of the simplifier's rules (never in an infix form).
inline constexpr uint16_t kCalcTokenDerivative = 0x200D;

// Groups 3-5: postfix constants, slot k of the pool.
inline constexpr uint16_t kCalcConstantGroup = 0x3000;          // plain
inline constexpr uint16_t kCalcAngleConstantGroup = 0x4000;     // stored in radians
inline constexpr uint16_t kCalcDistanceConstantGroup = 0x5000;  // stored in pixels
// Groups 6 and 7: index k of the owner's parent list.
inline constexpr uint16_t kCalcValueGroup = 0x6000;  // the value of parent k
inline constexpr uint16_t kCalcCallGroup = 0x7000;   // a call of parent function k

// The largest pool slot and parent index a token can carry.
inline constexpr uint32_t kCalcMaxTokenIndex = 0x0FFF;

// ---- Expressions and programs ---------------------------------------------------

enum ExprTypeTag : uint32_t {
    YofX_FunctionExprType = 0,
    XofY_FunctionExprType = 1,
    RofT_FunctionExprType = 2,
    TofR_FunctionExprType = 3,
    UniMeasure_ExprType = 4,  // a plain calculation, no variable
};

// The infix (editable) form, owned by the object or dialog that holds it.
struct CalcExpression {
    uint32_t type;        // ExprTypeTag
    int32_t tokenCount;
    uint16_t* tokens;     // Mem_Allocate'd
};

// Powers of length and angle of a value.
struct ExprDimension {
    int32_t anglePower;
    int32_t lengthPower;
    uint8_t inconsistent;
};

// The compiled (postfix) form.  For a function expression constant slot 0
// is the independent variable; literals start at slot 1 (slot 0 for a
// plain calculation).
struct CalcProgram {
    uint16_t* postfix;
    double* constants;   // null when constantCount is 0
    int32_t postfixCount;
    int32_t constantCount;
    ExprDimension dimension;
};

enum ExprCompilerResults : uint32_t {
    kExprCompiled = 0,
    kExprUnbalanced = 1,     // input ended with a parenthesis or function open
    kExprTooManyClosing = 2,
    kExprIncomplete = 3,
    kExprIllegal = 4,
    kExprOutOfMemory = 5,
    kExprEmpty = 6,
    kExprTooComplex = 7,     // 24 operators and openers pending at once
};

// ---- Numbers in tokens -----------------------------------------------------------

// Reads a number at tokens[0..count): an optional sign (0x1001 or 0x1005),
// digits with at most one decimal point (only the first 38 fraction digits
// count), or pi or e alone, then an optional unit token.  A distance unit
// converts the value to pixels (group 0x5000), an angle unit to radians
// (group 0x4000); otherwise the group is 0x3000.  There is no negative
// zero.  True with the tokens used (sign and unit included), the group,
// the value and whether it was pi or e; false when no number starts there
// (the group is still set to 0x3000).  Any out pointer may be null.
Bool Calc_ParseNumber(const uint16_t* tokens, int32_t count, int32_t* usedOut, uint16_t* groupOut, double* valueOut,
                      Bool* namedOut);

// Makes implied products explicit: a number other than pi or e followed by
// "(", pi, e, the variable, a function, a value or a call gets a 0x1002
// after it.  The token array grows by the insertions; when it cannot, the
// expression is left as it was and the answer is false.
Bool Calc_InsertImplicitProducts(CalcExpression* expression);

// ---- Compiling --------------------------------------------------------------------
//
// An operator-precedence parser over CalcPrecedenceTable (rows: the class
// of the incoming token, columns: the class on top of the operator stack;
// 1 push, 0 equal rank, -1 the top binds tighter).  A token's class is 8
// for an opener (a function, a call, "("), 9 for ")", else the operator's
// code 0..7.

inline constexpr int32_t kCalcClassOpener = 8;
inline constexpr int32_t kCalcClassClose = 9;
extern const int32_t CalcPrecedenceTable[10][9];

// The precedence class of a token; -1 for a token that has none.
int32_t Calc_TokenClass(uint16_t token);

// Compiles the infix expression into *programOut.  parentList is the
// owner's parent list (an object-list handle, 0 for none) and firstParent
// an object that keeps index 0 of the new parent list (or null).  The
// parents that the tokens name make the new parent list, in the order of
// first use, and the infix tokens are renumbered to it.  With programOut or
// newParentListOut null only the syntax is checked: nothing is allocated,
// renumbered or written but the error position.  *errorPositionOut gets 0,
// or on failure the index of the token where it was found (the token count
// when found at the end).  A value or call token naming no parent of the
// list, the variable in a plain calculation, and a function code past the
// table are illegal (4); more than 4095 constants or parents are too
// complex (7).  Nothing stays allocated on failure.
uint32_t Calc_ToPostfix(CalcExpression* expression, GObjListHandle parentList, GObjRef firstParent,
                        CalcProgram* programOut, GObjListHandle* newParentListOut, int32_t* errorPositionOut);

// Appends a token to the postfix (the caller has made room): 0x1007 is
// never appended and a 0x1006 directly after a 0x1006 is dropped.
void Calc_EmitToken(CalcProgram* program, uint16_t token);

// ---- Evaluating ----------------------------------------------------------------------

// Evaluates the program; false when the value is undefined (an empty
// program, a failed domain test, an undefined parent, a NaN result).
// Infinite results are values.  parents is the item array of the owner's
// parent list (the one the compiler made with the program); variable points
// to the value of the independent variable of a function expression (or is
// null).  Angles and distances follow the current sketch's units.
Bool Calc_Evaluate(const CalcProgram* program, GObjRef const* parents, const double* variable,
                   double* resultOut);

// A negative base to a non-integral exponent: the exponent taken as m/d
// for d = 3, 5, 7, 9, 11; pow(-base, exponent), negated for odd m.  False
// when no d fits.
Bool Calc_PowNegativeBase(double base, double exponent, double* resultOut);

// Stores the dimension of the program's result; variableDimension (or
// null) is the dimension of slot 0 of a function expression.
void Calc_ComputeDimension(CalcProgram* program, GObjListHandle parentList, const ExprDimension* variableDimension);

// Frees the program's arrays and clears its pointers and counts, so that a
// second dispose or an evaluation afterwards finds an empty program.
void Calc_DisposeProgram(CalcProgram* program);

// ---- What the calculator reads of its parents ------------------------------------------
//
// The values, dimensions and functions of parents belong to the
// measurement and calculation kinds, which sit above the calculator and
// register these procedures when they register their kinds.  Without them
// every parent is undefined and dimensionless.

struct CalcParentAccess {
    // The value of a measurement, calculation or parameter; false when it
    // is not defined.
    Bool (*value)(GObjRef obj, double* out);
    // A function object evaluated at x; false when undefined.
    Bool (*evaluateFunction)(GObjRef function, double x, double* out);
    // The unit powers of a value and whether they are inconsistent.
    void (*unitPowers)(GObjRef obj, ExprDimension* out);
    // A function's compiled program and its parent list; null when it has
    // no expression.
    const CalcProgram* (*functionProgram)(GObjRef function, GObjListHandle* parents);
};

// Installs the procedures (copied); null removes them.
void Calc_SetParentAccess(const CalcParentAccess* access);

// ---- Typed numbers -----------------------------------------------------------------

// Parses a typed number expression ("2.50", "pi/2", "3*(1+e)"), the user's
// decimal separator (Num_GetDecimalSeparator) standing for the point.  True
// with the value and the number of decimals typed (-1 when the text used
// "/", pi or e); false for an empty text, an unknown character, an
// expression the calculator refuses, a value that is not finite, or no
// memory.
Bool Calc_ParseNumberUTF16(const UniChar* text, double* valueOut, int32_t* decimalsOut);

// The first steps of Calc_ParseNumberUTF16: maps the text to at most
// capacity calculator tokens (digits and operators by their place in the
// characters of string list 13) and counts the decimals typed.  False for
// an empty text, an unknown character or too many tokens.
Bool Calc_TokenizeNumberUTF16(const UniChar* text, uint16_t* tokens, size_t capacity, size_t* countOut,
                              int32_t* decimalsOut);

// ---- Token texts and precedence ------------------------------------------------------
//
// The formula display decides parentheses by these two: Calc_ComparePrecedence
// (a, b) is 0 when a = b, -1 when a is 0 (no operator), 1 when b is 0, else
// the precedence table's entry for the incoming class a against class b on
// the stack (1: a binds tighter, 0: equal rank, -1: b binds tighter);
// Calc_Associativity (token) is 1 for "^", 0 for "+", "-", "*", "/", unary
// minus and the marker, -1 for the end marker, openers and ")".
int32_t Calc_ComparePrecedence(uint16_t a, uint16_t b);
int32_t Calc_Associativity(uint16_t token);

// The derivative builder's test: 0 when a = b, 1 when a is 0, 0 when b is
// 0, else whether the table's entry [class a][class b] is not 1.
int32_t Calc_PrecedenceNotGreater(uint16_t a, uint16_t b);

// Whether a parent's name needs parentheses in the plain text of an
// expression: it holds "+", "-", "^", "*", "/" or a space.
Bool Calc_NameNeedsParens(const UniChar* text, size_t length);

// The text of an infix token (buffer of 255 units, terminated); with
// appendParen a function name is followed by "(".  *namedConstant (may be
// null) is set for pi and e.  Tokens without a text give the empty text.
void Calc_TokenText(uint16_t token, UniChar* buffer, Bool appendParen, Bool* namedConstant);

// The names of an expression type's variables (string list 13 entries 44 +
// type and 48 + type), each into a buffer of 256 units or null; a type
// outside 0..3 gives empty names.
void Calc_GetVariableNames(uint32_t type, UniChar* variableOut, UniChar* dependentOut);

// ---- Calculation objects ---------------------------------------------------------------
//
// Kind 11: a calculation holds an expression in the token format and shows
// its value like a measurement; a function is the same kind with an
// expression of one variable, shown as its definition; a parameter is a
// free calculation whose expression is a single number.  Its class data
// follows the measurement fields (measure.h, MeasureData).

// The sample table of a data-defined function (token count 0).
struct CalcSampleTable {
    double xFirst;
    double xLast;
    uint32_t requestedCount;  // 512 when 0; capped on reading
    uint32_t count;
    double dx;
    double* values;
    uint8_t* defined;
    uint32_t parentStamp;
    uint32_t systemStamp;
};

// Motion flags: bits 0-1 the direction, bit 2 once only.
enum : uint16_t {
    kCalcMotionDirectionMask = 0x3,
    kCalcMotionOnce = 0x4,
};
// Flags of creation data and of the stored header.
enum : uint16_t {
    kCalcFlagDependentNotation = 0x1,  // set when the function notation flag is clear
    kCalcFlagInSketchEditable = 0x2,
};

// The requested sample count of a data-defined function read from a
// document: a count below 1 (or not a number) reads as 0, the default of
// 512; a larger one is cut to whole samples and capped at the preference
// maxLocusSamples.
uint32_t Calc_CapRequestedSamples(double stored);
inline constexpr uint32_t kCalcDefaultSampleCount = 512;

// The class argument of kind 11: the measurement's, then the expression.
// The tokens are taken over by the new object (or freed).
struct CalcCreationData {
    MeasureCreationData measure;
    uint32_t expressionKind;
    uint32_t tokenCount;
    uint16_t* tokens;
    uint16_t motionFlags;
    double rangeMin;
    double rangeMax;
    double speed;
    double changeInterval;
    double keyboardStep;
    uint16_t flags;
};

// Kind 11's class data after the measurement fields.  A data-defined
// function (token count 0) keeps its samples in place of a program.
struct CalcData {
    MeasureData measure;
    CalcExpression expression;  // value and call tokens index the parent list
    void* batchProgram;         // the batch evaluator's cached program
    uint32_t batchStamp;
    uint8_t batchUndefined;
    uint8_t functionNotation;   // 1 f(x) = ..., 0 y = ...; always 0 for kind 4
    CalcProgram program;
    uint16_t motionFlags;
    double rangeMin;            // motion settings of a parameter
    double rangeMax;
    double speed;
    double changeInterval;
    double keyboardStep;
    uint8_t inSketchEditable;
    CalcSampleTable samples;
};

inline CalcData* Calc_Data(GObjRef obj) { return GObj_ClassData<CalcData>(obj); }

// The object is a number, distance or angle parameter (genera 64, 65, 66).
Bool GObj_IsParameter(GObjRef obj);

// The calculation's expression type (ExprTypeTag); 4 for other objects.
uint32_t Calc_GetExpressionType(GObjRef obj);

// Whether the calculation is a function of its variable.
Bool Calc_IsFunction(GObjRef obj);

// The calculation's compiled program, or null when it has none.
const CalcProgram* Calc_GetProgram(GObjRef obj);

// The calculation's infix expression, or null for another object.
const CalcExpression* Calc_GetExpression(GObjRef obj);

// Whether the calculation has no expression (a data-defined function).
Bool Calc_IsEmpty(GObjRef obj);

// Whether the function is shown in function notation (f(x) = ...).
Bool Calc_GetFunctionNotation(GObjRef obj);

// Whether a parameter shows its value in an editable field.
Bool Calc_IsInSketchEditable(GObjRef obj);

// The value calculator of class 12: evaluates the calculation's program
// with its parents' values.
void Calc_ComputeValue(GObjRef obj, GObjRef const* parents);

// A function evaluated at x: a data-defined function from its samples,
// any other through its program and its parents' values.
Bool Calc_EvaluateFunction(GObjRef function, double x, double* valueOut);

// The sample table at x: samples sit at cell centres and are joined
// linearly; false outside the table, at an undefined sample or for x or a
// spacing that is not finite.
Bool Calc_EvaluateSampleTable(const CalcSampleTable* table, double* valueOut, double x);

// Sets the genus of a plain calculation from its dimension: a parameter
// from 64, anything else from 46; 66/44 for angles, 65/43 for distances,
// 45 for areas (inconsistent dimensions keep the plain genus).
void Calc_UpdateGenus(GObjRef obj);

// Kind-11 procedures (words 9, 10, 13) and the compute procedures of
// relations 0 (Calc_ComputeFree), 85 and 90 (Calc_UpdateFunctionLabel)
// and 101 (Calc_SampleDataFunction).
Bool Calc_InitClassData(GObjRef obj, void* creationData);
void Calc_DisposeClassData(GObjRef obj);
GObjRef Calc_CloneForWorker(GObjRef obj);
void Calc_ComputeFree(GObjRef obj, GObjRef const* parents, Bool full);
void Calc_UpdateFunctionLabel(GObjRef obj, GObjRef const* parents, Bool full);
void Calc_SampleDataFunction(GObjRef obj, GObjRef const* parents, Bool full);

// The duplicate test of kind 11: same kind, expression kind, tokens.
Bool Calc_MatchesCreationData(const CalcCreationData* data, GObjRef obj);

// The grid form a plot of this expression kind asks for (0 polar for
// kinds 2 and 3, else 1 square), and the default function form for a
// coordinate system's grid form.
uint32_t Calc_GridFormForKind(uint32_t expressionKind);
uint32_t Calc_DefaultFunctionForm(uint32_t gridForm);

// Creation data of a new calculation: the measurement's format for class
// 12 or 17 and the tokens copied (taken over by the construction); false
// without memory.
Bool Calc_MakeCreationData(CalcCreationData* data, uint32_t expressionKind, const uint16_t* tokens,
                           uint32_t tokenCount);
void Calc_ReleaseCreationData(CalcCreationData* data);

// The expression block of a calculation's record, after the measurement
// record (measure.h):
//
//   {u32 2311, u32 total, u32 48, header, tokens}
//   header: u16 token count, u16 expression kind, u16 motion flags,
//           u16 flags, f64 keyboard step, range minimum, range maximum,
//           speed, change interval; then u16 per token
//
// The oldest archive version keeps {u16 expression kind, u16 count,
// tokens}.  Writing answers the block's size (out null: only measures; 0
// when it does not fit), *notice 13 for a kind the oldest format cannot
// hold.  Reading fills the creation data's expression: a token count that
// does not fit the block is 39, a kind above 4 notice 12, a longer header
// notice 4 (its known part is read), 100 without memory; every stored sign
// 0x1005 becomes the minus 0x1001.  A data-defined function (no tokens)
// keeps its requested sample count in the keyboard-step real, capped on
// reading (Calc_CapRequestedSamples).
// Notices of the block: an expression kind this version does not know
// (the object is left out), one the oldest format cannot hold.
inline constexpr TnqErr kCalcNoticeUnknownKind = 12;
inline constexpr TnqErr kCalcNoticeCannotStore = 13;

size_t Calc_WriteExpressionBlock(GObjRef obj, uint32_t archiveVersion, uint8_t* out, size_t capacity, TnqErr* notice);
TnqErr Calc_ReadExpressionBlock(const uint8_t* block, uint64_t length, uint32_t archiveVersion, CalcCreationData* data,
                                uint64_t* usedOut);

// Kind word 17 of calculations: the measurement's record, then the
// expression block, through a transfer from the live object into an
// archive, from an archive into creation data (a CalcCreationData; the
// size pass answers its size), or from one archive into another (the
// stored bytes as they are).
TnqErr Calc_TextRecordCodec(CodecContext* codec, GObjRef obj);

// Registers kind 11, its relations and the calculator's parent access.
void Calc_Register();

// ---- Editing expressions ------------------------------------------------------------
//
// An edit replaces an object's expression, parents and program inside one
// undo step named "Edit" and the object's genus, whose expression item
// (kind 15) holds the state not installed; undoing and redoing exchange it
// with the objects'.  The derivatives of an edited function are rebuilt in
// the same step.  Main thread only, on the current sketch.

inline constexpr uint32_t kCalcUndoItemExpression = 15;
// The marked-target role sets of the Calculate command: the values a click
// may insert, and the objects made earlier in the command.
inline constexpr uint32_t kCalcSlotClickableValue = 26;
inline constexpr uint32_t kCalcSlotMadeInCommand = 28;

struct UndoItem;

// Whether the calculation's expression has a variable (kinds 0..3).
Bool Calc_IsFunctionExpression(GObjRef obj);

// Installs the new parents (list taken over), expression and program (both
// taken over, emptied) and notation as one undo step, applied at once; the
// objects made earlier in the command (role 28) are recorded first as a
// step of their own ("Construct" "Parameter"/"Parameters").  When a
// dependent whose relation reads values is reached by changed units, the
// units warning (message 128) shows.  0, or the error that stopped it (100
// without memory: nothing is changed and what was given is freed; 101 when
// a derivative of the function cannot be rebuilt).
TnqErr Calc_EditExpression(GObjRef obj, GObjListHandle parents, CalcExpression* expression, CalcProgram* program,
                           Bool notation);

// The apply procedure of the expression item: for each entry (from the
// last when redoing) exchanges the stored state with the object's, sets
// its relation by its parents (56 or 85, 0 without; a derivative keeps
// 90), moves it after its parents, recomputes it, and updates its genus or
// passes its units on; then recomputes the dependents, relabels them and
// selects the first object when it shows.  100 when a parent cannot take
// the object back (everything exchanged so far goes back).
TnqErr Calc_UndoExpression(const UndoItem* item, Bool redo);

// After a change of the object's units: a plain calculation takes the
// precision of its new units, its genus and its text; then each child, in
// list order, as it is reached: a calculation with parents whose units
// change with it is treated the same way, a child that Function is of is
// gone into, and any other marks the answer when its relation reads
// values.  True when a dependent was so marked.
Bool Calc_PropagateUnits(GObjRef obj);

// Flips a function's notation (f(x) = ... or y = ...) as one undo step,
// with every derivative whose first parent it is; false for an object that
// is no function or without memory.
Bool Calc_ToggleNotation(GObjRef function);

// Registers the expression item with the undo module (Calc_Register).
void Calc_RegisterEditing();

// ---- Commands and editors of calculations ------------------------------------------
//
// Until the calculator and the parameter editors are in, neither opens.

// Action slot 40 (argument low bits: 0 Calculate…, 1 New Function…, 2 Edit
// Calculation…, 3 Edit Function…, 5 Plot New Function…, 10 Edit Parameter…).
void UIC_Calculate_actionProc(uint32_t argument);
// Opens the value editor of a parameter (its double click).
void Param_OpenValueEditor(GObjRef parameter);

// ---- Services of recipes ----------------------------------------------------------
//
// Until derivatives, calculation templates and measurement labels are in:
// no derivative is built at once (the parent list stays as given), no
// calculation template is made, and a measurement's label mode is kept.

// Builds the derivative of the source function into the creation data; 0
// on success, else the parent list that came back is the one to use.
TnqErr Calc_BuildDerivative(void* creationData, GObjListHandle* parentsInOut, GObjRef source, Bool exact,
                            Bool progress);
// Differentiates and installs each derivative function of the list.
void Calc_DefineDerivatives(GObjListHandle list, Bool interactive);
// Prepares the creation data (a CalcCreationData) of a calculation read
// from a document: the expression kind, the single digit 0, flags 0, the
// format of class 12 (kind 4) or 17, label mode 3; false when memory is
// short.
Bool Calc_InitTemplate(void* creationData, uint32_t calculationType);
