#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace rezuror {

// The diagnostics block of the Support panel: a caption, what the report leaves out, and
// the buttons that put the report (and, for developers, the signal events as CSV) on the
// clipboard. It shows no confirmation of its own; the controller does the copying.
class SupportDiagnosticsView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> copyDiagnostics;
        std::function<void()> copyObservabilitySignalsCSV;
    };

    SupportDiagnosticsView(Actions actions, bool developerDiagnosticsEnabled,
                           QWidget* parent = nullptr);

    QPushButton* copyDiagnosticsButton() const { return copyDiagnostics_; }
    // None unless developer diagnostics are on.
    QPushButton* copySignalsButton() const { return copySignals_; }

private:
    QPushButton* copyDiagnostics_ = nullptr;
    QPushButton* copySignals_ = nullptr;
};

} // namespace rezuror
