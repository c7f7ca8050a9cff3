#pragma once

#include "refinement/AppWritingStyleRule.h"
#include "refinement/WritingStyleContext.h"

#include <QHash>

#include <optional>
#include <vector>

namespace rezuror {

class WritingStyleSettingsStoring;

// Which writing style applies to an application: the user's first enabled rule for it, else
// the built-in table of well-known applications (and every terminal emulator the workspace
// layer knows is a developer application), else "other apps". Identifiers are the desktop ids
// the workspace layer reports for the frontmost application.
class WritingStyleAppResolver {
public:
    WritingStyleAppResolver() = delete;

    // 35 lower-case desktop ids with their categories; built once.
    static const QHash<QString, WritingStyleCategory>& builtInCategoryByApplicationIdentifier();

    static WritingStyleCategory
    resolvedCategory(const std::optional<QString>& normalizedApplicationIdentifier,
                     const std::vector<AppWritingStyleRule>& appRules);

    // Reads the profiles and rules from the store afresh.
    static WritingStyleContext resolveContext(const std::optional<QString>& appIdentifier,
                                              const WritingStyleSettingsStoring& store);
};

} // namespace rezuror
