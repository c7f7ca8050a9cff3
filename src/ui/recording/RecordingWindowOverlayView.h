#pragma once

#include <QWidget>

namespace rezuror {

namespace platform {
class Pasteboard;
}

class RecordingWindowOverlayViewModel;

// The one view inside the floating panel: it shows the window view for the style and the
// kind of content, and swaps it for a new one when either changes (so the new view's hover
// starts afresh) or when the kit's look does (colours, the desktop's font). Nothing shows for
// the style "none".
class RecordingWindowOverlayView : public QWidget {
    Q_OBJECT
public:
    enum class Selection { nothing, classicDictation, classicTranslation, classicMeeting, mini };

    RecordingWindowOverlayView(RecordingWindowOverlayViewModel& viewModel,
                               platform::Pasteboard* pasteboard, QWidget* parent = nullptr);

    Selection selection() const { return selection_; }
    QWidget* currentView() const { return current_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void remake();
    void placeCurrent();

    RecordingWindowOverlayViewModel& viewModel_;
    platform::Pasteboard* pasteboard_;
    Selection selection_ = Selection::nothing;
    QWidget* current_ = nullptr;
};

} // namespace rezuror
