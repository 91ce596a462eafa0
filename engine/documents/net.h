// Downloads of remote documents over HTTP.
//
// Until downloads are in, no link is fetched: a link that is not a web link
// is invalid (405), any other fails as an unfamiliar network error (101).
#pragma once

#include "engine/base/types.h"
#include "engine/documents/stream.h"

inline constexpr TnqErr kNetErrUnfamiliar = 101;
inline constexpr TnqErr kNetErrCancelled = 105;
inline constexpr TnqErr kNetErrInvalidLink = 405;

// Downloads the link (zero-terminated UTF-16; reencode: re-encode its
// percent escapes) with a time-out in ticks; on success the body as a new
// memory stream in *streamOut.
TnqErr Net_DownloadToStream(const UniChar* link, Bool reencode, uint32_t timeoutTicks, StreamID* streamOut);
