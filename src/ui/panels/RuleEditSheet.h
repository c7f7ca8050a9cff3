#pragma once

#include "refinement/CLIAppRule.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;

namespace rezuror {

// Edits the instruction of one per-application rule; Save hands back a copy carrying the
// text exactly as typed, Cancel hands back nothing.
class RuleEditSheet : public QDialog {
    Q_OBJECT
public:
    RuleEditSheet(CLIAppRule rule, std::function<void(const CLIAppRule&)> onSave,
                  QWidget* parent = nullptr);

private:
    CLIAppRule rule_;
    std::function<void(const CLIAppRule&)> onSave_;
    QPlainTextEdit* instruction_ = nullptr;
};

} // namespace rezuror
