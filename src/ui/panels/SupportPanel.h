#pragma once

#include "onboarding/ReadyCheckItem.h"
#include "ui/settings/SettingsSection.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;
class SupportDiagnosticsView;

// The main window's Support tab, apart from the daily Home panel: the setup verdict with the
// checklist and permission-setup resets, the readiness checks that need attention with their
// recovery actions and the standard fixes, and the diagnostics report. It saves nothing
// itself: every button calls the controller or opens a settings section, and the panel
// redraws from what the controller publishes.
class SupportPanel : public QWidget {
    Q_OBJECT
public:
    SupportPanel(DictationMenuController& menuController, bool developerDiagnosticsEnabled,
                 std::function<void(SettingsSection)> onOpenSettingsSection,
                 QWidget* parent = nullptr);

    // The readiness checks at any level but `ready`, in the controller's order.
    static std::vector<ReadyCheckItem> openIssues(const std::vector<ReadyCheckItem>& items);

    SupportDiagnosticsView* diagnostics() const { return diagnostics_; }

private:
    void refresh();
    void refreshIssues();
    QWidget* issueRow(const ReadyCheckItem& item, bool isLast);
    void performRowAction(ReadyCheckAction action);
    void refreshMicrophoneInputs();
    void stopCapture();

    DictationMenuController& menuController_;
    std::function<void(SettingsSection)> onOpenSettingsSection_;
    QLabel* setupTitle_ = nullptr;
    QLabel* setupSummary_ = nullptr;
    QLabel* progressSummary_ = nullptr;
    QWidget* readyBadge_ = nullptr;
    QWidget* attentionBadge_ = nullptr;
    QPushButton* checklistButton_ = nullptr;
    QVBoxLayout* issues_ = nullptr;
    // The open issues the rows show: they are made again only when these change, so that a
    // state change that leaves them as they are keeps the row a screen reader or the
    // keyboard's focus is on.
    std::optional<std::vector<ReadyCheckItem>> shownIssues_;
    QPushButton* stopButton_ = nullptr;
    SupportDiagnosticsView* diagnostics_ = nullptr;
};

} // namespace rezuror
