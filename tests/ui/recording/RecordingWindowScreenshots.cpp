// Draws every look of the recording windows into PNG files, for a person to look at:
//   recording_window_screenshots <folder>
// Each file holds the real widgets, rendered off screen at the size the presenter gives
// them, over a grey desk so that the rounded and translucent edges show.
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "ui/recording/ClassicRecordingResultLayout.h"
#include "ui/recording/LiveRecordingFeedbackView.h"
#include "ui/recording/RecordingWindowGeometry.h"
#include "ui/recording/RecordingWindowOverlayView.h"
#include "ui/recording/RecordingWindowOverlayViewModel.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cstdio>

namespace {

using namespace rezuror;

// Renders one widget into a PNG, with 20 pixels of desk on each side, and prints the path of the
// file.
void save(QWidget& widget, QSize size, const QString& folder, const QString& name)
{
    widget.resize(size);
    // Style and layout have to be settled before drawing. Polishing applies the style, and showing
    // the widget and then running the event loop once delivers the pending resize and layout
    // events, which would otherwise be missing from the picture.
    widget.ensurePolished();
    widget.show();
    QCoreApplication::processEvents();
    QImage image(size + QSize(40, 40), QImage::Format_ARGB32);
    image.fill(QColor(200, 200, 205));
    QPainter painter(&image);
    // Leaving out the window background flag keeps the widget's own backdrop from being filled in,
    // so the grey shows through wherever the widget paints nothing or paints translucently.
    widget.render(&painter, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
    // The painter has to let go of the image before the image is saved.
    painter.end();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    image.save(path);
    std::printf("%s\n", qPrintable(path));
    widget.hide();
}

// The name serves as the file name, and its beginning also decides how the height is found in
// main.
struct Shot {
    QString name;
    RecordingWindowStyle style;
    RecordingWindowPhase phase;
    RecordingLiveFeedbackState feedback;
    RecordingWindowContent content;
};

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform while QApplication is being built, so this must come first. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is built, because Qt takes its own options out of argc and argv.
    // What is left is the program's own argument.
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_window_screenshots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // Declared outside the loop, since each view is given a pointer to it and it must outlive
    // them.
    platform::InMemoryPasteboard pasteboard;

    using Style = RecordingWindowStyle;
    using Phase = RecordingWindowPhase;
    using Status = LiveTranslationWindowSegmentStatus;
    // The text goes through displayText here, so the soft breaks are already in it when it is
    // measured and drawn. The token has 52 letters and gets breaks after the 24th and 48th.
    const QString longResult = ClassicRecordingResultLayout::displayText(QStringLiteral(
        "This is a longer result that runs over several lines so that the panel grows "
        "with it. It keeps going with more words, and a very long unbroken token "
        "like abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz shows the soft breaks."));
    std::vector<TranscriptSegment> meeting;
    const char* ids[] = {"speaker_1", "speaker_2", "participant_number_seven", "UNKNOWN_SYSTEM"};
    // Nine segments are one more than the meeting window shows. Indexes 0, 3 and 6 come from the
    // microphone, where the speaker id does not matter. Indexes 1, 2, 4 and 7 carry the four
    // different ids on system audio, so each kind of label can be seen.
    for (int index = 0; index < 9; ++index) {
        TranscriptSegment segment;
        segment.id = QUuid::createUuid();
        segment.source =
            index % 3 == 0 ? TranscriptAudioSource::microphone : TranscriptAudioSource::system;
        segment.speakerID = QString::fromLatin1(ids[index % 4]);
        segment.text =
            QStringLiteral(
                "Segment %1 of the meeting, with a sentence that wraps onto a second line.")
                .arg(index + 1);
        meeting.push_back(segment);
    }
    const std::vector<LiveTranslationWindowSegment> translation = {
        {QStringLiteral("a"), QStringLiteral("안녕하세요, 오늘 회의를 시작하겠습니다."),
         QStringLiteral("Hello, let's start today's meeting."), Status::translated},
        {QStringLiteral("b"), QStringLiteral("예산 문제를 먼저 이야기해요."), std::nullopt,
         Status::failed},
        {QStringLiteral("c"), QStringLiteral("다음 주까지"), QStringLiteral("By next"),
         Status::translating},
        {QStringLiteral("d"), QStringLiteral("그리고"), std::nullopt, Status::interim}};

    const std::vector<Shot> shots = {
        {"classic-ready", Style::classic, Phase::ready, {}, RecordingWindowContent::dictation({})},
        {"classic-recording",
         Style::classic,
         Phase::recording,
         {true, 75.9, 0.42},
         RecordingWindowContent::dictation({})},
        {"classic-recording-live-draft",
         Style::classic,
         Phase::recording,
         {true, 12, 0.7},
         RecordingWindowContent::dictation(
             QStringLiteral("so this is what I am saying right now"))},
        {"classic-transcribing",
         Style::classic,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation({})},
        {"classic-result",
         Style::classic,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation(QStringLiteral("Meet me at noon."))},
        {"classic-result-long",
         Style::classic,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation(longResult)},
        {"meeting-recording",
         Style::classic,
         Phase::recording,
         {true, 754, 0.3},
         RecordingWindowContent::meeting(meeting)},
        {"meeting-waiting",
         Style::classic,
         Phase::recording,
         {true, 4, 0},
         RecordingWindowContent::meeting({})},
        {"meeting-summarizing",
         Style::classic,
         Phase::transcribing,
         {true, 754, 0},
         RecordingWindowContent::meeting(meeting)},
        {"translation-rows",
         Style::classic,
         Phase::recording,
         {true, 95, 0.2},
         RecordingWindowContent::translation(translation, std::nullopt, std::nullopt)},
        {"translation-empty",
         Style::classic,
         Phase::recording,
         {true, 2, 0},
         RecordingWindowContent::translation({}, std::nullopt, std::nullopt)},
        {"mini-recording",
         Style::mini,
         Phase::recording,
         {true, 75.9, 0.5},
         RecordingWindowContent::dictation({})},
        {"mini-recording-text",
         Style::mini,
         Phase::recording,
         {true, 8, 0.5},
         RecordingWindowContent::dictation(QStringLiteral("and then we went to the market"))},
        {"mini-pasted",
         Style::mini,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation(QStringLiteral("one two three"))},
        {"mini-transcribing",
         Style::mini,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation({})},
    };
    // A fresh model and view for each shot keep one look from leaking into the next. The view is
    // declared after the model it refers to, so it is destroyed first.
    for (const Shot& shot : shots) {
        RecordingWindowOverlayViewModel model;
        RecordingWindowOverlayView view(model, &pasteboard);
        model.onStopRequested = [] {
        };
        model.onCloseRequested = [] {
        };
        model.onMeetingWindowToggleRequested = [] {
        };
        // The view exists before the model is filled, so what is drawn depends on the view taking
        // up these values from the model.
        model.setStyle(shot.style);
        model.setPhase(shot.phase);
        model.setFeedback(shot.feedback);
        model.setContent(shot.content);
        QSize size =
            RecordingWindowGeometry::panelSize(shot.style, shot.phase, shot.content, 15).toSize();
        // This covers both the short and the long result, whose panels grow with their text
        // between 286 and 392. A shot whose name begins this way must hold a dictation, as
        // std::get throws for any other content.
        if (shot.name.startsWith(QStringLiteral("classic-result")))
            size.setHeight(static_cast<int>(ClassicRecordingResultLayout::panelHeight(
                std::get<RecordingWindowContent::Dictation>(shot.content.value)
                    .transcribedText.value_or(QString()))));
        save(view, size, folder, shot.name);
    }
    LiveRecordingFeedbackView tray({true, 75.9, 0.42}, 12);
    // The size hint is widened to at least 220 by 60, each side on its own, and a larger hint is
    // kept.
    save(tray, tray.sizeHint().expandedTo(QSize(220, 60)), folder,
         QStringLiteral("tray-recording-block"));
    return 0;
}
