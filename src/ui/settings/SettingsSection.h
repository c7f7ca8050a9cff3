#pragma once

#include "app/ZanIconName.h"
#include "ui/workbench/ZanIconTone.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace rezuror {

// The sections of the settings overlay. Any view that wants a particular pane opens the
// overlay with one of these; each carries the fixed texts and icon the overlay shows for it.
// The raw value (and `id`) is the case name.
enum class SettingsSection {
    general,
    model,
    translation,
    updates,
    writingStyle,
    system,
    meeting,
    cli,
    privacy,
    pasteReliability,
    storage,
    account,
    observability,
};

// The sidebar groups, in sidebar order. The raw value is the caption shown above the group,
// already in capitals ("SYSTEM" for `platform`).
enum class SettingsSectionGroup {
    capture,
    output,
    platform,
    account,
    developer,
};

QString toRawValue(SettingsSection section);
// Exactly a case name (case-sensitive, no trimming); anything else gives none.
std::optional<SettingsSection> settingsSectionFromRawValue(const QString& rawValue);
// Every section in declaration order.
const std::array<SettingsSection, 13>& allSettingsSections();

QString id(SettingsSection section);
// The section's name, in the sidebar row and as the pane heading.
QString title(SettingsSection section);
// One sentence under the title in the pane header.
QString summary(SettingsSection section);
// The fallback symbol name, used when the icon asset is missing.
QString symbolName(SettingsSection section);
ZanIconName zanIconName(SettingsSection section);
ZanIconTone iconTone(SettingsSection section);
SettingsSectionGroup group(SettingsSection section);

QString toRawValue(SettingsSectionGroup group);
const std::array<SettingsSectionGroup, 5>& allSettingsSectionGroups();

using SettingsSectionGroups = QList<std::pair<SettingsSectionGroup, QList<SettingsSection>>>;
// Every group with its members in declaration order, groups in sidebar order; a group
// without members is left out. The same whatever the build channel.
SettingsSectionGroups groupedSections();

} // namespace rezuror
