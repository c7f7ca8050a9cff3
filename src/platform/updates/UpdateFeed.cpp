/*
 * Reads the update feed into release items and picks the one to offer. parseUpdateFeed streams the
 * XML, fills one item at a time and checks it at its closing tag, partly through
 * isAcceptableFeedVersion; the first bad item turns the whole result into an error. newestUpdate
 * then ranks the items with compareSoftwareVersions, which splits both texts through parseVersion.
 * Signatures are only decoded and measured here, not verified.
 */
#include "platform/updates/UpdateFeed.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace rezuror::platform {

namespace {

struct ParsedVersion {
    std::vector<qint64> numbers;
    bool hasSuffix = false;
};

ParsedVersion parseVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*v?([0-9]+(?:\\.[0-9]+)*)(.*)$"));
    ParsedVersion parsed;
    const auto match = pattern.match(text);
    // Text without a leading number gets no numbers and counts as suffixed, so it sorts below even
    // "0".
    if (!match.hasMatch()) {
        parsed.hasSuffix = true;
        return parsed;
    }
    for (const QString& part : match.captured(1).split(QLatin1Char('.'))) {
        // Fifteen decimal digits always fit in a qint64, so the conversion cannot overflow.
        parsed.numbers.push_back(part.left(15).toLongLong());
    }
    parsed.hasSuffix = !match.captured(2).trimmed().isEmpty();
    return parsed;
}

} // namespace

int compareSoftwareVersions(const QString& left, const QString& right)
{
    const ParsedVersion a = parseVersion(left);
    const ParsedVersion b = parseVersion(right);
    const std::size_t count = std::max(a.numbers.size(), b.numbers.size());
    for (std::size_t index = 0; index < count; ++index) {
        const qint64 x = index < a.numbers.size() ? a.numbers[index] : 0;
        const qint64 y = index < b.numbers.size() ? b.numbers[index] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // Reached when all numbers tie: 1.2 against 1.2.0-beta gives 1, because the missing part
    // counts as zero and only the right side has a suffix. Two different suffixes compare as
    // equal.
    if (a.hasSuffix != b.hasSuffix) {
        return a.hasSuffix ? -1 : 1;
    }
    return 0;
}

bool isAcceptableFeedVersion(const QString& version)
{
    // Anchoring makes the pattern cover the whole text, so 1.2.3-rc.1 passes while v1.2.3 or a
    // trailing line feed does not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,3}(-[A-Za-z0-9]+(\\.[A-Za-z0-9]+)*)?")));
    return version.size() <= 64 && pattern.match(version).hasMatch();
}

std::expected<std::vector<UpdateFeedItem>, QString> parseUpdateFeed(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    std::vector<UpdateFeedItem> items;
    std::optional<UpdateFeedItem> current;
    bool sawEnclosure = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("item")) {
                current = UpdateFeedItem{};
                sawEnclosure = false;
            } else if (current && name == QLatin1String("version")) {
                current->version = reader.readElementText().trimmed();
            } else if (current && name == QLatin1String("releaseNotesLink")) {
                current->releaseNotesURL = QUrl(reader.readElementText().trimmed());
            } else if (current && name == QLatin1String("enclosure")) {
                const auto attributes = reader.attributes();
                current->archiveURL = QUrl(attributes.value(QLatin1String("url")).toString());
                const auto decoded = QByteArray::fromBase64Encoding(
                    attributes.value(QLatin1String("signature")).toLatin1(),
                    QByteArray::AbortOnBase64DecodingErrors);
                // A signature that does not decode is not stored; an item left without one fails
                // the 64-byte check at its closing tag.
                if (decoded) {
                    current->signature = *decoded;
                }
                sawEnclosure = true;
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && current) {
            const QString scheme = current->archiveURL.scheme();
            if (!isAcceptableFeedVersion(current->version) || !sawEnclosure ||
                !current->archiveURL.isValid() ||
                (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
                current->signature.size() != 64) {
                return std::unexpected(
                    QStringLiteral("The update feed lists a release without a version, an "
                                   "archive address or a valid signature."));
            }
            items.push_back(*current);
            current.reset();
        }
    }
    // Malformed XML also ends the loop, because atEnd turns true on an error, so the items read so
    // far are dropped here. A well-formed feed without items returns an empty list instead.
    if (reader.hasError()) {
        return std::unexpected(QStringLiteral("The update feed is not a readable document: %1")
                                   .arg(reader.errorString()));
    }
    return items;
}

std::optional<UpdateFeedItem> newestUpdate(const std::vector<UpdateFeedItem>& items,
                                           const QString& currentVersion)
{
    std::optional<UpdateFeedItem> newest;
    for (const auto& item : items) {
        // Both comparisons are strict, so a version equal to the current one is not offered and
        // the earlier of two equal items stays. With 1.9.2 running, 1.9.5 followed by 1.10.0 gives
        // 1.10.0.
        if (compareSoftwareVersions(item.version, currentVersion) > 0 &&
            (!newest || compareSoftwareVersions(item.version, newest->version) > 0)) {
            newest = item;
        }
    }
    return newest;
}

} // namespace rezuror::platform
