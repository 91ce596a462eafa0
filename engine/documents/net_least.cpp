/*
 * Answers a download request with an error code chosen by the link's kind alone; null counts as no
 * link.
 */
#include "engine/documents/net.h"
#include "engine/documents/url.h"

TnqErr Net_DownloadToStream(const UniChar* link, Bool, uint32_t, StreamID* streamOut) {
    *streamOut = 0;
    const uint32_t kind = link ? Url_Classify(link, nullptr, nullptr) : kLinkNone;
    if (kind != kLinkHttp && kind != kLinkHttps && kind != kLinkRemoteDocument) return kNetErrInvalidLink;
    return kNetErrUnfamiliar;
}
