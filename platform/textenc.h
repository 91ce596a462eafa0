// Text encodings: UTF-16 to and from the encodings of stored text.
//
// An encoding is named by its row in the encoding table; row 9 is UTF-8.
// Conversions never fail outright: a character the target cannot hold
// becomes "?" and a byte run that does not decode becomes U+FFFD, and the
// lossy flag reports either.
//
// Output conventions shared by both directions:
//   outPtr null          only measure: the answer is the full output length
//   *outPtr null         allocate the output with Mem_Allocate (length + 1,
//                        terminated) and store it in *outPtr
//   *outPtr a buffer     write at most maxOut units or bytes, unterminated
#pragma once

#include "engine/core/types.h"

inline constexpr int kTextEncUTF8 = 9;

size_t TextEnc_ToUTF16(const uint8_t* bytes, size_t count, UniChar** outPtr, size_t maxOut,
                       int encodingIndex, Bool* lossyOut);

size_t TextEnc_FromUTF16(const UniChar* text, size_t units, uint8_t** outPtr, size_t maxOut,
                         int encodingIndex, Bool* lossyOut);
