#include "ui/SupportDiagnosticsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {

SupportDiagnosticsView::SupportDiagnosticsView(Actions actions, bool developerDiagnosticsEnabled,
                                               QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Section captions show upper-cased.
    auto* caption = new QLabel(QStringLiteral("Diagnostics").toUpper());
    layout->addWidget(caption);
    auto* explanation = new QLabel(
        QStringLiteral("Export a report without including transcript text or API keys."));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    copyDiagnostics_ = new QPushButton(QStringLiteral("Copy Diagnostics"));
    connect(copyDiagnostics_, &QPushButton::clicked, this, [copy = actions.copyDiagnostics] {
        if (copy)
            copy();
    });
    buttons->addWidget(copyDiagnostics_);
    if (developerDiagnosticsEnabled) {
        copySignals_ = new QPushButton(QStringLiteral("Copy Signal CSV"));
        connect(copySignals_, &QPushButton::clicked, this,
                [copy = actions.copyObservabilitySignalsCSV] {
                    if (copy)
                        copy();
                });
        buttons->addWidget(copySignals_);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

} // namespace rezuror
