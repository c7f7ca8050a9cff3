#pragma once

#include "app/DictationHotkey.h"
#include "app/ZanIconName.h"
#include "transcription/LiveTranslationMode.h"
#include "ui/settings/SettingsSection.h"
#include "ui/workbench/ContentTab.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;

// The keyboard-first launcher over the main window: a search field, the nine commands
// grouped under their captions and a footer of key hints. Typing filters, the arrow keys
// move the selection, Return runs it, a click runs a row, and Escape, "esc" or a click on
// the dimmed backdrop close it. It acts only through its three handlers and the
// controller's two start actions; the shell makes a new one each time it opens.
class CommandPaletteOverlay : public QWidget {
    Q_OBJECT

public:
    using TabHandler = std::function<void(ContentTab)>;
    using SettingsSectionHandler = std::function<void(SettingsSection)>;
    using DismissHandler = std::function<void()>;

    struct Command {
        enum class Group { topHit, suggestions, actions, navigate };
        QString id;
        Group group = Group::suggestions;
        QString title;
        std::optional<QString> detail;
        ZanIconName icon = ZanIconName::circle;
        QString tone; // the tile's tone: "mic", "translation", "model", "settings", …
        QStringList shortcuts;
        std::function<void()> action;
    };

    CommandPaletteOverlay(DictationMenuController& menuController, TabHandler onSelectTab,
                          SettingsSectionHandler onOpenSettingsSection, DismissHandler onDismiss,
                          QWidget* parent = nullptr);
    ~CommandPaletteOverlay() override;

    // The caption of a group; also its raw value.
    static QString toRawValue(Command::Group group);
    static std::optional<Command::Group> groupFromRawValue(const QString& raw);
    // The rules behind the texts of the commands.
    static QString hotkeyText(const DictationHotkey& hotkey);
    static QString translationText(const LiveTranslationMode& mode);
    static QStringList translationKeycaps(const std::optional<DictationHotkey>& hotkey);
    static std::optional<QString> countDetail(int count, const QString& noun);
    // The matching and grouping rules, over any command list.
    static std::vector<Command> filteredCommands(const std::vector<Command>& commands,
                                                 const QString& query);
    static std::vector<std::pair<Command::Group, std::vector<Command>>>
    groupedCommands(const std::vector<Command>& filtered, const QString& query);

    // The commands as the controller's state reads now, in their fixed order.
    std::vector<Command> commands() const;
    std::vector<Command> filteredCommands() const;
    std::optional<Command> selectedCommand() const;
    const std::optional<QString>& selectedCommandID() const { return selectedCommandID_; }
    QString query() const;
    void setQuery(const QString& query);
    void moveSelection(int step);
    // What Return does in the search field.
    void runSelectedCommand();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void queryChanged();
    void rebuildList();
    void updateHighlight();
    void select(const QString& id);
    void run(const Command& command);
    void dismiss();
    static void later(QObject* palette, std::function<void()> work);

    DictationMenuController& menuController_;
    TabHandler onSelectTab_;
    SettingsSectionHandler onOpenSettingsSection_;
    DismissHandler onDismiss_;
    std::optional<QString> selectedCommandID_;

    QWidget* card_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* count_ = nullptr;
    QString shownListKey_;
    std::vector<std::pair<QString, QWidget*>> rows_;
};

} // namespace rezuror
