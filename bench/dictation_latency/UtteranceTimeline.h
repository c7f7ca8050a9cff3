#pragma once

#include "storage/ObservabilitySignalEvent.h"

#include <QUuid>

#include <optional>
#include <set>
#include <vector>

namespace rezuror::bench {

// One utterance's road from the key release to its text in the field, put together from the
// program's own signal log (its dictation stages, in milliseconds since the key went down,
// and the engine's time) and the moments the target window tells (on the same monotonic
// clock as the benchmark's key release).
//
// The stages between them, in the order the text travels:
//   stop       the program's release → the job handed to the scheduler (the recorder
//              stopped and its file taken over)
//   around     the job handed over → the text on the clipboard, less the engine's own time
//              (the queue, the samples handed to the engine, the clean-up of the text, the
//              history and the logs); the engine's own time is its inference alone
//     samples  of which: the recording's samples made ready for the engine
//   paste      the text on the clipboard → the insertion done (the target checked, the keys
//              sent)
//   outside    what the log does not see, in two parts when the target window tells its
//              own times:
//     keys     the two key trips through the X server: the release reaching the program,
//              and the paste keys from the insertion's end to the target window
//     fetch    the paste keys in the target → its text changed: the target asking the
//              program for the clipboard's data and the program answering
// Their sum is the overhead: the time to the text in the field less the engine's.
//   seen       the text changed → the benchmark saw it: the benchmark's own polling, which
//              no user waits for, so it is shown beside the overhead and not counted in it
struct UtteranceTimeline {
    // The benchmark's key release → it saw the text in the field.
    double felt = 0;
    std::optional<double> engine;
    std::optional<double> samples;
    std::optional<double> keyDownToFirstAudio;
    std::optional<double> release;
    std::optional<double> committed;
    std::optional<double> clipboardWritten;
    std::optional<double> insertionCompleted;
    // Told by the target window, in ms after the benchmark's key release.
    std::optional<double> pasteKeyInTarget;
    std::optional<double> targetTextChanged;

    // From the events logged since `before` (their ids), for the utterance whose key went
    // down first among them.
    static UtteranceTimeline from(const std::vector<ObservabilitySignalEvent>& events,
                                  const std::set<QUuid>& before, double felt);

    // Whether every stage the figures below need has been logged.
    bool isComplete() const;

    // The key release → the text in the field: the target's own moment when it told one,
    // else what the benchmark saw.
    double inField() const;
    std::optional<double> overhead() const;
    std::optional<double> stop() const;
    std::optional<double> around() const;
    std::optional<double> samplesReady() const { return samples; }
    std::optional<double> paste() const;
    std::optional<double> outside() const;
    std::optional<double> keys() const;
    std::optional<double> fetch() const;
    std::optional<double> seen() const;
};

// The stages by name, for tables: each reads its figure of a timeline.
struct TimelineStage {
    const char* name;
    std::optional<double> (UtteranceTimeline::*figure)() const;

    static const std::vector<TimelineStage>& all();
};

} // namespace rezuror::bench
