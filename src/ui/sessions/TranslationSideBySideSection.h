#pragma once

#include "sessions/SessionRecordingDetail.h"

#include <QColor>
#include <QWidget>

#include <array>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace rezuror {

class DictationMenuController;

// A translation session's original transcript and its translation, each in a pane with its
// language pill and copy button: side by side from 652 wide, one above the other below.
class TranslationSideBySideSection final : public QWidget {
    Q_OBJECT
public:
    struct Pane {
        QString title;
        QString languageLabel;
        QString text;
        QColor accent;
        QString copyTitle;
        bool operator==(const Pane&) const = default;
    };

    explicit TranslationSideBySideSection(DictationMenuController& controller, QWidget* parent = nullptr);

    void refresh(const SessionRecordingDetail& detail);
    // The two panes' values for a session: original first.
    static std::array<Pane, 2> panes(const SessionRecordingDetail& detail);
    bool isSideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PaneView;

    DictationMenuController& controller_;
    QBoxLayout* arrangement_ = nullptr;
    std::array<PaneView*, 2> panes_{};
};

} // namespace rezuror
