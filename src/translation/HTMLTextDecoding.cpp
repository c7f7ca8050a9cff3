#include "translation/HTMLTextDecoding.h"

#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace rezuror {

namespace {

// The references the service writes, and the common ones a translation can carry.
constexpr std::array<std::pair<const char*, char32_t>, 24> namedReferences = {{
    {"amp", U'&'},         {"lt", U'<'},         {"gt", U'>'},         {"quot", U'"'},
    {"apos", U'\''},       {"nbsp", U'\u00A0'},  {"ndash", U'\u2013'}, {"mdash", U'\u2014'},
    {"lsquo", U'\u2018'},  {"rsquo", U'\u2019'}, {"ldquo", U'\u201C'}, {"rdquo", U'\u201D'},
    {"hellip", U'\u2026'}, {"laquo", U'\u00AB'}, {"raquo", U'\u00BB'}, {"copy", U'\u00A9'},
    {"reg", U'\u00AE'},    {"trade", U'\u2122'}, {"euro", U'\u20AC'},  {"middot", U'\u00B7'},
    {"bull", U'\u2022'},   {"deg", U'\u00B0'},   {"times", U'\u00D7'}, {"iexcl", U'\u00A1'},
}};

constexpr char32_t replacementCharacter = U'\uFFFD';

QString fromCodePoint(char32_t codePoint)
{
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = replacementCharacter;
    }
    return QString::fromUcs4(&codePoint, 1);
}

// The longest reference this decoder reads, from '&' to ';'.
constexpr qsizetype longestReference = 13;

// The character a reference at `text[start]` ('&') stands for, and the length it spans;
// nothing when it is not a reference this decoder knows (it then stays as written). Only the
// few characters a reference can span are looked at, so a text of bare ampersands stays
// linear.
std::optional<std::pair<QString, qsizetype>> reference(const QString& text, qsizetype start)
{
    const QStringView span = QStringView(text).mid(start, longestReference);
    const qsizetype end = span.indexOf(QLatin1Char(';'), 1);
    if (end < 0) {
        return std::nullopt;
    }
    const QStringView body = span.mid(1, end - 1);
    const qsizetype length = end + 1;
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex =
            body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
        const uint value = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
        if (!ok) {
            return std::nullopt;
        }
        return std::pair(fromCodePoint(value), length);
    }
    for (const auto& [name, codePoint] : namedReferences) {
        if (body == QLatin1String(name)) {
            return std::pair(fromCodePoint(codePoint), length);
        }
    }
    return std::nullopt;
}

bool isLineBreakTag(const QString& tag)
{
    QString name = tag.mid(1, tag.size() - 2).trimmed();
    if (name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    return name.trimmed().compare(QLatin1String("br"), Qt::CaseInsensitive) == 0;
}

// Drops markup (a line-break tag becomes "\n") and resolves references; a '<' that opens no
// tag is text.
QString withoutMarkup(const QString& fragment)
{
    QString text;
    text.reserve(fragment.size());
    // The next '>' at or after the last place looked from, -1 when there is none; a '<' that
    // opens no tag looks again only past it, so a text of many '<' is read once.
    qsizetype nextClose = -2;
    const auto closeAfter = [&](qsizetype position) {
        if (nextClose == -1 || nextClose > position) {
            return nextClose;
        }
        nextClose = fragment.indexOf(QLatin1Char('>'), position + 1);
        return nextClose;
    };
    for (qsizetype i = 0; i < fragment.size();) {
        const QChar c = fragment[i];
        if (c == QLatin1Char('<')) {
            const qsizetype close = closeAfter(i);
            const bool opensTag = close > i + 1 && (fragment[i + 1].isLetter() ||
                                                    fragment[i + 1] == QLatin1Char('/') ||
                                                    fragment[i + 1] == QLatin1Char('!'));
            if (opensTag) {
                if (isLineBreakTag(fragment.mid(i, close - i + 1))) {
                    text += QLatin1Char('\n');
                }
                i = close + 1;
                continue;
            }
        } else if (c == QLatin1Char('&')) {
            if (const auto decoded = reference(fragment, i)) {
                text += decoded->first;
                i += decoded->second;
                continue;
            }
        }
        text += c;
        ++i;
    }
    return text;
}

// HTML's white space rule within each line; a no-break space is not white space there.
QString collapsedLine(const QString& line)
{
    QString collapsed;
    bool pendingBlank = false;
    for (const QChar c : line) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f')) {
            pendingBlank = !collapsed.isEmpty();
            continue;
        }
        if (pendingBlank) {
            collapsed += QLatin1Char(' ');
            pendingBlank = false;
        }
        collapsed += c;
    }
    return collapsed;
}

} // namespace

QString decodedHTMLText(const QString& fragment)
{
    QString text = withoutMarkup(fragment);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = collapsedLine(line);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace rezuror
