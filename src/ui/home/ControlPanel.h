#pragma once

#include "app/DictationHotkey.h"
#include "delivery/ClipboardHistoryEntry.h"
#include "dictation/DictationMenuState.h"
#include "onboarding/OnboardingPreset.h"
#include "onboarding/OnboardingPresetCommand.h"
#include "onboarding/ReadinessPresentation.h"
#include "onboarding/SetupCenterPresentation.h"
#include "storage/DictationEventLogEntry.h"
#include "transcription/DictationRecordingMode.h"
#include "ui/settings/SettingsSection.h"
#include "ui/workbench/ContentTab.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;

namespace platform {
class UserDefaults;
}

// The Home panel: greeting and readiness, today's figures or the invitation to dictate, the
// use-case presets with their preview and apply, the three newest dictations and the setup
// check. It shows only what the controller publishes and acts only through it; the few
// choices it keeps (the chosen preset, its preview and the last apply result) live as long
// as the panel.
class ControlPanel : public QWidget {
    Q_OBJECT

public:
    using SettingsSectionHandler = std::function<void(SettingsSection)>;
    using TabHandler = std::function<void(ContentTab)>;

    // Where the privacy choice about showing dictation texts is stored; the panel only reads
    // it.
    static inline const QString showClipboardPreviewsKey =
        QStringLiteral("ui.privacy.showClipboardPreviews");

    // One row of the recent dictations.
    struct RecentDictationPresentation {
        QString id;
        QString time;
        QString text;
        QString app;
        QString words;
        // The way the text took, in a few words and in the sentence a screen reader reads;
        // both empty for an entry kept before the history knew it.
        QString way;
        QString wayDescription;
        friend bool operator==(const RecentDictationPresentation&,
                               const RecentDictationPresentation&) = default;
    };

    // Why the dictation shortcut cannot work as the user expects on this desktop (taken, or a
    // Wayland session), if it cannot: shown under the greeting, since the shortcut is what
    // Home tells the user to press.
    using ShortcutProblem = std::function<std::optional<QString>()>;

    ControlPanel(DictationMenuController& menuController, platform::UserDefaults& userDefaults,
                 SettingsSectionHandler onOpenSettingsSection, TabHandler onSelectTab,
                 ShortcutProblem shortcutProblem = {}, QWidget* parent = nullptr);
    ~ControlPanel() override;

    // The rules behind every text, over explicit inputs and the moment "now".
    static QString timeOfDayGreeting(const QDateTime& now);
    static QString homeFirstName(const QString& fullUserName);
    // The logged-in user's full name from the account database (its first GECOS field).
    static QString systemFullUserName();
    static QString homeHotkeyDisplay(const DictationHotkey& hotkey);
    static int wordCount(const QString& text);
    static QDateTime startOfDay(const QDateTime& now);
    static QList<ClipboardHistoryEntry>
    todayClipboardEntries(const QList<ClipboardHistoryEntry>& entries, const QDateTime& now);
    static std::vector<DictationEventLogEntry>
    todayEvents(const std::vector<DictationEventLogEntry>& entries, const QDateTime& now);
    static int todayDictationCount(const std::vector<DictationEventLogEntry>& todayEvents,
                                   const QList<ClipboardHistoryEntry>& todayClipboardEntries);
    static int todayWords(const QList<ClipboardHistoryEntry>& todayClipboardEntries);
    static QString estimatedTimeSavedText(int todayWords);
    static int dictationStreakDays(const QList<ClipboardHistoryEntry>& entries,
                                   const QDateTime& now);
    static QString averageWordsPerMinuteText(const std::vector<DictationEventLogEntry>& todayEvents,
                                             int todayWords);
    static QString viewAllClipboardLabel(int entryCount);
    static QString recentDictationPreview(const ClipboardHistoryEntry& entry,
                                          bool showClipboardPreviews);
    static std::vector<RecentDictationPresentation>
    recentDictationRows(const QList<ClipboardHistoryEntry>& entries, bool showClipboardPreviews);
    static QString recordingModeLabel(DictationRecordingMode mode);
    static QString dateLine(const QDateTime& now, int todayDictationCount);
    static QString readinessPillText(ReadinessTone tone);
    static QColor statusPhaseColor(ReadinessTone tone, DictationRecordingState recordingState);
    static QString presetResultText(const OnboardingPresetApplyResult& result);
    static QString streakText(int days);
    // The setup steps the ready check lists: warning and blocked ones, in step order.
    static std::vector<SetupCenterStepPresentation>
    readyCheckSteps(const SetupCenterPresentation& presentation);
    static QString allClearAccessibilityLabel(const SetupCenterPresentation& presentation);

    // The panel's own choices, as the picker and the two buttons change them.
    OnboardingPresetID selectedOnboardingPresetID() const { return selectedOnboardingPresetID_; }
    const std::optional<OnboardingPresetPreview>& onboardingPresetPreview() const
    {
        return onboardingPresetPreview_;
    }
    const std::optional<OnboardingPresetApplyResult>& onboardingPresetApplyResult() const
    {
        return onboardingPresetApplyResult_;
    }

private:
    void scheduleRefresh();
    void refresh();
    void refreshStatus(const QDateTime& now);
    void refreshQuickInfo(const QDateTime& now);
    void refreshPresetPreview();
    void refreshRecentDictations();
    void refreshReadyCheck();
    bool showClipboardPreviews() const;

    void selectPreset(int index);
    void previewSelectedPreset();
    void applyShownPreset();
    void rerunSetupCheck();

    QWidget* makeStatusSection();
    QWidget* makePresetsSection();
    QWidget* makeMetricsGrid(const QDateTime& now);
    QWidget* makeEmptyMetricsInvitation();
    QWidget* makeOnboardingPresetPreviewView(const OnboardingPresetPreview& preview);
    QWidget* makeRecentDictationsSection();
    QWidget* makeReadyCheckSection(const SetupCenterPresentation& presentation);
    QWidget* makeSetupCenterRow(const SetupCenterStepPresentation& step);
    QWidget* makeAllClearSetupRow(const SetupCenterPresentation& presentation);
    QPushButton* makeSetupRerunButton();
    QWidget* makeRefusalRow(const QString& message);

    DictationMenuController& menuController_;
    platform::UserDefaults& userDefaults_;
    SettingsSectionHandler onOpenSettingsSection_;
    TabHandler onSelectTab_;
    ShortcutProblem shortcutProblem_;
    QLabel* shortcutProblemLine_ = nullptr;

    OnboardingPresetID selectedOnboardingPresetID_ = OnboardingPresetID::shortDictation;
    std::optional<OnboardingPresetPreview> onboardingPresetPreview_;
    std::optional<OnboardingPresetApplyResult> onboardingPresetApplyResult_;

    bool refreshScheduled_ = false;
    QLabel* greetingLine_ = nullptr;
    QLabel* dateLine_ = nullptr;
    QWidget* readinessDot_ = nullptr;
    QLabel* readinessPillText_ = nullptr;
    QWidget* statusSection_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> quickInfo_;
    QLabel* presetSummary_ = nullptr;
    QLabel* presetPrivacy_ = nullptr;
    QVBoxLayout* presetsLayout_ = nullptr;
    QPointer<QWidget> presetPreview_;
    QLabel* presetResult_ = nullptr;
    QPointer<QWidget> recentDictations_;
    QPointer<QWidget> readyCheck_;
    // What the rebuilt sections show now: a section is rebuilt only when its content differs,
    // so that a control under the user's pointer is not replaced by an identical one.
    QString quickInfoKey_;
    QString recentDictationsKey_;
    std::optional<SetupCenterPresentation> shownSetupCenter_;
    std::optional<QString> shownRefusal_;
};

} // namespace rezuror
