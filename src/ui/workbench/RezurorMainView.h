#pragma once

#include "ui/workbench/WorkbenchChildren.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <map>

class QStackedWidget;

namespace rezuror {

class StatusSidebar;
class WorkbenchFooter;
class WorkbenchNavigation;

// The main window's root: the sidebar, a hairline and the content column (the selected
// tab's panel, or the settings overlay) with the footer floating over its bottom, the
// first-run permission wizard over all of it until setup is complete, and the command
// palette above everything. It owns the navigation state and hands its children handlers
// that change it; Ctrl+K toggles the palette from any window of the program while the view
// shows. A tab's panel is built the first time it is shown and kept after: a program that
// starts in the tray, or on Home, pays for none of the others. The settings overlay is built
// at each opening and goes when the settings close (or the window does), so that nothing
// typed in it and not saved outlives it. Each reads the controller's state as it is when it
// is built.
class RezurorMainView final : public QWidget {
    Q_OBJECT
public:
    explicit RezurorMainView(WorkbenchInputs inputs, QWidget* parent = nullptr);
    ~RezurorMainView() override;

    WorkbenchNavigation& navigation() const { return *navigation_; }
    // The main view in `to` (a window's content made anew) shows the tab, the settings section
    // and the command palette (with its query) the one in `from` shows, scrolled as far, with
    // the keyboard on the same control; either may be the view itself or hold it.
    static void carryNavigation(QWidget* from, QWidget* to);
    StatusSidebar* sidebar() const { return sidebar_; }
    WorkbenchFooter* footer() const { return footer_; }
    // The panel of a tab once it was shown, the overlay while the settings show, and the
    // layers while they exist; none otherwise.
    QWidget* panel(ContentTab tab) const;
    QWidget* settingsOverlay() const { return settingsOverlay_; }
    QWidget* permissionSetupWizard() const { return wizard_; }
    QWidget* commandPalette() const { return palette_; }
    bool hasCommandKeyMonitor() const { return hasCommandKeyMonitor_; }

    // The "rezuror.openCommandPalette" request (the application's Commands command).
    void toggleCommandPalette();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installCommandKeyMonitorIfNeeded();
    void removeCommandKeyMonitor();
    void render();
    QWidget* builtPanel(ContentTab tab);
    QWidget* builtSettingsOverlay();
    void retireSettingsOverlay();
    void addContentPage(QWidget* page, int index);
    void followWizardProgress();
    void followWizardVisibility();
    bool isWizardShown() const;
    void placeLayers();
    void placeFooter();
    // What a view made anew takes over part by part: the sidebar, the shown page (a tab's
    // panel or the settings) and the palette's layer (none while it is closed).
    std::array<QWidget*, 3> carriedParts() const;

    WorkbenchInputs inputs_;
    WorkbenchNavigation* navigation_ = nullptr;
    SelectTabHandler selectTab_;
    OpenSettingsSectionHandler openSection_;
    QWidget* background_ = nullptr;
    QWidget* mainLayout_ = nullptr;
    StatusSidebar* sidebar_ = nullptr;
    QWidget* contentColumn_ = nullptr;
    QStackedWidget* content_ = nullptr;
    std::map<ContentTab, QWidget*> panels_;
    QWidget* settingsOverlay_ = nullptr;
    WorkbenchFooter* footer_ = nullptr;
    QPointer<QWidget> wizard_;
    QPointer<QWidget> palette_;
    QPointer<QWidget> lastFocus_;
    bool hasCommandKeyMonitor_ = false;
    // The window was closed while the settings showed; they are built again when it shows.
    bool closedWithSettings_ = false;
    // The settings it showed then, until they are deleted.
    QPointer<QWidget> settingsAtClose_;
};

} // namespace rezuror
