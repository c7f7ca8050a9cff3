/*
 * Builds a fixed-size dialog around its own copy of one rule. The application's name and
 * identifier are shown as plain labels, and the instruction is the one field that can be edited.
 * Save puts the editor's text into a second copy and passes that to the callback, so the held rule
 * stays as it was given; Cancel rejects the dialog without calling back.
 */
#include "ui/panels/RuleEditSheet.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/panels/PanelParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

RuleEditSheet::RuleEditSheet(CLIAppRule rule, std::function<void(const CLIAppRule&)> onSave,
                             QWidget* parent)
    : QDialog(parent), rule_(std::move(rule)), onSave_(std::move(onSave))
{
    setWindowTitle(QStringLiteral("Edit Rule"));
    setFixedSize(480, 380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Edit Rule"));
    title->setStyleSheet(ZanCalmType::scaled(QStringLiteral("font-size: 14px; font-weight: 700;")));
    column->addWidget(title);
    auto* application = new QHBoxLayout;
    application->setSpacing(6);
    auto* name = new QLabel(rule_.appDisplayName);
    name->setStyleSheet(QStringLiteral("font-weight: 500;"));
    application->addWidget(name);
    auto* identifier = panels::secondaryText(rule_.appIdentifier);
    // secondaryText wraps by default; the identifier shares a line with the name and stays on it.
    identifier->setWordWrap(false);
    application->addWidget(identifier);
    application->addStretch(1);
    column->addLayout(application);
    auto* label = new QLabel(QStringLiteral("Instruction"));
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(label);
    instruction_ = new QPlainTextEdit(rule_.instruction);
    instruction_->setAccessibleName(QStringLiteral("Instruction"));
    instruction_->setMinimumHeight(150);
    // Tab moves on to the buttons instead of typing a tab character, so the keyboard can leave the
    // editor.
    instruction_->setTabChangesFocus(true);
    instruction_->setStyleSheet(
        QStringLiteral(
            "QPlainTextEdit { background: %1; border: 0.8px solid %2; border-radius: 10px; }")
            .arg(rgba(Palette::surface()), rgba(Palette::stroke())));
    column->addWidget(instruction_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setAutoDefault(false);
    save->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 14px; }")
            .arg(rgba(Palette::accentBlue())));
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        CLIAppRule edited = rule_;
        edited.instruction = instruction_->toPlainText();
        // The dialog is accepted before the callback runs, so the callback finds it already
        // closed. The edited copy was taken beforehand. With an empty callback, Save simply closes
        // the dialog.
        accept();
        if (onSave_)
            onSave_(edited);
    });
}

} // namespace rezuror
