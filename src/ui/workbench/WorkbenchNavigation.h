#pragma once

#include "ui/settings/SettingsSection.h"
#include "ui/workbench/ContentTab.h"

#include <QObject>

#include <functional>

namespace rezuror {

// The main window's navigation state: the selected tab, whether the settings overlay shows
// and on which section, and whether the command palette shows. Only the shell changes it,
// through the handlers it gives its children; children read it and follow `changed`.
class WorkbenchNavigation : public QObject {
    Q_OBJECT
public:
    // Whether developer diagnostics are on, asked at every section request.
    explicit WorkbenchNavigation(std::function<bool()> developerDiagnosticsEnabled,
                                 QObject* parent = nullptr);

    ContentTab selectedTab() const { return selectedTab_; }
    bool isSettingsPresented() const { return isSettingsPresented_; }
    SettingsSection selectedSettingsSection() const { return selectedSettingsSection_; }
    bool isCommandPalettePresented() const { return isCommandPalettePresented_; }

    // The observability section is for developers only: asked for without developer
    // diagnostics, the Dictation section opens instead.
    SettingsSection sectionAfterObservabilityRule(SettingsSection requested) const;

    // Sidebar and Home: the tab shows and settings close.
    void selectTab(ContentTab tab);
    // The palette's tab command also closes the palette.
    void selectTabFromPalette(ContentTab tab);
    void openSettings();
    // Sidebar and panels: the section (after the observability rule) shows in the overlay.
    void openSettingsSection(SettingsSection section);
    void openSettingsSectionFromPalette(SettingsSection section);
    // The overlay's own choice of another section.
    void setSelectedSettingsSection(SettingsSection section);
    // Overlay, footer and Escape: the tab that was showing comes back.
    void dismissSettings();
    void openCommands();
    void dismissCommands();
    void toggleCommandPalette();
    // What `shown` shows (its tab, its settings section if the settings show, and the command
    // palette if it shows), for a window made anew in place of the one `shown` belongs to.
    void showTheSameAs(const WorkbenchNavigation& shown);

signals:
    void changed();
    void selectedSettingsSectionChanged(SettingsSection section);

private:
    void update(ContentTab tab, bool settings, SettingsSection section, bool palette);

    std::function<bool()> developerDiagnosticsEnabled_;
    ContentTab selectedTab_ = ContentTab::home;
    bool isSettingsPresented_ = false;
    // Every path that opens the overlay sets it first.
    SettingsSection selectedSettingsSection_ = SettingsSection::translation;
    bool isCommandPalettePresented_ = false;
};

} // namespace rezuror
