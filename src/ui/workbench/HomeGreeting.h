#pragma once

#include <QDateTime>
#include <QString>

namespace rezuror::HomeGreeting {

// "Good morning" (5–11), "Good afternoon" (12–16), "Good evening" (17–21), else
// "Working late", by the hour of `now` in the user's local time.
QString timeOfDayGreeting(const QDateTime& now = QDateTime::currentDateTime());

// The first space-separated piece of the trimmed full name, or "there" for a blank one; only
// the space character separates.
QString homeFirstName(const QString& fullUserName);
// The same for the logged-in user.
QString homeFirstName();

} // namespace rezuror::HomeGreeting
