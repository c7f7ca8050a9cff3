#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>
#include <vector>

namespace rezuror::platform {

// One release the feed offers: an RSS item with a version and an enclosure whose
// "signature" attribute is the Base64 Ed25519 signature of the version and the archive
// together (see signedUpdateMessage).
struct UpdateFeedItem {
    QString version;
    QUrl archiveURL;
    QByteArray signature; // decoded
    std::optional<QUrl> releaseNotesURL;
};

// Parses the feed document (RSS 2.0 with one <item> per release). Items without a version
// of the form "1.2.3" (up to four numbers, an optional "-suffix" of letters, digits and
// dots, at most 64 characters), an https or http archive address or a decodable signature
// are refused as a whole feed: a feed we cannot fully read is reported, not half-used. The
// version goes into a file name, so nothing else may pass.
std::expected<std::vector<UpdateFeedItem>, QString> parseUpdateFeed(const QByteArray& document);

// Compares dotted numeric versions ("1.10.0" > "1.9.2"; missing parts are zero). Text after
// the numbers ("1.2.0-beta") sorts below the plain number. Negative, zero or positive.
bool isAcceptableFeedVersion(const QString& version);

int compareSoftwareVersions(const QString& left, const QString& right);

// The newest item strictly newer than `currentVersion`; none when there is none.
std::optional<UpdateFeedItem> newestUpdate(const std::vector<UpdateFeedItem>& items,
                                           const QString& currentVersion);

} // namespace rezuror::platform
