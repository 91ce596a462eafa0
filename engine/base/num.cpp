#include "engine/base/num.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/strres.h"

namespace {

char gDecimalSeparator = '.';

constexpr UniChar kPiUnit = 0x03C0;

// x * 12/pi gives the value in twelfths of pi.
constexpr double kTwelfthsPerRadian = 3.81971863420548;
constexpr double kPiFractionTolerance = 0.001;

// ---- Locale-free printf conversions ----

// Enough for "%#.9f" of the largest double (309 digits, sign, point, 9).
constexpr size_t kNumTextBytes = 400;

// Non-finite values print as "inf", "-inf", "nan" in every conversion.
size_t FormatNonFinite(char* buf, size_t size, double v) {
    const char* text = std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan")
                                     : (v < 0 ? "-inf" : "inf");
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(buf, text, n);
    buf[n] = 0;
    return n;
}

// printf's "%#.{decimals}f": the point is always written.
size_t FormatFixed(char* buf, size_t size, double v, int decimals) {
    if (!std::isfinite(v)) return FormatNonFinite(buf, size, v);
    auto r = std::to_chars(buf, buf + size - 2, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        buf[0] = 0;
        return 0;
    }
    if (decimals == 0) *r.ptr++ = '.';
    *r.ptr = 0;
    return static_cast<size_t>(r.ptr - buf);
}

// printf's "%#.{precision}g": precision significant digits (0 counts as 1),
// trailing zeros and the point kept; fixed notation when the exponent X of
// the scientific form satisfies -4 <= X < precision.
size_t FormatGeneral(char* buf, size_t size, double v, int precision) {
    if (!std::isfinite(v)) return FormatNonFinite(buf, size, v);
    if (precision < 1) precision = 1;
    char sci[64];
    auto r = std::to_chars(sci, sci + sizeof sci - 2, v, std::chars_format::scientific,
                           precision - 1);
    if (r.ec != std::errc()) {
        buf[0] = 0;
        return 0;
    }
    *r.ptr = 0;
    char* ePos = std::strchr(sci, 'e');
    const int exponent = ePos ? std::atoi(ePos + 1) : 0;
    if (exponent >= -4 && exponent < precision) return FormatFixed(buf, size, v, precision - 1 - exponent);
    size_t n = 0;
    for (const char* p = sci; *p && n + 2 < size; ++p) {
        if (p == ePos && precision == 1) buf[n++] = '.';
        buf[n++] = *p;
    }
    buf[n] = 0;
    return n;
}

// Removes trailing zeros of the fraction that lie more than keep places
// after the separator, then the separator when no fraction digit is left.
// An exponent after the fraction stays as it is.
void TrimFraction(char* text, char separator, int32_t keep) {
    char* sep = std::strchr(text, separator);
    if (!sep) return;
    char* fractionEnd = sep + 1;
    while (*fractionEnd >= '0' && *fractionEnd <= '9') ++fractionEnd;
    char* cut = fractionEnd;
    while (cut > sep + 1 && cut[-1] == '0' && (cut - 1 - sep) > keep) --cut;
    if (cut == sep + 1) cut = sep;
    if (cut != fractionEnd) std::memmove(cut, fractionEnd, std::strlen(fractionEnd) + 1);
}

// Writes text (ASCII digits and a sign) at out[pos] when it fits before the
// terminator; answers the new position.
size_t PutIfFits(UniChar* out, size_t capacity, size_t pos, const char* text) {
    const size_t n = std::strlen(text);
    if (pos + n >= capacity) return pos;
    for (size_t k = 0; k < n; ++k) out[pos + k] = static_cast<unsigned char>(text[k]);
    return pos + n;
}

void FormatPiFraction(UniChar* out, size_t capacity, int32_t numerator, int32_t denominator,
                      Bool negative) {
    size_t pos = 0;
    if (negative) pos = PutIfFits(out, capacity, pos, "-");
    char digits[16];
    if (numerator >= 2) {
        auto r = std::to_chars(digits, digits + sizeof digits - 1, numerator);
        *r.ptr = 0;
        pos = PutIfFits(out, capacity, pos, digits);
    }
    if (capacity - pos >= 2) out[pos++] = kPiUnit;
    if (denominator >= 2) {
        digits[0] = '/';
        auto r = std::to_chars(digits + 1, digits + sizeof digits - 1, denominator);
        *r.ptr = 0;
        pos = PutIfFits(out, capacity, pos, digits);
    }
    out[pos] = 0;
}

int32_t Gcd(int32_t a, int32_t b) {
    while (b) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

}  // namespace

char Num_GetDecimalSeparator() { return gDecimalSeparator; }
void Num_SetDecimalSeparator(char separator) { gDecimalSeparator = separator; }

Bool Num_PiFraction(int32_t* numeratorOut, int32_t* denominatorOut, Bool* negativeOut,
                    double value) {
    if (!std::isfinite(value) || value == std::floor(value)) return 0;
    const double twelfths = value * kTwelfthsPerRadian;
    const double nearest = std::floor(twelfths + 0.5);
    if (nearest == 0 || !(std::fabs(twelfths - nearest) < kPiFractionTolerance)) return 0;
    // A numerator past 32 bits cannot be shown; such a value is no fraction.
    if (std::fabs(nearest) > 2147483647.0) return 0;
    const auto magnitude = static_cast<int32_t>(std::fabs(nearest));
    const int32_t divisor = Gcd(magnitude, 12);
    if (numeratorOut) *numeratorOut = magnitude / divisor;
    if (denominatorOut) *denominatorOut = 12 / divisor;
    if (negativeOut) *negativeOut = nearest < 0 ? 1 : 0;
    return 1;
}

void Num_FormatUTF16(UniChar* out, size_t capacity, const double* valuePtr, int32_t precision) {
    if (!out || capacity == 0) return;
    const double value = valuePtr ? *valuePtr : 0.0;

    int32_t numerator = 0;
    int32_t denominator = 0;
    Bool negative = 0;
    if (Num_PiFraction(&numerator, &denominator, &negative, value)) {
        FormatPiFraction(out, capacity, numerator, denominator, negative);
        return;
    }

    const double magnitude = std::fabs(value);
    int decimals = 3;
    if (magnitude < 0.01) ++decimals;
    if (magnitude < 0.001) ++decimals;
    if (precision <= kNumMaxFormatPrecision && precision > decimals) decimals = precision;

    // The integer digits the fixed form needs, estimated from the magnitude;
    // a value too wide for the capacity (or not finite) takes the "g" form.
    bool general = !std::isfinite(value);
    if (!general) {
        const double width = std::trunc(std::log10(magnitude + 0.1) + 2.0) + decimals;
        general = width >= static_cast<double>(capacity);
    }

    char text[kNumTextBytes];
    if (general) {
        FormatGeneral(text, sizeof text, value, decimals);
    } else {
        FormatFixed(text, sizeof text, value, decimals);
    }

    const char separator = gDecimalSeparator;
    for (char* p = text; *p; ++p) {
        if (*p == '.') *p = separator;
    }
    TrimFraction(text, separator, precision > 0 ? precision : 0);

    size_t n = 0;
    for (; text[n] && n + 1 < capacity; ++n) out[n] = static_cast<unsigned char>(text[n]);
    out[n] = 0;
}

namespace {

size_t CopyText(char* buf, size_t size, const char* text) {
    size_t n = 0;
    for (; text[n] && n + 1 < size; ++n) buf[n] = text[n];
    buf[n] = 0;
    return n;
}

}  // namespace

size_t Num_FormatGeneral(char* buf, size_t size, double value, int precision) {
    if (!buf || size == 0) return 0;
    char text[kNumTextBytes];
    FormatGeneral(text, sizeof text, value, precision);
    if (std::isfinite(value)) TrimFraction(text, '.', 0);
    return CopyText(buf, size, text);
}

size_t Num_FormatInteger(char* buf, size_t size, int64_t value) {
    if (!buf || size == 0) return 0;
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text - 1, value);
    *r.ptr = 0;
    return CopyText(buf, size, text);
}

Bool Num_IsFinite(double x) { return std::isfinite(x) ? 1 : 0; }
