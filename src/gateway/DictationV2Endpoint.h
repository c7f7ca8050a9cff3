#pragma once

#include <QUrl>

#include <optional>

namespace rezuror {

// Where the realtime dictation service listens, derived from the API base address.
class DictationV2Endpoint {
public:
    DictationV2Endpoint() = delete;

    // The base address with its scheme mapped (https to wss, http to ws; wss and ws kept) and
    // "/v2/dictation" after its path; nothing without a host or with any other scheme. The
    // plain schemes are only good for a loopback peer: the network layer refuses them
    // anywhere else, so a bearer token never travels unencrypted.
    static std::optional<QUrl> fromAPIBaseURL(const QUrl& apiBaseURL);
};

} // namespace rezuror
