#pragma once

#include "delivery/ClipboardHistoryEntry.h"
#include "ui/settings/SettingsSection.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;

namespace platform {
class UserDefaults;
}

// The main window's clipboard tab: the texts dictation delivered, grouped by day and newest
// first, narrowed by an All / Pinned filter and the controller's search text, pinned and
// copied again. Bodies are covered by placeholder bars until the user reveals them for the
// whole panel (a preference kept in the settings document); copying works either way.
class ClipboardPanel : public QWidget {
    Q_OBJECT
public:
    enum class ClipboardFilter { all, pinned };
    static QString toRawValue(ClipboardFilter filter);

    struct DayGroup {
        QDate id; // the local day
        QString title;
        QList<ClipboardHistoryEntry> entries; // newest first
    };

    // Shared with the Home panel.
    static constexpr const char* showClipboardPreviewsKey = "ui.privacy.showClipboardPreviews";

    ClipboardPanel(DictationMenuController& menuController, platform::UserDefaults& defaults,
                   std::function<void(SettingsSection)> onOpenSettingsSection,
                   QWidget* parent = nullptr);

    // The rules the panel draws by. `today` is the local day the titles are relative to.
    static bool isClipboardHistorySearchActive(const QString& query);
    static QList<ClipboardHistoryEntry>
    visibleClipboardHistoryEntries(const QList<ClipboardHistoryEntry>& entries,
                                   const QString& query, ClipboardFilter filter);
    static std::vector<DayGroup>
    groupedClipboardEntries(const QList<ClipboardHistoryEntry>& visible, const QDate& today);
    static QString sectionTitle(const QDate& day, qsizetype count, const QDate& today);
    static QString clipboardHistoryCountLabel(const QList<ClipboardHistoryEntry>& entries,
                                              const QString& query, ClipboardFilter filter);
    static qsizetype pinnedClipboardEntryCount(const QList<ClipboardHistoryEntry>& entries);
    static qsizetype wordCount(const QString& text);
    static QString wordCountLabel(const ClipboardHistoryEntry& entry);
    static int hiddenBarCount(const ClipboardHistoryEntry& entry);
    static int hiddenBarWidth(int index);
    // The texts a row shows for its time and a day for its date, in the user's locale.
    static QString timeText(const QDateTime& timestamp);
    // What a row's buttons name as the item they act on: its text in quotes, cut at 40
    // characters, or its time while previews are hidden.
    static QString itemName(const ClipboardHistoryEntry& entry, bool showsPreview);
    static QString dayText(const QDate& day);
    static QString monthDayText(const QDate& day);

    ClipboardFilter selectedFilter() const { return selectedFilter_; }
    bool showClipboardPreviews() const { return showClipboardPreviews_; }

private:
    void refresh();
    void setSelectedFilter(ClipboardFilter filter);
    void toggleShowClipboardPreviews();
    QWidget* stateCard(bool searchIcon, const QString& title, const QString& caption,
                       const QString& buttonTitle, const std::function<void()>& action);
    QWidget* entryCard(const QList<ClipboardHistoryEntry>& entries);
    QWidget* clipboardRow(const ClipboardHistoryEntry& entry, bool isLast);

    DictationMenuController& menuController_;
    platform::UserDefaults& defaults_;
    std::function<void(SettingsSection)> onOpenSettingsSection_;
    ClipboardFilter selectedFilter_ = ClipboardFilter::all;
    bool showClipboardPreviews_ = false;

    QWidget* header_ = nullptr;
    QPushButton* allSegment_ = nullptr;
    QPushButton* pinnedSegment_ = nullptr;
    QPushButton* revealPill_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* pinnedLabel_ = nullptr;
    QLabel* bodiesLabel_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};

} // namespace rezuror
