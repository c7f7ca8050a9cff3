#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace rezuror {

// The diagnostics block of the Support panel: a caption, what the report leaves out, the
// buttons that put the report (and, for developers, the signal events as CSV) on the
// clipboard, and the export of the report to a text file the user picks. Only the export
// reports an outcome, under the buttons; the controller does the copying.
class SupportDiagnosticsView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> copyDiagnostics;
        std::function<void()> copyObservabilitySignalsCSV;
        // The report as the controller builds it at the moment of the call.
        std::function<QString()> diagnosticsReport;
        std::function<void()> openObservabilitySettings;
    };

    SupportDiagnosticsView(Actions actions, bool developerDiagnosticsEnabled,
                           QWidget* parent = nullptr);

    // Offers a save dialog and returns at once; a chosen file receives the report, written
    // off the GUI thread, and the message under the buttons says how that ended.
    void exportDiagnosticsReport();
    // "rezuror-diagnostics-<local date and time>.txt", the name the save dialog proposes.
    static QString suggestedDiagnosticsFilename();

    QPushButton* copyDiagnosticsButton() const { return copyDiagnostics_; }
    QPushButton* exportDiagnosticsButton() const { return exportDiagnostics_; }
    // None unless developer diagnostics are on.
    QPushButton* copySignalsButton() const { return copySignals_; }
    QPushButton* observabilitySettingsButton() const { return observabilitySettings_; }
    // The outcome of the last export; empty before the first one ends.
    QString diagnosticsExportMessage() const;

signals:
    void diagnosticsExportMessageChanged();

private:
    void writeReport(const QString& path, const QString& report);
    void setDiagnosticsExportMessage(const QString& message);

    Actions actions_;
    QPushButton* copyDiagnostics_ = nullptr;
    QPushButton* exportDiagnostics_ = nullptr;
    QPushButton* copySignals_ = nullptr;
    QPushButton* observabilitySettings_ = nullptr;
    QLabel* exportMessage_ = nullptr;
};

} // namespace rezuror
