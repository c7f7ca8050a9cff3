/*
 * Turns the API base address into the address of the dictation service by swapping the scheme and
 * extending the path.
 */
#include "gateway/DictationV2Endpoint.h"

namespace rezuror {

std::optional<QUrl> DictationV2Endpoint::fromAPIBaseURL(const QUrl& apiBaseURL)
{
    if (!apiBaseURL.isValid() || apiBaseURL.isRelative() || apiBaseURL.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = apiBaseURL.scheme().toLower();
    QString mapped;
    if (scheme == u"https") {
        mapped = QStringLiteral("wss");
    } else if (scheme == u"http") {
        mapped = QStringLiteral("ws");
    } else if (scheme == u"wss" || scheme == u"ws") {
        mapped = apiBaseURL.scheme();
    } else {
        return std::nullopt;
    }

    // Slashes at both ends are dropped so that the join below adds exactly one: "/api//" leaves
    // "api" and gives "/api/v2/dictation", while "/" leaves nothing and gives "/v2/dictation".
    QString path = apiBaseURL.path(QUrl::FullyDecoded);
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == u'/') {
        ++start;
    }
    while (end > start && path.at(end - 1) == u'/') {
        --end;
    }
    const QString remainder = path.mid(start, end - start);
    const QString newPath = remainder.isEmpty()
                                ? QStringLiteral("/v2/dictation")
                                : u'/' + remainder + QStringLiteral("/v2/dictation");

    // Starting from a copy keeps the port, user info and query of the base address.
    QUrl endpoint = apiBaseURL;
    endpoint.setScheme(mapped);
    endpoint.setPath(newPath, QUrl::DecodedMode);
    if (!endpoint.isValid()) {
        return std::nullopt;
    }
    return endpoint;
}

} // namespace rezuror
