#pragma once

#include "gateway/DictationV2Transport.h"

namespace rezuror::platform {
class NetworkSession;
}

namespace rezuror {

// The connector over the program's network session. The upgrade request carries exactly one
// "Authorization: Bearer <token>" header and gives the opening handshake 60 seconds.
//
// A token goes only to a wss endpoint, or to a ws endpoint on a loopback address in a
// development build (a local stand-in for the service); anything else is refused with
// `badURL` before a byte is sent.
class URLSessionDictationV2SocketConnector final : public DictationV2SocketConnecting {
public:
    static constexpr std::chrono::milliseconds openingTimeout{60000};

    URLSessionDictationV2SocketConnector(platform::NetworkSession& session,
                                         bool isDevelopmentBuild);

    std::expected<std::shared_ptr<DictationV2Socket>, URLLoadingError>
    connect(const QUrl& endpoint, const QString& bearerToken) override;

    // Whether a bearer token may travel to `endpoint`.
    static bool mayCarryToken(const QUrl& endpoint, bool isDevelopmentBuild);

private:
    platform::NetworkSession& session_;
    bool isDevelopmentBuild_;
};

} // namespace rezuror
