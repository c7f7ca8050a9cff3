#pragma once

#include <QString>

namespace rezuror {

// A failure of the network layer itself (no HTTP answer to judge), kept apart from the
// providers' own errors. Codes use the conventional negative URL-loading numbers so that
// logs and signal codes ("url_error_-1011") stay comparable across platforms.
struct URLLoadingError {
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        fileDoesNotExist = -1100,
        noPermissionsToReadFile = -1102,
        dataLengthExceedsMaximum = -1103,
        secureConnectionFailed = -1200,
    };

    // A fixed sentence for the code. The network layer's own messages can carry the request's
    // address, so nothing the program shows or logs is taken from them.
    static QString fixedMessage(Code code);
    static URLLoadingError withFixedMessage(Code code) { return {code, fixedMessage(code)}; }

    Code code = Code::unknown;
    QString message; // the network layer's own words, for diagnostics

    int rawValue() const { return static_cast<int>(code); }
    // Whether the request never reached a usable connection (host, route or link trouble).
    bool isConnectivityFailure() const;

    friend bool operator==(const URLLoadingError&, const URLLoadingError&) = default;
};

} // namespace rezuror
