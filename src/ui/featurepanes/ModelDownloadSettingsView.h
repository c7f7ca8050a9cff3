#pragma once

#include "models/DictationModelOption.h"
#include "models/DownloadedModelRecord.h"
#include "models/ModelDownloadState.h"
#include "models/TranscriptionModelSelection.h"
#include "transcription/DictationInferenceBackend.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;
class LiveUpdateThrottle;

// The "Local Models" sheet: the downloaded and the other catalogue models, the running
// download with its speed and time left, download, retry, re-download, delete (after a
// confirmation) and cancel, and the "Advanced" facts (backend, memory, storage, unloading
// when idle). Everything it shows is the controller's published state and every action one
// controller call; its own state is only whether "Advanced" is open and the open
// confirmation. Its widgets stay while the state changes and are refilled in place: a row is
// made when its model joins a list and goes, after the event, when it leaves it, so that
// neither the keyboard focus nor a screen reader's object is pulled away under the user.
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

    // The open question before a model is deleted, if any.
    QMessageBox* deleteConfirmation() const { return deleteConfirmation_; }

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
    // One model's row in the downloaded list.
    struct DownloadedRow {
        QWidget* row = nullptr;
        QWidget* divider = nullptr;
        QLabel* name = nullptr;
        QLabel* usage = nullptr;
        QLabel* health = nullptr;
        QLabel* details = nullptr;
        QPushButton* remove = nullptr;
    };
    // One model's row in the available list.
    struct AvailableRow {
        QWidget* row = nullptr;
        QWidget* divider = nullptr;
        QLabel* name = nullptr;
        QLabel* details = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* action = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* error = nullptr;
    };

    Shown read() const;
    void follow();
    void apply();
    void build();
    void refill();
    void refreshProgress();
    void refillActiveDownloadCard();
    void refillLists();
    void refillAdvanced();
    DownloadedRow makeDownloadedRow(const DictationModelOption& model);
    AvailableRow makeAvailableRow(const DictationModelOption& model);
    void refillDownloadedRow(DownloadedRow& row, const DictationModelOption& model);
    void refillAvailableRow(AvailableRow& row, const DictationModelOption& model);
    QPushButton* deleteButton(const DictationModelOption& model);
    void confirmDeletion(const QString& modelID);

    DictationMenuController& controller_;
    bool isAdvancedExpanded_ = false;
    Shown shown_;
    Shown requested_;
    bool built_ = false;
    LiveUpdateThrottle* throttle_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QMessageBox> deleteConfirmation_;

    QLabel* blockedNotice_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* cardTitle_ = nullptr;
    QProgressBar* cardProgress_ = nullptr;
    QLabel* cardDetail_ = nullptr;
    QPushButton* cardCancel_ = nullptr;
    QLabel* downloadedCaption_ = nullptr;
    QWidget* downloadedCard_ = nullptr;
    QVBoxLayout* downloadedRows_ = nullptr;
    QLabel* availableCaption_ = nullptr;
    QWidget* availableCard_ = nullptr;
    QVBoxLayout* availableRows_ = nullptr;
    QLabel* generalError_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advanced_ = nullptr;
    QLabel* backendLine_ = nullptr;
    QLabel* idleMemoryLine_ = nullptr;
    QLabel* peakMemoryLine_ = nullptr;
    QLabel* storageLine_ = nullptr;
    QLabel* backendWarning_ = nullptr;
    QLabel* guardrailWarning_ = nullptr;
    QCheckBox* unload_ = nullptr;
    // The rows by model id, in the order the lists show them.
    std::map<QString, DownloadedRow> downloadedRowsByID_;
    std::map<QString, AvailableRow> availableRowsByID_;
};

} // namespace rezuror
