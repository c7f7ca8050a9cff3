#pragma once

#include "onboarding/ReadinessPresentation.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QShortcut;

namespace rezuror {

class DictationMenuController;
class OneLineLabel;

// The capsule over the bottom of the content column. With settings closed: the readiness
// dot and title, the model and the hotkey (or, when a start was refused, the reason in their
// place) and "Start ↩"; with settings open: the section's
// name and "Close", which Escape presses too.
class WorkbenchFooter final : public QWidget {
    Q_OBJECT
public:
    WorkbenchFooter(DictationMenuController& menuController,
                    std::function<void()> onDismissSettings, QWidget* parent = nullptr);

    // The shell's state: whether settings show and the title of their section.
    void setSettingsPresented(bool presented, const QString& settingsSectionTitle);

    // The dot's colour for a readiness tone; in progress reads red while recording.
    static QColor statusColor(ReadinessTone tone, bool isRecording);

    QPushButton* startButton() const { return start_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    DictationMenuController& menuController_;
    std::function<void()> onDismissSettings_;
    bool isSettingsPresented_ = false;
    QWidget* statusMode_ = nullptr;
    QWidget* settingsMode_ = nullptr;
    QLabel* dot_ = nullptr;
    OneLineLabel* readinessTitle_ = nullptr;
    OneLineLabel* model_ = nullptr;
    QLabel* hotkey_ = nullptr;
    QPushButton* start_ = nullptr;
    QLabel* settingsTitle_ = nullptr;
    QPushButton* close_ = nullptr;
    QShortcut* escape_ = nullptr;
};

} // namespace rezuror
