/*
 * Builds a scrolling column of four cards once, in the constructor, then fills their widgets from
 * the controller. Control runs in a loop: a toggle or button calls the controller, the
 * controller's change signals call render(), and render() reads the values again. The card
 * builders only create widgets, store their pointers and connect user actions; texts and check
 * states that vary are set in render(). The builders must therefore all run before the first
 * render(), which uses those pointers without null checks.
 */
#include "ui/ObservabilitySettingsPane.h"

#include "dictation/DictationMenuController.h"
#include "storage/OfflineLatencyBenchmarkSummary.h"
#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

namespace {

using namespace SettingsPaneParts;

QString colorStyle(const QColor& color)
{
    // QColor::name() gives "#rrggbb" without the alpha, so Qt::darkGreen becomes "color: #008000;"
    // and a translucent color would turn opaque.
    return QStringLiteral("color: %1;").arg(color.name());
}

QLabel* addText(QVBoxLayout* card, int pointSize, QFont::Weight weight,
                const QColor& color = ZanCalmDesign::Palette::textSecondary())
{
    // The qualified name is needed: inside this namespace a plain addText finds this overload,
    // which takes no text. The label starts empty and render() fills it in.
    QLabel* text = SettingsPaneParts::addText(card, QString(), pointSize, weight, color);
    text->setStyleSheet(colorStyle(color));
    return text;
}

// A card: the main window's card look, a padded column under a bold title.
QVBoxLayout* addCard(QVBoxLayout* column, const QString& title)
{
    QVBoxLayout* content = nullptr;
    // makeCard sets content to the card's inner column, so this call has to come before anything
    // is added through that pointer.
    column->addWidget(makeCard(16, 10, &content));
    SettingsPaneParts::addText(content, title, 15, QFont::Bold,
                               ZanCalmDesign::Palette::textPrimary());
    return content;
}

// Buttons at the leading edge of a row.
QHBoxLayout* addButtonRow(QVBoxLayout* card)
{
    // The row has no parent until addLayout hands it to the card. Callers add their buttons first
    // and a stretch last, which keeps the buttons at the leading edge.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    card->addLayout(row);
    return row;
}

} // namespace

ObservabilitySettingsPane::ObservabilitySettingsPane(DictationMenuController& menuController,
                                                     QWidget* parent)
    : QWidget(parent), menuController_(menuController)
{
    QVBoxLayout* column = makeScrollingColumn(this, 16);
    makeRetentionCard(column);
    makeSignalsCard(column);
    makeMicrophoneCard(column);
    makeOfflineLatencyCard(column);
    column->addStretch(1);

    // Any of these signals refreshes the whole pane, so no card has to know which change concerns
    // it. With this pane as the receiver, the connections end when it is destroyed.
    for (const auto signal : {&DictationMenuController::settingsChanged,
                              &DictationMenuController::observabilitySignalEventsChanged,
                              &DictationMenuController::dictationEventLogChanged,
                              &DictationMenuController::microphoneStateChanged})
        connect(&menuController_, signal, this, &ObservabilitySettingsPane::render);
    render();
}

QString ObservabilitySettingsPane::formattedLatency(qint64 milliseconds)
{
    // Clamping comes first, so -5 takes the millisecond branch as 0 and reads "0ms".
    const qint64 clamped = std::max<qint64>(milliseconds, 0);
    const double seconds = static_cast<double>(clamped) / 1000.0;
    // The unrounded value picks the unit: 999 gives 0.999 and stays "999ms", 1000 gives "1.00s"
    // and 1234 gives "1.23s".
    if (seconds >= 1.0)
        return QString::asprintf("%.2fs", seconds);
    return QString::number(clamped) + QStringLiteral("ms");
}

void ObservabilitySettingsPane::makeRetentionCard(QVBoxLayout* column)
{
    QVBoxLayout* card = addCard(column, QStringLiteral("Local Debug Retention"));
    debugRetention_ = new QCheckBox(QStringLiteral("Enable local debug retention"));
    saveDictationAudio_ = new QCheckBox(QStringLiteral("Save last dictation audio locally"));
    saveMeetingAudio_ = new QCheckBox(QStringLiteral("Save meeting audio recordings locally"));
    for (QCheckBox* toggle : {debugRetention_, saveDictationAudio_, saveMeetingAudio_})
        card->addWidget(toggle);
    // A screen reader toggles a box without clicking it: every change of the box counts,
    // and a render sets the boxes with their signals blocked.
    connect(debugRetention_, &QCheckBox::toggled, this,
            [this](bool on) { menuController_.setDebugArtifactRetentionEnabled(on); });
    // The setters persist before they apply, and do nothing for the value already held.
    connect(saveDictationAudio_, &QCheckBox::toggled, this,
            [this](bool on) { menuController_.setSaveDictationAudioEnabled(on); });
    connect(saveMeetingAudio_, &QCheckBox::toggled, this,
            [this](bool on) { menuController_.setSaveMeetingAudioEnabled(on); });
}

void ObservabilitySettingsPane::makeSignalsCard(QVBoxLayout* column)
{
    QVBoxLayout* card = addCard(column, QStringLiteral("Signals"));
    signalsCaptured_ = addText(card, 12, QFont::Medium);
    QHBoxLayout* row = addButtonRow(card);
    connect(addButton(row, QStringLiteral("Copy Signal CSV")), &QPushButton::clicked, this,
            [this] { menuController_.copyObservabilitySignalsCSVToClipboard(); });
    connect(addButton(row, QStringLiteral("Copy Diagnostics")), &QPushButton::clicked, this,
            [this] { menuController_.copyDiagnosticsToClipboard(); });
    row->addStretch(1);
}

void ObservabilitySettingsPane::makeMicrophoneCard(QVBoxLayout* column)
{
    QVBoxLayout* card = addCard(column, QStringLiteral("Microphone Routing"));
    microphoneReport_ = new QPlainTextEdit;
    microphoneReport_->setObjectName(QStringLiteral("microphoneRoutingReport"));
    microphoneReport_->setReadOnly(true);
    microphoneReport_->setFrameShape(QFrame::NoFrame);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ZanCalmType::points(10));
    microphoneReport_->setFont(mono);
    microphoneReport_->setStyleSheet(colorStyle(ZanCalmDesign::Palette::textSecondary()));
    microphoneReport_->setMinimumHeight(160);
    card->addWidget(microphoneReport_);
    QHBoxLayout* row = addButtonRow(card);
    // The copy asks for copiedMicrophoneEvents (8) while the box asks for shownMicrophoneEvents
    // (5), so the clipboard text can differ from the text on screen.
    connect(
        addButton(row, QStringLiteral("Copy Microphone Diagnostics")), &QPushButton::clicked, this,
        [this] { menuController_.copyMicrophoneDiagnosticsToClipboard(copiedMicrophoneEvents); });
    row->addStretch(1);
}

void ObservabilitySettingsPane::makeOfflineLatencyCard(QVBoxLayout* column)
{
    QVBoxLayout* card = addCard(column, QStringLiteral("Offline Latency"));
    latencyTarget_ = addText(card, 11, QFont::Medium);
    samplesCollected_ = addText(card, 12, QFont::Medium);
    latencyNeed_ = addText(card, 12, QFont::Medium);
    currentP50_ = addText(card, 12, QFont::Medium);
    latencyStatus_ = addText(card, 12, QFont::DemiBold);
}

void ObservabilitySettingsPane::render()
{
    for (const auto& [box, on] :
         {std::pair{debugRetention_, menuController_.debugArtifactRetentionEnabled()},
          std::pair{saveDictationAudio_, menuController_.saveDictationAudioEnabled()},
          std::pair{saveMeetingAudio_, menuController_.saveMeetingAudioEnabled()}}) {
        // Without the blocker, setChecked would emit toggled and a mere refresh would call the
        // controller's setters. It lasts for one pass of the loop, so the box reports the user's
        // next change again.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }

    signalsCaptured_->setText(
        QStringLiteral("Signals captured: %1")
            .arg(static_cast<qlonglong>(menuController_.observabilitySignalEvents().size())));

    const QString report = menuController_.microphoneDiagnosticsReport(shownMicrophoneEvents);
    // Setting the text resets the selection and scroll position. Skipping an equal report keeps
    // them when render() runs for an unrelated change.
    if (microphoneReport_->toPlainText() != report)
        microphoneReport_->setPlainText(report);

    // The summary is computed anew from the log on each render. The texts below take the target
    // and required count from it, so they match what was evaluated: 2500 reads "P50 < 2.50s."
    const OfflineLatencyBenchmarkSummary summary =
        OfflineLatencyBenchmarkSummary::evaluate(menuController_.dictationEventLogEntries(),
                                                 requiredSampleCount, targetP50LatencyMilliseconds);
    latencyTarget_->setText(
        QStringLiteral("Tracks end-to-end latency for recent offline dictations. Target: P50 < ") +
        formattedLatency(summary.targetP50LatencyMilliseconds) + QLatin1Char('.'));
    samplesCollected_->setText(QStringLiteral("Samples collected: %1 / %2")
                                   .arg(static_cast<qlonglong>(summary.sampleCount))
                                   .arg(static_cast<qlonglong>(summary.requiredSampleCount)));
    // Whether a median exists decides the layout: either the "Need" line shows, or the median and
    // status lines do.
    const bool measured = summary.p50LatencyMilliseconds.has_value();
    latencyNeed_->setVisible(!measured);
    currentP50_->setVisible(measured);
    latencyStatus_->setVisible(measured);
    if (!measured) {
        // With 30 required and 12 collected this asks for 18 more; the lower bound of 0 keeps a
        // surplus from showing as a negative count.
        latencyNeed_->setText(QStringLiteral("Need %1 more offline successes to compute P50.")
                                  .arg(static_cast<qlonglong>(std::max<qint64>(
                                      summary.requiredSampleCount - summary.sampleCount, 0))));
        // Returning here keeps the empty optional from being dereferenced below. The hidden labels
        // may keep older text, which is rewritten before it matters, since the measured path sets
        // both.
        return;
    }
    currentP50_->setText(QStringLiteral("Current P50: ") +
                         formattedLatency(*summary.p50LatencyMilliseconds));
    const bool within = summary.isWithinTarget();
    latencyStatus_->setText(within ? QStringLiteral("Status: Within target.")
                                   : QStringLiteral("Status: Above target."));
    // The color is replaced on every measured render, because a new dictation can move the median
    // across the target in either direction.
    latencyStatus_->setStyleSheet(
        colorStyle(within ? QColor(Qt::darkGreen) : ZanCalmDesign::Palette::accentOrange()));
}

} // namespace rezuror
