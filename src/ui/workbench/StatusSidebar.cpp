/*
 * Builds the window's left column once, in the constructor, and from then on refreshes those same
 * widgets in place. Controller updates lead to render(), which rereads the controller for tabs,
 * cards, download progress, warnings and account; a navigation change comes in through
 * setNavigation() and redraws the tabs alone. Clicks leave through the handlers and change nothing
 * here themselves: a new selection shows once setNavigation() reports it. The event filter on the
 * tab buttons and cards supplies what depends on the pointer or the layout: the hover fill,
 * tooltips for cut lines and card heights.
 */
#include "ui/workbench/StatusSidebar.h"

#include "app/RezurorResourceBundle.h"
#include "dictation/DictationMenuController.h"
#include "ui/home/OneLineLabel.h"
#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/workbench/SidebarTabButton.h"
#include "ui/workbench/StatusSidebarPresentation.h"
#include "ui/workbench/WorkbenchControllerUpdates.h"
#include "ui/workbench/WorkbenchTheme.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

namespace Presentation = StatusSidebarPresentation;
using WorkbenchTheme::css;
using WorkbenchTheme::withOpacity;

namespace {

// Makes a label with no parent; the layout it is added to gives it one. The colour is set through
// a style sheet, so a later setStyleSheet() on the same label replaces it and has to name the
// colour again, as the model badge and the avatar do.
template <typename Label = QLabel>
Label* text(double pointSize, QFont::Weight weight, const QColor& color)
{
    auto* label = new Label;
    QFont font = label->font();
    font.setPointSizeF(ZanCalmType::points(pointSize));
    font.setWeight(weight);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    // The button under it takes the click.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setLine(QLabel* label, const QString& value)
{
    label->setText(value);
    setChangedAccessibleName(*label, value);
}

// A OneLineLabel may show less than it was given, so it takes the whole text;
// refreshCardToolTips() reads that back through fullText() when the line is cut.
void setLine(OneLineLabel* label, const QString& value)
{
    label->setFullText(value);
}

// A card's line on one line, shrinking to `scale` of its size before it is cut.
OneLineLabel* cardLine(double pointSize, QFont::Weight weight, const QColor& color, double scale)
{
    auto* label = text<OneLineLabel>(pointSize, weight, color);
    label->setMinimumScale(scale);
    return label;
}

// A shortcut spelled out is one long word ("Ctrl+Alt+Shift+Super+Space"), wider than the
// card: it may break after each "+", as a zero-width space lets it.
QString breakableAfterPlus(const QString& line)
{
    // replace() edits its string in place, so it works on a copy. The caller's line stays free of
    // zero-width spaces, and render() uses that one as the accessible name.
    QString breakable = line;
    return breakable.replace(QLatin1Char('+'), QStringLiteral("+\u200B"));
}

// Without a lockup image in the bundle, the brand is drawn from the program's icon and its
// name beside it, in the kit's text colour.
QPixmap brandLockup(QSize size, qreal pixelRatio)
{
    // The pixmap is allocated in device pixels but painted in logical ones: 112 x 36 at a ratio of
    // 2 makes 224 x 72 pixels, while the drawing below still counts in 112 x 36. There the icon is
    // 28 high and starts at y = 4, and the name starts at x = 36 with 76 left for it.
    QPixmap lockup(size * pixelRatio);
    lockup.setDevicePixelRatio(pixelRatio);
    // A new pixmap's pixels are uninitialised until filled.
    lockup.fill(Qt::transparent);
    QPainter painter(&lockup);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(size.height(), 28);
    const QRect iconArea(0, (size.height() - side) / 2, side, side);
    QIcon(QDir(RezurorResourceBundle::bundle()).filePath(QStringLiteral("AppIcon.svg")))
        .paint(&painter, iconArea);
    painter.setFont(ZanCalmType::fontForDesignSize(16, QFont::Bold));
    painter.setPen(WorkbenchTheme::textPrimary());
    painter.drawText(QRect(side + 8, 0, size.width() - side - 8, size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("rezuror"));
    return lockup;
}

// A card is a button, whose own size hint knows nothing of the lines laid in it: it is given
// the height they need at its width, and never less than `least`.
void fitHeightToLines(QPushButton* card, int least)
{
    // The card must already have its layout. Where a line wraps, as the hotkey line does, the
    // height depends on the card's current width, so the result holds for that width and is worked
    // out again on a resize. The minimum can also go down again, to `least`, when the text gets
    // shorter.
    const QLayout* lines = card->layout();
    const int needed = lines->hasHeightForWidth() ? lines->totalHeightForWidth(card->width())
                                                  : lines->totalSizeHint().height();
    card->setMinimumHeight(std::max(least, needed));
}

constexpr int leastModelCardHeight = 50;
// Room for the title and a shortcut line that wraps once.
constexpr int leastHotkeyCardHeight = 74;

// Shared by the constructor and refreshCardToolTips(), which puts the full text of cut lines above
// them.
const QString modelCardToolTip = QStringLiteral("Open Models settings");
const QString accountCardToolTip = QStringLiteral("Open Account settings");

// The object name matters beyond lookup: the style sheets select the button by it, which keeps
// their background and border off the labels laid inside. With Qt::TabFocus the button is reached
// by the Tab key, and a mouse click does not move the keyboard focus to it.
QPushButton* plainButton(const QString& objectName)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The colour goes into the palette's WindowText role, the same one renderTab() changes later to
// recolour a tab's icon. Mouse events pass through to the button beneath.
ZanIcon* icon(ZanIconName name, int size, const QString& fallback, const QColor& color)
{
    auto* view = new ZanIcon(name, size, fallback, true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

// The fallback points to a string literal, which lives as long as the program, so the struct can
// be copied freely.
struct TabLook {
    ZanIconName icon;
    const char* fallback;
};

TabLook tabLook(ContentTab tab)
{
    // Without a default case a compiler can warn when a new tab has no look; the return after the
    // switch covers a value outside the enumeration.
    switch (tab) {
    case ContentTab::home:
        return {ZanIconName::home, "house"};
    case ContentTab::dictionary:
        return {ZanIconName::dictionary, "character.book.closed"};
    case ContentTab::clipboard:
        return {ZanIconName::clipboard, "doc.on.clipboard"};
    case ContentTab::sessions:
        return {ZanIconName::sessions, "record.circle"};
    case ContentTab::support:
        return {ZanIconName::support, "lifepreserver"};
    }
    return {ZanIconName::home, "house"};
}

QLabel* sectionHeader(const QString& caption)
{
    QLabel* header = text(14, QFont::Bold, withOpacity(WorkbenchTheme::textSecondary(), 0.86));
    // Starting from the label's own font keeps the size and weight text() gave it and adds just
    // the spacing.
    QFont font = header->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    header->setFont(font);
    header->setContentsMargins(1, 0, 0, 0);
    setLine(header, caption.toUpper());
    return header;
}

// The calm card's look on a button: white, rounded 13, a hairline outline.
QString calmCardStyle(const QString& objectName)
{
    return QStringLiteral("QPushButton#%1 { background: %2; border: 0.8px solid %3; "
                          "border-radius: 13px; padding: 0; text-align: left; }")
        .arg(objectName, css(WorkbenchTheme::cardBackground()), css(WorkbenchTheme::stroke()));
}

} // namespace

// Lays the column out from top to bottom: brand, tabs, cards, download, warnings, account. Widgets
// are created without a parent and get one through the layouts. The order of the last two calls
// matters, since render() uses nearly everything built before it.
StatusSidebar::StatusSidebar(DictationMenuController& menuController, Handlers handlers,
                             QWidget* parent)
    : QWidget(parent), menuController_(menuController), handlers_(std::move(handlers))
{
    setObjectName(QStringLiteral("statusSidebar"));
    setFixedWidth(272);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 32, 14, 12);
    column->setSpacing(0);

    // Brand row.
    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(8, 0, 8, 22);
    brand->setSpacing(14);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("sidebarBrandLogo"));
    logo->setAccessibleName(QStringLiteral("rezuror"));
    logo->setFixedSize(112, 36);
    logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (const auto image = sidebarBrandLogo()) {
        // Keeping the aspect ratio fits the image inside the label rather than filling it: one of
        // 400 x 100 becomes 112 x 28 in the 112 x 36 area.
        logo->setPixmap(image->scaled(logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo->setPixmap(brandLockup(logo->size(), logo->devicePixelRatioF()));
    }
    brand->addWidget(logo);
    brand->addStretch(1);
    commands_ = plainButton(QStringLiteral("sidebarCommands"));
    commands_->setText(QStringLiteral("Ctrl+K"));
    commands_->setToolTip(QStringLiteral("Open commands"));
    commands_->setAccessibleName(QStringLiteral("Open command palette"));
    // The font size is written inside this style sheet, so the finished sheet goes through
    // ZanCalmType, as the labels' sizes do through points().
    commands_->setStyleSheet(ZanCalmType::scaled(
        QStringLiteral("QPushButton#sidebarCommands { color: %1; font-size: 12pt; font-weight: "
                       "bold; padding: 6px 10px; background: %2; border: 0.7px solid %3; "
                       "border-radius: 9px; }")
            .arg(css(withOpacity(WorkbenchTheme::textPrimary(), 0.86)),
                 css(WorkbenchTheme::cardBackground()),
                 css(withOpacity(WorkbenchTheme::stroke(), 0.9)))));
    connect(commands_, &QPushButton::clicked, this, [this] {
        // A handler may be left unset; the click then does nothing. The tab and card handlers
        // below are checked the same way.
        if (handlers_.onOpenCommands)
            handlers_.onOpenCommands();
    });
    brand->addWidget(commands_);
    column->addLayout(brand);

    // Tabs.
    auto* tabs = new QVBoxLayout;
    tabs->setSpacing(7);
    for (const ContentTab tab : allContentTabs()) {
        auto* button = new SidebarTabButton;
        // renderTab() selects the button by this name in its style sheet, so it has to differ from
        // tab to tab.
        button->setObjectName(QStringLiteral("sidebarTab_") + toRawValue(tab));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        // A button's own size hint ignores the layout inside it, so the height is given here: the
        // 24-pixel icon plus margins of 9 above and 9 below, 42 in all.
        button->setMinimumHeight(24 + 18);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(8, 9, 8, 9);
        row->setSpacing(10);
        const TabLook look = tabLook(tab);
        auto* glyph = icon(look.icon, 21, QString::fromLatin1(look.fallback),
                           WorkbenchTheme::textSecondary());
        // renderTab() finds the icon by this name; under another name it would keep its first
        // colour.
        glyph->setObjectName(QStringLiteral("tabIcon"));
        glyph->setFixedSize(24, 24);
        row->addWidget(glyph);
        // A tab's name is a heading of the window, not its title: the section heading size.
        QLabel* title = text(14, QFont::DemiBold, WorkbenchTheme::textSecondary());
        title->setText(Presentation::tabTitle(tab));
        row->addWidget(title);
        row->addStretch(1);
        QLabel* count = text(14, QFont::Bold, withOpacity(WorkbenchTheme::textSecondary(), 0.86));
        row->addWidget(count);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, tab] {
            if (handlers_.onSelectTab)
                handlers_.onSelectTab(tab);
        });
        tabs->addWidget(button);
        // renderTab() looks these up with at(), which throws for a missing key, so each tab needs
        // its three entries before the first render.
        tabButtons_[tab] = button;
        tabTitles_[tab] = title;
        tabCounts_[tab] = count;
    }
    column->addLayout(tabs);
    column->addSpacing(24);
    // Takes the spare height, which keeps the tabs at the top and the cards, warnings and account
    // at the bottom.
    column->addStretch(1);

    // Model and hotkey cards.
    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(sectionHeader(QStringLiteral("Active model")));
    modelCard_ = plainButton(QStringLiteral("sidebarModelCard"));
    modelCard_->setStyleSheet(calmCardStyle(modelCard_->objectName()));
    modelCard_->setToolTip(modelCardToolTip);
    modelCard_->setAccessibleName(modelCardToolTip);
    modelCard_->setMinimumHeight(leastModelCardHeight);
    {
        auto* row = new QHBoxLayout(modelCard_);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        modelBadge_ = text(12, QFont::Bold, WorkbenchTheme::accentPlum());
        modelBadge_->setAlignment(Qt::AlignCenter);
        modelBadge_->setFixedSize(26, 26);
        // Replaces the style sheet text() set, so the text colour is repeated beside the tinted,
        // rounded background.
        modelBadge_->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 8px;")
                .arg(css(WorkbenchTheme::accentPlum()),
                     css(withOpacity(WorkbenchTheme::accentBlue(), 0.13))));
        row->addWidget(modelBadge_);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(3);
        // With a scale of 0.82 the 16-point title can shrink to about 13.1 points and the 13-point
        // caption to about 10.7 before either is cut.
        modelTitle_ = cardLine(16, QFont::Bold, WorkbenchTheme::textPrimary(), 0.82);
        // A model named by its file keeps the file's name.
        modelTitle_->setElideMode(Qt::ElideMiddle);
        modelCaption_ =
            cardLine(13, QFont::DemiBold, withOpacity(WorkbenchTheme::textSecondary(), 0.88), 0.82);
        lines->addWidget(modelTitle_);
        lines->addWidget(modelCaption_);
        // The stretch gives the lines the spare width and holds the chevron at the card's right
        // edge.
        row->addLayout(lines, 1);
        row->addSpacing(6);
        row->addWidget(icon(ZanIconName::chevronUpDown, 12, QStringLiteral("chevron.up.chevron.down"),
                            WorkbenchTheme::textSecondary()));
    }
    connect(modelCard_, &QPushButton::clicked, this, [this] {
        if (handlers_.onOpenSettingsSection)
            handlers_.onOpenSettingsSection(SettingsSection::model);
    });
    cards->addWidget(modelCard_);
    cards->addWidget(sectionHeader(QStringLiteral("Hotkey")));
    hotkeyCard_ = plainButton(QStringLiteral("sidebarHotkeyCard"));
    hotkeyCard_->setStyleSheet(calmCardStyle(hotkeyCard_->objectName()));
    hotkeyCard_->setToolTip(QStringLiteral("Open Dictation settings"));
    hotkeyCard_->setAccessibleName(QStringLiteral("Open Dictation settings"));
    hotkeyCard_->setMinimumHeight(leastHotkeyCardHeight);
    {
        auto* row = new QHBoxLayout(hotkeyCard_);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        auto* badge = new QWidget;
        badge->setObjectName(QStringLiteral("hotkeyBadge"));
        badge->setFixedSize(26, 26);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Selecting by object name keeps the tint and the rounding off the icon inside the badge.
        badge->setStyleSheet(QStringLiteral("QWidget#hotkeyBadge { background: %1; border-radius: 8px; }")
                                 .arg(css(withOpacity(WorkbenchTheme::accentOrange(), 0.14))));
        auto* badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(icon(ZanIconName::sparkleFill, 15, QStringLiteral("bolt.fill"),
                                    WorkbenchTheme::accentOrange()),
                               0, Qt::AlignCenter);
        row->addWidget(badge);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(3);
        hotkeyTitle_ = cardLine(16, QFont::Bold, WorkbenchTheme::textPrimary(), 0.82);
        hotkeyLine_ = text(13, QFont::DemiBold, withOpacity(WorkbenchTheme::textSecondary(), 0.88));
        // The shortcut spelled out ("Ctrl+Shift+Space") leaves no room for a key cap beside
        // the title: the line says it and wraps.
        hotkeyLine_->setWordWrap(true);
        lines->addWidget(hotkeyTitle_);
        lines->addWidget(hotkeyLine_);
        row->addLayout(lines, 1);
    }
    connect(hotkeyCard_, &QPushButton::clicked, this, [this] {
        if (handlers_.onOpenSettingsSection)
            handlers_.onOpenSettingsSection(SettingsSection::general);
    });
    cards->addWidget(hotkeyCard_);
    column->addLayout(cards);

    // Download progress.
    download_ = new QWidget;
    {
        auto* rows = new QVBoxLayout(download_);
        rows->setContentsMargins(0, 10, 0, 0);
        rows->setSpacing(4);
        QLabel* caption = text(10, QFont::DemiBold, WorkbenchTheme::textSecondary());
        QFont font = caption->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        caption->setFont(font);
        setLine(caption, QStringLiteral("DOWNLOADING"));
        rows->addWidget(caption);
        downloadBar_ = new QProgressBar;
        downloadBar_->setObjectName(QStringLiteral("sidebarDownloadProgress"));
        // The percentage has its own label under the bar, which render() can hide when the
        // fraction is unknown.
        downloadBar_->setTextVisible(false);
        downloadBar_->setMaximumHeight(6);
        downloadBar_->setStyleSheet(
            QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; } "
                           "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                .arg(css(WorkbenchTheme::cardBackgroundStrong()), css(WorkbenchTheme::accentBlue())));
        rows->addWidget(downloadBar_);
        downloadPercent_ = text(11, QFont::Medium, WorkbenchTheme::accentBlue());
        rows->addWidget(downloadPercent_);
    }
    column->addWidget(download_);

    // Warnings.
    auto* warningArea = new QWidget;
    auto* warnings = new QVBoxLayout(warningArea);
    warnings->setContentsMargins(0, 12, 0, 0);
    warnings->setSpacing(6);
    // The rows are made ahead and hidden; render() fills and shows as many as there are caveats.
    // Their number is also the limit, since render() adds no rows: a fourth caveat is not shown.
    for (int index = 0; index < 3; ++index) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        // The platform's orange.
        const QColor orange = QColor::fromRgbF(1.0f, 0.584f, 0.0f);
        line->addWidget(icon(ZanIconName::warningFill, 10,
                             QStringLiteral("exclamationmark.triangle.fill"), orange),
                        0, Qt::AlignTop);
        QLabel* title = text(10, QFont::Medium, orange);
        title->setWordWrap(true);
        // Caps a wrapped warning at three lines: with a line spacing of 13 pixels, at 39.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 3);
        line->addWidget(title, 1);
        warnings->addWidget(row);
        row->hide();
        warningRows_.push_back(row);
        warningTitles_.push_back(title);
    }
    column->addWidget(warningArea);
    column->addSpacing(18);

    // Account card, under a hairline.
    auto* hairline = new QWidget;
    hairline->setFixedHeight(1);
    hairline->setAutoFillBackground(true);
    hairline->setStyleSheet(QStringLiteral("background: %1;").arg(css(WorkbenchTheme::stroke())));
    column->addWidget(hairline);
    accountCard_ = plainButton(QStringLiteral("sidebarAccountCard"));
    accountCard_->setToolTip(accountCardToolTip);
    accountCard_->setStyleSheet(QStringLiteral(
        "QPushButton#sidebarAccountCard { background: transparent; border: none; padding: 0; }"));
    {
        auto* row = new QHBoxLayout(accountCard_);
        row->setContentsMargins(0, 13, 0, 13);
        row->setSpacing(12);
        avatar_ = text(15, QFont::Bold, Qt::white);
        avatar_->setAlignment(Qt::AlignCenter);
        avatar_->setFixedSize(40, 40);
        // A radius of 20 on a 40 x 40 label makes a circle. As with the model badge, this replaces
        // the style sheet from text().
        avatar_->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 20px;")
                                   .arg(css(WorkbenchTheme::accentOrange())));
        row->addWidget(avatar_);
        // A long name or e-mail address keeps its start and its end.
        accountName_ = text<OneLineLabel>(15, QFont::Bold, WorkbenchTheme::textPrimary());
        accountName_->setElideMode(Qt::ElideMiddle);
        row->addWidget(accountName_, 1);
        row->addWidget(icon(ZanIconName::gear, 17, QStringLiteral("gearshape"),
                            WorkbenchTheme::textTertiary()));
    }
    // The 40-pixel avatar plus margins of 13 above and below. The name stays on one line, so this
    // card takes no part in fitCardHeights().
    accountCard_->setMinimumHeight(40 + 26);
    // The filter needs the model and account cards for tooltips, and the model and hotkey cards
    // for resizes.
    for (QPushButton* card : {modelCard_, hotkeyCard_, accountCard_})
        card->installEventFilter(this);
    connect(accountCard_, &QPushButton::clicked, this, [this] {
        if (handlers_.onOpenSettingsSection)
            handlers_.onOpenSettingsSection(SettingsSection::account);
    });
    column->addWidget(accountCard_);

    // Connected last, when the widgets render() touches exist. The direct call after it fills them
    // for the first time.
    followControllerState(menuController_, this, [this] { render(); });
    render();
}

// Tries AppLockup.svg, AppLockup.png, AppIcon2.svg and AppIcon2.png in that order and returns the
// first that loads. A file that exists but cannot be decoded gives a null pixmap and is passed
// over like a missing one. With no result the constructor draws the brand itself.
std::optional<QPixmap> StatusSidebar::sidebarBrandLogo()
{
    const QDir bundle(RezurorResourceBundle::bundle());
    for (const char* name : {"AppLockup", "AppIcon2"}) {
        for (const char* extension : {".svg", ".png"}) {
            const QString path = bundle.filePath(QLatin1String(name) + QLatin1String(extension));
            if (!QFileInfo::exists(path))
                continue;
            QPixmap image(path);
            if (!image.isNull())
                return image;
        }
    }
    return std::nullopt;
}

// Redraws all tabs, not just the new one, because the tab that was selected has to lose its
// highlight.
void StatusSidebar::setNavigation(ContentTab selectedTab, bool isSettingsPresented)
{
    selectedTab_ = selectedTab;
    isSettingsPresented_ = isSettingsPresented;
    for (const ContentTab tab : allContentTabs())
        renderTab(tab);
}

bool StatusSidebar::isSelected(ContentTab tab) const
{
    // While the settings show, no tab counts as selected, yet selectedTab_ keeps its value, so the
    // highlight can return when they close.
    return !isSettingsPresented_ && tab == selectedTab_;
}

// Tabs without a list of their own give 0. Whether a number is displayed, and how, is left to
// Presentation::tabCount().
qsizetype StatusSidebar::itemCount(ContentTab tab) const
{
    switch (tab) {
    case ContentTab::dictionary:
        return menuController_.glossaryTerms().size();
    case ContentTab::clipboard:
        return menuController_.clipboardHistoryEntries().size();
    case ContentTab::sessions:
        return static_cast<qsizetype>(menuController_.sessionRecordingSummaries().size());
    case ContentTab::home:
    case ContentTab::support:
        break;
    }
    return 0;
}

// Works out a tab's whole look from the selection, the hover and the controller's count, without
// relying on how it looked before. So navigation, hover and controller changes can all call it, in
// whatever order they come.
void StatusSidebar::renderTab(ContentTab tab)
{
    SidebarTabButton* button = tabButtons_.at(tab);
    const bool selected = isSelected(tab);
    button->setSelected(selected);
    const auto count = Presentation::tabCount(tab, itemCount(tab));
    setChangedAccessibleName(*button, Presentation::accessibilityLabel(tab, count));
    // No count means an empty, hidden label; the button's accessible name is built from the same
    // value, so the two agree.
    tabCounts_.at(tab)->setText(count.value_or(QString()));
    tabCounts_.at(tab)->setVisible(count.has_value());

    QLabel* title = tabTitles_.at(tab);
    QFont font = title->font();
    font.setWeight(selected ? QFont::Bold : QFont::DemiBold);
    setChangedFont(*title, font);
    setChangedStyleSheet(*title, QStringLiteral("color: %1; background: transparent;")
                                     .arg(css(selected ? WorkbenchTheme::textPrimary()
                                                       : WorkbenchTheme::textSecondary())));
    if (auto* glyph = button->findChild<ZanIcon*>(QStringLiteral("tabIcon"))) {
        QPalette palette = glyph->palette();
        palette.setColor(QPalette::WindowText,
                         selected ? WorkbenchTheme::accentOrange()
                                  : withOpacity(WorkbenchTheme::textSecondary(), 0.74));
        setChangedPalette(*glyph, palette);
    }
    // Selection wins over hover: a selected tab under the pointer keeps the card background, and
    // the fainter fill goes to an unselected one.
    QString fill = QStringLiteral("transparent");
    if (selected)
        fill = css(WorkbenchTheme::cardBackground());
    else if (hoveredTab_ == tab)
        fill = css(withOpacity(WorkbenchTheme::cardBackgroundStrong(), 0.72));
    // The outline keeps its 0.8px width when unselected and merely turns transparent, so selecting
    // a tab does not alter the border's size.
    setChangedStyleSheet(
        *button,
        QStringLiteral("QPushButton#%1 { background: %2; border: 0.8px solid %3; border-radius: "
                       "11px; padding: 0; }")
            .arg(button->objectName(), fill,
                 selected ? css(WorkbenchTheme::stroke()) : QStringLiteral("transparent")));
}

// Brings the widgets up to date with the controller. Line texts are set first, because the
// tooltips and card heights at the end are worked out from them.
void StatusSidebar::render()
{
    for (const ContentTab tab : allContentTabs())
        renderTab(tab);

    const QString displayName =
        menuController_.displayNameOfModelInUse(menuController_.dictationModelSelection());
    const QString modelTitle = Presentation::sidebarModelTitle(displayName);
    setLine(modelTitle_, modelTitle);
    setLine(modelCaption_, Presentation::modelProviderCaption(displayName));
    // The letter comes from the title as shown on the card, not from the full display name.
    modelBadge_->setText(Presentation::modelBadgeLetter(modelTitle));

    const QString shortHotkey =
        Presentation::shortHotkeyDisplay(menuController_.hotkeyDisplayString());
    setLine(hotkeyTitle_, Presentation::sidebarHotkeyTitle(menuController_.recordingMode()));
    const QString hotkeyLine = QStringLiteral("Press ") + shortHotkey + QStringLiteral(" to start");
    hotkeyLine_->setText(breakableAfterPlus(hotkeyLine));
    setChangedAccessibleName(*hotkeyLine_, hotkeyLine);

    const auto& active = menuController_.modelDownloadState().activeDownload;
    download_->setVisible(active.has_value());
    // Without a download the bar and percentage keep their old values, unseen, as their container
    // is hidden.
    if (active) {
        const auto fraction = active->progress.fractionCompleted;
        if (fraction) {
            // The bar counts in thousandths, for finer steps than whole percents: 0.4567 becomes
            // 456, the rest being dropped. The clamp keeps a fraction outside 0 to 1 within the
            // bar's range.
            downloadBar_->setRange(0, 1000);
            downloadBar_->setValue(static_cast<int>(std::clamp(*fraction, 0.0, 1.0) * 1000));
            setLine(downloadPercent_, Presentation::downloadPercentText(*fraction));
        } else {
            // Equal minimum and maximum of 0 make Qt show a busy indicator, for a download whose
            // total is not known; the percentage is hidden with it.
            downloadBar_->setRange(0, 0);
        }
        downloadPercent_->setVisible(fraction.has_value());
    }

    // The first three caveats, in the builder's order.
    const ReadinessPresentation readiness = menuController_.readinessPresentation();
    for (size_t index = 0; index < warningRows_.size(); ++index) {
        // With one caveat, row 0 is shown and rows 1 and 2 are hidden. A hidden row keeps its old
        // title, which is overwritten before it shows again.
        const bool shown = index < readiness.caveats.size();
        if (shown)
            setLine(warningTitles_[index], readiness.caveats[index].title);
        warningRows_[index]->setVisible(shown);
    }

    const QString account = Presentation::accountDisplayName(
        menuController_.authState(), Presentation::operatingSystemFullUserName());
    setLine(accountName_, account);
    // The card reads as its name, as its label says; the tooltip says where it leads.
    setChangedAccessibleName(*accountCard_, account);
    setChangedAccessibleDescription(*accountCard_, QStringLiteral("Open Account settings"));
    avatar_->setText(Presentation::avatarLetter(account));
    refreshCardToolTips();
    fitCardHeights();
}

// Raising a minimum height can resize a card and so lead back here through the event filter. The
// height is worked out from the width and the text, so the same width gives the same value and the
// repetition ends.
void StatusSidebar::fitCardHeights()
{
    fitHeightToLines(modelCard_, leastModelCardHeight);
    fitHeightToLines(hotkeyCard_, leastHotkeyCardHeight);
}

void StatusSidebar::refreshCardToolTips()
{
    // Puts the full text of the cut lines, one per row, above where the card leads. If just the
    // model's title is cut, the tooltip is that title and then "Open Models settings"; if nothing
    // is cut, it is the last part alone.
    const auto tip = [](std::initializer_list<const OneLineLabel*> lines, const QString& leadsTo) {
        QStringList cut;
        for (const OneLineLabel* line : lines)
            if (line->isCut())
                cut << line->fullText();
        return cut.isEmpty() ? leadsTo : cut.join(QLatin1Char('\n')) + QLatin1Char('\n') + leadsTo;
    };
    // The hotkey card is left out and keeps the tooltip from the constructor.
    setChangedToolTip(*modelCard_, tip({modelTitle_, modelCaption_}, modelCardToolTip));
    setChangedToolTip(*accountCard_, tip({accountName_}, accountCardToolTip));
}

bool StatusSidebar::eventFilter(QObject* watched, QEvent* event)
{
    // Asked for at the moment it shows, after the lines were laid out at the card's width.
    if (event->type() == QEvent::ToolTip && (watched == modelCard_ || watched == accountCard_))
        refreshCardToolTips();
    // A width the cards take only now may need other heights.
    if (event->type() == QEvent::Resize && (watched == modelCard_ || watched == hotkeyCard_))
        fitCardHeights();
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        // Looks for the tab whose button sent the event; a card matches none, so its hover changes
        // nothing. Redrawing the tabs clears the fill from the one the pointer left.
        for (const auto& [tab, button] : tabButtons_) {
            if (button != watched)
                continue;
            hoveredTab_ = event->type() == QEvent::Enter ? std::optional(tab) : std::nullopt;
            for (const ContentTab each : allContentTabs())
                renderTab(each);
        }
    }
    // The base class returns false, so the button still receives the event: the filter watches and
    // consumes nothing.
    return QWidget::eventFilter(watched, event);
}

void StatusSidebar::paintEvent(QPaintEvent*)
{
    // Paints the ground that shows through the transparent backgrounds of the labels and
    // unselected tabs.
    QPainter painter(this);
    painter.fillRect(rect(), WorkbenchTheme::shellBackground());
}

} // namespace rezuror
