#pragma once

#include "platform/workspace/RunningApplication.h"
#include "refinement/CLIAppRule.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace rezuror {

// Picks the application of a new per-application rule: one of the applications with a
// window now (those that already have a rule left out), or one typed by its identifier.
// A choice builds the new rule, hands it over and closes the sheet.
class AppPickerSheet : public QDialog {
    Q_OBJECT
public:
    struct RunningApp {
        QString name;
        QString applicationIdentifier;
        friend bool operator==(const RunningApp&, const RunningApp&) = default;
    };
    // Applications with an identifier and no rule yet, by name in the user's collation
    // (letter case ignored; equal names keep the desktop's order).
    static std::vector<RunningApp>
    runningAppEntries(const std::vector<platform::RunningApplication>& running,
                      const QSet<QString>& existingApplicationIdentifiers);
    // A fresh enabled rule without instruction; a blank display name gives the identifier.
    static CLIAppRule newRule(const QString& applicationIdentifier, const QString& displayName);

    AppPickerSheet(QSet<QString> existingApplicationIdentifiers,
                   std::function<void(const CLIAppRule&)> onSelect,
                   std::vector<platform::RunningApplication> running, QWidget* parent = nullptr);

    void selectApp(const QString& applicationIdentifier, const QString& displayName);

private:
    std::function<void(const CLIAppRule&)> onSelect_;
    QLineEdit* manualApplicationIdentifier_ = nullptr;
    QLineEdit* manualDisplayName_ = nullptr;
    QPushButton* add_ = nullptr;
};

} // namespace rezuror
