#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;

// The developer pane of the "Observability" settings section: the switches that keep debug
// artifacts and recorded audio on disk, the captured signals with their copy actions, the
// live microphone routing report, and the median latency of recent offline dictations
// against its target. It keeps no state: every value is read from the controller, again
// whenever the controller announces a change.
class ObservabilitySettingsPane final : public QWidget {
    Q_OBJECT
public:
    explicit ObservabilitySettingsPane(DictationMenuController& menuController,
                                       QWidget* parent = nullptr);

    static constexpr int requiredSampleCount = 30;
    static constexpr int targetP50LatencyMilliseconds = 2500;
    static constexpr int shownMicrophoneEvents = 5;
    static constexpr int copiedMicrophoneEvents = 8;

    // "2.50s" from one second up, "999ms" below it; a negative value is 0ms.
    static QString formattedLatency(qint64 milliseconds);

private:
    void makeRetentionCard(QVBoxLayout* column);
    void makeSignalsCard(QVBoxLayout* column);
    void makeMicrophoneCard(QVBoxLayout* column);
    void makeOfflineLatencyCard(QVBoxLayout* column);
    void render();

    DictationMenuController& menuController_;
    QCheckBox* debugRetention_ = nullptr;
    QCheckBox* saveDictationAudio_ = nullptr;
    QCheckBox* saveMeetingAudio_ = nullptr;
    QLabel* signalsCaptured_ = nullptr;
    QPlainTextEdit* microphoneReport_ = nullptr;
    QLabel* latencyTarget_ = nullptr;
    QLabel* samplesCollected_ = nullptr;
    QLabel* latencyNeed_ = nullptr;
    QLabel* currentP50_ = nullptr;
    QLabel* latencyStatus_ = nullptr;
};

} // namespace rezuror
