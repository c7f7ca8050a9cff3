#pragma once

#include "models/DictationModelOption.h"
#include "models/DownloadedModelRecord.h"
#include "models/ModelDownloadState.h"
#include "models/TranscriptionModelSelection.h"
#include "transcription/DictationInferenceBackend.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace rezuror {

class DictationMenuController;
class LiveUpdateThrottle;

// The "Local Models" sheet: the downloaded and the other catalogue models, the running
// download with its speed and time left, download, retry, re-download, delete and cancel,
// and the "Advanced" facts (backend, memory, storage, unloading when idle). Everything it
// shows is the controller's published state and every action one controller call; its own
// state is only whether "Advanced" is open.
class ModelDownloadSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ModelDownloadSettingsView(DictationMenuController& controller,
                                       QWidget* parent = nullptr);
    ~ModelDownloadSettingsView() override;

    // The close button: the presenting sheet closes itself here.
    std::function<void()> onDismiss;

    bool isAdvancedExpanded() const { return isAdvancedExpanded_; }
    void setAdvancedExpanded(bool expanded);

    // "~75 MB · Good quality · Fastest".
    static QString detailsLine(const DictationModelOption& model);
    // Which mode uses a downloaded model: "Used by Dictation and Meeting", "Used by
    // Dictation", "Used by Meeting", or none. Only an offline selection whose trimmed id is
    // the model's counts.
    static std::optional<QString> usageTag(const QString& modelID,
                                           const TranscriptionModelSelection& dictation,
                                           const TranscriptionModelSelection& meeting);
    // "Corrupt", "Needs re-download", or none for a healthy or unknown model.
    static std::optional<QString> healthBadge(std::optional<DownloadedModelHealth> health);
    // The action of an available row: "Retry" after its failure, "Download" without a
    // record, "Re-download" with one.
    static QString availableActionTitle(const ModelDownloadState& state, const QString& modelID);
    // Total size of the model files, as a file size.
    static QString storageDescription(const std::vector<DownloadedModelRecord>& records);
    // "Idle memory (model excluded): 12 MB / target 100 MB"; "Unavailable" without a figure.
    static QString idleMemoryLine(std::optional<std::uint64_t> bytes);
    static QString peakMemoryLine(std::optional<std::uint64_t> bytes);
    // "Downloading Whisper Tiny".
    static QString downloadTitle(const ModelDownloadState& state);

private:
    // Everything the sheet shows, so that a change of anything but the running download's
    // progress redraws at once and progress alone at the throttle's pace.
    struct Shown {
        ModelDownloadState state;
        TranscriptionModelSelection dictation = TranscriptionModelSelection::offline({});
        TranscriptionModelSelection meeting = TranscriptionModelSelection::offline({});
        bool blockedByMissingModel = false;
        DictationInferenceBackend backend = DictationInferenceBackend::cpuFallback;
        std::optional<QString> backendWarning;
        std::optional<std::uint64_t> idleMemory;
        std::optional<std::uint64_t> peakMemory;
        std::optional<QString> guardrailWarning;
        bool unloadWhenIdle = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown read() const;
    void follow();
    void apply();
    void rebuild();
    void refreshProgress();
    QWidget* makeActiveDownloadCard();
    QWidget* makeDownloadedRow(const DictationModelOption& model);
    QWidget* makeAvailableRow(const DictationModelOption& model);
    QWidget* makeAdvanced();

    DictationMenuController& controller_;
    bool isAdvancedExpanded_ = false;
    Shown shown_;
    Shown requested_;
    bool built_ = false;
    LiveUpdateThrottle* throttle_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    // The running download's widgets, updated in place while it reports progress.
    QProgressBar* cardProgress_ = nullptr;
    QLabel* cardTitle_ = nullptr;
    QLabel* cardDetail_ = nullptr;
    QProgressBar* rowProgress_ = nullptr;
};

} // namespace rezuror
