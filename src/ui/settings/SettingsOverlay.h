#pragma once

#include "ui/settings/SettingsPaneSwitch.h"
#include "ui/settings/SettingsSection.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace rezuror {

class SettingsSectionRow;

// The settings surface of the main window: a sidebar of the visible sections in their groups
// beside the effective section's title, summary, close button and pane. The selected section
// belongs to the presenter: the overlay reads it through `selectedSection`, writes it through
// `selectSection` (a row's click, a pane's link) and is told of every change through
// `selectedSectionChanged()`. Escape is the presenter's; the close button calls `onDismiss`.
class SettingsOverlay : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<SettingsSection()> selectedSection;
        std::function<void(SettingsSection)> selectSection;
    };

    SettingsOverlay(DictationMenuController& menuController,
                    platform::SoftwareUpdateChecking& softwareUpdateChecker,
                    platform::Pasteboard& pasteboard, platform::UserDefaults& standardDefaults,
                    Binding selectedSection, std::function<void()> onDismiss,
                    QWidget* parent = nullptr);
    ~SettingsOverlay() override;

    // The presenter's selection changed (by anyone): header, highlight and pane follow.
    void selectedSectionChanged();

    // The sections of this build: all, with `observability` only while developer
    // diagnostics are enabled (asked afresh at every call).
    static QList<SettingsSection> visibleSections();
    static SettingsSectionGroups visibleGroupedSections();
    static QString sectionButtonSubtitle(SettingsSection section);

    // The bound section when this build shows it, else `general`.
    SettingsSection effectiveSelectedSection() const;
    std::optional<SettingsSection> hoveredSection() const { return hoveredSection_; }
    QWidget* pane() const { return pane_; }
    SettingsSectionRow* sectionButton(SettingsSection section) const;

    static constexpr int sidebarWidth = 218;

private:
    QWidget* settingsNavigation();
    QWidget* settingsContent();
    void setHoveredSection(std::optional<SettingsSection> section);
    void refreshRows();
    void showEffectiveSection();

    DictationMenuController& menuController_;
    SettingsPaneInputs paneInputs_;
    Binding selectedSection_;
    std::function<void()> onDismiss_;
    std::optional<SettingsSection> hoveredSection_;
    std::optional<SettingsSection> shownSection_;

    std::map<SettingsSection, SettingsSectionRow*> rows_;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QVBoxLayout* contentColumn_ = nullptr;
    QWidget* pane_ = nullptr;
};

// One sidebar row: the section's icon, title and subtitle; the whole row is the button.
class SettingsSectionRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSectionRow(SettingsSection section, QWidget* parent = nullptr);

    SettingsSection section() const { return section_; }
    bool isSelected() const { return isSelected_; }
    bool isHovered() const { return isHovered_; }
    void setLook(bool isSelected, bool isHovered);
    // The row's background for its state: selected wins over hovered; none when clear.
    static std::optional<QColor> backgroundColor(bool isSelected, bool isHovered);

    QSize sizeHint() const override;

signals:
    void hoverChanged(bool isHovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsSection section_;
    bool isSelected_ = false;
    bool isHovered_ = false;
    QWidget* tile_;
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace rezuror
