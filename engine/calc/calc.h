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

// ---- Tokens -------------------------------------------------------------------

inline constexpr uint16_t kCalcTokenDecimalPoint = 0x00A;
inline constexpr uint16_t kCalcTokenOpenParen = 0x00B;
inline constexpr uint16_t kCalcTokenCloseParen = 0x00C;
inline constexpr uint16_t kCalcTokenPi = 0x00D;
inline constexpr uint16_t kCalcTokenE = 0x00E;
inline constexpr uint16_t kCalcTokenVariable = 0x00F;
inline constexpr uint16_t kCalcOperatorGroup = 0x1000;
inline constexpr uint16_t kCalcTokenDivide = 0x1003;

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

// ---- Compiling and evaluating ----------------------------------------------------

// Compiles the infix expression into *programOut.  parentList is the
// owner's parent list (an object-list handle, 0 for none) and firstParent
// an object that keeps index 0 of the new parent list (or null).  With
// programOut or newParentListOut null only the syntax is checked.
// *errorPositionOut gets the index of the token where a failure was found.
uint32_t Calc_ToPostfix(CalcExpression* expression, GObjListHandle parentList, GObjRef firstParent,
                        CalcProgram* programOut, GObjListHandle* newParentListOut,
                        int32_t* errorPositionOut);

// Evaluates the program; false when the value is undefined.  parents is the
// item array of the owner's parent list; variable points to the value of
// the independent variable of a function expression (or is null).
Bool Calc_Evaluate(const CalcProgram* program, GObjRef const* parents, const double* variable,
                   double* resultOut);

// Frees the program's arrays (the pointers are left as they are).
void Calc_DisposeProgram(CalcProgram* program);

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
// What other modules read of a calculation object (kind 11).  Until the
// calculation kind keeps its records, every calculation reads as having no
// expression, a function (genus 54) as a function of x (type 0) and any
// other as a plain value (type 4).

// The object is a number, distance or angle parameter (genera 64, 65, 66).
Bool GObj_IsParameter(GObjRef obj);

// The calculation's expression type (ExprTypeTag); 4 for other objects.
uint32_t Calc_GetExpressionType(GObjRef obj);

// Whether the calculation is a function of its variable.
Bool Calc_IsFunction(GObjRef obj);

// The calculation's compiled program, or null when it has none.
const CalcProgram* Calc_GetProgram(GObjRef obj);

// Whether the calculation has no expression yet.
Bool Calc_IsEmpty(GObjRef obj);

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
// Prepares the creation data of a calculation of a type; false when memory
// is short.
Bool Calc_InitTemplate(void* creationData, uint32_t calculationType);

// The current value of a parameter (0 until parameters keep values).
double Param_GetValue(GObjRef parameter);
