#include "ui/workbench/RezurorMainView.h"

#include "ui/home/PermissionSetupWizard.h"
#include "ui/home/CommandPaletteOverlay.h"

#include "dictation/DictationMenuController.h"
#include "ui/kit/FocusChainPlacement.h"
#include "ui/kit/TypedSecrets.h"
#include "ui/kit/WidgetCounterparts.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/recording/RecordingWindowMotion.h"
#include "ui/workbench/CalmBackground.h"
#include "ui/workbench/StatusSidebar.h"
#include "ui/workbench/WorkbenchFooter.h"
#include "ui/workbench/WorkbenchNavigation.h"
#include "ui/workbench/WorkbenchTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace rezuror {

namespace {

// The workbench draws every role from the kit's palette (light or dark as the kit is when the
// view is made), whatever the toolkit's own palette says.
QPalette kitPalette()
{
    QPalette palette;
    const QColor text = WorkbenchTheme::textPrimary();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, WorkbenchTheme::contentBackground());
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, WorkbenchTheme::cardBackground());
        palette.setColor(group, QPalette::AlternateBase, WorkbenchTheme::panelBackground());
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, WorkbenchTheme::cardBackground());
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::PlaceholderText, WorkbenchTheme::textTertiary());
        palette.setColor(group, QPalette::ToolTipBase, WorkbenchTheme::cardBackground());
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Highlight, WorkbenchTheme::accentBlue());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, WorkbenchTheme::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::Text, WorkbenchTheme::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, WorkbenchTheme::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::Window, WorkbenchTheme::contentBackground());
    palette.setColor(QPalette::Disabled, QPalette::Base, WorkbenchTheme::cardBackground());
    palette.setColor(QPalette::Disabled, QPalette::Button, WorkbenchTheme::cardBackground());
    return palette;
}

// Ctrl stands for the command key: Ctrl+K with any other modifiers, whatever the keyboard's
// layout names the key.
bool isCommandK(const QKeyEvent& event)
{
    return event.modifiers().testFlag(Qt::ControlModifier) && event.key() == Qt::Key_K;
}

constexpr int paletteFadeMilliseconds = 140;
constexpr int wizardFadeMilliseconds = 250;

// A layer entering: from transparent to opaque, ease-in-out; at once under reduced motion.
void fadeIn(QWidget* layer, int milliseconds)
{
    if (RecordingWindowMotion::reduceMotion())
        return;
    auto* effect = new QGraphicsOpacityEffect(layer);
    effect->setOpacity(0);
    layer->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", layer);
    animation->setDuration(milliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Drawn directly again once it is in.
    QObject::connect(animation, &QPropertyAnimation::finished, layer,
                     [layer] { layer->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A layer leaving: it takes no more input, fades out and goes; at once under reduced motion.
void fadeOutAndDelete(QWidget* layer, int milliseconds)
{
    if (RecordingWindowMotion::reduceMotion()) {
        // Once the event that closed it is over: a screen reader's request may be on its way.
        layer->hide();
        layer->deleteLater();
        return;
    }
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->clearFocus();
    auto* effect = new QGraphicsOpacityEffect(layer);
    layer->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", layer);
    animation->setDuration(milliseconds);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QPropertyAnimation::finished, layer, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void RezurorMainView::carryNavigation(QWidget* from, QWidget* to)
{
    const auto mainViewIn = [](QWidget* widget) {
        auto* view = qobject_cast<RezurorMainView*>(widget);
        return view ? view : widget->findChild<RezurorMainView*>();
    };
    const RezurorMainView* shown = from ? mainViewIn(from) : nullptr;
    RezurorMainView* made = to ? mainViewIn(to) : nullptr;
    if (!shown || !made)
        return;
    made->navigation().showTheSameAs(shown->navigation());
    // The palette comes back with what was typed into it.
    const auto* shownPalette =
        shown->palette_ ? shown->palette_->findChild<CommandPaletteOverlay*>() : nullptr;
    auto* madePalette =
        made->palette_ ? made->palette_->findChild<CommandPaletteOverlay*>() : nullptr;
    if (shownPalette && madePalette)
        madePalette->setQuery(shownPalette->query());

    // Laid out now as it is about to show, so that its lists have their ranges, the new view
    // takes over where each list was scrolled and where the keyboard was.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::array<QWidget*, 3> shownParts = shown->carriedParts();
    const std::array<QWidget*, 3> madeParts = made->carriedParts();
    for (std::size_t part = 0; part < shownParts.size(); ++part)
        WidgetCounterparts::carryScrollPositions(shownParts[part], madeParts[part]);
    if (const QWidget* focused = shown->lastFocus_) {
        for (std::size_t part = 0; part < shownParts.size(); ++part) {
            QWidget* counterpart =
                WidgetCounterparts::counterpart(shownParts[part], focused, madeParts[part]);
            if (counterpart && counterpart->focusPolicy() != Qt::NoFocus) {
                // The window shows its new content at its next turn; the focus goes after.
                QMetaObject::invokeMethod(
                    made,
                    [counterpart = QPointer<QWidget>(counterpart)] {
                        if (counterpart && counterpart->isVisible())
                            counterpart->setFocus(Qt::OtherFocusReason);
                    },
                    Qt::QueuedConnection);
                break;
            }
        }
    }
}

std::array<QWidget*, 3> RezurorMainView::carriedParts() const
{
    // A view replaced while it showed the settings was hidden first, and its settings went
    // (they live until the event is over): they are what it showed.
    QWidget* page = closedWithSettings_ && settingsAtClose_ ? settingsAtClose_.data()
                                                            : content_->currentWidget();
    return {sidebar_, page, palette_.data()};
}

RezurorMainView::RezurorMainView(WorkbenchInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("rezurorMainView"));
    setPalette(kitPalette());
    // Where the keyboard was last in this view while it showed: a view made anew in its place
    // gives it to the same control, after this one has been hidden and has lost it (a hiding
    // view hands the focus on among its own controls, which says nothing of the user's).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isVisible() && now->isVisible() && isAncestorOf(now))
            lastFocus_ = now;
    });
    navigation_ = new WorkbenchNavigation(inputs_.developerDiagnosticsEnabled, this);
    WorkbenchNavigation* navigation = navigation_;

    selectTab_ = [navigation](ContentTab tab) {
        navigation->selectTab(tab);
    };
    openSection_ = [navigation](SettingsSection section) {
        navigation->openSettingsSection(section);
    };

    background_ = new CalmBackground(this);
    mainLayout_ = new QWidget(this);
    mainLayout_->setObjectName(QStringLiteral("workbenchMainLayout"));
    mainLayout_->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(mainLayout_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ =
        new StatusSidebar(inputs_.menuController,
                          {selectTab_, [navigation] { navigation->openSettings(); }, openSection_,
                           [navigation] {
                               navigation->openCommands();
                           }});
    row->addWidget(sidebar_);
    auto* hairline = new QWidget;
    hairline->setFixedWidth(1);
    hairline->setAttribute(Qt::WA_StyledBackground);
    hairline->setStyleSheet(
        QStringLiteral("background: %1;").arg(WorkbenchTheme::css(WorkbenchTheme::stroke())));
    row->addWidget(hairline);

    contentColumn_ = new QWidget;
    contentColumn_->setObjectName(QStringLiteral("workbenchContent"));
    auto* column = new QHBoxLayout(contentColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    content_ = new QStackedWidget;
    column->addWidget(content_);
    row->addWidget(contentColumn_, 1);

    footer_ = new WorkbenchFooter(
        inputs_.menuController, [navigation] { navigation->dismissSettings(); }, contentColumn_);
    contentColumn_->installEventFilter(this);

    connect(navigation_, &WorkbenchNavigation::changed, this, &RezurorMainView::render);
    // The Models settings the wizard stepped aside for were closed: it comes back.
    connect(navigation_, &WorkbenchNavigation::changed, this, [this] {
        auto* wizard = qobject_cast<PermissionSetupWizard*>(wizard_.data());
        if (wizard && wizard->isSteppedAsideForModels() && !navigation_->isSettingsPresented())
            wizard->returnFromModelSettings();
    });
    connect(&inputs_.menuController, &DictationMenuController::permissionStatusChanged, this,
            &RezurorMainView::followWizardProgress);
    render();
    followWizardProgress();
}

RezurorMainView::~RezurorMainView()
{
    removeCommandKeyMonitor();
}

void RezurorMainView::toggleCommandPalette()
{
    // The wizard alone takes the keyboard while it shows.
    if (isWizardShown())
        return;
    navigation_->toggleCommandPalette();
}

QWidget* RezurorMainView::panel(ContentTab tab) const
{
    const auto found = panels_.find(tab);
    return found == panels_.end() ? nullptr : found->second;
}

QWidget* RezurorMainView::builtPanel(ContentTab tab)
{
    if (QWidget* built = panel(tab))
        return built;
    QWidget* made = nullptr;
    switch (tab) {
    case ContentTab::home:
        made = makeControlPanel(inputs_, openSection_, selectTab_);
        break;
    case ContentTab::dictionary:
        made = makeDictionaryPanel(inputs_);
        break;
    case ContentTab::clipboard:
        made = makeClipboardPanel(inputs_, openSection_);
        break;
    case ContentTab::sessions:
        made = makeSessionsPanel(inputs_);
        break;
    case ContentTab::support:
        made = makeSupportPanel(inputs_, openSection_);
        break;
    }
    // The pages keep the tabs' order, whichever was built first, with the overlay after them.
    int index = 0;
    for (const ContentTab earlier : allContentTabs()) {
        if (earlier == tab)
            break;
        index += static_cast<int>(panels_.count(earlier));
    }
    panels_[tab] = made;
    addContentPage(made, index);
    return made;
}

// Each opening of the settings shows a fresh overlay: the one that closes goes, and with it
// whatever was typed in it and not saved, a key above all.
void RezurorMainView::retireSettingsOverlay()
{
    if (!settingsOverlay_)
        return;
    QWidget* leaving = settingsOverlay_;
    settingsOverlay_ = nullptr;
    forgetTypedSecrets(*leaving);
    retireWidget(leaving);
}

QWidget* RezurorMainView::builtSettingsOverlay()
{
    if (!settingsOverlay_) {
        WorkbenchNavigation* navigation = navigation_;
        settingsOverlay_ = makeSettingsOverlay(inputs_, SettingsSectionBinding(*navigation_),
                                               [navigation] { navigation->dismissSettings(); });
        addContentPage(settingsOverlay_, content_->count());
    }
    return settingsOverlay_;
}

void RezurorMainView::addContentPage(QWidget* page, int index)
{
    content_->insertWidget(index, page);
    // Tab reaches the page before the footer that floats over its bottom, as if it had been
    // there from the start.
    placeInFocusChainBefore(page, footer_);
}

void RezurorMainView::render()
{
    // A window that is closed keeps no settings open: they are made anew when it shows again.
    const bool settings = navigation_->isSettingsPresented();
    const bool shown = settings && !closedWithSettings_;
    content_->setCurrentWidget(shown ? builtSettingsOverlay()
                                     : builtPanel(navigation_->selectedTab()));
    if (!shown)
        retireSettingsOverlay();
    sidebar_->setNavigation(navigation_->selectedTab(), settings);
    footer_->setSettingsPresented(settings, title(navigation_->selectedSettingsSection()));
    footer_->raise();

    WorkbenchNavigation* navigation = navigation_;
    if (navigation_->isCommandPalettePresented() && !palette_) {
        QWidget* overlay = makeCommandPaletteOverlay(
            inputs_, [navigation](ContentTab tab) { navigation->selectTabFromPalette(tab); },
            [navigation](SettingsSection section) {
                navigation->openSettingsSectionFromPalette(section);
            },
            [navigation] { navigation->dismissCommands(); });
        if (overlay) {
            // The layer above everything, as a screen reader names it.
            palette_ = new QWidget(this);
            palette_->setObjectName(QStringLiteral("commandPaletteLayer"));
            palette_->setAccessibleName(QStringLiteral("Command palette"));
            auto* layer = new QHBoxLayout(palette_);
            layer->setContentsMargins(0, 0, 0, 0);
            layer->addWidget(overlay);
            palette_->setGeometry(rect());
            palette_->show();
            palette_->raise();
            overlay->setFocus();
            fadeIn(palette_, paletteFadeMilliseconds);
        }
    } else if (!navigation_->isCommandPalettePresented() && palette_) {
        QWidget* leaving = palette_;
        palette_.clear();
        fadeOutAndDelete(leaving, paletteFadeMilliseconds);
    }
}

void RezurorMainView::followWizardProgress()
{
    const bool shows = !inputs_.menuController.permissionSetupWizardProgress().isCompleted;
    if (shows && !wizard_) {
        WorkbenchNavigation* navigation = navigation_;
        wizard_ = makePermissionSetupWizard(inputs_, [navigation](SettingsSection section) {
            navigation->openSettingsSection(section);
        });
        if (wizard_) {
            wizard_->setParent(this);
            wizard_->setGeometry(rect());
            wizard_->installEventFilter(this);
            wizard_->show();
            wizard_->raise();
            // The palette stays above the wizard.
            if (palette_)
                palette_->raise();
            fadeIn(wizard_, wizardFadeMilliseconds);
            followWizardVisibility();
        }
    } else if (!shows && wizard_) {
        QWidget* leaving = wizard_;
        wizard_.clear();
        leaving->removeEventFilter(this);
        fadeOutAndDelete(leaving, wizardFadeMilliseconds);
        followWizardVisibility();
    }
}

bool RezurorMainView::isWizardShown() const
{
    return wizard_ && wizard_->isVisible();
}

// While the wizard shows it alone takes the keyboard: what lies behind it can be neither
// tabbed to nor clicked, and the focus starts in the wizard. When it steps aside for the
// Models settings, they are what shows, and closing them brings the wizard back.
void RezurorMainView::followWizardVisibility()
{
    const bool shown = isWizardShown();
    sidebar_->setEnabled(!shown);
    contentColumn_->setEnabled(!shown);
    if (shown) {
        if (navigation_->isCommandPalettePresented())
            navigation_->dismissCommands();
        QPointer<QWidget> wizard = wizard_;
        // The wizard fills its card a turn later; the focus goes to its default button then.
        QTimer::singleShot(0, this, [wizard] {
            if (!wizard || !wizard->isVisible())
                return;
            QWidget* first = nullptr;
            for (QPushButton* button : wizard->findChildren<QPushButton*>()) {
                if (!button->isVisible() || !button->isEnabled())
                    continue;
                if (button->isDefault()) {
                    first = button;
                    break;
                }
                if (!first)
                    first = button;
            }
            if (first)
                first->setFocus(Qt::OtherFocusReason);
            else
                wizard->setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    auto* wizard = qobject_cast<PermissionSetupWizard*>(wizard_.data());
    if (wizard && wizard->isSteppedAsideForModels() && !navigation_->isSettingsPresented())
        navigation_->openSettingsSection(SettingsSection::model);
}

void RezurorMainView::installCommandKeyMonitorIfNeeded()
{
    if (hasCommandKeyMonitor_)
        return;
    qApp->installEventFilter(this);
    hasCommandKeyMonitor_ = true;
}

void RezurorMainView::removeCommandKeyMonitor()
{
    if (!hasCommandKeyMonitor_)
        return;
    qApp->removeEventFilter(this);
    hasCommandKeyMonitor_ = false;
}

bool RezurorMainView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == wizard_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        followWizardVisibility();
        return false;
    }
    if (watched == contentColumn_ && event->type() == QEvent::Resize) {
        placeFooter();
        return false;
    }
    if (!hasCommandKeyMonitor_)
        return false;
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isCommandK(*key))
            return false;
        // Claimed before any shortcut or text field sees it; the press itself toggles.
        key->accept();
        if (event->type() == QEvent::KeyPress)
            toggleCommandPalette();
        return true;
    }
    return false;
}

void RezurorMainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    installCommandKeyMonitorIfNeeded();
    if (closedWithSettings_) {
        closedWithSettings_ = false;
        render();
    }
}

void RezurorMainView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    removeCommandKeyMonitor();
    // Closed, not minimised: the settings it showed close with it.
    if (!event->spontaneous() && settingsOverlay_) {
        closedWithSettings_ = true;
        settingsAtClose_ = settingsOverlay_;
        render();
    }
}

void RezurorMainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void RezurorMainView::placeLayers()
{
    background_->setGeometry(rect());
    mainLayout_->setGeometry(rect());
    if (wizard_)
        wizard_->setGeometry(rect());
    if (palette_)
        palette_->setGeometry(rect());
}

void RezurorMainView::placeFooter()
{
    const QRect area = contentColumn_->rect();
    const int height = footer_->sizeHint().height();
    footer_->setGeometry(area.left() + 14, area.bottom() + 1 - 8 - height, area.width() - 28,
                         height);
    footer_->raise();
    // The pages end above the footer that floats over the column's bottom, so that it never
    // covers what they show, scrolled to their end or not.
    contentColumn_->layout()->setContentsMargins(0, 0, 0, 8 + height + 6);
}

} // namespace rezuror
