/*
 * Helpers for cloud requests: they build the query string, judge languages and status codes, turn
 * a reply body into readable text, and work out how long an upload may take.
 */
#include "cloud/CloudRequestSupport.h"

#include <algorithm>

namespace rezuror::CloudRequestSupport {

QUrl withQuery(const QUrl& endpoint, const QueryItems& items)
{
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) {
            query.append('&');
        }
        // Encoding each part separately keeps an "&" or "=" inside a value from splitting it into
        // further items.
        query.append(QUrl::toPercentEncoding(name));
        query.append('=');
        query.append(QUrl::toPercentEncoding(value));
    }
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

bool isGivenLanguage(const std::optional<QString>& language)
{
    return language && !language->trimmed().isEmpty();
}

bool isSuccessStatus(int statusCode)
{
    return statusCode >= 200 && statusCode <= 299;
}

QString bodyTextOrStatus(int statusCode, const QByteArray& body)
{
    const QString text = QString::fromUtf8(body).trimmed();
    if (!text.isEmpty()) {
        return text;
    }
    return QStringLiteral("HTTP ") + QString::number(statusCode) + QLatin1Char('.');
}

std::chrono::milliseconds wholeRequestTimeout(qint64 uploadBytes,
                                              std::chrono::milliseconds responseAllowance)
{
    constexpr qint64 slowestUploadBytesPerSecond = 128 * 1024;
    // Multiplying before dividing keeps fractions of a second: 65536 bytes add 500 ms, 1 MiB adds
    // 8000 ms. A negative size counts as zero.
    const qint64 uploadMilliseconds =
        std::max<qint64>(0, uploadBytes) * 1000 / slowestUploadBytesPerSecond;
    return responseAllowance + std::chrono::milliseconds(uploadMilliseconds);
}

} // namespace rezuror::CloudRequestSupport
