/*
 * Makes the parts of the home greeting: a phrase chosen by the local hour and a first name cut
 * from the user's full name.
 */
#include "ui/workbench/HomeGreeting.h"

#include "ui/workbench/StatusSidebarPresentation.h"

namespace rezuror::HomeGreeting {

QString timeOfDayGreeting(const QDateTime& now)
{
    const int hour = now.toLocalTime().time().hour();
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    if (hour >= 17 && hour <= 21)
        return QStringLiteral("Good evening");
    // Left over are 22, 23 and 0 to 4.
    return QStringLiteral("Working late");
}

QString homeFirstName(const QString& fullUserName)
{
    // Trimming also takes tabs and line breaks off the ends, while a tab inside stays in its
    // piece.
    const QStringList pieces =
        fullUserName.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("there") : pieces.first();
}

QString homeFirstName()
{
    return homeFirstName(StatusSidebarPresentation::operatingSystemFullUserName());
}

} // namespace rezuror::HomeGreeting
