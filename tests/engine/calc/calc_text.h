// Test-only: infix token strings written as text.  The engine has no text
// parser (the calculator editor builds tokens key by key), so the tests
// write expressions in this small notation:
//
//   digits . ( )      the digit, point and parenthesis tokens
//   pi  e  x          pi, e, the independent variable
//   + - * / ^         the operators (- is 0x1001), ~ the sign 0x1005
//   sin( cos( ...     a built-in function (it opens its own parenthesis)
//   @k                the value of parent k;  #k(  a call of parent k
//   rad deg ddeg      angle unit suffixes;  px cm in  distance unit suffixes
//
// Spaces are skipped.  An unknown word fails the test that uses it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/mem.h"
#include "engine/calc/calc.h"

namespace calc_text {

inline std::vector<uint16_t> Tokens(const std::string& text) {
    static const char* const kFunctions[] = {"sin",  "cos", "tan", "Arcsin", "Arccos", "Arctan", "abs",
                                             "sqrt", "ln",  "log", "sgn",    "round",  "trunc"};
    struct Word {
        const char* text;
        uint16_t token;
    };
    static const Word kWords[] = {{"pi", kCalcTokenPi},
                                  {"rad", kCalcTokenAngleUnit + 0},
                                  {"ddeg", kCalcTokenAngleUnit + 2},
                                  {"deg", kCalcTokenAngleUnit + 1},
                                  {"px", kCalcTokenDistanceUnit + 0},
                                  {"cm", kCalcTokenDistanceUnit + 1},
                                  {"in", kCalcTokenDistanceUnit + 2}};
    std::vector<uint16_t> out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') { ++i; continue; }
        if (std::isdigit(static_cast<unsigned char>(c))) { out.push_back(static_cast<uint16_t>(c - '0')); ++i; continue; }
        switch (c) {
            case '.': out.push_back(kCalcTokenDecimalPoint); ++i; continue;
            case '(': out.push_back(kCalcTokenOpenParen); ++i; continue;
            case ')': out.push_back(kCalcTokenCloseParen); ++i; continue;
            case '+': out.push_back(kCalcTokenPlus); ++i; continue;
            case '-': out.push_back(kCalcTokenMinus); ++i; continue;
            case '*': out.push_back(kCalcTokenTimes); ++i; continue;
            case '/': out.push_back(kCalcTokenDivide); ++i; continue;
            case '^': out.push_back(kCalcTokenPower); ++i; continue;
            case '~': out.push_back(kCalcTokenNegate); ++i; continue;
            case 'x': out.push_back(kCalcTokenVariable); ++i; continue;
            case 'e':
                if (i + 1 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
                    out.push_back(kCalcTokenE);
                    ++i;
                    continue;
                }
                break;
            case '@':
            case '#': {
                size_t j = i + 1;
                uint32_t k = 0;
                while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) k = k * 10 + (text[j++] - '0');
                if (c == '#') {
                    EXPECT_TRUE(j < text.size() && text[j] == '(') << text;
                    ++j;
                }
                out.push_back(static_cast<uint16_t>((c == '@' ? kCalcValueGroup : kCalcCallGroup) | k));
                i = j;
                continue;
            }
            default: break;
        }
        bool found = false;
        for (uint16_t f = 0; f < kCalcFunctionCount && !found; ++f) {
            const size_t n = std::strlen(kFunctions[f]);
            if (text.compare(i, n, kFunctions[f]) == 0 && i + n < text.size() && text[i + n] == '(') {
                out.push_back(static_cast<uint16_t>(kCalcFunctionGroup | f));
                i += n + 1;
                found = true;
            }
        }
        for (const Word& w : kWords) {
            if (found) break;
            const size_t n = std::strlen(w.text);
            if (text.compare(i, n, w.text) == 0) {
                out.push_back(w.token);
                i += n;
                found = true;
            }
        }
        if (!found) {
            ADD_FAILURE() << "no token at \"" << text.substr(i) << "\"";
            return out;
        }
    }
    return out;
}

// A token string in the calculator's own allocation, as owners hold it.
inline uint16_t* NewTokens(const std::vector<uint16_t>& tokens) {
    auto* p = static_cast<uint16_t*>(Mem_Allocate(tokens.size() * sizeof(uint16_t) + 2, 0));
    if (p && !tokens.empty()) std::memcpy(p, tokens.data(), tokens.size() * sizeof(uint16_t));
    return p;
}

// The postfix program as a vector.
inline std::vector<uint16_t> Postfix(const CalcProgram& program) {
    return std::vector<uint16_t>(program.postfix, program.postfix + program.postfixCount);
}

}  // namespace calc_text
