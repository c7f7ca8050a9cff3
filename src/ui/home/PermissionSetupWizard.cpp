/*
 * Leads the user through the controller's setup steps, one card at a time, with the lines for the
 * desktop's own shortcut settings below. The steps belong to the controller: the wizard keeps only
 * the ID of the current one and asks for the list anew when it needs it. Controller signals are
 * gathered into one refresh per turn of the event loop, while the navigation buttons refresh at
 * once through showStep(). Both ways end in refresh(), which rebuilds the progress row, card and
 * buttons when the step shown has changed. Finishing goes back to the controller through
 * complete().
 */
#include "ui/home/PermissionSetupWizard.h"

#include "dictation/DictationMenuController.h"
#include "ui/home/HomeCard.h"
#include "ui/home/DesktopBindingLines.h"
#include "ui/home/SetupCenterStepLook.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "ui/recording/RecordingWindowMotion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace rezuror {

namespace Palette = ZanCalmDesign::Palette;

PermissionSetupWizard::PermissionSetupWizard(DictationMenuController& menuController,
                                             SetupCenterStepID currentStepID,
                                             std::function<void()> onOpenModelSettings,
                                             QWidget* parent)
    : QWidget(parent), menuController_(menuController), currentStepID_(currentStepID),
      onOpenModelSettings_(std::move(onOpenModelSettings))
{
    setObjectName(QStringLiteral("permissionSetupWizard"));
    setAccessibleName(QStringLiteral("Permission setup"));
    // The background is painted in paintEvent() instead.
    setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(25, 25, 25, 25);
    // This stretch and the equal one after the holder keep the column centred vertically.
    outer->addStretch(1);
    auto* holder = new QWidget;
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(17);
    column_->setAlignment(Qt::AlignHCenter);
    outer->addWidget(holder, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    DictationMenuController* source = &menuController_;
    // One loop can connect them all because these signals share one pointer type. A change of the
    // shortcut is handled apart, further down, and touches only the binding lines.
    for (const auto signal :
         {&DictationMenuController::permissionStatusChanged,
          &DictationMenuController::microphoneStateChanged,
          &DictationMenuController::modelStateChanged, &DictationMenuController::settingsChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::statusChanged})
        connect(source, signal, this, &PermissionSetupWizard::scheduleRefresh);
    // Where the desktop binds no shortcut for the program, the lines to paste there, as the
    // Dictation settings show them, under every step: without them no shortcut starts a
    // dictation on such a desktop.
    bindingLines_ = new DesktopBindingLines([](const QString& text, bool primary) {
        return homeLabel(text, 10, primary ? QFont::DemiBold : QFont::Medium,
                         primary ? Palette::textPrimary() : Palette::textSecondary());
    });
    bindingLines_->setObjectName(QStringLiteral("permissionSetupWizard.desktopBindingLines"));
    bindingLines_->setFixedWidth(560);
    // Added while the column is still empty. The first refresh() then inserts the progress row,
    // the card and the buttons at positions 0, 1 and 2, which pushes these lines below them.
    column_->addWidget(bindingLines_, 0, Qt::AlignHCenter);
    const auto followBindingLines = [this] {
        // The text is filled in even while the lines are hidden, so they are right whenever they
        // appear.
        bindingLines_->showLinesFor(menuController_.hotkey());
        bindingLines_->setVisible(menuController_.needsDesktopShortcutBinding());
    };
    connect(source, &DictationMenuController::hotkeyStateChanged, this, followBindingLines);
    // The signal tells only of later changes, so the present shortcut is applied by hand once.
    followBindingLines();
    // Coming back from the desktop's settings: the permissions may have changed there.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    menuController_.refreshPermissionStatuses();
            });
    // Called directly rather than scheduled, so that the wizard has its content before it is first
    // shown.
    refresh();
}

PermissionSetupWizard::~PermissionSetupWizard() = default;

// Returns a fresh copy on each call. Methods that use such a list together with currentIndex(),
// which asks again, rely on the steps staying the same within one handler.
std::vector<SetupCenterStepPresentation> PermissionSetupWizard::steps() const
{
    return menuController_.setupCenterPresentation().steps;
}

// An ID that is not in the list gives 0, the first step. An empty list gives 0 as well, so the
// result alone does not prove that a step exists.
int PermissionSetupWizard::currentIndex() const
{
    const auto all = steps();
    for (std::size_t index = 0; index < all.size(); ++index)
        if (all[index].id == currentStepID_)
            return int(index);
    return 0;
}

SetupCenterStepPresentation PermissionSetupWizard::currentStep() const
{
    const auto all = steps();
    const int index = currentIndex();
    if (index >= 0 && index < int(all.size()))
        return all[std::size_t(index)];
    // Reached only with an empty list, where a default-made step keeps the callers from reading
    // past the end.
    return all.empty() ? SetupCenterStepPresentation{} : all.front();
}

bool PermissionSetupWizard::showsBack(int currentIndex)
{
    return currentIndex >= 1;
}

bool PermissionSetupWizard::showsSkip(const SetupCenterStepPresentation& step)
{
    // A required step that cannot be met now (no model, offline) must not trap the user:
    // it can be skipped, and says what then stays off.
    return step.requirement != SetupCenterRequirement::required ||
           step.status == SetupCenterStepStatus::blocked;
}

// Tests the same pair, required and blocked, for which nextEnabled() is false, so the text
// explains just those steps whose Next would be closed. The local model has its own wording.
std::optional<QString> PermissionSetupWizard::wayOnText(const SetupCenterStepPresentation& step)
{
    if (step.requirement != SetupCenterRequirement::required ||
        step.status != SetupCenterStepStatus::blocked)
        return std::nullopt;
    if (step.id == SetupCenterStepID::localModel)
        return offlineModelStepText;
    return blockedRequiredStepText;
}

// With 4 steps, index 2 still has a Next and index 3 does not. With no steps the comparison is 0 <
// -1, so the navigation offers completion instead.
bool PermissionSetupWizard::showsNext(int currentIndex, int stepCount)
{
    return currentIndex < stepCount - 1;
}

// Closed only for a required step that is blocked, the case in which showsSkip() opens the other
// way on. A required step with a mere warning keeps Next and gets no Skip.
bool PermissionSetupWizard::nextEnabled(const SetupCenterStepPresentation& step)
{
    return !(step.requirement == SetupCenterRequirement::required &&
             step.status == SetupCenterStepStatus::blocked);
}

QString PermissionSetupWizard::requirementWord(SetupCenterRequirement requirement)
{
    QString word = toRawValue(requirement);
    // An empty word has no first letter to change. The letters after the first stay as they are.
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

QColor PermissionSetupWizard::statusTint(SetupCenterStepStatus status)
{
    // An active step shares its orange with warning and blocked ones, so the tint alone does not
    // tell them apart; the badge prints the status label beside it.
    switch (status) {
    case SetupCenterStepStatus::ready:
        return systemGreen();
    case SetupCenterStepStatus::warning:
    case SetupCenterStepStatus::blocked:
    case SetupCenterStepStatus::active:
        return Palette::accentOrange();
    case SetupCenterStepStatus::skipped:
    case SetupCenterStepStatus::disabled:
        return Palette::textSecondary();
    }
    return Palette::textSecondary();
}

QString
PermissionSetupWizard::statusBadgeAccessibilityLabel(const SetupCenterStepPresentation& step)
{
    return QStringLiteral("Setup status: ") + step.statusLabel;
}

// Next and Skip both come here: skipping records nothing and only moves on. On the last step Skip
// therefore completes the setup.
void PermissionSetupWizard::advanceOrComplete()
{
    const auto all = steps();
    const int index = currentIndex();
    // The size is made an int before 1 is subtracted: for an empty list that gives -1 and leads to
    // complete(), where an unsigned size would wrap round to a huge number.
    if (index < int(all.size()) - 1) {
        showStep(all[std::size_t(index) + 1].id, true);
        return;
    }
    complete();
}

// The main window removes the wizard as soon as the controller says it is completed: the
// call waits for the next turn of the event loop, so that the pressed button is not
// destroyed inside its own click.
void PermissionSetupWizard::complete()
{
    // The timer hangs on the application, not on the wizard, so these two guards decide whether
    // the call still happens: if either object is gone by then, nothing is called.
    QPointer<DictationMenuController> controller(&menuController_);
    QPointer<PermissionSetupWizard> guard(this);
    QTimer::singleShot(0, qApp, [controller, guard] {
        if (controller && guard)
            controller->completePermissionSetupWizard();
    });
}

void PermissionSetupWizard::goBack()
{
    const auto all = steps();
    const int index = currentIndex();
    // On the first step this does nothing, which also keeps the index below from going negative.
    if (index >= 1)
        showStep(all[std::size_t(index) - 1].id, true);
}

void PermissionSetupWizard::showStep(SetupCenterStepID id, bool animated)
{
    // Must be set before refresh(), which finds the step to show by this ID.
    currentStepID_ = id;
    refresh();
    // With reduced motion the new card simply appears; it has already been built and shown by
    // refresh().
    if (!animated || !card_ || RecordingWindowMotion::reduceMotion())
        return;
    // The new card fades in over a quarter of a second.
    auto* fade = new QGraphicsOpacityEffect(card_);
    // A widget holds one graphics effect at a time. The card is made in the preset look, which
    // brings no shadow, so the fade replaces nothing.
    card_->setGraphicsEffect(fade);
    // The animation is a child of the card, so a card replaced in the middle of its fade takes the
    // animation with it.
    auto* animation = new QPropertyAnimation(fade, "opacity", card_);
    animation->setDuration(250);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<QWidget> card = card_;
    connect(animation, &QPropertyAnimation::finished, card_, [card] {
        // Taking the effect off deletes it and lets the card paint directly again, without the
        // detour through an offscreen image that an effect needs.
        if (card)
            card->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PermissionSetupWizard::scheduleRefresh()
{
    // Several signals in one turn lead to a single refresh: the first one starts the timer and the
    // others find the flag set.
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a signal sent while it runs can schedule the next
        // one instead of being lost.
        refreshScheduled_ = false;
        refresh();
    });
}

// The model list lies under the wizard: left as it is, a first launch could not see it, and
// the required local-model step could never be passed. So the action that opens it steps the
// wizard aside for the Models settings, which then have the window to themselves; the wizard
// comes back at the same step when they are closed (returnFromModelSettings()).
void PermissionSetupWizard::performAction(SetupCenterAction action)
{
    menuController_.performSetupCenterAction(action);
    if (action == SetupCenterAction::openModelSettings) {
        // Set before the handler runs, because returnFromModelSettings() does nothing without it,
        // and the handler could lead there at once.
        steppedAsideForModels_ = true;
        hide();
        if (onOpenModelSettings_)
            onOpenModelSettings_();
    }
}

void PermissionSetupWizard::returnFromModelSettings()
{
    // Only a wizard that stepped aside by itself comes back, so a call after the settings were
    // opened in another way has no effect.
    if (!steppedAsideForModels_)
        return;
    steppedAsideForModels_ = false;
    show();
    // Showing a widget does not change its place among its siblings; raising puts it over them
    // again.
    raise();
    scheduleRefresh();
}

void PermissionSetupWizard::refresh()
{
    const auto all = steps();
    const int index = currentIndex();
    const SetupCenterStepPresentation step = currentStep();
    // A signal that leaves the shown step as it was ends here, so the buttons are not replaced
    // under the pointer or the keyboard focus. The whole step is compared, so a new text or status
    // is enough for a rebuild.
    if (shownStep_ == step && shownIndex_ == index)
        return;
    // The step is made anew: the button that had the keyboard goes with it, and a keyboard
    // user would be left with no focus (Space doing nothing until Tab). The focus moves to the
    // new step's first control, or to the same button when the step only changed its state.
    // While another window has the keyboard (the Settings window, the desktop's settings),
    // the application has no focus widget, but this window keeps the control it gives the
    // keyboard back to when it is active again; left on the retired button, that would be
    // whatever follows it in the focus chain.
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        focused = window()->focusWidget();
    // Found out before the rebuild, while the old button is still in place. Focus that lies
    // outside the wizard is left where it is.
    const bool focusWasHere = focused && isAncestorOf(focused);
    const auto* focusedButton = qobject_cast<const QAbstractButton*>(focused);
    // The title is remembered only when the step keeps its place. After a move to another step a
    // remembered "Next" would draw the focus past the new card's own action.
    const QString focusedTitle =
        focusWasHere && focusedButton && shownIndex_ == index ? focusedButton->text() : QString();
    shownStep_ = step;
    shownIndex_ = index;
    const auto replace = [this](QPointer<QWidget>& slot, QWidget* replacement, int position,
                                Qt::Alignment alignment = Qt::AlignHCenter) {
        // A rebuild can run inside the click of a button that is being replaced, as Back does
        // through showStep(). So the old widget is only hidden now and deleted later, once its
        // click handler has returned. The position and alignment given here count only the first
        // time; later the new widget takes the old one's place.
        if (slot) {
            column_->replaceWidget(slot, replacement);
            slot->hide();
            slot->deleteLater();
        } else {
            column_->insertWidget(position, replacement, 0, alignment);
        }
        slot = replacement;
        replacement->show();
    };
    std::vector<QString> titles;
    for (const SetupCenterStepPresentation& each : all)
        titles.push_back(each.title);
    replace(progress_, makeProgressIndicator(index, titles), 0);
    auto* card = new HomeCard(HomeCard::Look::presetCard);
    card->setObjectName(QStringLiteral("permissionSetupWizard.card"));
    // The upper limit is 560 for the content plus the card's two side margins of 17, 594 in all.
    card->setMaximumWidth(560 + 34);
    card->setMinimumWidth(560);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(17, 17, 17, 17);
    cardLayout->addWidget(makeStepContent(step));
    // Centred by stretches in a row of the column's whole width, not by an alignment: a column
    // works out the height of an aligned item for its own width, and the card, narrower, got
    // too little for its wrapped lines.
    auto* cardRow = new QWidget;
    auto* centring = new QHBoxLayout(cardRow);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    centring->addWidget(card);
    centring->addStretch(1);
    card_ = card;
    // No alignment is given, so that the row takes the column's full width, which the two
    // stretches need in order to centre the card.
    replace(cardRow_, cardRow, 1, {});
    replace(navigation_, makeNavigationButtons(step, index, int(all.size())), 2);
    if (!focusWasHere)
        return;
    QWidget* target = nullptr;
    if (!focusedTitle.isEmpty())
        for (QAbstractButton* button : findChildren<QAbstractButton*>())
            if (button->text() == focusedTitle && button->isEnabled() && !button->isHidden())
                target = button;
    // Without a usable button of the same title, or after a move to another step, the first
    // control takes the focus.
    if (!target)
        target = firstControl();
    // Given as if reached by Tab, since this stands in for the user's own keyboard move.
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

QWidget* PermissionSetupWizard::firstControl() const
{
    // The card comes before the navigation, so a step's own action gets the focus ahead of Back,
    // Skip or Next. Disabled buttons and those that Tab does not reach are passed over; the result
    // is null when none is left.
    for (const QPointer<QWidget>& area : {cardRow_, navigation_}) {
        if (!area)
            continue;
        for (QAbstractButton* button : area->findChildren<QAbstractButton*>())
            if (button->isEnabled() && !button->isHidden() &&
                (button->focusPolicy() & Qt::TabFocus))
                return button;
    }
    return nullptr;
}

QWidget* PermissionSetupWizard::makeProgressIndicator(int currentIndex,
                                                      const std::vector<QString>& titles)
{
    const int stepCount = int(titles.size());
    auto* progress = new QWidget;
    progress->setObjectName(QStringLiteral("permissionSetupWizard.progress"));
    // Indexes count from 0 and the spoken steps from 1, so index 2 of 5 is read as "Step 3 of 5".
    progress->setAccessibleName(QStringLiteral("Step ") + QString::number(currentIndex + 1) +
                                QStringLiteral(" of ") + QString::number(stepCount));
    auto* layout = new QHBoxLayout(progress);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (int position = 0; position < stepCount; ++position) {
        // The current step is coloured like the finished ones. At index 1 of 4, circles 1 and 2
        // are blue and 3 and 4 are pale.
        const bool ahead = currentIndex < position;
        auto* dot = new QWidget;
        auto* dotColumn = new QVBoxLayout(dot);
        dotColumn->setContentsMargins(0, 0, 0, 0);
        dotColumn->setSpacing(4);
        dotColumn->addWidget(homeDot(10, ahead ? Palette::stroke() : Palette::accentBlue()), 0,
                             Qt::AlignHCenter);
        QLabel* number = homeLabel(QString::number(position + 1), 10, QFont::Medium,
                                   ahead ? Palette::textSecondary() : Palette::accentBlue());
        // A bare "3" says nothing to a screen reader: the step's place, title and state do.
        number->setAccessibleName(
            QStringLiteral("Step %1 of %2: %3, %4")
                .arg(position + 1)
                .arg(stepCount)
                .arg(position < int(titles.size()) ? titles[std::size_t(position)] : QString())
                .arg(position < currentIndex    ? QStringLiteral("done")
                     : position == currentIndex ? QStringLiteral("current")
                                                : QStringLiteral("to do")));
        dotColumn->addWidget(number, 0, Qt::AlignHCenter);
        layout->addWidget(dot);
        // A connector stands between two circles, so the last circle has none after it.
        if (position + 1 < stepCount) {
            auto* connector = new QFrame;
            connector->setFixedSize(20, 2);
            // Compared more strictly than the circles: the connector leading out of the current
            // step stays pale until that step is passed. At index 1 only the first one is blue.
            const QColor fill = position < currentIndex ? Palette::accentBlue() : Palette::stroke();
            connector->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(fill)));
            // Lined up with the circles rather than the numbers.
            layout->addWidget(connector, 0, Qt::AlignTop);
            connector->setContentsMargins(0, 0, 0, 0);
            layout->setAlignment(connector, Qt::AlignTop);
        }
    }
    return progress;
}

QWidget* PermissionSetupWizard::makeStepContent(const SetupCenterStepPresentation& step)
{
    auto* content = new QWidget;
    // The name ends in the step's own ID, so it differs from step to step while the card around it
    // keeps one name.
    content->setObjectName(QStringLiteral("permissionSetupWizard.step.") + toRawValue(step.id));
    content->setAccessibleName(step.accessibilityLabel);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const SetupCenterStepIcon look = setupCenterStepIcon(step.id);
    auto* icon = new ZanIcon(look.name, 30, look.fallbackSystemName, true);
    // Changes one role in a copy of the icon's palette, so the other roles keep their colours.
    QPalette tint = icon->palette();
    tint.setColor(QPalette::WindowText, Palette::accentBlue());
    icon->setPalette(tint);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(homeLabel(step.title, 15, QFont::DemiBold, Palette::textPrimary()), 0,
                      Qt::AlignHCenter);
    auto* detail = homeLabel(step.shortDetail, 11, QFont::Normal, Palette::textSecondary());
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignHCenter);
    // Added without a layout alignment, so the wrapped text gets the full width of the card; the
    // lines are centred inside the label instead.
    layout->addWidget(detail);
    layout->addWidget(makeStatusBadge(step), 0, Qt::AlignHCenter);
    layout->addWidget(makeBodyText(QStringLiteral("Why"), step.rationale));
    layout->addWidget(makeBodyText(QStringLiteral("Privacy"), step.privacyNote));
    layout->addWidget(
        makeBodyText(QStringLiteral("If skipped or blocked"), step.skippedOrBlockedBehavior));
    layout->addWidget(
        makeBodyText(QStringLiteral("Test or recover"), step.testOrRecoveryInstruction));
    // A step without an action gives null here and leaves no gap in the card.
    if (QPushButton* action = makeActionButton(step))
        layout->addWidget(action, 0, Qt::AlignHCenter);
    // Shown under the action, for a required step that is blocked: it tells the user why skipping
    // is offered there.
    if (const auto wayOn = wayOnText(step)) {
        auto* hint = homeLabel(*wayOn, 10, QFont::DemiBold, Palette::textPrimary());
        hint->setObjectName(QStringLiteral("permissionSetupWizard.wayOn"));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignHCenter);
        layout->addWidget(hint);
    }
    return content;
}

QWidget* PermissionSetupWizard::makeStatusBadge(const SetupCenterStepPresentation& step)
{
    const QColor tint = statusTint(step.status);
    auto* badge = new QFrame;
    badge->setObjectName(QStringLiteral("permissionSetupWizard.status"));
    // A copy is thinned to a tenth of its opacity for the background, while the dot and the
    // requirement word keep the full tint.
    QColor fill = tint;
    fill.setAlphaF(0.1);
    // In a style sheet a bare dot would begin a class selector, so the one in the object name is
    // escaped. Selecting by name also keeps the fill and the rounding off the labels inside the
    // badge.
    badge->setStyleSheet(QStringLiteral("#permissionSetupWizard\\.status { background: %1; "
                                        "border-radius: 12px; }")
                             .arg(cssColor(fill)));
    badge->setAccessibleName(statusBadgeAccessibilityLabel(step));
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(6);
    layout->addWidget(homeDot(8, tint));
    layout->addWidget(homeLabel(step.statusLabel, 10, QFont::Medium, Palette::textSecondary()));
    layout->addWidget(homeLabel(requirementWord(step.requirement), 10, QFont::DemiBold, tint));
    return badge;
}

QWidget* PermissionSetupWizard::makeBodyText(const QString& heading, const QString& body)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(3);
    layout->addWidget(homeLabel(heading, 10, QFont::DemiBold, Palette::textPrimary()));
    auto* text = homeLabel(body, 10, QFont::Medium, Palette::textSecondary());
    // Bodies can be longer than the card is wide, so they wrap, whereas the short headings stay on
    // one line.
    text->setWordWrap(true);
    layout->addWidget(text);
    return block;
}

QPushButton* PermissionSetupWizard::makeActionButton(const SetupCenterStepPresentation& step)
{
    // Both the title and the action are needed: a button with only one of them would have no words
    // or do nothing.
    if (!step.primaryActionTitle || !step.primaryAction)
        return nullptr;
    auto* button = new QPushButton(*step.primaryActionTitle);
    button->setDefault(true);
    button->setMinimumHeight(32);
    // Copied out for the click handler, which runs long after the step passed in here may be gone.
    const SetupCenterAction action = *step.primaryAction;
    connect(button, &QPushButton::clicked, this, [this, action] { performAction(action); });
    return button;
}

QWidget* PermissionSetupWizard::makeNavigationButtons(const SetupCenterStepPresentation& step,
                                                      int currentIndex, int stepCount)
{
    auto* navigation = new QWidget;
    navigation->setObjectName(QStringLiteral("permissionSetupWizard.navigation"));
    navigation->setFixedWidth(560);
    auto* layout = new QHBoxLayout(navigation);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Appends each button to the row as it is made, so the order of the calls below is the order
    // on screen: Back at the left, then the stretch, then Skip and Next or Complete Setup at the
    // right.
    const auto button = [layout](const QString& title, bool prominent) {
        auto* pushButton = new QPushButton(title);
        pushButton->setMinimumHeight(32);
        pushButton->setDefault(prominent);
        layout->addWidget(pushButton);
        return pushButton;
    };
    if (showsBack(currentIndex))
        connect(button(QStringLiteral("Back"), false), &QPushButton::clicked, this,
                &PermissionSetupWizard::goBack);
    layout->addStretch(1);
    if (showsSkip(step)) {
        // showsSkip() has let a required step through only if it is blocked, so the requirement
        // alone tells the two wordings apart.
        const bool blockedRequired = step.requirement == SetupCenterRequirement::required;
        connect(button(blockedRequired ? QStringLiteral("Skip for Now") : QStringLiteral("Skip"),
                       false),
                &QPushButton::clicked, this, &PermissionSetupWizard::advanceOrComplete);
    }
    if (showsNext(currentIndex, stepCount)) {
        auto* next = button(QStringLiteral("Next"), true);
        // Next and Skip run the same method; the difference is that Next can be closed, which
        // leaves Skip as the way past a blocked required step.
        next->setEnabled(nextEnabled(step));
        connect(next, &QPushButton::clicked, this, &PermissionSetupWizard::advanceOrComplete);
    } else {
        // The last step finishes from here whatever its status, since nextEnabled() is applied
        // only to Next.
        connect(button(QStringLiteral("Complete Setup"), true), &QPushButton::clicked, this,
                &PermissionSetupWizard::complete);
    }
    return navigation;
}

void PermissionSetupWizard::paintEvent(QPaintEvent*)
{
    // Covers the whole widget, margins included, because automatic filling was turned off in the
    // constructor.
    QPainter(this).fillRect(rect(), Palette::shell());
}

} // namespace rezuror
