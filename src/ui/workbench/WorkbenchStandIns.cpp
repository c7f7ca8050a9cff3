/*
 * Builds three plain widgets that show controller state or pass actions back to it: readiness
 * texts, model setup and support diagnostics. The first two fill themselves once and then again on
 * the controller's signals; the third is given callbacks for its report and actions. The
 * connections end with the widget or the controller, but the callbacks hold a raw controller
 * pointer, so the controller must outlive the widgets that can call them.
 */
#include "ui/workbench/WorkbenchStandIns.h"

#include "dictation/DictationMenuController.h"
#include "ui/ModelSetupView.h"
#include "ui/SupportDiagnosticsView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace rezuror {

QWidget* makeReadinessStandIn(const WorkbenchInputs& inputs)
{
    DictationMenuController& controller = inputs.menuController;
    auto* status = new QWidget;
    auto* rows = new QVBoxLayout(status);
    rows->setContentsMargins(0, 0, 0, 12);
    auto* shortcut = new QLabel;
    shortcut->setObjectName(QStringLiteral("shortcutProblem"));
    shortcut->setWordWrap(true);
    shortcut->setStyleSheet(QStringLiteral("color: #d7261e;"));
    // Copied, because the signal handler below runs long after this call, when `inputs` may be
    // gone.
    const auto problem = inputs.shortcutProblem;
    const auto showShortcutProblem = [problem, shortcut] {
        const auto text = problem ? problem() : std::nullopt;
        // When the problem is gone the text is emptied as well as hidden, so no old reason stays
        // in the label.
        shortcut->setText(text.value_or(QString()));
        shortcut->setVisible(text.has_value());
    };
    showShortcutProblem();
    QObject::connect(&controller, &DictationMenuController::hotkeyStateChanged, shortcut,
                     showShortcutProblem);
    rows->addWidget(shortcut);

    // Adds each label to the layout as it is made, so the order of the calls below is the order on
    // screen.
    const auto label = [rows](const char* name) {
        auto* text = new QLabel;
        text->setObjectName(QLatin1String(name));
        text->setWordWrap(true);
        rows->addWidget(text);
        return text;
    };
    QLabel* headline = label("readinessTitle");
    QLabel* detail = label("readinessDetail");
    QLabel* setup = label("setupCenterTitle");
    QLabel* counts = label("setupCenterSummary");
    const auto show = [&controller, headline, detail, setup, counts] {
        const ReadinessPresentation readiness = controller.readinessPresentation();
        const SetupCenterPresentation setupCenter = controller.setupCenterPresentation();
        // The accessible names carry the texts, so that a screen reader reads them.
        for (const auto& [text, value] :
             {std::pair{headline, readiness.title}, std::pair{detail, readiness.detail},
              std::pair{setup, setupCenter.title}, std::pair{counts, setupCenter.summary}}) {
            text->setText(value);
            text->setAccessibleName(value);
        }
    };
    show();
    // A text that comes to depend on another controller signal needs that signal added here, or it
    // goes stale.
    for (const auto signal :
         {&DictationMenuController::statusChanged, &DictationMenuController::modelStateChanged,
          &DictationMenuController::settingsChanged,
          &DictationMenuController::microphoneStateChanged,
          &DictationMenuController::menuStateChanged,
          &DictationMenuController::providerAPIKeyStateChanged})
        QObject::connect(&controller, signal, status, show);
    rows->addStretch(1);
    return status;
}

QWidget* makeModelSetupStandIn(DictationMenuController& controller)
{
    DictationMenuController* target = &controller;
    // The callbacks are matched by position: download, cancel, activate. None of them updates the
    // view; that happens when `modelStateChanged` brings a new state.
    auto* models = new ModelSetupView(
        {[target](const QString& modelID) { target->downloadModel(modelID); },
         [target] { target->cancelActiveModelDownload(); },
         [target](const QString& modelID) { target->setActiveModel(modelID); }});
    models->setState(controller.modelDownloadState());
    QObject::connect(target, &DictationMenuController::modelStateChanged, models,
                     [target, models] { models->setState(target->modelDownloadState()); });
    return models;
}

QWidget* makeSupportDiagnosticsStandIn(const WorkbenchInputs& inputs,
                                       OpenSettingsSectionHandler onOpenSettingsSection)
{
    DictationMenuController* target = &inputs.menuController;
    // The last argument is read once, here, so switching developer diagnostics later does not
    // alter what this view was given; an empty function counts as off.
    return new SupportDiagnosticsView(
        {[target] { target->copyDiagnosticsToClipboard(); },
         [target] { target->copyObservabilitySignalsCSVToClipboard(); },
         [target] { return target->diagnosticsReport(); },
         [onOpenSettingsSection] {
             if (onOpenSettingsSection)
                 onOpenSettingsSection(SettingsSection::observability);
         }},
        inputs.developerDiagnosticsEnabled && inputs.developerDiagnosticsEnabled());
}

} // namespace rezuror
