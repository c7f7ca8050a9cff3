#include "ui/SystemAppSettingsOpener.h"

#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmAppearance.h"

#include "app/AppLaunchConfiguration.h"
#include "platform/defaults/UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace rezuror {

namespace {

constexpr QSize windowSize(1200, 800);

} // namespace

AppSettingsOpening::~AppSettingsOpening() = default;

const QString AppSettingsWindow::frameAutosaveName =
    QStringLiteral("rezuror.settings.window.frame.calm.v1");

AppSettingsWindow::AppSettingsWindow(platform::UserDefaults& defaults)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      defaults_(defaults)
{
    setObjectName(AppLaunchConfiguration::settingsWindowIdentifier);
    setWindowTitle(QStringLiteral("rezuror"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(windowSize);
    // Always light, whatever the desktop theme.
    QPalette light = palette();
    light.setColor(QPalette::Window, QColor::fromRgbF(0.984f, 0.984f, 0.992f, 1.0f));
    light.setColor(QPalette::WindowText, Qt::black);
    setPalette(light);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), windowSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    restoreSavedFrame();
}

AppSettingsWindow::~AppSettingsWindow()
{
    // Its views hear the window leave while it is still whole: a shortcut field that is
    // listening ends its capture there, the controller registers its shortcuts again and the
    // other views redraw. Left to the toolkit's own destructor, that redraw would lay widgets
    // into a window already half torn down.
    hide();
}

void AppSettingsWindow::setContent(QWidget* content)
{
    if (content_)
        retireWidget(content_);
    content_ = content;
    if (content_) {
        layout()->addWidget(content_);
    }
}

bool AppSettingsWindow::restoreSavedFrame()
{
    const auto saved = defaults_.dictionaryValue(frameAutosaveName);
    if (!saved || !saved->contains(QStringLiteral("x")) || !saved->contains(QStringLiteral("y"))) {
        return false;
    }
    const QPoint position(saved->value(QStringLiteral("x")).toInt(),
                          saved->value(QStringLiteral("y")).toInt());
    // A position saved on a screen that is gone is not used.
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(position)) {
            move(position);
            return true;
        }
    }
    return false;
}

void AppSettingsWindow::saveFrame()
{
    if (!isVisible()) {
        return;
    }
    const QPoint position = pos();
    defaults_.setDictionary(frameAutosaveName, QVariantMap{{QStringLiteral("x"), position.x()},
                                                           {QStringLiteral("y"), position.y()}});
}

void AppSettingsWindow::setProgramHome(std::function<bool()> isProgramHome,
                                       std::function<void()> quit)
{
    isProgramHome_ = std::move(isProgramHome);
    quit_ = std::move(quit);
}

void AppSettingsWindow::closeEvent(QCloseEvent* event)
{
    // Closing hides the window; it and its content stay for the next open.
    saveFrame();
    event->ignore();
    if (isProgramHome_ && isProgramHome_()) {
        // Hidden, the program would have no menu and no Quit left on this desktop.
        QMessageBox question(QMessageBox::Question, QStringLiteral("rezuror"),
                             QStringLiteral("Quit rezuror?"), QMessageBox::NoButton, this);
        question.setInformativeText(keepRunningExplanation);
        QPushButton* quitButton = question.addButton(quitTitle, QMessageBox::AcceptRole);
        QPushButton* keep = question.addButton(keepRunningTitle, QMessageBox::RejectRole);
        question.setDefaultButton(keep);
        question.setEscapeButton(keep);
        question.exec();
        if (question.clickedButton() == quitButton) {
            if (quit_)
                quit_();
            return;
        }
        // Hidden, not minimised: a desktop without a tray may have no taskbar to bring a
        // minimised window back from. Starting the program again shows it.
        hide();
        return;
    }
    hide();
}

void AppSettingsWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    saveFrame();
}

SystemAppSettingsOpener::SystemAppSettingsOpener(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults)
{
    connect(&ZanCalmAppearance::shared(), &ZanCalmAppearance::lookChanged, this,
            &SystemAppSettingsOpener::remakeRootView);
}

SystemAppSettingsOpener::~SystemAppSettingsOpener()
{
    delete window_.data();
}

bool SystemAppSettingsOpener::openAppSettings()
{
    if (!rootViewProvider_) {
        pendingOpenRequest_ = true;
        return false;
    }
    AppSettingsWindow* window = resolveWindow();
    show(window);
    return window->isVisible();
}

bool SystemAppSettingsOpener::presentSettingsWindowIfNeeded()
{
    // A minimised window is shown nowhere the user looks: it counts as not shown.
    if (window_ && window_->isVisible() && !window_->isMinimized()) {
        return false;
    }
    return openAppSettings();
}

AppSettingsWindow* SystemAppSettingsOpener::resolveWindow()
{
    if (window_) {
        return window_;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* existing = qobject_cast<AppSettingsWindow*>(widget);
            existing &&
            existing->objectName() == AppLaunchConfiguration::settingsWindowIdentifier) {
            window_ = existing;
            return window_;
        }
    }
    window_ = new AppSettingsWindow(defaults_);
    window_->setProgramHome(isProgramHome_, quit_);
    if (rootViewProvider_) {
        window_->setContent(rootViewProvider_());
    }
    return window_;
}

void SystemAppSettingsOpener::show(AppSettingsWindow* window)
{
    if (!didNormalizeInitialFrame_) {
        if (window->width() < 1199 || window->height() < 799) {
            window->setFixedSize(windowSize);
        }
        didNormalizeInitialFrame_ = true;
    }
    // Brought back as it was left, never left minimised: shown, restored, on top and
    // active.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    emit windowShown();
}

void SystemAppSettingsOpener::setProgramHome(std::function<bool()> isProgramHome,
                                             std::function<void()> quit)
{
    isProgramHome_ = std::move(isProgramHome);
    quit_ = std::move(quit);
    if (window_)
        window_->setProgramHome(isProgramHome_, quit_);
}

void SystemAppSettingsOpener::remakeRootView()
{
    if (!window_ || !rootViewProvider_)
        return;
    // The old content is retired by the window after the new one took its place; it lives
    // until this event is over, so what it showed can still be read.
    const QPointer<QWidget> old = window_->content();
    QWidget* made = rootViewProvider_();
    window_->setContent(made);
    if (carryOver_ && old && made)
        carryOver_(old, made);
}

void SystemAppSettingsOpener::setRootViewProvider(RootViewProvider provider)
{
    rootViewProvider_ = std::move(provider);
    if (window_ && rootViewProvider_) {
        window_->setContent(rootViewProvider_());
    }
    if (pendingOpenRequest_) {
        schedulePendingOpenIfNeeded();
    }
}

void SystemAppSettingsOpener::schedulePendingOpenIfNeeded()
{
    if (!pendingOpenRequest_ || pendingOpenScheduled_) {
        return;
    }
    pendingOpenScheduled_ = true;
    QTimer::singleShot(pendingOpenDelay_, this, [this] {
        if (pendingOpenRequest_) {
            pendingOpenRequest_ = false;
            openAppSettings();
        }
        pendingOpenScheduled_ = false;
    });
}

} // namespace rezuror
