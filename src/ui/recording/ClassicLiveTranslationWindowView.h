#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"
#include "ui/recording/LiveTranslationWindowRows.h"

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace rezuror {

namespace platform {
class Pasteboard;
}

class CloseCircleButton;

// The live-translation sheet: header with the timer, the language chip, "Copy all" and
// "Stop"; the two-column list of heard text and translation, kept scrolled to its end; and
// the footer hint.
class ClassicLiveTranslationWindowView : public QWidget {
    Q_OBJECT
public:
    struct State {
        RecordingWindowPhase phase = RecordingWindowPhase::ready;
        RecordingLiveFeedbackState feedback;
        std::vector<LiveTranslationWindowSegment> segments;
        std::optional<QString> originalText;
        std::optional<QString> translatedText;
        double fontSize = 15;
        bool showsFloatingCloseButton = true;
    };
    struct Callbacks {
        // "Stop" finishes the translation with a result; without it, it closes.
        std::function<void()> onStopRequested;
        std::function<void()> onCloseRequested;
    };

    explicit ClassicLiveTranslationWindowView(platform::Pasteboard* pasteboard,
                                              QWidget* parent = nullptr);
    void setState(const State& state, Callbacks callbacks);

    std::vector<LiveTranslationWindowRow> translationRows() const;
    // Puts the rows' text on the pasteboard; with no rows the pasteboard keeps what the
    // user had on it.
    void copyAllText();
    int separatorCount() const { return separatorCount_; }
    bool isCloseButtonShown() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One shown translation row: the hairline above it (none over the first), the heard
    // text with its time and the translation with its status.
    struct ShownRow {
        QWidget* holder = nullptr;
        QWidget* separator = nullptr;
        QLabel* original = nullptr;
        QLabel* timestamp = nullptr;
        QLabel* translation = nullptr;
        QLabel* status = nullptr;
    };
    void rebuildRows();
    ShownRow makeRow();
    void stopPressed();

    platform::Pasteboard* pasteboard_;
    State state_;
    Callbacks callbacks_;
    bool isHovering_ = false;
    QLabel* elapsed_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    // The placeholder while no row exists, and the rows by position: refilled in place as
    // the translation grows, so that a screen reader reading one keeps it.
    QWidget* emptyRow_ = nullptr;
    QLabel* emptyHeard_ = nullptr;
    QLabel* emptyTranslation_ = nullptr;
    std::vector<ShownRow> shownRows_;
    int separatorCount_ = 0;
    CloseCircleButton* closeButton_ = nullptr;
};

} // namespace rezuror
