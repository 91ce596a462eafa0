// The engine's numeric constants.
//
// The engine uses its own literals for pi and the values derived from it,
// never M_PI: stored documents and computed results depend on these exact
// values.
#pragma once

#include <cstdint>

namespace tnq {

inline constexpr double kPi = 3.1415926535898;
inline constexpr double kTwoPi = 6.2831853071796;
inline constexpr double kHalfPi = 1.5707963267949;
inline constexpr double kE = 2.7182818284591;

inline constexpr double kDegreesToRadians = 0.017453292519943334;  // pi / 180
inline constexpr double kRadiansToDegrees = 57.295779513082195;    // 180 / pi
inline constexpr double kPiOver12 = 0.26179938779915;              // 15 degrees

// Coordinates that become integers are rounded and saturated to this range.
inline constexpr int kCoordClamp = 30000;

// The engine counts time in ticks of 1/60 second.
inline constexpr int kTicksPerSecond = 60;

// The version and build the program reports (help links, about window,
// exports).
inline constexpr char kVersionText[] = "5.10";
inline constexpr char kBuildNumberText[] = "3056";

// Error codes that several modules name.
inline constexpr uint32_t kErrNone = 0;
inline constexpr uint32_t kErrTextNotKept = 9;      // reported as 10 on read, 11 on write
inline constexpr uint32_t kErrDamaged = 39;         // a damaged document
inline constexpr uint32_t kErrOutOfMemory = 100;
inline constexpr uint32_t kErrUserCancelled = 105;  // never shown

}  // namespace tnq
