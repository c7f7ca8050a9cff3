/*
 * Translates a Qt reply error into a URL-loading code through one switch and passes the message on
 * unchanged. Several Qt errors can share a code, so the original error cannot be recovered from
 * the result.
 */
#include "platform/network/URLLoadingErrorMapping.h"

namespace rezuror {

URLLoadingError urlLoadingError(QNetworkReply::NetworkError error, const QString& message,
                                bool cancelledByCaller)
{
    using Code = URLLoadingError::Code;
    Code code = Code::unknown;
    switch (error) {
    // With `cancelledByCaller` false, as the HTTP session passes it, Qt's abort after a silent
    // transfer becomes `timedOut`.
    case QNetworkReply::OperationCanceledError:
        code = cancelledByCaller ? Code::cancelled : Code::timedOut;
        break;
    case QNetworkReply::TimeoutError:
        code = Code::timedOut;
        break;
    case QNetworkReply::ConnectionRefusedError:
        code = Code::cannotConnectToHost;
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        code = Code::networkConnectionLost;
        break;
    case QNetworkReply::HostNotFoundError:
        code = Code::cannotFindHost;
        break;
    case QNetworkReply::NetworkSessionFailedError:
        code = Code::notConnectedToInternet;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        code = Code::secureConnectionFailed;
        break;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        code = Code::badServerResponse;
        break;
    // Takes in errors without a counterpart, such as proxy errors and those standing for an HTTP
    // status.
    default:
        code = Code::unknown;
        break;
    }
    return {code, message};
}

} // namespace rezuror
