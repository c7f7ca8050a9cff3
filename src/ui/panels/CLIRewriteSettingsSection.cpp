/*
 * Builds the controls for choosing a rewrite engine and keeps them in step with three pieces of
 * state: settings_, detected_ and status_. A selection or a typed change updates settings_, saves
 * it, resets status_ to Idle and calls refresh(), which brings the controls in line with that
 * state. Detection and probing run on a pool thread with copies of what they need; their results
 * return to the GUI thread, where they update the state and call refresh() again. The static
 * functions hold the rules for rows, test availability and unknown ids, and work without an
 * instance.
 */
#include "ui/panels/CLIRewriteSettingsSection.h"

#include "refinement/CLIAgentDetecting.h"
#include "refinement/CLIAgentProbeTester.h"
#include "refinement/CLIAgentSettingsStoring.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/panels/PanelParts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

namespace {

// These two ids share the selectedAgentID field with the ids of the known agents, so no entry of
// knownAgentOptions() may use them.
const QString none = QStringLiteral("none");
const QString custom = QStringLiteral("custom");

// Returns a copy of the first match, so the result stays valid when the list is replaced; nullopt
// means the agent was not detected.
std::optional<CLIAgentDetectedAgent>
detectedAgent(const std::vector<CLIAgentDetectedAgent>& detected, const QString& id)
{
    const auto found =
        std::find_if(detected.begin(), detected.end(),
                     [&](const CLIAgentDetectedAgent& agent) { return agent.id == id; });
    if (found == detected.end())
        return std::nullopt;
    return *found;
}

bool isKnownAgent(const QString& id)
{
    const auto& known = CLIRewriteSettingsSection::knownAgentOptions();
    return std::any_of(
        known.begin(), known.end(),
        [&](const CLIRewriteSettingsSection::KnownAgentOption& option) { return option.id == id; });
}

// Runs `work` on a worker thread and `done` with its result back on the GUI thread, unless
// `context` went in the meantime.
template <typename Result>
void offTheGUIThread(QObject* context, std::function<Result()> work,
                     std::function<void(Result)> done)
{
    // The worker carries this guarded pointer along but does not look at it; it is tested on the
    // GUI thread.
    QPointer<QObject> alive(context);
    QThreadPool::globalInstance()->start([alive, work = std::move(work), done = std::move(done)] {
        Result result = work();
        // Posted to the application object and not to the context, which may be destroyed while
        // the work runs. The queued call makes the lambda run in the thread of the application
        // object, the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, done, result = std::move(result)] {
                // Widgets are destroyed on this same thread, so the context cannot vanish between
                // the test and the start of the call.
                if (alive)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

const std::vector<CLIRewriteSettingsSection::KnownAgentOption>&
CLIRewriteSettingsSection::knownAgentOptions()
{
    // The ids are compared for equality with those the detector reports and with the stored
    // selection, so changing one here turns a stored choice of it into "none". The order is the
    // order of the rows.
    static const std::vector<KnownAgentOption> options{
        {QStringLiteral("claude"), QStringLiteral("Claude CLI")},
        {QStringLiteral("gemini"), QStringLiteral("Gemini CLI")},
        {QStringLiteral("codex"), QStringLiteral("Codex CLI")}};
    return options;
}

bool CLIRewriteSettingsSection::isCustomCommandPathConfigured(const CLIAgentSettings& settings)
{
    // A path of blanks counts as not configured, which also makes the custom row unavailable and
    // its test impossible.
    return !settings.customCommandPath.trimmed().isEmpty();
}

std::vector<CLIRewriteSettingsSection::EngineRow>
CLIRewriteSettingsSection::engineRows(const CLIAgentSettings& settings,
                                      const std::vector<CLIAgentDetectedAgent>& detected)
{
    std::vector<EngineRow> rows{
        {none, QStringLiteral("None"),
         QStringLiteral("Disable CLI rewrite and use raw transcript output."), true}};
    for (const KnownAgentOption& option : knownAgentOptions()) {
        const std::optional<CLIAgentDetectedAgent> agent = detectedAgent(detected, option.id);
        // An agent that was not found keeps its row, marked unavailable. That mark does not block
        // the choice: refresh() connects the click of every row.
        rows.push_back({option.id, option.displayName,
                        agent ? agent->executablePath : QStringLiteral("Not detected on PATH."),
                        agent.has_value()});
    }
    const bool configured = isCustomCommandPathConfigured(settings);
    rows.push_back(
        {custom, QStringLiteral("Custom command"),
         configured ? settings.customCommandPath
                    : QStringLiteral("Provide a custom executable path and optional arguments."),
         configured});
    return rows;
}

bool CLIRewriteSettingsSection::canTestSelectedAgent(
    const CLIAgentSettings& settings, const std::vector<CLIAgentDetectedAgent>& detected,
    const CLIAgentTestStatus& status)
{
    // A running test blocks the next one only while status_ is Testing. A change of engine or text
    // sets it back to Idle, so the button can become usable again before the old test has ended.
    if (std::holds_alternative<Testing>(status) || settings.selectedAgentID == none)
        return false;
    // The custom command is judged by its path alone and is not looked up among the detected
    // agents.
    if (settings.selectedAgentID == custom)
        return isCustomCommandPathConfigured(settings);
    // With "codex" selected and only "claude" detected this is false; it is also false for a known
    // agent until the first detection has reported, as the list is empty until then.
    return detectedAgent(detected, settings.selectedAgentID).has_value();
}

CLIAgentSettings CLIRewriteSettingsSection::recognised(CLIAgentSettings settings)
{
    // An id such as "other" becomes "none" in the returned copy. The store keeps the old id until
    // the next change, when the whole settings value is saved with "none" in it.
    if (settings.selectedAgentID != none && settings.selectedAgentID != custom &&
        !isKnownAgent(settings.selectedAgentID))
        settings.selectedAgentID = none;
    return settings;
}

// settings_ is loaded through store_, and members are initialised in the order of their
// declaration, so store_ has to stay declared before settings_.
CLIRewriteSettingsSection::CLIRewriteSettingsSection(
    CLIAgentSettingsStoring& store, std::shared_ptr<const CLIAgentDetecting> detector,
    std::shared_ptr<const CLIAgentProbeTesting> tester, QWidget* parent)
    : QWidget(parent), store_(store), detector_(std::move(detector)), tester_(std::move(tester)),
      settings_(recognised(store_.loadCLIAgentSettings()))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("CLI Rewrite Engine"));
    heading->setStyleSheet(
        QStringLiteral("font-weight: 600; color: %1;").arg(rgba(Palette::textPrimary())));
    column->addWidget(heading);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);

    modelField_ = new QWidget;
    auto* modelColumn = new QVBoxLayout(modelField_);
    modelColumn->setContentsMargins(0, 0, 0, 0);
    modelColumn->setSpacing(4);
    modelColumn->addWidget(panels::secondaryText(QStringLiteral("Model")));
    modelOverride_ = new QLineEdit(settings_.modelOverride);
    modelOverride_->setPlaceholderText(QStringLiteral("Default"));
    modelOverride_->setAccessibleName(QStringLiteral("Model"));
    modelOverride_->setFont(QFont(QStringLiteral("monospace")));
    modelColumn->addWidget(modelOverride_);
    column->addWidget(modelField_);
    // Connected after the field got its stored text, so filling it does not count as an edit and
    // saves nothing. The two custom command fields below follow the same order.
    connect(modelOverride_, &QLineEdit::textChanged, this,
            [this](const QString& text) { edit(&CLIAgentSettings::modelOverride, text); });

    // card() sets this pointer to the layout inside the card, so it must run before the first use
    // of customContent.
    QBoxLayout* customContent = nullptr;
    customCard_ = panels::card(customContent, 12);
    customContent->setSpacing(8);
    customPath_ = new QLineEdit(settings_.customCommandPath);
    customPath_->setPlaceholderText(
        QStringLiteral("Executable path (for example, /usr/local/bin/claude)"));
    customPath_->setAccessibleName(QStringLiteral("Executable path"));
    customContent->addWidget(customPath_);
    customArguments_ = new QLineEdit(settings_.customArguments);
    customArguments_->setPlaceholderText(QStringLiteral("Arguments (space-separated)"));
    customArguments_->setAccessibleName(QStringLiteral("Arguments"));
    customContent->addWidget(customArguments_);
    column->addWidget(customCard_);
    connect(customPath_, &QLineEdit::textChanged, this,
            [this](const QString& text) { edit(&CLIAgentSettings::customCommandPath, text); });
    connect(customArguments_, &QLineEdit::textChanged, this,
            [this](const QString& text) { edit(&CLIAgentSettings::customArguments, text); });

    auto* testRow = new QHBoxLayout;
    testRow->setSpacing(10);
    testButton_ = new QPushButton(QStringLiteral("Test Agent"));
    testButton_->setAutoDefault(false);
    testButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                       "padding: 4px 12px; } QPushButton:disabled { background: %2; }")
            .arg(rgba(Palette::accentBlue()), rgba(Palette::accentBlue(), 0.4)));
    testRow->addWidget(testButton_);
    testing_ = new QProgressBar;
    // Equal minimum and maximum make a QProgressBar show a busy indicator without a percentage, as
    // the length of a test is unknown.
    testing_->setRange(0, 0);
    testing_->setMaximumWidth(80);
    testing_->setMaximumHeight(8);
    testing_->setTextVisible(false);
    testing_->setAccessibleName(QStringLiteral("Testing agent"));
    testRow->addWidget(testing_);
    testRow->addStretch(1);
    column->addLayout(testRow);
    connect(testButton_, &QPushButton::clicked, this, &CLIRewriteSettingsSection::runCLIAgentProbe);
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(QStringLiteral("cliAgentTestStatus"));
    statusLabel_->setWordWrap(true);
    column->addWidget(statusLabel_);

    // Needs all the widgets created above. The first pass runs with an empty detected_, so the
    // known agents read "Not detected on PATH." until detectAgents() reports and the rows are
    // drawn again.
    refresh();
    detectAgents();
}

void CLIRewriteSettingsSection::detectAgents()
{
    // The worker gets its own shared pointer and no access to this object, so the detector stays
    // alive even if the section is destroyed during the search.
    std::shared_ptr<const CLIAgentDetecting> detector = detector_;
    offTheGUIThread<std::vector<CLIAgentDetectedAgent>>(
        this, [detector] { return detector->detectAvailableAgents(); },
        [this](std::vector<CLIAgentDetectedAgent> detected) {
            // The signal comes last, so that whoever receives it finds the new list and the
            // redrawn rows.
            detected_ = std::move(detected);
            refresh();
            emit detectionFinished();
        });
}

void CLIRewriteSettingsSection::selectRewriteEngine(const QString& id)
{
    // Choosing the selected engine again keeps the last test result on show and writes nothing.
    if (id == settings_.selectedAgentID)
        return;
    settings_.selectedAgentID = id;
    store_.saveCLIAgentSettings(settings_);
    // The result belonged to the engine chosen before.
    status_ = Idle{};
    refresh();
}

// The pointer to member lets the three text fields share one path: store, save, reset the test
// status, redraw.
void CLIRewriteSettingsSection::edit(QString CLIAgentSettings::*field, const QString& text)
{
    // Stored as typed; the store trims what it must.
    settings_.*field = text;
    store_.saveCLIAgentSettings(settings_);
    status_ = Idle{};
    // Rebuilds the engine rows but leaves the line edits in place, so typing keeps its focus and
    // cursor. The custom row's detail and the Test button follow the text as it changes.
    refresh();
}

void CLIRewriteSettingsSection::runCLIAgentProbe()
{
    // Set before the redraw, which then disables the button and shows the busy bar.
    status_ = Testing{};
    refresh();
    struct Outcome {
        // The probe detects the agents anew and brings that list back with its result, so the rows
        // are brought up to date by a test as well.
        std::vector<CLIAgentDetectedAgent> detected;
        std::expected<QString, CLIAgentProbeFailure> result;
    };
    std::shared_ptr<const CLIAgentDetecting> detector = detector_;
    std::shared_ptr<const CLIAgentProbeTesting> tester = tester_;
    // A snapshot for the worker: settings_ may be edited on the GUI thread while the test runs,
    // and the test keeps the values it started with.
    const CLIAgentSettings settings = settings_;
    // Neither leaving the pane nor a later change stops a test; it reports when it ends, and
    // the last test to end is the one shown.
    offTheGUIThread<std::shared_ptr<Outcome>>(
        this,
        [detector, tester, settings] {
            std::vector<CLIAgentDetectedAgent> detected = detector->detectAvailableAgents();
            auto result = tester->probeSelectedAgent(settings, detected,
                                                     CLIAgentProbeTester::defaultPrompt());
            // Held by a shared pointer, so handing the outcome from lambda to lambda copies a
            // pointer and not the list and the text.
            return std::make_shared<Outcome>(Outcome{std::move(detected), std::move(result)});
        },
        [this](std::shared_ptr<Outcome> outcome) {
            detected_ = outcome->detected;
            const QString message = CLIAgentProbeTester::resultMessage(outcome->result);
            // The expected holds a value when the probe succeeded. The message is made for both
            // cases, and the variant chosen here decides its colour in refresh().
            if (outcome->result)
                status_ = Success{message};
            else
                status_ = Failure{message};
            refresh();
            emit testFinished();
        });
}

void CLIRewriteSettingsSection::refresh()
{
    // A click on a row leads here while that row's clicked signal is still being delivered, so the
    // old buttons must not be destroyed on the spot.
    retireLayoutItems(rows_);
    for (const EngineRow& row : engineRows(settings_, detected_)) {
        const bool selected = row.id == settings_.selectedAgentID;
        auto* button = new QPushButton;
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setObjectName(QStringLiteral("cliEngineRow"));
        button->setAccessibleName(row.title);
        // What a screen reader reads as the row's value.
        button->setAccessibleDescription(
            (selected ? QStringLiteral("Selected") : QStringLiteral("Not selected")) +
            QStringLiteral(", ") +
            (row.isAvailable ? QStringLiteral("available") : QStringLiteral("unavailable")));
        // The inner arg() calls finish the border text first; the outer call then puts the surface
        // colour in %1 and the border in %2. The selected row gets the blue border.
        button->setStyleSheet(
            QStringLiteral("QPushButton#cliEngineRow { text-align: left; background: %1; "
                           "border: %2; border-radius: 12px; }")
                .arg(rgba(Palette::surface()),
                     selected
                         ? QStringLiteral("1px solid %1").arg(rgba(Palette::accentBlue(), 0.22))
                         : QStringLiteral("0.8px solid %1").arg(rgba(Palette::stroke()))));
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        auto* mark = new QLabel(selected ? QStringLiteral("\u25c9") : QStringLiteral("\u25cb"));
        mark->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(Palette::accentBlue())));
        line->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(row.title);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(Palette::textPrimary())));
        texts->addWidget(title);
        QLabel* detail = panels::secondaryText(row.detail);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Room for two lines of text and two pixels more: a line spacing of 15 gives 32. Longer
        // text is cut off.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* availability =
            row.isAvailable
                ? new ZanIcon(ZanIconName::checkCircleFill, 10,
                              QStringLiteral("checkmark.circle.fill"), true)
                : new ZanIcon(ZanIconName::xCircle, 10, QStringLiteral("xmark.circle"), true);
        QPalette ink = availability->palette();
        ink.setColor(QPalette::WindowText,
                     row.isAvailable ? QColor(52, 168, 83) : Palette::accentOrange());
        availability->setPalette(ink);
        line->addWidget(availability, 0, Qt::AlignTop);
        // The detail label is left out of this list because it needs the mouse for selecting its
        // text.
        for (QWidget* part : std::initializer_list<QWidget*>{mark, title, availability})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Copied for the lambda, since the vector of rows ends with the loop.
        const QString id = row.id;
        connect(button, &QPushButton::clicked, this, [this, id] { selectRewriteEngine(id); });
        button->setMinimumHeight(line->sizeHint().height());
        rows_->addWidget(button);
    }
    // "none" hides both the model field and the custom card, "custom" shows the card alone, and a
    // known agent such as "gemini" shows the model field alone.
    modelField_->setVisible(settings_.selectedAgentID != none &&
                            settings_.selectedAgentID != custom);
    customCard_->setVisible(settings_.selectedAgentID == custom);
    testButton_->setEnabled(canTestSelectedAgent(settings_, detected_, status_));
    testing_->setVisible(std::holds_alternative<Testing>(status_));
    if (const auto* success = std::get_if<Success>(&status_)) {
        statusLabel_->setText(success->text);
        statusLabel_->setStyleSheet(ZanCalmType::scaled(
            QStringLiteral("color: #2e9d4f; font-size: 11px; font-weight: 500;")));
    } else if (const auto* failure = std::get_if<Failure>(&status_)) {
        statusLabel_->setText(failure->text);
        statusLabel_->setStyleSheet(ZanCalmType::scaled(
            QStringLiteral("color: #d7261e; font-size: 11px; font-weight: 500;")));
    } else {
        // Idle and Testing have no text, which also hides the label below.
        statusLabel_->clear();
    }
    statusLabel_->setAccessibleName(statusLabel_->text());
    statusLabel_->setVisible(!statusLabel_->text().isEmpty());
}

} // namespace rezuror
