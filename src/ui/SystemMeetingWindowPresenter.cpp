#include "ui/SystemMeetingWindowPresenter.h"

#include "meetings/MeetingSessionCoordinator.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/MeetingSessionWindowView.h"
#include "ui/MeetingTranscriptPane.h"
#include "ui/kit/WidgetCounterparts.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmAppearance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace rezuror {

namespace {
constexpr int contentWidth = 980;
constexpr int contentHeight = 640;
// A move or resize is saved once the user has let go of the frame for this long.
constexpr int frameSaveQuietMs = 300;
} // namespace

// An ordinary titled window of the program that tells the presenter when the user closes,
// moves or resizes it. Closing only hides it; the object stays for the next `present()`.
class SystemMeetingWindowPresenter::MeetingWindow final : public QWidget {
public:
    explicit MeetingWindow(SystemMeetingWindowPresenter& presenter) : presenter_(presenter)
    {
        setWindowTitle(QStringLiteral("Meeting"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (event->isAccepted()) {
            presenter_.saveFrame();
            presenter_.windowWillClose();
        }
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        presenter_.scheduleFrameSave();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        presenter_.scheduleFrameSave();
    }

private:
    SystemMeetingWindowPresenter& presenter_;
};

SystemMeetingWindowPresenter::SystemMeetingWindowPresenter(
    MeetingSessionCoordinator& coordinator, std::function<void()> onStopRecordingRequested,
    LiveMetadata liveMetadata, platform::UserDefaults& frameDefaults)
    : coordinator_(coordinator), onStopRecordingRequested_(std::move(onStopRecordingRequested)),
      liveMetadata_(std::move(liveMetadata)), frameDefaults_(frameDefaults)
{
    frameSaveTimer_ = new QTimer(this);
    frameSaveTimer_->setSingleShot(true);
    frameSaveTimer_->setInterval(frameSaveQuietMs);
    connect(frameSaveTimer_, &QTimer::timeout, this, &SystemMeetingWindowPresenter::saveFrame);
    // The open window is filled anew in the new colours and fonts (the session's notes and
    // transcript are the coordinator's and stay); a hidden one is filled at its next present.
    connect(&ZanCalmAppearance::shared(), &ZanCalmAppearance::lookChanged, this, [this] {
        if (window_ && window_->isVisible())
            refreshContent(*window_, true);
    });
}

SystemMeetingWindowPresenter::~SystemMeetingWindowPresenter()
{
    if (frameSaveTimer_->isActive())
        saveFrame();
}

QWidget* SystemMeetingWindowPresenter::window() const
{
    return window_.get();
}

void SystemMeetingWindowPresenter::present()
{
    if (!window_) {
        window_ = std::make_unique<MeetingWindow>(*this);
        window_->resize(contentWidth, contentHeight);
        // Without a saved frame the window is not centred: its content rectangle sits at
        // the lower left corner of the main screen.
        if (!restoreFrame(*window_)) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect available = screen->availableGeometry();
                window_->setGeometry(
                    QRect(QPoint(available.left(), available.bottom() + 1 - contentHeight),
                          QSize(contentWidth, contentHeight)));
            }
        }
    }
    refreshContent(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // The frame the window shows with is kept too, as the window manager placed it.
    scheduleFrameSave();
    if (!coordinator_.isMeetingWindowVisible())
        coordinator_.setMeetingWindowVisible(true);
    if (onVisibilityChanged)
        onVisibilityChanged(true);
}

void SystemMeetingWindowPresenter::hide()
{
    if (window_ && window_->isVisible()) {
        saveFrame();
        window_->hide();
    }
    if (coordinator_.isMeetingWindowVisible())
        coordinator_.setMeetingWindowVisible(false);
    if (onVisibilityChanged)
        onVisibilityChanged(false);
}

void SystemMeetingWindowPresenter::windowWillClose()
{
    if (coordinator_.isMeetingWindowVisible())
        coordinator_.setMeetingWindowVisible(false);
    if (onVisibilityChanged)
        onVisibilityChanged(false);
}

void SystemMeetingWindowPresenter::refreshContent(MeetingWindow& window, bool keepViewState)
{
    // A new view every time the window opens, so its own state (the filter, following) starts
    // afresh; one made for a new look keeps it.
    const QPointer<MeetingSessionWindowView> replaced = content_;
    const QPointer<QWidget> focused =
        replaced && replaced->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget()
                                                                        : nullptr;
    QPointer<SystemMeetingWindowPresenter> self(this);
    auto* view = new MeetingSessionWindowView(
        coordinator_, onStopRecordingRequested_,
        [self] {
            if (self)
                self->hide();
        },
        liveMetadata_, &window);
    // The view it replaces goes once this event is over: a screen reader may be reading it.
    retireWidget(content_);
    window.layout()->addWidget(view);
    view->show();
    content_ = view;
    if (!keepViewState || !replaced)
        return;
    const MeetingTranscriptPane* shownTranscript = replaced->transcriptPane();
    MeetingTranscriptPane* madeTranscript = view->transcriptPane();
    if (shownTranscript && madeTranscript) {
        madeTranscript->setSelectedTranscriptFilter(shownTranscript->selectedTranscriptFilter());
        madeTranscript->setFollowsTranscript(shownTranscript->followsTranscript());
    }
    // A transcript that follows keeps its newest row in view itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!madeTranscript || !madeTranscript->followsTranscript())
        WidgetCounterparts::carryScrollPositions(replaced, view);
    if (QWidget* counterpart = WidgetCounterparts::counterpart(replaced, focused, view))
        counterpart->setFocus(Qt::OtherFocusReason);
}

void SystemMeetingWindowPresenter::scheduleFrameSave()
{
    if (window_ && window_->isVisible())
        frameSaveTimer_->start();
}

void SystemMeetingWindowPresenter::saveFrame()
{
    frameSaveTimer_->stop();
    if (window_ && window_->isVisible())
        frameDefaults_.setData(QLatin1String(frameAutosaveName), window_->saveGeometry());
}

bool SystemMeetingWindowPresenter::restoreFrame(MeetingWindow& window)
{
    const auto saved = frameDefaults_.dataValue(QLatin1String(frameAutosaveName));
    // A frame that cannot be read is left alone and the window takes its first place.
    return saved && window.restoreGeometry(*saved);
}

} // namespace rezuror
