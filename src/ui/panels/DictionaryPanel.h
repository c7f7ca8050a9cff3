#pragma once

#include "refinement/LearnedGlossaryEntryV2.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;

// The main window's Dictionary tab: the manual glossary terms (added, found and removed) and
// the terms learned from corrections (used, paused, removed or cleared after a confirmation),
// with the switch for learning. Every change goes through the controller; the panel keeps
// only its add field, its search field and the confirmation, and redraws from what the
// controller publishes.
class DictionaryPanel : public QWidget {
    Q_OBJECT
public:
    struct VisibleGlossaryTerm {
        qsizetype index; // position in the full list, kept through filtering
        QString term;
        friend bool operator==(const VisibleGlossaryTerm&, const VisibleGlossaryTerm&) = default;
    };

    explicit DictionaryPanel(DictationMenuController& menuController, QWidget* parent = nullptr);

    // The rules the panel draws by, over the given lists and search text.
    static QString normalizedSearchQuery(const QString& query);
    static std::vector<VisibleGlossaryTerm> visibleGlossaryTerms(const QStringList& terms,
                                                                 const QString& query);
    static std::vector<LearnedGlossaryEntryV2>
    visibleLearnedGlossaryEntries(const std::vector<LearnedGlossaryEntryV2>& entries,
                                  const QString& query);
    static QString dictionaryCountLabel(const QStringList& terms, const QString& query);
    static QColor rowAccent(qsizetype index);
    // "Active • App scope: <application identifier> • 3 evidences • 88% confidence".
    static QString learnedEntryDetails(const LearnedGlossaryEntryV2& entry);

    // The same over the controller's lists and the panel's search text.
    std::vector<VisibleGlossaryTerm> visibleGlossaryTerms() const;
    std::vector<LearnedGlossaryEntryV2> visibleLearnedGlossaryEntries() const;
    bool hasSearchableTerms() const;
    QString dictionaryCountLabel() const;

    // Submits the add field: a blank text does nothing, anything else goes to the controller
    // and empties the field, whether or not the controller took it.
    void addGlossaryTerm();

    QString glossaryInput() const;
    QString glossarySearchQuery() const;
    bool isConfirmingLearnedClear() const { return confirmation_ != nullptr; }

private:
    void refresh();
    void refreshSearchBar();
    void showManualTerms();
    void showLearnedTerms();
    QWidget* manualTermRow(const VisibleGlossaryTerm& pair, bool isLast);
    QWidget* learnedTermRow(const LearnedGlossaryEntryV2& entry, bool isLast);
    void confirmLearnedClear();

    DictationMenuController& menuController_;
    QLabel* countLabel_ = nullptr;
    QLineEdit* glossaryInput_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QPushButton* clearSearchButton_ = nullptr;
    QCheckBox* learningToggle_ = nullptr;
    QLabel* learningOffNote_ = nullptr;
    QVBoxLayout* manualTerms_ = nullptr;
    QPushButton* clearLearnedButton_ = nullptr;
    QVBoxLayout* learnedTerms_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
};

} // namespace rezuror
