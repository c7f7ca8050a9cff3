/*
 * Turns the recording phase, the transcribed text and the audio level into the words, colours,
 * icons and levels that the window shows. Nothing is cached: each method works from the current
 * fields. Most of the wording and colours go through lookOf, which reduces phase and text to one
 * of four looks, and byLook, which picks the matching value. The remaining methods test the phase,
 * the text or the level directly, so a new phase has to be considered in both places.
 */
#include "ui/recording/ClassicRecordingWindowPresentation.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/recording/RecordingWindowColors.h"

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace Palette = ZanCalmDesign::Palette;
using RecordingWindowColors::rgb;

namespace {

// The four columns the window's looks are chosen from.
enum class Look { ready, recording, captured, processing };

// The text counts only while transcribing, where it separates captured from processing. Text that
// is already there during recording leaves the look at recording.
Look lookOf(const ClassicRecordingWindowPresentation& p)
{
    switch (p.phase) {
    case RecordingWindowPhase::ready:
        return Look::ready;
    case RecordingWindowPhase::recording:
        return Look::recording;
    case RecordingWindowPhase::transcribing:
        break;
    }
    return p.hasText() ? Look::captured : Look::processing;
}

// The values must be given in the order of the enum; two swapped ones of the same type would still
// compile. All four are built before one is chosen, so they should be cheap and free of side
// effects.
template <typename T> T byLook(Look look, T ready, T recording, T captured, T processing)
{
    switch (look) {
    case Look::ready:
        return ready;
    case Look::recording:
        return recording;
    case Look::captured:
        return captured;
    case Look::processing:
        break;
    }
    return processing;
}

} // namespace

// A missing text and an empty one both count as no text.
bool ClassicRecordingWindowPresentation::hasText() const
{
    return transcribedText && !transcribedText->isEmpty();
}

// While transcribing, a text of "Hello" gives "Captured", and no text gives "Processing".
QString ClassicRecordingWindowPresentation::headerTitle() const
{
    return byLook<QString>(lookOf(*this), QStringLiteral("Ready"), QStringLiteral("Listening"),
                           QStringLiteral("Captured"), QStringLiteral("Processing"));
}

QString ClassicRecordingWindowPresentation::headerSubtitle() const
{
    return byLook<QString>(lookOf(*this), QStringLiteral("Use your shortcut to talk"),
                           QStringLiteral("Dictation"), QStringLiteral("Review before auto-hide"),
                           QStringLiteral("Transcribing speech"));
}

QString ClassicRecordingWindowPresentation::draftEyebrow() const
{
    return byLook<QString>(lookOf(*this), QStringLiteral("LIVE DRAFT"),
                           QStringLiteral("LIVE DRAFT"), QStringLiteral("CAPTURED"),
                           QStringLiteral("LIVE DRAFT"));
}

QString ClassicRecordingWindowPresentation::draftStatus() const
{
    return byLook<QString>(lookOf(*this), QStringLiteral("waiting"),
                           QStringLiteral("auto-pasting on release"), QStringLiteral("ready"),
                           QStringLiteral("finalizing"));
}

// Real text wins in every phase, so a partial text replaces "Listening" during recording. It is
// returned untrimmed; the trimming only serves the test for a blank one.
QString ClassicRecordingWindowPresentation::displayText() const
{
    if (transcribedText && !transcribedText->trimmed().isEmpty())
        return *transcribedText;
    switch (phase) {
    case RecordingWindowPhase::ready:
        return QStringLiteral("Press your shortcut to start talking.");
    case RecordingWindowPhase::recording:
        return QStringLiteral("Listening") + QChar(0x2026);
    case RecordingWindowPhase::transcribing:
        break;
    }
    return QStringLiteral("Processing speech") + QChar(0x2026);
}

QColor ClassicRecordingWindowPresentation::statusColor() const
{
    return byLook<QColor>(lookOf(*this), Palette::textTertiary(), rgb(1.0, 0.27, 0.25),
                          Palette::accentGreen(), RecordingWindowColors::blue());
}

// Captured and processing share a border colour; statusColor is what tells them apart.
QColor ClassicRecordingWindowPresentation::cardBorderColor() const
{
    return byLook<QColor>(lookOf(*this), Palette::strokeStrong(), rgb(1.0, 0.27, 0.25, 0.32),
                          rgb(0.25, 0.416, 0.827, 0.28), rgb(0.25, 0.416, 0.827, 0.28));
}

QString ClassicRecordingWindowPresentation::thirdChipTitle() const
{
    return lookOf(*this) == Look::captured ? QStringLiteral("Captured")
                                           : QStringLiteral("Capturing speech");
}

// Tests the same look as thirdChipTitle, so the check mark and the word "Captured" appear
// together; change the two conditions together.
ZanIconName ClassicRecordingWindowPresentation::thirdChipIcon() const
{
    return lookOf(*this) == Look::captured ? ZanIconName::checkCircleFill : ZanIconName::keyboard;
}

// Goes by the phase alone, so the arrival of text does not change the button.
QString ClassicRecordingWindowPresentation::footerButtonTitle() const
{
    return phase == RecordingWindowPhase::recording ? QStringLiteral("Stop")
                                                    : QStringLiteral("Close");
}

QColor ClassicRecordingWindowPresentation::displayTextColor() const
{
    return transcribedText ? Palette::textPrimary() : Palette::textTertiary();
}

double ClassicRecordingWindowPresentation::barsLevel() const
{
    // Outside recording the level is ignored and the bars rest at a fixed height.
    if (phase != RecordingWindowPhase::recording)
        return 0.18;
    // Has to come before the max: comparisons with NaN are false, so std::max would hand the NaN
    // back.
    if (std::isnan(feedback.level))
        return 0.12;
    // 0.05 is raised to 0.12 and 0.5 stays as it is; there is no upper limit here.
    return std::max(feedback.level, 0.12);
}

// A level of 0 reads as 60 below, 0.5 gives 21 and so 39, and 1 gives 42 and so 18. The minus sign
// is put in front as a character of its own, so the number after it must not be negative.
QString ClassicRecordingWindowPresentation::audioLevelText(double level)
{
    // A level that is not a finite number reads as silence.
    const double product = std::isfinite(level) ? std::clamp(level * 42, -1e9, 1e9) : 0;
    // The clamp above keeps the product well within long long, as the result of llround is
    // unspecified for values out of range.
    const long long rounded = std::llround(product);
    // Loud levels stop at zero: a level of 2 gives 84, and 60 - 84 is raised to 0.
    const long long value = std::max<long long>(60 - rounded, 0);
    return QChar(0x2212) + QString::number(value) + QStringLiteral(" dB");
}

QString ClassicRecordingWindowPresentation::audioLevelText() const
{
    return audioLevelText(feedback.level);
}

// The elapsed time is spoken only during recording. The way of delivery is added only after a
// text, so "Hello" with the way "Pasted" ends in "complete: Hello", a dash and "Pasted".
QString ClassicRecordingWindowPresentation::accessibilityLabel() const
{
    switch (phase) {
    case RecordingWindowPhase::ready:
        return QStringLiteral("Recording window, ready");
    case RecordingWindowPhase::recording:
        return QStringLiteral("Recording window, recording in progress, elapsed ") +
               feedback.elapsedDisplayString();
    case RecordingWindowPhase::transcribing:
        break;
    }
    if (!transcribedText)
        return QStringLiteral("Recording window, transcribing");
    QString label = QStringLiteral("Recording window, transcription complete: ") + *transcribedText;
    // Where the text went is part of what the window says.
    if (deliveryWay && !deliveryWay->isEmpty())
        label += QStringLiteral(" \u2014 ") + *deliveryWay;
    return label;
}

} // namespace rezuror
