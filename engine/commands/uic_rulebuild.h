// A compile-time builder of enable rules: the catalogue writes each rule in
// a notation close to the one the rules are read in, and the builder emits
// the rule bytes that the interpreter runs.
//
// A rule is a sequence of clauses tried in order; a clause is one length
// byte (the whole clause, length byte included) followed by operations:
//
//   [len] cond cond ... result        result: opcode 0 or opcode 9 (terminal)
//
//   condition                      written as                    opcode
//   count[g] = k, >= k, <= k       N(g) == k, N(g) >= k, N(g) <= k   1 n (g c)...
//   count[a] = count[b] + k        N(a) == N(b) + k                  2 a b k
//   flag n set / clear             Flag(n), !Flag(n)                 3 n / 4 n
//   intersections = k              Isect(k)                          5 k
//   predicate p true / false       Pred(p), !Pred(p)                 6 p / 8 p
//   count[a] = count[b1] + ...     N(a) == N(b1) + N(b2) ...         7 a n b...
//   count[b1] + ... passes c       (N(b1) + N(b2) ...) >= k          10 c n b...
//
//   result                                       opcode
//   Show(title).Fmt(f).Run(slot, argument)       0 title fmt 1 slot arg arg
//   Show(title).Fmt(f).Off() / .Off(slot, arg)   0 title fmt 0 slot arg arg
//   StyleItem(b)                                 9 b
//
// A count test byte c is k (equal), 0x80 + k (at least) or 0xC0 + k (at
// most).  A title from 256 on sets bit 7 of the format byte; the argument
// is big-endian.  Consecutive count tests of a clause share one opcode 1.
// Anything that does not fit the byte form stops the compilation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace uic_rule {

// Called only where the catalogue asks for something the byte form cannot
// hold: not being constexpr, it ends the constant evaluation.
inline void DoesNotFitTheRuleForm() {}

constexpr uint8_t Byte(int v) {
    if (v < 0 || v > 255) DoesNotFitTheRuleForm();
    return static_cast<uint8_t>(v);
}

inline constexpr size_t kMaxOperation = 24;
inline constexpr size_t kMaxClause = 96;
inline constexpr size_t kMaxRule = 320;

enum : uint8_t {
    kOpResult = 0,
    kOpCounts = 1,
    kOpCountPlus = 2,
    kOpFlagSet = 3,
    kOpFlagClear = 4,
    kOpIntersections = 5,
    kOpPredicate = 6,
    kOpCountSum = 7,
    kOpNotPredicate = 8,
    kOpStyleItem = 9,
    kOpSumTest = 10,
    kOpLast = 10,
};

// Count test bytes.
enum : uint8_t { kTestAtLeast = 0x80, kTestAtMost = 0xC0 };

struct Operation {
    uint8_t bytes[kMaxOperation] = {};
    uint8_t size = 0;

    constexpr void Put(int v) {
        if (size >= kMaxOperation) DoesNotFitTheRuleForm();
        bytes[size++] = Byte(v);
    }
};

constexpr Operation Op(std::initializer_list<int> bytes) {
    Operation op;
    for (int b : bytes) op.Put(b);
    return op;
}

// ---- Counts --------------------------------------------------------------------------

struct N {
    int genus;
    constexpr explicit N(int g) : genus(g) {
        if (g < 0 || g > 76) DoesNotFitTheRuleForm();
    }
};

// A sum of counts, with a constant for opcode 2.
struct Sum {
    uint8_t genera[8] = {};
    uint8_t n = 0;
    int plus = 0;

    constexpr Sum& Add(N g) {
        if (n >= 8) DoesNotFitTheRuleForm();
        genera[n++] = Byte(g.genus);
        return *this;
    }
};

constexpr Sum operator+(N a, N b) { return Sum{}.Add(a).Add(b); }
constexpr Sum operator+(Sum s, N b) { return s.Add(b); }
constexpr Sum operator+(N a, int k) {
    Sum s;
    s.Add(a);
    s.plus = k;
    return s;
}

constexpr Operation Test(N g, int test) { return Op({kOpCounts, 1, g.genus, test}); }
constexpr Operation operator==(N g, int k) { return Test(g, k < 0x80 ? k : 0x100); }
constexpr Operation operator>=(N g, int k) { return Test(g, k < 0x40 ? kTestAtLeast + k : 0x100); }
constexpr Operation operator<=(N g, int k) { return Test(g, k < 0x40 ? kTestAtMost + k : 0x100); }

// count[a] = count[b]: opcode 7 with one genus.
constexpr Operation operator==(N a, N b) { return Op({kOpCountSum, a.genus, 1, b.genus}); }

// count[a] = count[b] + k (opcode 2), or a sum of several (opcode 7).
constexpr Operation operator==(N a, Sum s) {
    if (s.n == 1) return Op({kOpCountPlus, a.genus, s.genera[0], s.plus});
    if (s.plus != 0) DoesNotFitTheRuleForm();
    Operation op = Op({kOpCountSum, a.genus, s.n});
    for (uint8_t i = 0; i < s.n; ++i) op.Put(s.genera[i]);
    return op;
}

// (count[b1] + ...) passes a test: opcode 10.
constexpr Operation SumTest(Sum s, int test) {
    if (s.plus != 0) DoesNotFitTheRuleForm();
    Operation op = Op({kOpSumTest, test, s.n});
    for (uint8_t i = 0; i < s.n; ++i) op.Put(s.genera[i]);
    return op;
}
constexpr Operation operator>=(Sum s, int k) { return SumTest(s, k < 0x40 ? kTestAtLeast + k : 0x100); }

// ---- Flags, predicates, intersections ----------------------------------------------------

struct Flag {
    int n;
    bool clear = false;
    constexpr explicit Flag(int f, bool c = false) : n(f), clear(c) {}
    constexpr Flag operator!() const { return Flag(n, !clear); }
    constexpr operator Operation() const { return Op({clear ? kOpFlagClear : kOpFlagSet, n}); }
};

struct Pred {
    int p;
    bool negated = false;
    constexpr explicit Pred(int q, bool neg = false) : p(q), negated(neg) {}
    constexpr Pred operator!() const { return Pred(p, !negated); }
    constexpr operator Operation() const { return Op({negated ? kOpNotPredicate : kOpPredicate, p}); }
};

constexpr Operation Isect(int k) { return Op({kOpIntersections, k}); }

// ---- Results -----------------------------------------------------------------------------

struct Result {
    uint8_t bytes[7] = {};
    uint8_t size = 0;
};

struct Show {
    int title;
    int format = 0;
    constexpr explicit Show(int t) : title(t) {
        if (t < 0 || t > 511) DoesNotFitTheRuleForm();
    }
    constexpr Show Fmt(int f) const {
        if (f < 0 || f > 127) DoesNotFitTheRuleForm();
        Show s = *this;
        s.format = f;
        return s;
    }
    constexpr Result Emit(bool enabled, int slot, int argument) const {
        if (argument < 0 || argument > 0xFFFF) DoesNotFitTheRuleForm();
        Result r;
        const int formatByte = format | (title >= 256 ? 0x80 : 0);
        const int bytes[7] = {kOpResult, title & 0xFF, formatByte, enabled ? 1 : 0, slot, argument >> 8,
                              argument & 0xFF};
        for (int b : bytes) r.bytes[r.size++] = Byte(b);
        return r;
    }
    constexpr Result Run(int slot, int argument) const { return Emit(true, slot, argument); }
    constexpr Result Off(int slot = 0, int argument = 0) const { return Emit(false, slot, argument); }
};

constexpr Result StyleItem(int b) {
    Result r;
    r.bytes[r.size++] = kOpStyleItem;
    r.bytes[r.size++] = Byte(b);
    return r;
}

// ---- Clauses and rules -----------------------------------------------------------------------

struct Clause {
    uint8_t bytes[kMaxClause] = {};
    size_t size = 0;

    constexpr void Put(uint8_t b) {
        if (size >= kMaxClause) DoesNotFitTheRuleForm();
        bytes[size++] = b;
    }
};

constexpr Clause If(std::initializer_list<Operation> conditions, Result result) {
    Clause c;
    c.Put(0);  // the length, filled in below
    size_t countsAt = 0;  // where the open opcode 1 starts, 0 for none
    for (const Operation& op : conditions) {
        if (op.size == 0) DoesNotFitTheRuleForm();
        if (op.bytes[0] == kOpCounts && countsAt != 0) {
            // Joins the pairs of the opcode 1 just before it.
            for (uint8_t i = 2; i < op.size; ++i) c.Put(op.bytes[i]);
            c.bytes[countsAt + 1] = Byte(c.bytes[countsAt + 1] + op.bytes[1]);
            continue;
        }
        countsAt = op.bytes[0] == kOpCounts ? c.size : 0;
        for (uint8_t i = 0; i < op.size; ++i) c.Put(op.bytes[i]);
    }
    for (uint8_t i = 0; i < result.size; ++i) c.Put(result.bytes[i]);
    c.bytes[0] = Byte(static_cast<int>(c.size));
    return c;
}

constexpr Clause Else(Result result) { return If({}, result); }

struct Rule {
    uint8_t bytes[kMaxRule] = {};
    size_t size = 0;
};

constexpr Rule MakeRule(std::initializer_list<Clause> clauses) {
    Rule r;
    for (const Clause& c : clauses) {
        for (size_t i = 0; i < c.size; ++i) {
            if (r.size >= kMaxRule) DoesNotFitTheRuleForm();
            r.bytes[r.size++] = c.bytes[i];
        }
    }
    return r;
}

constexpr bool SameRule(const Rule& a, const Rule& b) {
    if (a.size != b.size) return false;
    for (size_t i = 0; i < a.size; ++i)
        if (a.bytes[i] != b.bytes[i]) return false;
    return true;
}

}  // namespace uic_rule
