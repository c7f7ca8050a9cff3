#pragma once

#include <QDateTime>
#include <QString>

namespace rezuror::WorkbenchFormatters {

// The main window's four shared date formats, each made once on first use and kept for the
// life of the process. They follow the user's locale, time zone and calendar.

// Time style short, no date ("3:07 PM").
QString time(const QDateTime& value);
// Date style medium, no time ("Mar 4, 2026").
QString day(const QDateTime& value);
// The locale's form of the "MMM d" template ("Mar 4").
QString monthDay(const QDateTime& value);
// Date style medium, time style short ("Mar 4, 2026, 3:07 PM").
QString dateTime(const QDateTime& value);

} // namespace rezuror::WorkbenchFormatters
