#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace rezuror::CloudRequestSupport {

using QueryItems = std::vector<std::pair<QString, QString>>;

// `endpoint` with its query replaced by the items, in order. Names and values are
// percent-encoded strictly ("+" becomes "%2B"), so a server never reads a plus as a blank.
QUrl withQuery(const QUrl& endpoint, const QueryItems& items);

// A language counts as given when it holds something besides blanks; it is then sent exactly
// as it came.
bool isGivenLanguage(const std::optional<QString>& language);

bool isSuccessStatus(int statusCode);

// How long a whole transcription request that uploads `uploadBytes` may take, from the
// connection to the reply's last byte: `responseAllowance` for the provider's work and its
// reply, plus the upload at no less than 128 KiB a second (a megabit). A provider that stays
// silent or trickles its reply ends there, and the local model takes over.
std::chrono::milliseconds wholeRequestTimeout(qint64 uploadBytes,
                                              std::chrono::milliseconds responseAllowance);

// The reply body as text (bad UTF-8 replaced), trimmed; "HTTP <status>." when that is empty.
QString bodyTextOrStatus(int statusCode, const QByteArray& body);

} // namespace rezuror::CloudRequestSupport
