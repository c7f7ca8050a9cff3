/*
 * Gives each failure code its fixed sentence and tells connection trouble from other failures.
 * Both answers depend on the code alone; the stored message plays no part.
 */
#include "platform/network/URLLoadingError.h"

namespace rezuror {

// The switch has no default, so a compiler that checks enum switches can point out a new code
// without a sentence. The return after it serves integers cast to `Code` that match no enumerator,
// with the same text as `unknown`.
QString URLLoadingError::fixedMessage(Code code)
{
    switch (code) {
    case Code::unknown:
        return QStringLiteral("The request failed.");
    case Code::cancelled:
        return QStringLiteral("The request was cancelled.");
    case Code::badURL:
        return QStringLiteral("The request address is not allowed.");
    case Code::timedOut:
        return QStringLiteral("The request timed out.");
    case Code::cannotFindHost:
        return QStringLiteral("The server could not be found.");
    case Code::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case Code::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case Code::dnsLookupFailed:
        return QStringLiteral("The server name could not be resolved.");
    case Code::notConnectedToInternet:
        return QStringLiteral("The network is not available.");
    case Code::badServerResponse:
        return QStringLiteral("The server sent a response that could not be read.");
    case Code::fileDoesNotExist:
        return QStringLiteral("The file to upload does not exist.");
    case Code::noPermissionsToReadFile:
        return QStringLiteral("The file to upload could not be read.");
    case Code::dataLengthExceedsMaximum:
        return QStringLiteral("The server's reply was too large.");
    case Code::secureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    }
    return QStringLiteral("The request failed.");
}

// A time-out or a failed TLS handshake does not count, as the host may well have been reached. A
// new code counts as false until it is listed here.
bool URLLoadingError::isConnectivityFailure() const
{
    switch (code) {
    case Code::cannotFindHost:
    case Code::cannotConnectToHost:
    case Code::networkConnectionLost:
    case Code::notConnectedToInternet:
    case Code::dnsLookupFailed:
        return true;
    default:
        return false;
    }
}

} // namespace rezuror
