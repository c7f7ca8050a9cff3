/*
 * Turns a list of logged signal events into one utterance's timings and derives the latency
 * figures from them. The first pass picks the utterance, the second fills the optional fields, and
 * the figure methods then only subtract. Log stages count from the key press while the target
 * window's moments count from the key release, so the two are combined only as spans. An absent
 * input makes the figures that need it absent, not zero.
 */
#include "UtteranceTimeline.h"

namespace rezuror::bench {

namespace {

std::optional<double> difference(const std::optional<double>& later,
                                 const std::optional<double>& earlier)
{
    if (!later || !earlier)
        return std::nullopt;
    return *later - *earlier;
}

} // namespace

UtteranceTimeline UtteranceTimeline::from(const std::vector<ObservabilitySignalEvent>& events,
                                          const std::set<QUuid>& before, double felt)
{
    UtteranceTimeline timeline;
    timeline.felt = felt;
    std::optional<QUuid> utterance;
    // List order decides which key press is first; the elapsed times are not compared.
    for (const auto& event : events) {
        if (!before.contains(event.id) && event.kind == ObservabilitySignalKind::dictationStage &&
            event.dictationStage == DictationStage::hotkeyDown && event.dictationUtteranceID) {
            utterance = event.dictationUtteranceID;
            break;
        }
    }
    for (const auto& event : events) {
        if (before.contains(event.id))
            continue;
        if (event.kind == ObservabilitySignalKind::localTranscription) {
            // The engine's own time is its inference; getting the samples to it (reading a
            // recording, resampling it) is the program's.
            if (const auto inference = event.localTranscriptionInferenceLatencyMilliseconds)
                timeline.engine = static_cast<double>(*inference);
            else if (event.localTranscriptionLatencyMilliseconds)
                timeline.engine =
                    static_cast<double>(*event.localTranscriptionLatencyMilliseconds);
            if (event.localTranscriptionConversionLatencyMilliseconds)
                timeline.samples =
                    static_cast<double>(*event.localTranscriptionConversionLatencyMilliseconds);
            continue;
        }
        // With an utterance chosen, a stage without an id is skipped too, because an empty
        // optional differs from a set one. With none chosen, stages pass whatever their id. A
        // stage logged twice keeps its last time.
        if (event.kind != ObservabilitySignalKind::dictationStage || !event.dictationStage ||
            !event.dictationMonotonicElapsedMilliseconds ||
            (utterance && event.dictationUtteranceID != utterance))
            continue;
        const double at = static_cast<double>(*event.dictationMonotonicElapsedMilliseconds);
        switch (*event.dictationStage) {
        case DictationStage::firstAudio:
            timeline.keyDownToFirstAudio = at;
            break;
        case DictationStage::release:
            timeline.release = at;
            break;
        case DictationStage::schedulerCommitted:
            timeline.committed = at;
            break;
        case DictationStage::clipboardWritten:
            timeline.clipboardWritten = at;
            break;
        case DictationStage::insertionCompleted:
            timeline.insertionCompleted = at;
            break;
        default:
            break;
        }
    }
    return timeline;
}

bool UtteranceTimeline::isComplete() const
{
    // The sample time and the target's two moments are not required: inField() falls back to felt
    // without them.
    return engine && keyDownToFirstAudio && release && committed && clipboardWritten &&
           insertionCompleted;
}

double UtteranceTimeline::inField() const
{
    return targetTextChanged.value_or(felt);
}

std::optional<double> UtteranceTimeline::overhead() const
{
    if (!engine)
        return std::nullopt;
    // With the text in the field at 340 ms and an engine time of 250 ms, the overhead is 90 ms.
    return inField() - *engine;
}

std::optional<double> UtteranceTimeline::stop() const
{
    return difference(committed, release);
}

std::optional<double> UtteranceTimeline::around() const
{
    const auto span = difference(clipboardWritten, committed);
    if (!span || !engine)
        return std::nullopt;
    // Committed at 2010, on the clipboard at 2300, engine 250: 290 - 250 leaves 40 ms.
    return *span - *engine;
}

std::optional<double> UtteranceTimeline::paste() const
{
    return difference(insertionCompleted, clipboardWritten);
}

std::optional<double> UtteranceTimeline::outside() const
{
    const auto logged = difference(insertionCompleted, release);
    if (!logged)
        return std::nullopt;
    // Subtracting a span cancels the key-press origin: release at 2000 and insertion at 2320 give
    // 320, and 340 - 320 leaves 20 ms. When the target told both its moments, this equals keys()
    // plus fetch().
    return inField() - *logged;
}

std::optional<double> UtteranceTimeline::keys() const
{
    const auto logged = difference(insertionCompleted, release);
    if (!logged || !pasteKeyInTarget)
        return std::nullopt;
    return *pasteKeyInTarget - *logged;
}

std::optional<double> UtteranceTimeline::fetch() const
{
    return difference(targetTextChanged, pasteKeyInTarget);
}

std::optional<double> UtteranceTimeline::seen() const
{
    // Without the target's own moment inField() is felt itself, so there is no polling delay to
    // tell apart.
    if (!targetTextChanged)
        return std::nullopt;
    return felt - *targetTextChanged;
}

const std::vector<TimelineStage>& TimelineStage::all()
{
    // Rows overlap, so a column must not be summed: samples lies within around, keys and fetch
    // within outside.
    static const std::vector<TimelineStage> stages = {
        {"stop", &UtteranceTimeline::stop},   {"around", &UtteranceTimeline::around},
        {"samples", &UtteranceTimeline::samplesReady},
        {"paste", &UtteranceTimeline::paste}, {"outside", &UtteranceTimeline::outside},
        {"keys", &UtteranceTimeline::keys},   {"fetch", &UtteranceTimeline::fetch},
        {"seen", &UtteranceTimeline::seen},   {"overhead", &UtteranceTimeline::overhead},
    };
    return stages;
}

} // namespace rezuror::bench
