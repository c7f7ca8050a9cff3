#pragma once

#include "ui/settings/SettingsSection.h"
#include "ui/workbench/ContentTab.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QPixmap;

namespace rezuror {

class DictationMenuController;
class OneLineLabel;
class SidebarTabButton;

// The main window's left column: the brand with the command-palette button, one button per
// tab with its count, the active model and hotkey cards, a running download, up to three
// readiness warnings and the account card. Everything it shows is derived afresh from the
// controller; its only own state is the tab under the pointer.
class StatusSidebar final : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(ContentTab)> onSelectTab;
        // Kept for the caller; no control of the sidebar calls it.
        std::function<void()> onOpenSettings;
        std::function<void(SettingsSection)> onOpenSettingsSection;
        std::function<void()> onOpenCommands;
    };

    StatusSidebar(DictationMenuController& menuController, Handlers handlers,
                  QWidget* parent = nullptr);

    // The shell's state: the tab whose panel shows and whether settings cover it.
    void setNavigation(ContentTab selectedTab, bool isSettingsPresented);
    std::optional<ContentTab> hoveredTab() const { return hoveredTab_; }

    SidebarTabButton* tabButton(ContentTab tab) const { return tabButtons_.at(tab); }

    // The brand image: "AppLockup", else "AppIcon2", from the program's resources in their
    // own colours; none when neither exists (the sidebar then shows the platform's
    // application icon).
    static std::optional<QPixmap> sidebarBrandLogo();
    QPushButton* commandsButton() const { return commands_; }
    QPushButton* modelCard() const { return modelCard_; }
    QPushButton* hotkeyCard() const { return hotkeyCard_; }
    QPushButton* accountCard() const { return accountCard_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    // A card whose line is cut names the whole line in its tooltip, above where it leads:
    // the lines themselves let the pointer through to the card.
    void refreshCardToolTips();
    void fitCardHeights();
    void renderTab(ContentTab tab);
    bool isSelected(ContentTab tab) const;
    qsizetype itemCount(ContentTab tab) const;

    DictationMenuController& menuController_;
    Handlers handlers_;
    ContentTab selectedTab_ = ContentTab::home;
    bool isSettingsPresented_ = false;
    std::optional<ContentTab> hoveredTab_;

    QPushButton* commands_ = nullptr;
    std::map<ContentTab, SidebarTabButton*> tabButtons_;
    std::map<ContentTab, QLabel*> tabTitles_;
    std::map<ContentTab, QLabel*> tabCounts_;
    QPushButton* modelCard_ = nullptr;
    QLabel* modelBadge_ = nullptr;
    OneLineLabel* modelTitle_ = nullptr;
    OneLineLabel* modelCaption_ = nullptr;
    QPushButton* hotkeyCard_ = nullptr;
    OneLineLabel* hotkeyTitle_ = nullptr;
    QLabel* hotkeyLine_ = nullptr;
    QWidget* download_ = nullptr;
    QProgressBar* downloadBar_ = nullptr;
    QLabel* downloadPercent_ = nullptr;
    // Three rows made once and refilled: widgets a screen reader may still be reading are
    // never deleted under it.
    std::vector<QWidget*> warningRows_;
    std::vector<QLabel*> warningTitles_;
    QPushButton* accountCard_ = nullptr;
    QLabel* avatar_ = nullptr;
    OneLineLabel* accountName_ = nullptr;
};

} // namespace rezuror
