/*
 * Turns a QDateTime into short display text through ICU. Each public function builds its formatter
 * on the first call, keeps it with its own mutex in function statics, and hands both to one shared
 * helper. The locale is therefore the default at that first call. A formatter that could not be
 * created stays null, and its function then returns empty text.
 */
#include "ui/workbench/WorkbenchFormatters.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace rezuror::WorkbenchFormatters {

namespace {

using Formatter = std::unique_ptr<icu::DateFormat>;

Formatter monthDayFormatter()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status))
        return nullptr;
    // "MMMd" is a skeleton that names the wanted fields, not their order: the generator gives "MMM
    // d" for US English and "d MMM" for British.
    const icu::UnicodeString pattern = generator->getBestPattern(u"MMMd", status);
    if (U_FAILURE(status))
        return nullptr;
    auto formatter =
        std::make_unique<icu::SimpleDateFormat>(pattern, icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return nullptr;
    return formatter;
}

// ICU formatters are not safe for concurrent use: one lock guards each call, though the
// main window only calls from its own thread.
QString format(const Formatter& formatter, std::mutex& lock, const QDateTime& value)
{
    if (!formatter || !value.isValid())
        return {};
    icu::UnicodeString text;
    {
        std::lock_guard guard(lock);
        // UDate is milliseconds since the epoch, so the value's own time zone is dropped and the
        // formatter's zone decides the text.
        formatter->format(static_cast<UDate>(value.toMSecsSinceEpoch()), text);
    }
    // The ICU buffer is UTF-16 with no promised terminator, so the length is passed; QString
    // copies it before `text` goes.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString time(const QDateTime& value)
{
    static const Formatter formatter(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getDefault()));
    static std::mutex lock;
    return format(formatter, lock, value);
}

QString day(const QDateTime& value)
{
    static const Formatter formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    static std::mutex lock;
    return format(formatter, lock, value);
}

QString monthDay(const QDateTime& value)
{
    static const Formatter formatter = monthDayFormatter();
    static std::mutex lock;
    return format(formatter, lock, value);
}

QString dateTime(const QDateTime& value)
{
    static const Formatter formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    static std::mutex lock;
    return format(formatter, lock, value);
}

} // namespace rezuror::WorkbenchFormatters
