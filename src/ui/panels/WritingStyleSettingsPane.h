#pragma once

#include "refinement/WritingStyleContext.h"

#include <QWidget>

#include <map>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rezuror {

class DictationMenuController;
class WSFlowLayout;

// The writing-style pane: per application category the tone, the length and free-text
// habits the rewrite applies, with what the category covers and a built-in example of the
// chosen settings. Each change goes to the controller at once; the selected category is the
// pane's only state.
class WritingStyleSettingsPane : public QWidget {
    Q_OBJECT
public:
    WritingStyleSettingsPane(DictationMenuController& menuController,
                             WritingStyleCategory selectedCategory = WritingStyleCategory::email,
                             QWidget* parent = nullptr);

    WritingStyleCategory selectedCategory() const { return selectedCategory_; }
    // The controller's profile of the selected category, else its default.
    WritingStyleProfile profile() const;

private:
    void selectCategory(WritingStyleCategory category);
    void refresh();

    DictationMenuController& menuController_;
    WritingStyleCategory selectedCategory_;
    std::map<WritingStyleCategory, QPushButton*> chips_;
    QLabel* categoryTitle_ = nullptr;
    QLabel* categoryDescription_ = nullptr;
    WSFlowLayout* appExamples_ = nullptr;
    std::map<WritingTone, QPushButton*> tones_;
    std::map<WritingLength, QPushButton*> lengths_;
    QPlainTextEdit* habits_ = nullptr;
    QLabel* original_ = nullptr;
    QLabel* rewrite_ = nullptr;
};

} // namespace rezuror
