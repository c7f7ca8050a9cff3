#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

// Where the audio code's console lines go: plain lines starting "[rezuror] ". Capture start
// lines are printed only when debug logs are on; retention lines always.
struct AudioDiagnostics {
    bool debugAudioLogsEnabled = false;
    // Receives every printed line; standard error when empty.
    std::function<void(const QString&)> printer;

    // True exactly when REZUROR_DEBUG_AUDIO holds "1".
    static bool debugAudioLogsEnabledFor(const std::optional<QByteArray>& environmentValue);
    // The process's switch, read from the environment once, printing to standard error.
    static const AudioDiagnostics& processDefault();

    void print(const QString& line) const;
    void debugPrint(const QString& line) const;
};

} // namespace rezuror
