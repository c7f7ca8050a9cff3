/*
 * Builds the whole page once, in the constructor, and afterwards keeps it in step with the
 * controller. A group of controller signals all lead to refresh, which reads the current state
 * again and rewrites titles, badges and button texts; the issue list alone is rebuilt, and then
 * only if its items differ from those last shown. Button presses go the other way, to the
 * controller or to the callback that opens a settings section, and do not touch the panel's
 * widgets themselves.
 */
#include "ui/panels/SupportPanel.h"

#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "dictation/DictationMenuController.h"
#include "ui/SupportDiagnosticsView.h"
#include "ui/home/RecoveryActionSettingsSection.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/panels/PanelParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

namespace {

// The desktop's usual green and yellow for "fine" and "worth a look".
const QColor standardGreen(52, 168, 83);
const QColor standardYellow(230, 180, 20);

// Appends the button to `row`. Some callers pass an empty title because the text depends on state,
// and refresh sets it.
QPushButton* smallButton(const QString& title, QBoxLayout* row)
{
    auto* button = new QPushButton(title);
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

QWidget* badge(ZanIconName icon, const QString& fallback, const QString& text, const QColor& colour)
{
    auto* badge = new QWidget;
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* glyph = new ZanIcon(icon, 10, fallback, true);
    // The icon is coloured through its palette and the label through its style sheet. The palette
    // is copied, changed in one role and set back, so its other roles stay as they were.
    QPalette ink = glyph->palette();
    ink.setColor(QPalette::WindowText, colour);
    glyph->setPalette(ink);
    row->addWidget(glyph);
    auto* label = new QLabel(text);
    label->setAccessibleName(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(rgba(colour)));
    row->addWidget(label);
    return badge;
}

QColor levelColour(ReadyCheckLevel level)
{
    switch (level) {
    case ReadyCheckLevel::ready:
        return standardGreen;
    case ReadyCheckLevel::warning:
        return standardYellow;
    case ReadyCheckLevel::blocked:
        return Palette::accentOrange();
    }
    // Reached only by a value outside the listed levels. The switch has no default, which lets a
    // compiler warn when a level is added without a colour.
    return standardGreen;
}

// The accessible name is fixed here, at creation. A label whose text changes later needs its name
// changed along with it, as refresh does for the setup title.
QLabel* primaryText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAccessibleName(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(Palette::textPrimary())));
    return label;
}

} // namespace

// Copies the matching items and keeps their order: ready, blocked, warning gives blocked, warning.
// When everything is ready the result is empty, which refreshIssues shows as its own card.
std::vector<ReadyCheckItem> SupportPanel::openIssues(const std::vector<ReadyCheckItem>& items)
{
    std::vector<ReadyCheckItem> open;
    for (const ReadyCheckItem& item : items)
        if (item.level != ReadyCheckLevel::ready)
            open.push_back(item);
    return open;
}

// The controller is kept by reference and has to outlive the panel. The settings callback may be
// empty.
SupportPanel::SupportPanel(DictationMenuController& menuController,
                           bool developerDiagnosticsEnabled,
                           std::function<void(SettingsSection)> onOpenSettingsSection,
                           QWidget* parent)
    : QWidget(parent), menuController_(menuController),
      onOpenSettingsSection_(std::move(onOpenSettingsSection))
{
    setObjectName(QStringLiteral("SupportPanel"));
    // Handlers below take a copy of this small lambda, which captures only the panel. Without a
    // callback, pressing such a button does nothing.
    const auto open = [this](SettingsSection section) {
        if (onOpenSettingsSection_)
            onOpenSettingsSection_(section);
    };
    QBoxLayout* column = panels::scrollPage(this, QMargins(28, 28, 28, 28), 20);

    column->addWidget(panels::pageHeader(
        QStringLiteral("Support"),
        QStringLiteral("Diagnostics and recovery tools stay separate from the daily Home cockpit."),
        nullptr));

    // Setup.
    auto* setup = new QVBoxLayout;
    setup->setSpacing(10);
    setup->addWidget(panels::sectionLabel(QStringLiteral("Setup")));
    QBoxLayout* setupContent = nullptr;
    QWidget* setupCard = panels::card(setupContent);
    // Replaces the zero spacing that card starts with.
    setupContent->setSpacing(10);
    // The setup labels start out blank and get their first text from the refresh at the end of the
    // constructor.
    setupTitle_ = primaryText(QString());
    setupTitle_->setObjectName(QStringLiteral("supportSetupTitle"));
    setupContent->addWidget(setupTitle_);
    setupSummary_ = panels::secondaryText(QString());
    setupContent->addWidget(setupSummary_);
    auto* progress = new QHBoxLayout;
    progress->setSpacing(18);
    auto* progressTexts = new QVBoxLayout;
    progressTexts->setSpacing(4);
    progressTexts->addWidget(primaryText(QStringLiteral("Setup progress")));
    progressSummary_ = panels::secondaryText(QString());
    progressTexts->addWidget(progressSummary_);
    progress->addLayout(progressTexts, 1);
    // Both badges are created and stay in the row; refresh shows one and hides the other.
    attentionBadge_ =
        badge(ZanIconName::warningFill, QStringLiteral("exclamationmark.triangle.fill"),
              QStringLiteral("Needs attention"), Palette::accentOrange());
    readyBadge_ = badge(ZanIconName::checkCircleFill, QStringLiteral("checkmark.circle.fill"),
                        QStringLiteral("Ready to use"), standardGreen);
    progress->addWidget(attentionBadge_, 0, Qt::AlignVCenter);
    progress->addWidget(readyBadge_, 0, Qt::AlignVCenter);
    setupContent->addLayout(progress);
    setup->addWidget(setupCard);
    auto* setupButtons = new QHBoxLayout;
    setupButtons->setSpacing(10);
    checklistButton_ = smallButton(QString(), setupButtons);
    connect(checklistButton_, &QPushButton::clicked, this, [this] {
        // The flag as it is when pressed, not as it was drawn.
        menuController_.setOnboardingChecklistDismissed(
            !menuController_.onboardingChecklistProgress().isChecklistDismissed);
    });
    connect(smallButton(QStringLiteral("Reset Checklist"), setupButtons), &QPushButton::clicked,
            this, [this] { menuController_.resetOnboardingChecklistProgress(); });
    connect(smallButton(QStringLiteral("Re-run Permission Setup"), setupButtons),
            &QPushButton::clicked, this,
            [this] { menuController_.resetPermissionSetupWizardProgress(); });
    setupButtons->addStretch(1);
    setup->addLayout(setupButtons);
    column->addLayout(setup);

    // Fix Common Issues.
    auto* common = new QVBoxLayout;
    common->setSpacing(10);
    common->addWidget(panels::sectionLabel(QStringLiteral("Fix Common Issues")));
    // The issue cards get a layout of their own, so they can be replaced without disturbing the
    // caption above or the paste card below.
    issues_ = new QVBoxLayout;
    issues_->setSpacing(0);
    common->addLayout(issues_);

    // The whole card is the button: a flat push button with the card laid out inside it, so that
    // it keeps keyboard focus and a single accessible name.
    auto* pasteCard = new QPushButton;
    pasteCard->setObjectName(QStringLiteral("openPasteReliabilityCard"));
    pasteCard->setFlat(true);
    pasteCard->setAutoDefault(false);
    pasteCard->setCursor(Qt::PointingHandCursor);
    pasteCard->setAccessibleName(QStringLiteral("Open Paste Reliability"));
    // The selector names this one button, which keeps the rule away from other buttons and from
    // the labels inside it.
    pasteCard->setStyleSheet(QStringLiteral("QPushButton#openPasteReliabilityCard { border: none; "
                                            "text-align: left; padding: 0; }"));
    auto* pasteLayout = new QVBoxLayout(pasteCard);
    pasteLayout->setContentsMargins(0, 0, 0, 0);
    QBoxLayout* pasteContent = nullptr;
    QWidget* pasteSurface = panels::card(pasteContent);
    // This covers the card's children as well, so a click on the text or an icon still lands on
    // the button.
    pasteSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* pasteRow = new QHBoxLayout;
    pasteRow->setSpacing(12);
    auto* tile = new QFrame;
    tile->setFixedSize(19, 19);
    tile->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 5px; }")
                            .arg(rgba(Palette::accentOrange(), 0.13)));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(
        new ZanIcon(ZanIconName::clipboard, 10, QStringLiteral("doc.on.clipboard"), true), 0,
        Qt::AlignCenter);
    pasteRow->addWidget(tile, 0, Qt::AlignTop);
    auto* pasteTexts = new QVBoxLayout;
    pasteTexts->setSpacing(4);
    pasteTexts->addWidget(primaryText(QStringLiteral("Open Paste Reliability")));
    pasteTexts->addWidget(panels::secondaryText(QStringLiteral(
        "Check Accessibility status, app verification coverage, and manual Ctrl-V fallback "
        "guidance.")));
    pasteRow->addLayout(pasteTexts, 1);
    pasteRow->addWidget(
        new ZanIcon(ZanIconName::chevronRight, 10, QStringLiteral("chevron.right"), true), 0,
        Qt::AlignVCenter);
    pasteContent->addLayout(pasteRow);
    pasteLayout->addWidget(pasteSurface);
    // A push button sizes itself from its own text and icon, not from a layout placed inside it.
    // This one has neither, so the card's height has to be passed on by hand.
    pasteCard->setMinimumHeight(pasteSurface->sizeHint().height());
    connect(pasteCard, &QPushButton::clicked, this,
            [open] { open(SettingsSection::pasteReliability); });
    common->addWidget(pasteCard);

    auto* fixes = new QHBoxLayout;
    fixes->setSpacing(10);
    connect(smallButton(QStringLiteral("Refresh Microphone Inputs"), fixes), &QPushButton::clicked,
            this, &SupportPanel::refreshMicrophoneInputs);
    connect(smallButton(QStringLiteral("Re-register Hotkey"), fixes), &QPushButton::clicked, this,
            [this] {
                // The ready-check action registers the shortcut again, and only that.
                menuController_.performReadyCheckAction(ReadyCheckAction::reregisterHotkey);
            });
    stopButton_ = smallButton(QString(), fixes);
    connect(stopButton_, &QPushButton::clicked, this, &SupportPanel::stopCapture);
    fixes->addStretch(1);
    common->addLayout(fixes);
    column->addLayout(common);

    // Diagnostics.
    DictationMenuController* target = &menuController_;
    diagnostics_ =
        new SupportDiagnosticsView({[target] { target->copyDiagnosticsToClipboard(); },
                                    [target] { target->copyObservabilitySignalsCSVToClipboard(); },
                                    [target] { return target->diagnosticsReport(); },
                                    [open] {
                                        open(SettingsSection::observability);
                                    }},
                                   developerDiagnosticsEnabled);
    column->addWidget(diagnostics_);

    // The braces deduce a single element type, so every signal listed must have the same
    // signature; one with different parameters needs its own connect.
    for (const auto signal :
         {&DictationMenuController::statusChanged, &DictationMenuController::modelStateChanged,
          &DictationMenuController::settingsChanged,
          &DictationMenuController::microphoneStateChanged,
          &DictationMenuController::menuStateChanged, &DictationMenuController::hotkeyStateChanged,
          &DictationMenuController::permissionStatusChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::translationStateChanged})
        connect(&menuController_, signal, this, &SupportPanel::refresh);
    // Has to come last, since it writes to the labels, badges and buttons made above. It also
    // builds the first issue list.
    refresh();
}

void SupportPanel::refresh()
{
    // One snapshot serves the title, the summaries and the badges, so they agree with each other.
    const SetupCenterPresentation setup = menuController_.setupCenterPresentation();
    setupTitle_->setText(setup.title);
    setChangedAccessibleName(*setupTitle_, setup.title);
    // The same summary appears twice, under the title and under the progress caption.
    for (QLabel* summary : {setupSummary_, progressSummary_}) {
        summary->setText(setup.summary);
        setChangedAccessibleName(*summary, setup.summary);
    }
    // The two conditions are opposites, so exactly one badge is meant to show: a blocked count of
    // 2 gives "Needs attention", 0 gives "Ready to use".
    attentionBadge_->setVisible(setup.blockedCount != 0);
    readyBadge_->setVisible(setup.blockedCount == 0);
    checklistButton_->setText(menuController_.onboardingChecklistProgress().isChecklistDismissed
                                  ? QStringLiteral("Show Checklist on Home")
                                  : QStringLiteral("Hide Checklist on Home"));

    refreshIssues();

    // The stop button is offered only while the state is `recording`. Its title is updated even
    // when it is hidden, so it is right as soon as it appears.
    const bool recording =
        menuController_.menuState().recordingState == DictationRecordingState::recording;
    stopButton_->setVisible(recording);
    stopButton_->setText(menuController_.stopActionTitle());
}

void SupportPanel::refreshIssues()
{
    std::vector<ReadyCheckItem> open = openIssues(menuController_.readyCheckItems());
    // An unset optional is unequal to any vector, even an empty one, so the first call always goes
    // on to build a card. Later calls stop here while the issues compare equal.
    if (shownIssues_ == open)
        return;
    // Runs before the new card is added, so it deals with the old contents alone.
    retireLayoutItems(issues_);
    if (open.empty()) {
        QBoxLayout* content = nullptr;
        QWidget* none = panels::card(content);
        none->setObjectName(QStringLiteral("supportNoIssues"));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* check = new ZanIcon(ZanIconName::checkCircleFill, 12,
                                  QStringLiteral("checkmark.circle.fill"), true);
        QPalette ink = check->palette();
        ink.setColor(QPalette::WindowText, standardGreen);
        check->setPalette(ink);
        row->addWidget(check, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(primaryText(QStringLiteral("No blocking conditions detected")));
        texts->addWidget(panels::secondaryText(QStringLiteral(
            "If dictation feels off, refresh microphones or re-register the hotkey below.")));
        row->addLayout(texts, 1);
        content->addLayout(row);
        issues_->addWidget(none);
    } else {
        QBoxLayout* rows = nullptr;
        // The card has no margin because each row brings its own insets; that lets the dividers
        // run to the card's trailing edge.
        QWidget* list = panels::card(rows, 0, 18);
        list->setObjectName(QStringLiteral("supportIssueList"));
        // The last row is recognised by its id, which relies on ids being distinct: an earlier
        // item sharing the final id would lose its divider too.
        for (const ReadyCheckItem& item : open)
            rows->addWidget(issueRow(item, item.id == open.back().id));
        issues_->addWidget(list);
    }
    // Moved only after the rows are built, as the loop above still reads it. This is the value the
    // next call compares against.
    shownIssues_ = std::move(open);
}

QWidget* SupportPanel::issueRow(const ReadyCheckItem& item, bool isLast)
{
    QHBoxLayout* row = nullptr;
    // The divider starts 16 pixels in, level with the row's contents, and by default has no inset
    // at the trailing end.
    QWidget* holder = panels::listRow(row, QMargins(16, 12, 16, 12), isLast, 16);
    holder->setObjectName(QStringLiteral("supportIssueRow"));
    row->setSpacing(12);
    auto* dot = new QFrame;
    dot->setObjectName(QStringLiteral("supportIssueLevelDot"));
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 4px; margin: 0; }")
                           .arg(rgba(levelColour(item.level))));
    // Also kept as a property, so the colour can be read from the widget without parsing its style
    // sheet.
    dot->setProperty("levelColour", levelColour(item.level));
    auto* dotColumn = new QVBoxLayout;
    // The top margin lowers the 8-pixel dot to between 7 and 15 pixels from the top of the row's
    // contents, beside the title instead of above it.
    dotColumn->setContentsMargins(0, 7, 0, 0);
    dotColumn->addWidget(dot, 0, Qt::AlignTop);
    row->addLayout(dotColumn);
    // Must follow addLayout: a layout can set the alignment only of something it already holds.
    row->setAlignment(dotColumn, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(primaryText(item.title));
    QLabel* detail = panels::secondaryText(item.detail);
    // secondaryText sets no accessible name, so it is given here.
    detail->setAccessibleName(item.detail);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    // Both parts are needed; an item with a title but no action, or the reverse, gets no button.
    if (item.actionTitle && item.action) {
        auto* action = new QPushButton(*item.actionTitle);
        action->setAutoDefault(false);
        // Copied by value because `item` is only a reference into the caller's list, while the
        // button may be pressed long after this function returns.
        const ReadyCheckAction which = *item.action;
        connect(action, &QPushButton::clicked, this, [this, which] { performRowAction(which); });
        row->addWidget(action, 0, Qt::AlignTop);
    }
    return holder;
}

// Takes one route or the other, not both. An action that maps to a settings section opens it; one
// without a section, or a panel without a callback, hands the action to the controller.
void SupportPanel::performRowAction(ReadyCheckAction action)
{
    const auto section = settingsSectionFixing(action, menuController_);
    if (section && onOpenSettingsSection_)
        onOpenSettingsSection_(*section);
    else
        menuController_.performReadyCheckAction(action);
}

void SupportPanel::refreshMicrophoneInputs()
{
    // The System section is opened first, and the refresh then goes ahead whether or not there was
    // a callback.
    if (onOpenSettingsSection_)
        onOpenSettingsSection_(SettingsSection::system);
    const QString reason = QStringLiteral("manual-refresh");
    // A running level test is stopped around the routing refresh and started again afterwards. The
    // question is asked before stopping, so a test that was not running is not started.
    if (menuController_.isMicrophoneLevelTestActive()) {
        menuController_.stopMicrophoneLevelTest();
        menuController_.refreshMicrophoneInputRouting(reason);
        menuController_.startMicrophoneLevelTest();
    } else {
        menuController_.refreshMicrophoneInputRouting(reason);
    }
    // Needed after either branch, once the routing has been refreshed.
    menuController_.refreshDictationUXStateForAvailability();
}

// The kind of capture is read at the moment of the press. The two calls differ only in the last
// argument, and every kind other than a meeting takes the second one.
void SupportPanel::stopCapture()
{
    // A meeting stopped here is saved, as from the tray and the meeting window: stopping it
    // without a save would throw the whole recording away. A dictation or translation ends
    // without a transcription job, as a cancel does.
    if (menuController_.activeCaptureKind() == ActiveCaptureKind::meeting)
        menuController_.stopDictation(false, false, true);
    else
        menuController_.stopDictation(false, false, false);
}

} // namespace rezuror
