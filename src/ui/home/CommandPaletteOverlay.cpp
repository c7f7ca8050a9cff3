/*
 * Shows a searchable list of commands over the window and runs the one picked by key or mouse.
 * commands() builds the list afresh from the controller's state, filteredCommands() narrows it by
 * the search text, groupedCommands() splits it into captioned sections and rebuildList() makes the
 * rows. The selection is kept as a command id, so it survives a rebuild. Typing goes through
 * queryChanged(), which selects the first match again, while controller signals go straight to
 * rebuildList() and leave the selection alone. Running and dismissing are both put off through
 * later().
 */
#include "ui/home/CommandPaletteOverlay.h"

#include "dictation/DictationMenuController.h"
#include "platform/foundation/CountedText.h"
#include "transcription/LiveTranslationLanguage.h"
#include "ui/home/OneLineLabel.h"
#include "ui/home/SetupCenterStepLook.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace rezuror {

namespace Palette = ZanCalmDesign::Palette;

namespace {

using Command = CommandPaletteOverlay::Command;
using Group = Command::Group;

// Keycaps name the keys as a Linux keyboard labels them: the in-window shortcuts use Ctrl.
const QString ctrl = QStringLiteral("Ctrl");

QLabel* keycap(const QString& text)
{
    auto* cap = homeLabel(text, 12, QFont::Bold, Palette::textPrimary());
    cap->setAlignment(Qt::AlignCenter);
    // A single character such as "K" still gets a cap of 26 by 20 pixels; longer texts widen it.
    cap->setMinimumSize(26, 20);
    // A key's name is never squeezed: the command's detail beside it gives way instead.
    cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    cap->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 0.7px solid "
                                      "rgba(23, 22, 19, 20); border-radius: 7px; "
                                      "padding: 0px 4px; }")
                           .arg(Palette::surface().name()));
    return cap;
}

// Tones without a case of their own, such as "mic" or "model", come out blue, so a new tone needs
// an entry here only if it should differ.
QColor toneColor(const QString& tone)
{
    if (tone == QLatin1String("translation"))
        return Palette::accentGreen();
    if (tone == QLatin1String("settings"))
        return Palette::textSecondary();
    return Palette::accentBlue();
}

} // namespace

CommandPaletteOverlay::CommandPaletteOverlay(DictationMenuController& menuController,
                                             TabHandler onSelectTab,
                                             SettingsSectionHandler onOpenSettingsSection,
                                             DismissHandler onDismiss, QWidget* parent)
    : QWidget(parent), menuController_(menuController), onSelectTab_(std::move(onSelectTab)),
      onOpenSettingsSection_(std::move(onOpenSettingsSection)), onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("commandPalette"));
    setAccessibleName(QStringLiteral("Commands"));
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    card_ = new QFrame;
    card_->setObjectName(QStringLiteral("commandPalette.card"));
    card_->setFixedWidth(690);
    // The dot in the object name is escaped because a style sheet would otherwise read it as the
    // start of a class selector. Selecting by name also keeps the border and background from
    // spreading to the widgets inside the card.
    card_->setStyleSheet(QStringLiteral("#commandPalette\\.card { background: %1; border: 1px "
                                        "solid rgba(23, 22, 19, 20); border-radius: 26px; }")
                             .arg(Palette::content().name()));
    outer->addWidget(card_, 0, Qt::AlignCenter);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    // Search header.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 16, 18, 16);
    headerRow->setSpacing(12);
    auto* magnifier = new ZanIcon(ZanIconName::search, 18, QStringLiteral("edit-find"), true);
    QPalette iconPalette = magnifier->palette();
    iconPalette.setColor(QPalette::WindowText, Palette::textSecondary());
    magnifier->setPalette(iconPalette);
    headerRow->addWidget(magnifier);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("commandPalette.search"));
    search_->setAccessibleName(QStringLiteral("Search commands"));
    search_->setPlaceholderText(
        QStringLiteral("Type a command, paste a question, or hit a hotkey..."));
    search_->setFrame(false);
    search_->setStyleSheet(
        ZanCalmType::scaled(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                           "font-size: 15px; font-weight: 600; color: %1; }")
                                .arg(Palette::textPrimary().name())));
    // The filter gets Up, Down and Escape before the line edit can use them; see eventFilter().
    search_->installEventFilter(this);
    // This signal also fires when setQuery() changes the text, so typed and programmatic queries
    // take the same path.
    connect(search_, &QLineEdit::textChanged, this, &CommandPaletteOverlay::queryChanged);
    connect(search_, &QLineEdit::returnPressed, this, &CommandPaletteOverlay::runSelectedCommand);
    headerRow->addWidget(search_, 1);
    // Focus given to the palette goes to its search field.
    setFocusProxy(search_);
    auto* esc = new QPushButton(QStringLiteral("esc"));
    esc->setCursor(Qt::PointingHandCursor);
    // Without keyboard focus of its own, a click on this button leaves the cursor in the search
    // field. The command rows do the same.
    esc->setFocusPolicy(Qt::NoFocus);
    esc->setStyleSheet(ZanCalmType::scaled(
        QStringLiteral("QPushButton { font-size: 12px; font-weight: bold; color: %1; "
                       "background: %2; border: 0.7px solid rgba(23, 22, 19, 20); "
                       "border-radius: 8px; padding: 5px 9px; }")
            .arg(Palette::textPrimary().name(), Palette::surface().name())));
    connect(esc, &QPushButton::clicked, this, &CommandPaletteOverlay::dismiss);
    headerRow->addWidget(esc);
    cardLayout->addWidget(header);
    auto* headerLine = new QFrame;
    headerLine->setFixedHeight(1);
    headerLine->setStyleSheet(QStringLiteral("background: rgba(23, 22, 19, 20);"));
    cardLayout->addWidget(headerLine);

    // The list.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(410);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("commandPalette.list"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(14, 12, 14, 14);
    listLayout_->setSpacing(12);
    // Keeps a short result list at the top instead of spreading its sections over the height of
    // the scroll area.
    listLayout_->setAlignment(Qt::AlignTop);
    scroll->setWidget(list_);
    cardLayout->addWidget(scroll);

    // Footer of key hints.
    auto* footerLine = new QFrame;
    footerLine->setFixedHeight(1);
    footerLine->setStyleSheet(QStringLiteral("background: rgba(23, 22, 19, 20);"));
    cardLayout->addWidget(footerLine);
    auto* footer = new QFrame;
    footer->setObjectName(QStringLiteral("commandPalette.footer"));
    QColor footerFill = Palette::surfaceStrong();
    footerFill.setAlphaF(0.72);
    // The lower corners repeat the card's radius of 26 pixels; a square footer would stick out of
    // the rounded card.
    footer->setStyleSheet(QStringLiteral("#commandPalette\\.footer { background: %1; "
                                         "border-bottom-left-radius: 26px; "
                                         "border-bottom-right-radius: 26px; }")
                              .arg(cssColor(footerFill)));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 12, 18, 12);
    footerRow->setSpacing(10);
    count_ = homeLabel(QString(), 12, QFont::DemiBold, Palette::textSecondary());
    count_->setObjectName(QStringLiteral("commandPalette.count"));
    footerRow->addWidget(count_);
    footerRow->addStretch(1);
    const auto hint = [footerRow](const QString& text, const QStringList& caps) {
        footerRow->addWidget(homeLabel(text, 12, QFont::DemiBold, Palette::textSecondary()));
        for (const QString& cap : caps)
            footerRow->addWidget(keycap(cap));
    };
    hint(QStringLiteral("Navigate"), {QStringLiteral("\u2191"), QStringLiteral("\u2193")});
    hint(QStringLiteral("Run"), {QStringLiteral("\u21A9")});
    hint(QStringLiteral("Actions"), {ctrl, QStringLiteral("K")});
    cardLayout->addWidget(footer);

    // The texts follow the controller while the palette is open.
    for (const auto signal :
         {&DictationMenuController::hotkeyStateChanged, &DictationMenuController::glossaryChanged,
          &DictationMenuController::meetingSessionChanged,
          &DictationMenuController::translationStateChanged})
        connect(&menuController_, signal, this, &CommandPaletteOverlay::rebuildList);

    // The first build runs without a selection and highlights the first row as a fallback. The
    // select() below then stores that row's id, so that the highlight and the stored selection
    // agree from the start.
    rebuildList();
    const auto first = filteredCommands();
    if (!first.empty())
        select(first.front().id);
}

CommandPaletteOverlay::~CommandPaletteOverlay() = default;

// The result is both the caption shown above a section and a part of the key by which
// rebuildList() recognises an unchanged list.
QString CommandPaletteOverlay::toRawValue(Command::Group group)
{
    switch (group) {
    case Group::topHit:
        return QStringLiteral("TOP HIT");
    case Group::suggestions:
        return QStringLiteral("SUGGESTIONS");
    case Group::actions:
        return QStringLiteral("ACTIONS");
    case Group::navigate:
        return QStringLiteral("JUMP TO");
    }
    return {};
}

// Compares against toRawValue() instead of holding a second table, so the two directions cannot
// drift apart: "JUMP TO" gives navigate, while "Jump to" gives nothing because case counts. A new
// group has to be added to the list in this loop as well.
std::optional<Group> CommandPaletteOverlay::groupFromRawValue(const QString& raw)
{
    for (const Group group : {Group::topHit, Group::suggestions, Group::actions, Group::navigate})
        if (toRawValue(group) == raw)
            return group;
    return std::nullopt;
}

// The shortcut as the desktop names it ("Ctrl+Alt+Space"); the symbols other systems print
// for modifier keys mean nothing on a Linux keyboard.
QString CommandPaletteOverlay::hotkeyText(const DictationHotkey& hotkey)
{
    return hotkey.displayString();
}

// The translation shortcut the user saved, one cap a key; none while no shortcut is set.
QStringList CommandPaletteOverlay::translationKeycaps(const std::optional<DictationHotkey>& hotkey)
{
    if (!hotkey)
        return {};
    // "Ctrl+Alt+T" becomes the three caps Ctrl, Alt and T. The dictation row differs: it shows its
    // whole shortcut in a single cap.
    return hotkey->displayString().split(QLatin1Char('+'), Qt::SkipEmptyParts);
}

QString CommandPaletteOverlay::translationText(const LiveTranslationMode& mode)
{
    // The direction the start runs, as the tray names it.
    const LiveTranslationMode started = LiveTranslationMode::startMode(mode);
    return displayName(started.sourceLanguage) + QStringLiteral(" \u2192 ") +
           displayName(started.targetLanguage);
}

// A count of zero gives no detail at all, so the row shows just its title; 12 with "terms" gives
// "12 terms". The noun is appended unchanged.
std::optional<QString> CommandPaletteOverlay::countDetail(int count, const QString& noun)
{
    if (count == 0)
        return std::nullopt;
    return QString::number(count) + QLatin1Char(' ') + noun;
}

// Called anew for each filter, highlight and click, so texts and counts are those of the moment.
// The actions capture the controller and copies of the handlers but not the palette itself, which
// lets a start action go on after its own dismissal has closed the palette.
std::vector<Command> CommandPaletteOverlay::commands() const
{
    const QString hotkey = hotkeyText(menuController_.hotkey());
    DictationMenuController* controller = &menuController_;
    const DismissHandler dismiss = onDismiss_;
    const TabHandler selectTab = onSelectTab_;
    const SettingsSectionHandler openSection = onOpenSettingsSection_;
    // The start actions close the palette first and start once it is gone; nobody waits for
    // them, and a failure shows in the controller's state.
    const auto startLater = [controller, dismiss](void (DictationMenuController::*start)()) {
        return [controller, dismiss, start] {
            // Taken before the dismissal so that a controller destroyed in the meantime is
            // noticed: the pointer then reads null and no start is attempted.
            QPointer<DictationMenuController> target(controller);
            if (dismiss)
                dismiss();
            // The zero timer lets dismiss() return and the event loop turn once more before the
            // start. Together with the one in later(), a start command passes through two such
            // timers.
            QTimer::singleShot(0, controller, [target, start] {
                if (target)
                    (target.data()->*start)();
            });
        };
    };
    // Unlike the start actions, the ones made by this helper and the next call just their handler
    // and not onDismiss_.
    const auto open = [openSection](SettingsSection section) {
        return [openSection, section] {
            if (openSection)
                openSection(section);
        };
    };
    const auto tab = [selectTab](ContentTab target) {
        return [selectTab, target] {
            if (selectTab)
                selectTab(target);
        };
    };
    // Ids have to be unique, since selection, rows and clicks find a command by its id. Order
    // matters too: the first entry is the default selection, the first match becomes the top hit,
    // and the groups must stand in the order groupedCommands() shows them, or the arrow keys would
    // jump about on screen. The shortcuts are shown and searched; nothing here binds those keys.
    return {
        {QStringLiteral("start-dictation"),
         Group::suggestions,
         QStringLiteral("Start dictation"),
         QStringLiteral("Hold ") + hotkey + QStringLiteral(" anywhere"),
         ZanIconName::mic,
         QStringLiteral("mic"),
         {hotkey},
         startLater(&DictationMenuController::startDictation)},
        {QStringLiteral("start-translation"), Group::suggestions,
         QStringLiteral("Start live translation"),
         translationText(menuController_.liveTranslationMode()), ZanIconName::globe,
         QStringLiteral("translation"), translationKeycaps(menuController_.translationHotkey()),
         startLater(&DictationMenuController::startTranslation)},
        {QStringLiteral("models"),
         Group::actions,
         QStringLiteral("Open Models"),
         QStringLiteral("Offline and cloud setup"),
         ZanIconName::brain,
         QStringLiteral("model"),
         {ctrl, QStringLiteral("2")},
         open(SettingsSection::model)},
        {QStringLiteral("dictation-settings"),
         Group::actions,
         QStringLiteral("Open Dictation Settings"),
         QStringLiteral("Shortcut and paste"),
         ZanIconName::keyboard,
         QStringLiteral("hotkey"),
         {ctrl, QStringLiteral(",")},
         open(SettingsSection::general)},
        {QStringLiteral("translation-settings"),
         Group::actions,
         QStringLiteral("Open Translation Settings"),
         QStringLiteral("Languages and shortcut"),
         ZanIconName::globe,
         QStringLiteral("translation"),
         {ctrl, QStringLiteral("T")},
         open(SettingsSection::translation)},
        {QStringLiteral("home"),
         Group::navigate,
         QStringLiteral("Home"),
         std::nullopt,
         ZanIconName::home,
         QStringLiteral("home"),
         {ctrl, QStringLiteral("1")},
         tab(ContentTab::home)},
        {QStringLiteral("dictionary"),
         Group::navigate,
         QStringLiteral("Dictionary"),
         countDetail(int(menuController_.glossaryTerms().size()), QStringLiteral("terms")),
         ZanIconName::dictionary,
         QStringLiteral("dictionary"),
         {ctrl, QStringLiteral("N")},
         tab(ContentTab::dictionary)},
        {QStringLiteral("sessions"),
         Group::navigate,
         QStringLiteral("Sessions"),
         countDetail(int(menuController_.sessionRecordingSummaries().size()),
                     QStringLiteral("captures")),
         ZanIconName::sessions,
         QStringLiteral("sessions"),
         {ctrl, QStringLiteral("4")},
         tab(ContentTab::sessions)},
        {QStringLiteral("settings"),
         Group::navigate,
         QStringLiteral("Settings"),
         std::nullopt,
         ZanIconName::gear,
         QStringLiteral("settings"),
         {ctrl, QStringLiteral(",")},
         open(SettingsSection::general)},
    };
}

// A command matches when the trimmed, lower-case query occurs as one piece in its title, detail
// and key caps joined by spaces. So "ctrl t" finds the translation settings through their caps,
// while "settings open" does not find "Open Dictation Settings". A blank query returns the list
// with its own groups.
std::vector<Command> CommandPaletteOverlay::filteredCommands(const std::vector<Command>& commands,
                                                             const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return commands;
    const QString needle = trimmed.toLower();
    std::vector<Command> kept;
    for (const Command& command : commands) {
        QStringList parts{command.title, command.detail.value_or(QString())};
        parts << command.shortcuts;
        if (parts.join(QLatin1Char(' ')).toLower().contains(needle)) {
            // Works on a copy, since the group is replaced: the first match becomes the top hit
            // and later ones go under Actions, whatever they were. For "settings" that makes Open
            // Dictation Settings the top hit, with Open Translation Settings and Settings below
            // it. List order is the only ranking.
            Command regrouped = command;
            regrouped.group = kept.empty() ? Group::topHit : Group::actions;
            kept.push_back(std::move(regrouped));
        }
    }
    return kept;
}

// Expects the query the list was filtered with, because a command whose group is missing from the
// chosen order is dropped. With search text two groups are enough, as filteredCommands() has
// already moved the matches into them. Empty groups get no section, and commands keep their order
// within a group.
std::vector<std::pair<Group, std::vector<Command>>>
CommandPaletteOverlay::groupedCommands(const std::vector<Command>& filtered, const QString& query)
{
    const std::vector<Group> order =
        query.trimmed().isEmpty() ? std::vector{Group::suggestions, Group::actions, Group::navigate}
                                  : std::vector{Group::topHit, Group::actions};
    std::vector<std::pair<Group, std::vector<Command>>> sections;
    for (const Group group : order) {
        std::vector<Command> members;
        for (const Command& command : filtered)
            if (command.group == group)
                members.push_back(command);
        if (!members.empty())
            sections.emplace_back(group, std::move(members));
    }
    return sections;
}

std::vector<Command> CommandPaletteOverlay::filteredCommands() const
{
    return filteredCommands(commands(), query());
}

// Falls back to the first match when no id is stored or the stored one has been filtered out,
// without changing the stored id. There is no result only when nothing matches.
std::optional<Command> CommandPaletteOverlay::selectedCommand() const
{
    const auto filtered = filteredCommands();
    if (filtered.empty())
        return std::nullopt;
    if (selectedCommandID_)
        for (const Command& command : filtered)
            if (command.id == *selectedCommandID_)
                return command;
    return filtered.front();
}

// The search field itself holds the query; no second copy has to be kept in step.
QString CommandPaletteOverlay::query() const
{
    return search_->text();
}

void CommandPaletteOverlay::setQuery(const QString& query)
{
    search_->setText(query);
}

// Steps through the filtered list and not through the row widgets, relying on both having the same
// order.
void CommandPaletteOverlay::moveSelection(int step)
{
    const auto filtered = filteredCommands();
    if (filtered.empty()) {
        selectedCommandID_.reset();
        updateHighlight();
        return;
    }
    // Without a stored selection the count starts at the first command, the one highlighted by
    // default, so Down then moves to the second.
    int index = 0;
    if (selectedCommandID_)
        for (std::size_t position = 0; position < filtered.size(); ++position)
            if (filtered[position].id == *selectedCommandID_)
                index = int(position);
    // The ends hold instead of wrapping: with the nine commands of a blank query, Down on index 8
    // stays at 8 and Up on 0 stays at 0. The early return above guarantees at least one command,
    // so the upper bound is not below zero.
    index = std::clamp(index + step, 0, int(filtered.size()) - 1);
    select(filtered[std::size_t(index)].id);
}

// With no match, Return does nothing and the palette stays open.
void CommandPaletteOverlay::runSelectedCommand()
{
    if (const auto command = selectedCommand())
        run(*command);
}

// The shell ends the palette as soon as a command or a dismissal closes it: so that no
// control is destroyed inside its own key or click handler, both run on the next turn of the
// event loop, from copies that need nothing of the palette, and only while it still exists.
void CommandPaletteOverlay::later(QObject* palette, std::function<void()> work)
{
    if (!work)
        return;
    // Reads null once the palette is destroyed, which drops work still waiting. If two clicks
    // queue two jobs and the first one ends the palette, the second does nothing.
    QPointer<QObject> guard(palette);
    QTimer::singleShot(0, qApp, [guard, work = std::move(work)] {
        if (guard)
            work();
    });
}

void CommandPaletteOverlay::run(const Command& command)
{
    // later() takes the action by value, so the command passed in may be a local of the caller
    // that is gone when the timer fires.
    later(this, command.action);
}

void CommandPaletteOverlay::dismiss()
{
    later(this, onDismiss_);
}

// An edit moves the selection to the first match even if the command selected before still
// matches. The id is set before the rebuild because rebuildList() ends by highlighting it.
void CommandPaletteOverlay::queryChanged()
{
    const auto filtered = filteredCommands();
    if (filtered.empty())
        selectedCommandID_.reset();
    else
        selectedCommandID_ = filtered.front().id;
    rebuildList();
}

// The id is stored without a check, so callers pass one taken from the current list or rows.
void CommandPaletteOverlay::select(const QString& id)
{
    selectedCommandID_ = id;
    updateHighlight();
}

void CommandPaletteOverlay::rebuildList()
{
    const QString currentQuery = query();
    const auto filtered = filteredCommands();
    const auto sections = groupedCommands(filtered, currentQuery);
    // The key collects the texts the rows are built from. Icon and tone are left out because
    // commands() fixes them for each id; a new part of a row that can change has to join the key,
    // or the old rows would stay on screen.
    QStringList keyParts;
    for (const auto& [group, members] : sections) {
        keyParts << toRawValue(group);
        for (const Command& command : members)
            keyParts << command.id << command.title << command.detail.value_or(QString())
                     << command.shortcuts.join(QLatin1Char(' '));
    }
    // A control character separates the parts, so that neighbouring texts do not run together:
    // "ab" and "c" give another key than "a" and "bc".
    const QString key = keyParts.join(QChar(0x1F));
    count_->setText(platform::countedText(filtered.size(), QStringLiteral("command"),
                                          QStringLiteral("commands")));
    // An unchanged list keeps its widgets, so a controller signal that alters no text does not
    // replace the row under the mouse. With no match both key and rows are empty, and the code
    // goes on to clear the list.
    if (key == shownListKey_ && !rows_.empty()) {
        updateHighlight();
        return;
    }
    shownListKey_ = key;
    // Emptied together with the layout, since its entries refer to the buttons being retired;
    // updateHighlight() and the hover check walk through these entries.
    rows_.clear();
    retireLayoutItems(listLayout_);
    for (const auto& [group, members] : sections) {
        auto* section = new QWidget;
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(6);
        auto* caption = homeLabel(toRawValue(group), 11, QFont::Bold, Palette::textSecondary());
        QFont tracked = caption->font();
        tracked.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        caption->setFont(tracked);
        sectionLayout->addWidget(caption);
        for (const Command& command : members) {
            auto* rowButton = new QPushButton;
            rowButton->setObjectName(QStringLiteral("commandPalette.row.") + command.id);
            rowButton->setAccessibleName(command.title);
            if (command.detail)
                rowButton->setAccessibleDescription(*command.detail);
            rowButton->setFocusPolicy(Qt::NoFocus);
            rowButton->setCursor(Qt::PointingHandCursor);
            rowButton->setFlat(true);
            rowButton->setMinimumHeight(48);
            auto* rowLayout = new QHBoxLayout(rowButton);
            rowLayout->setContentsMargins(12, 10, 12, 10);
            rowLayout->setSpacing(12);
            auto* tile = new QFrame;
            tile->setFixedSize(28, 28);
            QColor tileFill = toneColor(command.tone);
            tileFill.setAlphaF(0.14);
            tile->setStyleSheet(QStringLiteral("QFrame { background: %1; "
                                               "border-radius: 8px; }")
                                    .arg(cssColor(tileFill)));
            auto* tileLayout = new QHBoxLayout(tile);
            tileLayout->setContentsMargins(0, 0, 0, 0);
            auto* icon = new ZanIcon(command.icon, 15, QStringLiteral("dialog-information"), true);
            QPalette tint = icon->palette();
            tint.setColor(QPalette::WindowText, toneColor(command.tone));
            icon->setPalette(tint);
            tileLayout->addWidget(icon, 0, Qt::AlignCenter);
            rowLayout->addWidget(tile);
            rowLayout->addWidget(homeLabel(command.title, 15, QFont::Bold, Palette::textPrimary()));
            if (command.detail) {
                // The detail is cut short before a keycap is, and then shows whole on hover.
                auto* detail = new OneLineLabel;
                detail->setFont(ZanCalmType::fontForDesignSize(13, QFont::DemiBold));
                QPalette shade = detail->palette();
                shade.setColor(QPalette::WindowText, Palette::textSecondary());
                detail->setPalette(shade);
                detail->setFullText(*command.detail);
                detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                rowLayout->addWidget(detail, 1);
            }
            // Keeps the caps and the chevron at the right edge in rows without a detail too.
            rowLayout->addStretch(1);
            rowLayout->addSpacing(12);
            for (const QString& shortcut : command.shortcuts)
                rowLayout->addWidget(keycap(shortcut));
            auto* chevron =
                new ZanIcon(ZanIconName::chevronRight, 12, QStringLiteral("go-next"), true);
            // Each row has a chevron from the start; updateHighlight() finds it by this name and
            // shows it in the selected row alone.
            chevron->setObjectName(QStringLiteral("commandPalette.chevron"));
            QPalette chevronTint = chevron->palette();
            chevronTint.setColor(QPalette::WindowText, Palette::textSecondary());
            chevron->setPalette(chevronTint);
            rowLayout->addWidget(chevron);
            // The click keeps just the id and looks the command up when it happens, so the action
            // comes from the current list. If the id no longer matches the query, the click does
            // nothing.
            const QString id = command.id;
            connect(rowButton, &QPushButton::clicked, this, [this, id] {
                for (const Command& candidate : filteredCommands())
                    if (candidate.id == id) {
                        run(candidate);
                        return;
                    }
            });
            // Lets eventFilter() notice the mouse entering the row.
            rowButton->installEventFilter(this);
            sectionLayout->addWidget(rowButton);
            rows_.emplace_back(command.id, rowButton);
        }
        listLayout_->addWidget(section);
        // A widget added to the layout of a visible parent is otherwise shown only on a later turn
        // of the event loop. This has to follow addWidget(), which gives the section its parent;
        // shown without one, it would open as a window of its own.
        section->show();
    }
    updateHighlight();
}

// Restyles the existing rows without rebuilding them, so that arrow keys and hovering stay cheap.
// Without a stored selection the first match is marked, the same one selectedCommand() would run.
void CommandPaletteOverlay::updateHighlight()
{
    const auto filtered = filteredCommands();
    std::optional<QString> highlighted = selectedCommandID_;
    if (!highlighted && !filtered.empty())
        highlighted = filtered.front().id;
    for (const auto& [id, rowButton] : rows_) {
        const bool isSelected = highlighted && *highlighted == id;
        // The border is written channel by channel because name() leaves out the alpha value.
        QColor edge = Palette::strokeStrong();
        edge.setAlphaF(edge.alphaF() * 0.7);
        rowButton->setStyleSheet(
            isSelected
                ? QStringLiteral("QPushButton { background: %1; border: 0.8px solid rgba(%2, "
                                 "%3, %4, %5); border-radius: 14px; text-align: left; }")
                      .arg(Palette::surfaceStrong().name())
                      .arg(edge.red())
                      .arg(edge.green())
                      .arg(edge.blue())
                      .arg(edge.alpha())
                : QStringLiteral("QPushButton { background: transparent; border: none; "
                                 "border-radius: 14px; text-align: left; }"));
        if (auto* chevron =
                rowButton->findChild<QWidget*>(QStringLiteral("commandPalette.chevron")))
            chevron->setVisible(isSelected);
        // Screen readers hear which row Return runs.
        rowButton->setProperty("selectedCommand", isSelected);
    }
}

// Watches the search field for keys and the rows for the mouse. The three keys handled here are
// consumed; Return is not among them, as it arrives through the field's returnPressed signal.
bool CommandPaletteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        default:
            break;
        }
    }
    // Hovering moves the same selection as the arrow keys, so Return runs the row last entered or
    // stepped to. The event is passed on, and the button still gets its own hover handling.
    if (event->type() == QEvent::Enter) {
        for (const auto& [id, rowButton] : rows_)
            if (rowButton == watched) {
                select(id);
                break;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor backdrop = Palette::canvas();
    backdrop.setAlphaF(0.72);
    painter.fillRect(rect(), backdrop);
    // The card's shadow.
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow lies 18 pixels below the card. Painted before the child widgets, it is covered by
    // the card wherever the two overlap.
    const QRectF cardFrame = QRectF(card_->geometry()).translated(0, 18);
    // Six rounded shapes grow by 5 pixels each, from 0 to 25, with corner radii from 26 to 51.
    // Each has a sixth of the shadow's opacity, so they add up near the card and fade to a single
    // faint layer at the outer edge.
    for (int ring = 0; ring < 6; ++ring) {
        QColor shade = Palette::shadowDeep();
        shade.setAlphaF(shade.alphaF() / 6);
        QPainterPath path;
        const qreal grow = ring * 5;
        path.addRoundedRect(cardFrame.adjusted(-grow, -grow, grow, grow), 26 + grow, 26 + grow);
        painter.fillPath(path, shade);
    }
}

void CommandPaletteOverlay::mousePressEvent(QMouseEvent* event)
{
    // Only a press outside the card dismisses. One on the card that its widgets leave unhandled
    // also arrives here, and its position keeps the palette open.
    if (!card_->geometry().contains(event->position().toPoint())) {
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Showing the palette puts the cursor in the search field so that typing works at once. Query and
// selection are not reset: a stored selection stays, and the first match is chosen only when there
// is none.
void CommandPaletteOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    search_->setFocus(Qt::OtherFocusReason);
    const auto filtered = filteredCommands();
    if (!filtered.empty() && !selectedCommandID_)
        select(filtered.front().id);
}

} // namespace rezuror
