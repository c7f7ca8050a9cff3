/*
 * Builds the microphone page once, in the constructor, and afterwards rewrites its widgets from
 * the controller's state in render(). The picker, the refresh buttons and the level test button
 * call the controller, whose microphoneStateChanged signal leads back to render(). Each render
 * compares the active and preferred identifiers with those of the previous one; when they moved,
 * it goes through syncMicrophoneSelection(), which aligns the selection and renders again. Showing
 * the page refreshes the routing before that alignment, so the selection is taken from a current
 * device list.
 */
#include "ui/settings/SystemSettingsPane.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "audio/SystemSettingsOpener.h"
#include "dictation/DictationMenuController.h"
#include "ui/settings/MicrophoneLevelMeter.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace rezuror {

using namespace SettingsPaneParts;
namespace Palette = ZanCalmDesign::Palette;

namespace {

// Both branches of refreshInputs() pass this reason, so showing the pane reaches the controller
// under the same reason as a click on "Refresh Inputs".
const QString manualRefreshReason = QStringLiteral("manual-refresh");

} // namespace

// The controller is held by reference and must outlive the pane. A selection passed in survives
// the render() at the end of the constructor, because a first render never syncs; the refresh on
// show then replaces it with the controller's device.
SystemSettingsPane::SystemSettingsPane(DictationMenuController& menuController,
                                       std::unique_ptr<SystemSettingsOpening> opener,
                                       QString selectedMicrophoneInputID, QWidget* parent)
    : QWidget(parent), menuController_(menuController),
      opener_(opener ? std::move(opener) : std::make_unique<SystemSettingsOpener>()),
      selectedMicrophoneInputID_(std::move(selectedMicrophoneInputID))
{
    QVBoxLayout* column = makeScrollingColumn(this, 16);
    addText(column,
            QStringLiteral("Pick the microphone rezuror should prefer, then run a quick level "
                           "test to make sure your voice is coming through clearly."),
            11, QFont::Medium, Palette::textSecondary());
    addText(column, QStringLiteral("Microphone"), 15, QFont::Bold, Palette::textPrimary());

    // noDevice_ and devices_ are alternatives in the same column: render() shows one and hides the
    // other, depending on whether the device list is empty.
    noDevice_ = new QWidget;
    auto* noDeviceColumn = new QVBoxLayout(noDevice_);
    noDeviceColumn->setContentsMargins(0, 0, 0, 0);
    noDeviceColumn->setSpacing(16);
    addText(noDeviceColumn, DictationMenuController::noMicrophoneInputDeviceText, 12, QFont::Medium,
            Palette::accentOrange());
    auto* noDeviceRow = new QHBoxLayout;
    noDeviceRow->setSpacing(10);
    connect(addButton(noDeviceRow, QStringLiteral("Refresh Inputs")), &QPushButton::clicked, this,
            &SystemSettingsPane::refreshInputs);
    QPushButton* openSoundInput = addButton(noDeviceRow, QStringLiteral("Open Sound Input"));
    setButtonTint(openSoundInput, Palette::accentBlue());
    connect(openSoundInput, &QPushButton::clicked, this,
            [this] { opener_->openSoundInputSettings(); });
    // Only where the desktop has a sound input page to open.
    openSoundInput->setVisible(opener_->canOpen(SystemSettingsPage::soundInput));
    noDeviceRow->addStretch(1);
    noDeviceColumn->addLayout(noDeviceRow);
    column->addWidget(noDevice_);

    devices_ = new QWidget;
    auto* deviceColumn = new QVBoxLayout(devices_);
    deviceColumn->setContentsMargins(0, 0, 0, 0);
    deviceColumn->setSpacing(16);
    auto* pickerRow = new QHBoxLayout;
    auto* pickerTitle = new QLabel(QStringLiteral("Input Device"));
    picker_ = new QComboBox;
    picker_->setAccessibleName(QStringLiteral("Input Device"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerTitle->setBuddy(picker_);
    pickerRow->addWidget(pickerTitle);
    pickerRow->addWidget(picker_, 1);
    deviceColumn->addLayout(pickerRow);
    // Only a choice of the user counts: a render that refills the list changes nothing.
    connect(picker_, &QComboBox::activated, this, &SystemSettingsPane::pick);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    preferredName_ = addText(names, QString(), 10, QFont::DemiBold, Palette::textPrimary());
    activeName_ = addText(names, QString(), 10, QFont::Normal, Palette::textSecondary());
    deviceColumn->addLayout(names);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    connect(addButton(buttons, QStringLiteral("Refresh Inputs")), &QPushButton::clicked, this,
            &SystemSettingsPane::refreshInputs);
    // Created without a caption, because render() sets "Start Level Test" or "Stop Level Test"
    // from the controller's state.
    levelTestButton_ = addButton(buttons, QString());
    connect(levelTestButton_, &QPushButton::clicked, this, &SystemSettingsPane::toggleLevelTest);
    buttons->addStretch(1);
    deviceColumn->addLayout(buttons);

    QVBoxLayout* levelTest = nullptr;
    levelTestCard_ = makeCard(12, 6, &levelTest);
    // The meter gets the same segment count that litSegmentCount() multiplies by; the two must
    // stay equal for the spoken level to match the drawn one.
    meter_ = new MicrophoneLevelMeter(0, false, meterSegmentCount, meterYellowThreshold,
                                      meterGreenThreshold);
    levelTest->addWidget(meter_);
    levelTestMessage_ = addText(levelTest, QString(), 11, QFont::Medium, Palette::textSecondary());
    // Caps the message at two lines of its own font: with a line spacing of 14 pixels the limit is
    // 14 × 2 + 2 = 30. A longer message cannot stretch the card.
    levelTestMessage_->setMaximumHeight(levelTestMessage_->fontMetrics().lineSpacing() * 2 + 2);
    deviceColumn->addWidget(levelTestCard_);
    warning_ = addText(deviceColumn, QString(), 11, QFont::Medium, Palette::accentOrange());
    column->addWidget(devices_);
    column->addStretch(1);

    // Connected before the first render(), which fills the labels left empty above.
    connect(&menuController_, &DictationMenuController::microphoneStateChanged, this,
            &SystemSettingsPane::render);
    render();
}

SystemSettingsPane::~SystemSettingsPane() = default;

// With no selection, a preference "usb" and an active device "builtin", the result is "usb". The
// identifier is not checked against the device list, so the caller must cope with one that is not
// there.
QString SystemSettingsPane::pickerSelection() const
{
    if (!selectedMicrophoneInputID_.isEmpty())
        return selectedMicrophoneInputID_;
    if (const auto& preferred = menuController_.preferredMicrophoneInputID())
        return *preferred;
    if (const auto& active = menuController_.activeMicrophoneInputID())
        return *active;
    return QString();
}

int SystemSettingsPane::litSegmentCount(double level, bool isActive)
{
    if (!isActive)
        return 0;
    return static_cast<int>(std::ceil(std::clamp(level, 0.0, 1.0) * meterSegmentCount));
}

// A preference counts here only while its device is listed. If "usb" is preferred but unplugged
// and "builtin" is active, the selection becomes "builtin", while the controller's preference
// stays "usb". Without an active device the first listed one is taken, and with an empty list the
// selection is cleared.
void SystemSettingsPane::syncMicrophoneSelection()
{
    const auto& devices = menuController_.availableMicrophoneInputDevices();
    const auto& preferred = menuController_.preferredMicrophoneInputID();
    const bool preferredListed = preferred && std::any_of(devices.begin(), devices.end(),
                                                          [&](const MicrophoneInputDevice& d) {
                                                              return d.id == *preferred;
                                                          });
    if (preferredListed)
        selectedMicrophoneInputID_ = *preferred;
    else if (const auto& active = menuController_.activeMicrophoneInputID())
        selectedMicrophoneInputID_ = *active;
    else if (!devices.empty())
        selectedMicrophoneInputID_ = devices.front().id;
    else
        selectedMicrophoneInputID_.clear();
    render();
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. They skip the refresh, so they do not interrupt a running level test.
void SystemSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the pane comes on screen the list, the route and the selection are current.
    if (!event->spontaneous())
        refreshInputs();
}

void SystemSettingsPane::refreshInputs()
{
    // A running test is restarted on the refreshed route.
    if (menuController_.isMicrophoneLevelTestActive()) {
        menuController_.stopMicrophoneLevelTest();
        menuController_.refreshMicrophoneInputRouting(manualRefreshReason);
        menuController_.startMicrophoneLevelTest();
    } else {
        menuController_.refreshMicrophoneInputRouting(manualRefreshReason);
    }
    // Availability and selection are brought up to date after the routing, since the refresh can
    // change the devices and identifiers that syncMicrophoneSelection() reads.
    menuController_.refreshDictationUXStateForAvailability();
    syncMicrophoneSelection();
}

// Nothing is redrawn here: caption, tint and meter follow when the controller signals its new
// state.
void SystemSettingsPane::toggleLevelTest()
{
    if (menuController_.isMicrophoneLevelTestActive())
        menuController_.stopMicrophoneLevelTest();
    else
        menuController_.startMicrophoneLevelTest();
}

void SystemSettingsPane::pick(int index)
{
    // render() stores each device's identifier as item data. An index without an item, such as -1,
    // yields an empty string and is ignored.
    const QString id = picker_->itemData(index).toString();
    if (id.isEmpty())
        return;
    // The picker shows the new device at once, before the controller re-routes.
    selectedMicrophoneInputID_ = id;
    menuController_.setPreferredMicrophoneInputID(id);
    // Redraws even if the controller sent no signal for the new preference.
    render();
}

void SystemSettingsPane::render()
{
    const auto& devices = menuController_.availableMicrophoneInputDevices();
    const auto& active = menuController_.activeMicrophoneInputID();
    const auto& preferred = menuController_.preferredMicrophoneInputID();
    // The first pass has nothing to compare with and never counts as a move. The identifiers are
    // optional, so going from no active device to "usb" is a move too.
    const bool moved = hasRendered_ && (active != shownActiveID_ || preferred != shownPreferredID_);
    // The new identifiers are stored before the sync below. That sync calls render() again, and
    // with the old values still in place each nested pass would see a move and recurse without
    // end.
    hasRendered_ = true;
    shownActiveID_ = active;
    shownPreferredID_ = preferred;
    // A device plugged in or removed reaches the picker through the routing refresh.
    if (moved) {
        syncMicrophoneSelection();
        return;
    }

    // With no devices the pass ends here and the hidden widgets keep their old contents, until a
    // later pass with devices rewrites them.
    noDevice_->setVisible(devices.empty());
    devices_->setVisible(!devices.empty());
    if (devices.empty())
        return;

    {
        // The enclosing braces limit the blocking to the refill, so the picker emits signals again
        // before the rest of the pass.
        const QSignalBlocker quiet(picker_);
        // The list is rebuilt only when the count, an identifier, a name or the order differs.
        // Refilling on every pass would also reset the picker while the level test redraws the
        // pane.
        bool same = picker_->count() == static_cast<int>(devices.size());
        for (int i = 0; same && i < picker_->count(); ++i)
            same = picker_->itemData(i).toString() == devices[i].id &&
                   picker_->itemText(i) == devices[i].displayName();
        if (!same) {
            picker_->clear();
            for (const MicrophoneInputDevice& device : devices)
                picker_->addItem(device.displayName(), device.id);
        }
        // When the selection is not in the list, findData() returns -1 and the picker shows no
        // current device.
        picker_->setCurrentIndex(picker_->findData(pickerSelection()));
    }
    preferredName_->setText(QStringLiteral("Preferred microphone: ") +
                            menuController_.selectedMicrophoneCaptureInputName());
    activeName_->setText(QStringLiteral("Currently active device: ") +
                         menuController_.activeMicrophoneInputName());

    const bool testing = menuController_.isMicrophoneLevelTestActive();
    const QString title =
        testing ? QStringLiteral("Stop Level Test") : QStringLiteral("Start Level Test");
    levelTestButton_->setText(title);
    levelTestButton_->setAccessibleName(title);
    setButtonTint(levelTestButton_, testing ? Palette::accentOrange() : Palette::accentBlue());

    const double level = menuController_.microphoneLevelTestLevel();
    meter_->setLevel(level);
    meter_->setActive(testing);
    // A screen reader hears how far the meter is lit.
    meter_->setAccessibleName(QStringLiteral("Input level %1 of %2")
                                  .arg(litSegmentCount(level, testing))
                                  .arg(meterSegmentCount));

    const QString& message = menuController_.microphoneLevelTestMessage();
    levelTestMessage_->setText(message);
    levelTestMessage_->setAccessibleName(message);
    // Trouble is recognized by the wording of the controller's message, so "No signal" and
    // "Couldn't" must stay in step with the texts it produces, or the orange color is lost.
    const bool trouble = message.contains(QStringLiteral("No signal")) ||
                         message.contains(QStringLiteral("Couldn't"));
    setTextColor(levelTestMessage_, trouble ? Palette::accentOrange() : Palette::textSecondary());
    // "No signal" keeps the card emphasized after the test has stopped, whereas "Couldn't" on its
    // own changes the text color alone.
    setCardEmphasized(levelTestCard_, testing || message.contains(QStringLiteral("No signal")));

    const auto& warning = menuController_.microphoneInputWarningMessage();
    warning_->setVisible(warning.has_value());
    warning_->setText(warning.value_or(QString()));
}

} // namespace rezuror
