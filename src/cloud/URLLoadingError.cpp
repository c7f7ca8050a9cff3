/*
 * Tells failures to reach the host from all other loading errors; a timeout, for one, is not
 * counted as connectivity.
 */
#include "cloud/URLLoadingError.h"

namespace rezuror {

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
