// The Support panel's diagnostics block: the export through the program's own save dialog
// (the report taken when the file is chosen, written whole, the outcome under the buttons),
// the proposed file name, and the developer-only buttons.
#include "ui/SupportDiagnosticsView.h"

#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>

#include <sys/stat.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Ends without a line break, and the tests compare whole files with it, so an added newline or a
// cut end would fail them.
const QString report =
    QStringLiteral("rezuror Diagnostics\nGenerated: now\n\nStatus\n- UX phase: ready");

// Holds the temporary folder for exported files and one counter per action, so a test can tell
// which callbacks the view ran and how often.
class SupportDiagnosticsViewTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // The callbacks capture the fixture and count in its members, so a view must not outlive the
    // test. The tests keep theirs in local variables, which go before the fixture does.
    std::unique_ptr<SupportDiagnosticsView> makeView(bool developer = false)
    {
        return std::make_unique<SupportDiagnosticsView>(
            SupportDiagnosticsView::Actions{[this] { ++copies; }, [this] { ++signalCopies; },
                                            [this] {
                                                // Counted separately from the text returned, because
                                                // when the report is built matters as much as what
                                                // it says.
                                                ++reportBuilds;
                                                return report;
                                            },
                                            [this] {
                                                ++observabilityOpens;
                                            }},
            developer);
    }

    // Presses "Export Diagnostics…" and returns the save dialog it opened.
    QFileDialog* pressExport(SupportDiagnosticsView& view)
    {
        view.exportDiagnosticsButton()->click();
        QFileDialog* dialog = nullptr;
        // A closed dialog is deleted later, by the event loop's next round.
        EXPECT_TRUE(test::waitUntil([&] {
            // Only a visible dialog counts: after an earlier one is rejected it may still be a
            // child of the view, and returning it would drive a closed dialog.
            for (QFileDialog* shown : view.findChildren<QFileDialog*>())
                if (shown->isVisible())
                    dialog = shown;
            return dialog != nullptr;
        }));
        // Null when no dialog appeared in time; the failure is already recorded, and callers check
        // before using it.
        return dialog;
    }

    // Chooses `path` in the dialog as the user would and waits for the outcome.
    QString exportTo(SupportDiagnosticsView& view, const QString& path)
    {
        QFileDialog* dialog = pressExport(view);
        if (!dialog)
            return {};
        // Used only to describe a timeout; the wait itself does not compare texts.
        const QString before = view.diagnosticsExportMessage();
        int changes = 0;
        // Connected before Save is pressed so that a change made during the click is counted too.
        // Counting the signal also works when the new message would read the same as the old one.
        QObject::connect(&view, &SupportDiagnosticsView::diagnosticsExportMessageChanged,
                         [&changes] { ++changes; });
        // Replacing a file is asked about first; the user said yes.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path);
        // Presses the real Save button among the dialog's own widgets, so accepting takes the same
        // path as a user's click.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        EXPECT_NE(buttons, nullptr);
        if (!buttons || !buttons->button(QDialogButtonBox::Save))
            return {};
        buttons->button(QDialogButtonBox::Save)->click();
        EXPECT_TRUE(test::waitUntil([&] { return changes > 0; }, 20s)) << before.toStdString();
        return view.diagnosticsExportMessage();
    }

    test::TemporaryHome home;
    int copies = 0;
    int signalCopies = 0;
    int reportBuilds = 0;
    int observabilityOpens = 0;
};

TEST_F(SupportDiagnosticsViewTest, ExportWritesTheReportTakenWhenTheFileIsChosen)
{
    auto view = makeView();
    EXPECT_EQ(view->exportDiagnosticsButton()->text(), QStringLiteral("Export Diagnostics\u2026"));
    EXPECT_TRUE(view->diagnosticsExportMessage().isEmpty());

    // The first dialog is only inspected and then rejected. Its press must build no report, which
    // is why the count is still 1 after the second press has saved one.
    QFileDialog* dialog = pressExport(*view);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export rezuror Diagnostics"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_TRUE(QFileInfo(dialog->selectedFiles().front())
                    .fileName()
                    .startsWith(QStringLiteral("rezuror-diagnostics-")));
    EXPECT_EQ(reportBuilds, 0) << "the report is built only once a file is chosen";
    dialog->reject();

    const QString path = QDir(home.path()).filePath(QStringLiteral("support report.txt"));
    EXPECT_EQ(exportTo(*view, path), QStringLiteral("Saved to support report.txt"));
    EXPECT_EQ(reportBuilds, 1);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), report);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits that stat puts in the same field. What remains, 0600, lets
    // the owner read and write and gives nobody else access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Nothing but the report is left in the folder: the temporary file was renamed.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*report*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("support report.txt")});
}

TEST_F(SupportDiagnosticsViewTest, AFailedWriteSaysSoUntilALaterExportSucceeds)
{
    auto view = makeView();
    // The chosen folder is gone by the time the report is written.
    const QString gone = QDir(home.path()).filePath(QStringLiteral("removed folder"));
    // The folder is never created, so the write has nowhere to go. The check after it makes sure
    // the export did not create the folder itself.
    EXPECT_EQ(exportTo(*view, QDir(gone).filePath(QStringLiteral("report.txt"))),
              QStringLiteral("Export failed. Try another location."));
    EXPECT_FALSE(QFileInfo::exists(gone));

    // A cancelled dialog leaves the last outcome.
    QFileDialog* dialog = pressExport(*view);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    // Gives the view a chance to handle whatever the rejection queued before the message is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->diagnosticsExportMessage(),
              QStringLiteral("Export failed. Try another location."));

    const QString path = QDir(home.path()).filePath(QStringLiteral("second.txt"));
    // A later success has to replace the failure text, on the same view that showed it.
    EXPECT_EQ(exportTo(*view, path), QStringLiteral("Saved to second.txt"));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(SupportDiagnosticsViewTest, ExportOverAnExistingFileReplacesItWhole)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("old.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Far longer than the report, so writing over the start of the old file without shortening
        // it would leave a tail of x's and fail the comparison.
        old.write(QByteArray(10000, 'x'));
    }
    auto view = makeView();
    EXPECT_EQ(exportTo(*view, path), QStringLiteral("Saved to old.txt"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), report);
}

TEST_F(SupportDiagnosticsViewTest, SuggestedNameIsTheLocalTimeWithoutSeparatorsInTheTime)
{
    // The clock is read on both sides of the call with a second to spare, so a second that turns
    // over in between does not fail the test.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString name = SupportDiagnosticsView::suggestedDiagnosticsFilename();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // The date keeps its dashes while the time is six digits in a row, as in 2024-05-06-070809.
    // The anchors reject anything before or after the name.
    const auto match =
        QRegularExpression(
            QStringLiteral("^rezuror-diagnostics-(\\d{4}-\\d{2}-\\d{2}-\\d{6})\\.txt$"))
            .match(name);
    ASSERT_TRUE(match.hasMatch()) << name.toStdString();
    const QDateTime stamped =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
    // The pattern checks digits only; parsing also rejects impossible values such as month 13.
    ASSERT_TRUE(stamped.isValid());
    // The name holds whole seconds, so the lower bound loses its milliseconds too. With the clock
    // at 12:00:01.700 the stamp reads 12:00:01, between 12:00:00.000 and about 12:00:02.700.
    EXPECT_GE(stamped, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamped, after);
}

// One channel's expectation. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores; the buttons are listed in the order they are expected.
struct DeveloperCase {
    const char* name;
    bool developer;
    QStringList buttons;
};

// Adds the parameter to the fixture above, so makeView and the counters serve these tests as well.
class SupportDiagnosticsButtonsTest : public SupportDiagnosticsViewTest,
                                      public testing::WithParamInterface<DeveloperCase> {};

TEST_P(SupportDiagnosticsButtonsTest, TheRowHoldsTheButtonsOfTheChannel)
{
    auto view = makeView(GetParam().developer);
    QStringList titles;
    // No export dialog is open here, so the buttons found are the view's own. Comparing the whole
    // list catches a missing, an extra or a misplaced one.
    for (const QPushButton* button : view->findChildren<QPushButton*>())
        titles << button->text();
    EXPECT_EQ(titles, GetParam().buttons);

    view->copyDiagnosticsButton()->click();
    EXPECT_EQ(copies, 1);
    // The released row has no signal or observability button to press, as the list compared above
    // shows.
    if (!GetParam().developer)
        return;
    view->copySignalsButton()->click();
    view->observabilitySettingsButton()->click();
    EXPECT_EQ(signalCopies, 1);
    EXPECT_EQ(observabilityOpens, 1);
}

// The last argument names each run after its case, for example ".../Released" in place of ".../0".
INSTANTIATE_TEST_SUITE_P(
    Channels, SupportDiagnosticsButtonsTest,
    testing::Values(DeveloperCase{"Released",
                                  false,
                                  {QStringLiteral("Copy Diagnostics"),
                                   QStringLiteral("Export Diagnostics\u2026")}},
                    DeveloperCase{"Development",
                                  true,
                                  {QStringLiteral("Copy Diagnostics"),
                                   QStringLiteral("Export Diagnostics\u2026"),
                                   QStringLiteral("Copy Signal CSV"),
                                   QStringLiteral("Observability Settings")}}),
    [](const testing::TestParamInfo<DeveloperCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
