#include "ui/SupportDiagnosticsView.h"

#include "platform/foundation/PrivateFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>

namespace rezuror {

namespace {

QPushButton* addButton(QHBoxLayout* row, const QString& title, const std::function<void()>& action)
{
    auto* button = new QPushButton(title);
    QObject::connect(button, &QPushButton::clicked, button, [action] {
        if (action)
            action();
    });
    row->addWidget(button);
    return button;
}

// Where the save dialog opens: the user's documents folder when there is one.
QString exportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

SupportDiagnosticsView::SupportDiagnosticsView(Actions actions, bool developerDiagnosticsEnabled,
                                               QWidget* parent)
    : QWidget(parent), actions_(std::move(actions))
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
    copyDiagnostics_ =
        addButton(buttons, QStringLiteral("Copy Diagnostics"), actions_.copyDiagnostics);
    exportDiagnostics_ = addButton(buttons, QStringLiteral("Export Diagnostics\u2026"),
                                   [this] { exportDiagnosticsReport(); });
    exportDiagnostics_->setDefault(true);
    if (developerDiagnosticsEnabled) {
        copySignals_ = addButton(buttons, QStringLiteral("Copy Signal CSV"),
                                 actions_.copyObservabilitySignalsCSV);
        observabilitySettings_ = addButton(buttons, QStringLiteral("Observability Settings"),
                                           actions_.openObservabilitySettings);
    }
    buttons->addStretch(1);
    // The export's outcome sits closer under the buttons than the blocks above.
    auto* outcome = new QVBoxLayout;
    outcome->setSpacing(4);
    outcome->addLayout(buttons);
    exportMessage_ = new QLabel;
    exportMessage_->setObjectName(QStringLiteral("diagnosticsExportMessage"));
    exportMessage_->setWordWrap(true);
    exportMessage_->hide();
    outcome->addWidget(exportMessage_);
    layout->addLayout(outcome);
}

QString SupportDiagnosticsView::suggestedDiagnosticsFilename()
{
    return QStringLiteral("rezuror-diagnostics-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".txt");
}

void SupportDiagnosticsView::exportDiagnosticsReport()
{
    auto* dialog =
        new QFileDialog(this, QStringLiteral("Export rezuror Diagnostics"), exportFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Plain text (*.txt)"));
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    // The name is timed when the dialog is prepared, not when the file is written.
    dialog->selectFile(suggestedDiagnosticsFilename());
    // A cancelled dialog, or one that gives no file, changes nothing.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (path.isEmpty())
            return;
        // The report is the state at the moment the user chose the file.
        writeReport(path, actions_.diagnosticsReport ? actions_.diagnosticsReport() : QString());
    });
    dialog->open();
}

void SupportDiagnosticsView::writeReport(const QString& path, const QString& report)
{
    // Off the GUI thread; the outcome comes back to it. A second export may overlap: the
    // write that ends last decides the message.
    QPointer<SupportDiagnosticsView> self(this);
    QThreadPool::globalInstance()->start([self, path, bytes = report.toUtf8()] {
        const bool written = platform::writeFileAtomically(path, bytes).has_value();
        const QString message = written ? QStringLiteral("Saved to ") + QFileInfo(path).fileName()
                                        : QStringLiteral("Export failed. Try another location.");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, message] {
                if (self)
                    self->setDiagnosticsExportMessage(message);
            },
            Qt::QueuedConnection);
    });
}

QString SupportDiagnosticsView::diagnosticsExportMessage() const
{
    return exportMessage_->isHidden() ? QString() : exportMessage_->text();
}

void SupportDiagnosticsView::setDiagnosticsExportMessage(const QString& message)
{
    exportMessage_->setText(message);
    // A screen reader reads the outcome by its name.
    exportMessage_->setAccessibleName(message);
    exportMessage_->show();
    emit diagnosticsExportMessageChanged();
}

} // namespace rezuror
