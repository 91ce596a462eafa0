// The seeds of the ini-record fuzz target (fuzz_ini.cpp): the first byte
// is the text encoding the lines are read in, the rest the text.  Remote
// document indexes as they are written, every escape, line ends of every
// kind, 8-bit and UTF-8 text, and lines that are cut off or hostile.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/textenc.h"

namespace fuzz_seeds_ini {

using SeedSink = std::function<void(const std::string& name, const std::vector<uint8_t>& bytes)>;

inline std::vector<uint8_t> Input(int encoding, const std::string& text) {
    std::vector<uint8_t> bytes(1, static_cast<uint8_t>(encoding));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

inline void ForEachSeed(const SeedSink& sink) {
    const std::string index =
        "[CollectionInfo]\r\n"
        "description = \"Sketches for the first week\"\r\n"
        "url = week1/index.rdb\r\n"
        "\r\n"
        "[Document]\r\n"
        "title = Circles\r\n"
        "url = week1/circles.tnq\r\n"
        "notes = \"Two circles,\\nthree points\"\r\n";
    sink("index_utf8", Input(kTextEncUTF8, index));
    sink("index_macroman", Input(kTextEncMacRoman, index));
    sink("index_utf16_row", Input(kTextEncUTF16, index));
    sink("escapes", Input(kTextEncUTF8,
                          "[e]\n"
                          "esc = \\a\\b\\f\\n\\r\\t\\v\\q\\\\\\\"\n"
                          "pair = \"x\\r\\ny\"\n"
                          "sum = a = b\n"
                          "quoted = \"\"\n"
                          "half = \"open\n"
                          "tail = lone\\\n"));
    sink("line_ends", Input(kTextEncUTF8, "[a]\rk1=v1\nk2=v2\r\nk3=v3\n\r[b]\r\rk4 =\t v4 \x0b\n"));
    sink("utf8_text", Input(kTextEncUTF8, "[Ω]\nnäme = \"π ≈ 3,14 — ∞\"\nbad = \xC3\x28\xF0\x9F\x98\n"));
    sink("macroman_text", Input(kTextEncMacRoman, "[\x80\x81]\nk\x8E = \xA5\xB0\xD0\n"));
    sink("windows_latin", Input(3, "[Caf\xE9]\nprix = 5 \x80\n"));
    sink("unknown_encoding", Input(200, "[x]\nk = v\n"));
    static constexpr char kNuls[] = "[a\0b]\nk\0 = v\nk = v\0w\n";
    sink("nul_bytes", Input(kTextEncUTF8, std::string(kNuls, sizeof kNuls - 1)));
    sink("not_delivered", Input(kTextEncUTF8, "[a]\nk = v\nlast = no line end"));
    sink("cut_section", Input(kTextEncUTF8, "[unterminated\n[\n]\n[]\n"));
    sink("cut_escape", Input(kTextEncUTF8, "k = \\\nk = \"\\\"\n"));
    sink("only_marks", Input(kTextEncUTF8, "=\n==\n = \n\"\n\"\"\n[=]\n"));
    sink("spaces", Input(kTextEncUTF8, " \t\r\n\f\v \n  [  s  ]  \n  k  =  \"  v  \"  \n"));
    sink("long_line", Input(kTextEncUTF8, "[a]\nk = " + std::string(3000, 'v') + "\n"));
    sink("many_lines", Input(kTextEncUTF8, [] {
             std::string text;
             for (int i = 0; i < 300; ++i) text += (i % 7 == 0 ? "[s]\n" : "k = v\n");
             return text;
         }()));
}

}  // namespace fuzz_seeds_ini
