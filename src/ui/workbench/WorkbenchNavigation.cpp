/*
 * Holds the tab, overlay, section and palette state and funnels each change through `update`. A
 * public method passes the values it wants to alter and repeats the current ones for the rest, so
 * each request lands as one complete state. `update` ignores a request that alters nothing, and
 * otherwise stores all four values before it signals.
 */
#include "ui/workbench/WorkbenchNavigation.h"

namespace rezuror {

WorkbenchNavigation::WorkbenchNavigation(std::function<bool()> developerDiagnosticsEnabled,
                                         QObject* parent)
    : QObject(parent), developerDiagnosticsEnabled_(std::move(developerDiagnosticsEnabled))
{
}

// An empty diagnostics function counts as off. Only a request for observability asks it; other
// sections pass straight through.
SettingsSection WorkbenchNavigation::sectionAfterObservabilityRule(SettingsSection requested) const
{
    if (requested == SettingsSection::observability &&
        !(developerDiagnosticsEnabled_ && developerDiagnosticsEnabled_()))
        return SettingsSection::general;
    return requested;
}

// Copies the section as it stands, without asking the observability rule again.
void WorkbenchNavigation::showTheSameAs(const WorkbenchNavigation& shown)
{
    update(shown.selectedTab_, shown.isSettingsPresented_, shown.selectedSettingsSection_,
           shown.isCommandPalettePresented_);
}

void WorkbenchNavigation::selectTab(ContentTab tab)
{
    update(tab, false, selectedSettingsSection_, isCommandPalettePresented_);
}

void WorkbenchNavigation::selectTabFromPalette(ContentTab tab)
{
    update(tab, false, selectedSettingsSection_, false);
}

void WorkbenchNavigation::openSettings()
{
    update(selectedTab_, true, SettingsSection::general, isCommandPalettePresented_);
}

void WorkbenchNavigation::openSettingsSection(SettingsSection section)
{
    update(selectedTab_, true, sectionAfterObservabilityRule(section), isCommandPalettePresented_);
}

void WorkbenchNavigation::openSettingsSectionFromPalette(SettingsSection section)
{
    update(selectedTab_, true, sectionAfterObservabilityRule(section), false);
}

void WorkbenchNavigation::setSelectedSettingsSection(SettingsSection section)
{
    update(selectedTab_, isSettingsPresented_, section, isCommandPalettePresented_);
}

void WorkbenchNavigation::dismissSettings()
{
    update(selectedTab_, false, selectedSettingsSection_, isCommandPalettePresented_);
}

void WorkbenchNavigation::openCommands()
{
    update(selectedTab_, isSettingsPresented_, selectedSettingsSection_, true);
}

void WorkbenchNavigation::dismissCommands()
{
    update(selectedTab_, isSettingsPresented_, selectedSettingsSection_, false);
}

void WorkbenchNavigation::toggleCommandPalette()
{
    update(selectedTab_, isSettingsPresented_, selectedSettingsSection_,
           !isCommandPalettePresented_);
}

void WorkbenchNavigation::update(ContentTab tab, bool settings, SettingsSection section,
                                 bool palette)
{
    // Compared before the fields are overwritten, since the same test afterwards would find them
    // equal.
    const bool sectionChanged = section != selectedSettingsSection_;
    if (tab == selectedTab_ && settings == isSettingsPresented_ && !sectionChanged &&
        palette == isCommandPalettePresented_)
        return;
    selectedTab_ = tab;
    isSettingsPresented_ = settings;
    selectedSettingsSection_ = section;
    isCommandPalettePresented_ = palette;
    // On a new object `openSettings` moves the section from translation to general, so both
    // signals fire; a second call emits neither. Listeners to either signal already read the new
    // state, and `changed` comes last.
    if (sectionChanged)
        emit selectedSettingsSectionChanged(section);
    emit changed();
}

} // namespace rezuror
