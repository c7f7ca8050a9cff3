/*
 * Shows a dialog that ends in one new rule for an application. The constructor turns the running
 * applications into a filtered, sorted list and gives each entry a button; two fields below take
 * an application typed by hand. A click on an entry and the Add button both lead to selectApp(),
 * which builds the rule, closes the sheet and passes the rule to the callback. Cancel closes the
 * sheet without calling it. The list is computed once, so applications started while the sheet is
 * open do not appear in it.
 */
#include "ui/panels/AppPickerSheet.h"
#include "platform/workspace/LinuxApplicationIdentifiers.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/panels/PanelParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

std::vector<AppPickerSheet::RunningApp>
AppPickerSheet::runningAppEntries(const std::vector<platform::RunningApplication>& running,
                                  const QSet<QString>& existingApplicationIdentifiers)
{
    // The first window or process of an application supplies its name. With a rule for "firefox"
    // and the input firefox, gedit, gedit, the first is skipped, the second is kept and the third
    // is dropped as a duplicate.
    std::vector<RunningApp> entries;
    for (const platform::RunningApplication& application : running) {
        const std::optional<QString> applicationIdentifier = application.applicationIdentifier();
        if (!applicationIdentifier ||
            existingApplicationIdentifiers.contains(*applicationIdentifier))
            continue;
        // One entry per application, however many windows or processes it has.
        if (std::any_of(entries.begin(), entries.end(), [&](const RunningApp& entry) {
                return entry.applicationIdentifier == *applicationIdentifier;
            }))
            continue;
        entries.push_back({application.localizedName.isEmpty() ? *applicationIdentifier
                                                               : application.localizedName,
                           *applicationIdentifier});
    }
    // Both names are lowered before the comparison, so "files" sorts before "Firefox". A plain
    // std::sort would not promise to keep equal names in their given order.
    std::stable_sort(entries.begin(), entries.end(), [](const RunningApp& a, const RunningApp& b) {
        return QString::localeAwareCompare(a.name.toLower(), b.name.toLower()) < 0;
    });
    return entries;
}

CLIAppRule AppPickerSheet::newRule(const QString& applicationIdentifier, const QString& displayName)
{
    // An empty name is replaced here but a name of blanks is kept, so typed text has to be trimmed
    // first, as the Add button's handler does. The rule gets a random id of its own, by which the
    // settings pane later finds it.
    return {QUuid::createUuid(), applicationIdentifier,
            displayName.isEmpty() ? applicationIdentifier : displayName, QString(), true};
}

AppPickerSheet::AppPickerSheet(QSet<QString> existingApplicationIdentifiers,
                               std::function<void(const CLIAppRule&)> onSelect,
                               std::vector<platform::RunningApplication> running, QWidget* parent)
    : QDialog(parent), onSelect_(std::move(onSelect))
{
    setWindowTitle(QStringLiteral("Add App Rule"));
    setFixedSize(420, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Add App Rule"));
    title->setStyleSheet(ZanCalmType::scaled(QStringLiteral("font-size: 14px; font-weight: 700;")));
    column->addWidget(title);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(300);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(4);
    for (const RunningApp& entry : runningAppEntries(running, existingApplicationIdentifiers)) {
        auto* button = new QPushButton;
        button->setFlat(true);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a text
        // field could then press one; the other buttons of the sheet get the same call.
        button->setAutoDefault(false);
        button->setAccessibleName(entry.name);
        button->setAccessibleDescription(entry.applicationIdentifier);
        button->setObjectName(QStringLiteral("runningAppRow"));
        button->setStyleSheet(
            QStringLiteral("QPushButton#runningAppRow { background: %1; border: 0.8px solid %2; "
                           "border-radius: 10px; text-align: left; }")
                .arg(rgba(Palette::surface()), rgba(Palette::stroke())));
        auto* line = new QVBoxLayout(button);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(1);
        auto* name = new QLabel(entry.name);
        name->setStyleSheet(
            ZanCalmType::scaled(QStringLiteral("font-size: 10pt; font-weight: 500;")));
        // Mouse events pass through the labels to the button, which handles the click for the
        // whole row.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name);
        QLabel* identifier = panels::secondaryText(entry.applicationIdentifier);
        identifier->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(identifier);
        // QPushButton works out its size hint from its own text and icon, not from a layout placed
        // inside it, so without this minimum the two labels would be squeezed.
        button->setMinimumHeight(line->sizeHint().height());
        // The entry is captured by value, as the vector it comes from is gone once the loop ends.
        connect(button, &QPushButton::clicked, this,
                [this, entry] { selectApp(entry.applicationIdentifier, entry.name); });
        listColumn->addWidget(button);
    }
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* manual = new QLabel(QStringLiteral("Manual Entry"));
    manual->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(manual);
    manualApplicationIdentifier_ = new QLineEdit;
    manualApplicationIdentifier_->setPlaceholderText(
        QStringLiteral("Application ID (e.g. firefox)"));
    manualApplicationIdentifier_->setAccessibleName(QStringLiteral("Application ID"));
    column->addWidget(manualApplicationIdentifier_);
    manualDisplayName_ = new QLineEdit;
    manualDisplayName_->setPlaceholderText(QStringLiteral("Display Name (e.g. Firefox)"));
    manualDisplayName_->setAccessibleName(QStringLiteral("Display Name"));
    column->addWidget(manualDisplayName_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    add_ = new QPushButton(QStringLiteral("Add"));
    add_->setAutoDefault(false);
    add_->setEnabled(false);
    add_->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 14px; }"
            "QPushButton:disabled { background: %2; }")
            .arg(rgba(Palette::accentBlue()), rgba(Palette::accentBlue(), 0.4)));
    buttons->addWidget(add_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Blanks alone do not enable Add, while " vlc " does; the click handler trims the text again
    // before using it.
    connect(manualApplicationIdentifier_, &QLineEdit::textChanged, this,
            [this](const QString& text) { add_->setEnabled(!text.trimmed().isEmpty()); });
    connect(add_, &QPushButton::clicked, this, [this] {
        // A typed packaging id ("org.mozilla.firefox") is stored as the id the application
        // goes by when it is in front, so that the rule applies to it.
        const QString typed = manualApplicationIdentifier_->text().trimmed();
        // Without a well-known id the trimmed text itself becomes the identifier. An empty display
        // name is passed on and replaced in newRule().
        selectApp(platform::wellKnownDesktopId(typed).value_or(typed),
                  manualDisplayName_->text().trimmed());
    });
}

void AppPickerSheet::selectApp(const QString& applicationIdentifier, const QString& displayName)
{
    const CLIAppRule rule = newRule(applicationIdentifier, displayName);
    // Closing comes before the callback, so the sheet is already hidden when the callback opens
    // another dialog. With WA_DeleteOnClose set, the object is deleted later from the event loop,
    // so onSelect_ can still be used here.
    accept();
    if (onSelect_)
        onSelect_(rule);
}

} // namespace rezuror
