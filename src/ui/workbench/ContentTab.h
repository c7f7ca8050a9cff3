#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The five tabs of the main window, in the order the sidebar lists them. Raw values are the
// case names.
enum class ContentTab { home, dictionary, clipboard, sessions, support };

const std::array<ContentTab, 5>& allContentTabs();

QString toRawValue(ContentTab tab);
// Exactly the five raw values; any other text gives none.
std::optional<ContentTab> contentTabFromRawValue(const QString& rawValue);

} // namespace rezuror
