#pragma once

#include "ui/workbench/WorkbenchChildren.h"

class QWidget;

namespace rezuror {

// The plain views the main window had before its panels and panes existed, at the places
// they now belong: Home's readiness lines and the Support panel's diagnostics. A panel that
// takes over one of them takes its place in its factory.

// The shortcut problem (hidden while there is none) over the readiness headline and
// detail and the setup centre's title and counts.
QWidget* makeReadinessStandIn(const WorkbenchInputs& inputs);
// The plain model list with its download, cancel and use actions.
QWidget* makeModelSetupStandIn(DictationMenuController& controller);
// Copy and export of the diagnostics report; "Observability Settings" asks for that section.
QWidget* makeSupportDiagnosticsStandIn(const WorkbenchInputs& inputs,
                                       OpenSettingsSectionHandler onOpenSettingsSection);

} // namespace rezuror
