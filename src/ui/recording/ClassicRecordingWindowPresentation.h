#pragma once

#include "app/ZanIconName.h"
#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"

#include <QColor>
#include <QString>

#include <optional>

namespace rezuror {

// Every text and colour the classic dictation window derives from its inputs.
struct ClassicRecordingWindowPresentation {
    RecordingWindowPhase phase = RecordingWindowPhase::ready;
    RecordingLiveFeedbackState feedback;
    std::optional<QString> transcribedText;
    // The way a final text took, said under it.
    std::optional<QString> deliveryWay;

    // Present and not empty; blanks count as text.
    bool hasText() const;

    QString headerTitle() const;
    QString headerSubtitle() const;
    QString draftEyebrow() const;
    QString draftStatus() const;
    QString displayText() const;
    QColor statusColor() const;
    QColor cardBorderColor() const;
    QString thirdChipTitle() const;
    ZanIconName thirdChipIcon() const;
    QString footerButtonTitle() const;
    // Primary while a text is present, tertiary without one.
    QColor displayTextColor() const;
    // The bars: the level with a floor of 0.12 while recording, else 0.18.
    double barsLevel() const;
    QString audioLevelText() const;
    QString accessibilityLabel() const;

    // "−60 dB" … "−0 dB": 60 less the level × 42 rounded half away from zero, never below 0.
    static QString audioLevelText(double level);
};

} // namespace rezuror
