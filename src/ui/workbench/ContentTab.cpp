/*
 * Turns tabs into their text and back; the reverse lookup walks the ordered array through the same
 * switch, so the two directions cannot disagree.
 */
#include "ui/workbench/ContentTab.h"

namespace rezuror {

const std::array<ContentTab, 5>& allContentTabs()
{
    // A tab missing here would still have a raw value but could not be looked up by it.
    static const std::array<ContentTab, 5> tabs{ContentTab::home, ContentTab::dictionary,
                                                ContentTab::clipboard, ContentTab::sessions,
                                                ContentTab::support};
    return tabs;
}

QString toRawValue(ContentTab tab)
{
    switch (tab) {
    case ContentTab::home:
        return QStringLiteral("home");
    case ContentTab::dictionary:
        return QStringLiteral("dictionary");
    case ContentTab::clipboard:
        return QStringLiteral("clipboard");
    case ContentTab::sessions:
        return QStringLiteral("sessions");
    case ContentTab::support:
        return QStringLiteral("support");
    }
    // Reached only by a value outside the enum, which gives a null string.
    return {};
}

std::optional<ContentTab> contentTabFromRawValue(const QString& rawValue)
{
    for (const ContentTab tab : allContentTabs()) {
        // Case counts and nothing is trimmed: "Home" matches no tab.
        if (toRawValue(tab) == rawValue)
            return tab;
    }
    return std::nullopt;
}

} // namespace rezuror
