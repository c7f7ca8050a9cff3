/*
 * Lays out the settings surface as a sidebar of section rows beside a header and one pane, and
 * keeps them in step with a selection it does not own. A row's click or a pane's link only calls
 * selectSection; nothing here follows until selectedSectionChanged() is called, which recolours
 * the rows and then swaps the pane if need be. A selection that is hidden falls back to general
 * for the header and pane. Hover is the overlay's own state and reaches the rows through the same
 * refreshRows().
 */
#include "ui/settings/SettingsOverlay.h"

#include "app/AppLaunchConfiguration.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "ui/kit/TypedSecrets.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsText.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;

// The label has no parent yet; it gets one when the caller adds it to a widget's layout.
QLabel* caption(const QString& text, qreal pointSize, QFont::Weight weight, qreal tracking)
{
    auto* label = new QLabel(text);
    QFont font = settingsFont(pointSize, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    label->setFont(font);
    setTextColour(label, Palette::textSecondary());
    return label;
}

// A plain area that scrolls vertically, its bar always shown, and never sideways.
QScrollArea* verticalScrollArea(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Lets the content fill the viewport, which the stretch at the end of the sidebar's rows needs
    // in order to have any height to take up.
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // setWidget() switches the content's background fill on, so this has to come after it for the
    // colour behind the area to show through.
    content->setAutoFillBackground(false);
    return area;
}

// The close button: the x glyph on a 28 point circle, the circle being the hit area.
class CloseSettingsButton final : public QPushButton {
public:
    CloseSettingsButton()
    {
        setFixedSize(28, 28);
        setAccessibleName(QStringLiteral("Close settings"));
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* glyph = new ZanIcon(ZanIconName::x, 10, QStringLiteral("xmark"), true);
        setTextColour(glyph, Palette::textSecondary());
        // Without this a press on the glyph would land on the child instead of the button around
        // it.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(glyph, 0, Qt::AlignCenter);
        // The mask cuts painting and mouse hits down to the circle. It is computed once from
        // rect(), which is enough because the size was fixed above.
        setMask(QRegion(rect(), QRegion::Ellipse));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? Palette::surfaceStrong() : Palette::content());
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

SettingsOverlay::SettingsOverlay(DictationMenuController& menuController,
                                 platform::SoftwareUpdateChecking& softwareUpdateChecker,
                                 platform::Pasteboard& pasteboard,
                                 platform::UserDefaults& standardDefaults, Binding selectedSection,
                                 std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), menuController_(menuController),
      paneInputs_{menuController, softwareUpdateChecker, pasteboard, standardDefaults,
                  // The Privacy pane's links select another section of this overlay.
                  [select = selectedSection.selectSection](SettingsSection section) {
                      // The callback is a copy of its own. paneInputs_ is declared before
                      // selectedSection_ and so is initialized first, which means the copy is made
                      // before the binding is moved from; swapping the two members would leave it
                      // with a moved-from function. An empty callback makes the links do nothing.
                      if (select)
                          select(section);
                  }},
      selectedSection_(std::move(selectedSection)), onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("settingsOverlay"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(settingsNavigation());
    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    // A plain QWidget paints nothing by itself; with the fill on, the palette's Window colour set
    // below becomes the line.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Palette::stroke());
    divider->setPalette(dividerPalette);
    row->addWidget(divider);
    // Each pane scrolls its own column under the header, so this area only scrolls when the
    // window is too low for the header and the least of a pane; a bar of its own that shows
    // always would stand empty beside the pane's.
    QScrollArea* contentArea = verticalScrollArea(settingsContent());
    contentArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row->addWidget(contentArea, 1);
    // Has to run last, since it uses the rows, header labels and column that the two builders
    // above create. It fills the header and builds the first pane.
    selectedSectionChanged();
}

SettingsOverlay::~SettingsOverlay()
{
    // The pane reads the controller, which outlives the overlay; it goes with it.
    delete pane_;
}

QList<SettingsSection> SettingsOverlay::visibleSections()
{
    // Diagnostics hang on the keyring channel resolved for this application identifier and
    // environment: only "dev" lets observability through. The other sections are kept in the order
    // allSettingsSections() gives them.
    const bool diagnostics =
        AppLaunchConfiguration::resolvedKeyringChannel(
            AppLaunchConfiguration::currentApplicationIdentifier(),
            AppLaunchConfiguration::currentEnvironment()) == QLatin1String("dev");
    QList<SettingsSection> visible;
    for (const SettingsSection section : allSettingsSections())
        if (section != SettingsSection::observability || diagnostics)
            visible << section;
    return visible;
}

// Filters each group's members by visibleSections() and keeps both groups and members in their
// order. A group left without members is dropped, so the sidebar never draws a caption with no row
// under it.
SettingsSectionGroups SettingsOverlay::visibleGroupedSections()
{
    const QList<SettingsSection> visible = visibleSections();
    SettingsSectionGroups grouped;
    for (const auto& [sidebarGroup, members] : groupedSections()) {
        QList<SettingsSection> shown;
        for (const SettingsSection section : members)
            if (visible.contains(section))
                shown << section;
        if (!shown.isEmpty())
            grouped.append({sidebarGroup, shown});
    }
    return grouped;
}

QString SettingsOverlay::sectionButtonSubtitle(SettingsSection section)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a section is added. The empty string after it answers for a value that matches no case.
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("Shortcut and paste");
    case SettingsSection::model:
        return QStringLiteral("Offline and cloud");
    case SettingsSection::translation:
        return QStringLiteral("Languages");
    case SettingsSection::updates:
        return QStringLiteral("Version and feed");
    case SettingsSection::writingStyle:
        return QStringLiteral("Tone by app");
    case SettingsSection::system:
        return QStringLiteral("Input and level test");
    case SettingsSection::meeting:
        return QStringLiteral("Capture and alerts");
    case SettingsSection::cli:
        return QStringLiteral("Local tools");
    case SettingsSection::privacy:
        return QStringLiteral("Access and analytics");
    case SettingsSection::pasteReliability:
        return QStringLiteral("Paste checks");
    case SettingsSection::storage:
        return QStringLiteral("Footprint and retention");
    case SettingsSection::account:
        return QStringLiteral("Sign-in");
    case SettingsSection::observability:
        return QStringLiteral("Debug signals");
    }
    return {};
}

// An empty reader counts as general. The fallback is not written back to the binding, so a hidden
// section stays selected at the presenter while general is on show.
SettingsSection SettingsOverlay::effectiveSelectedSection() const
{
    const SettingsSection bound = selectedSection_.selectedSection
                                      ? selectedSection_.selectedSection()
                                      : SettingsSection::general;
    return visibleSections().contains(bound) ? bound : SettingsSection::general;
}

// Null for a section without a row, such as one that was hidden when the sidebar was built. The
// row still belongs to the sidebar, so the caller must not delete it.
SettingsSectionRow* SettingsOverlay::sectionButton(SettingsSection section) const
{
    const auto found = rows_.find(section);
    return found == rows_.end() ? nullptr : found->second;
}

// Runs once, from the constructor, and fills rows_ on the way. The rows therefore stay those that
// were visible at construction, while effectiveSelectedSection() asks for the visible sections at
// each call.
QWidget* SettingsOverlay::settingsNavigation()
{
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("settingsNavigation"));
    sidebar->setFixedWidth(sidebarWidth);
    sidebar->setAutoFillBackground(true);
    QPalette background = sidebar->palette();
    background.setColor(QPalette::Window, Palette::shell());
    sidebar->setPalette(background);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(16, 44, 16, 14);
    column->setSpacing(12);

    QLabel* heading = caption(QStringLiteral("Settings").toUpper(), 12, QFont::Bold, 1.5);
    heading->setContentsMargins(0, 3, 0, 3);
    column->addWidget(heading);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 12);
    rows->setSpacing(12);
    for (const auto& [sidebarGroup, members] : visibleGroupedSections()) {
        QLabel* groupCaption = caption(toRawValue(sidebarGroup), 10, QFont::Bold, 0.5);
        // This margin comes on top of the 12 between items, so a caption's text starts 8 + 12 = 20
        // below the row before it, or 10 + 12 = 22 for the capture group.
        groupCaption->setContentsMargins(0, sidebarGroup == SettingsSectionGroup::capture ? 10 : 8,
                                         0, 0);
        rows->addWidget(groupCaption);
        for (const SettingsSection section : members) {
            auto* sectionRow = new SettingsSectionRow(section);
            // The section is captured by value, because the loop variable is gone by the time a
            // click arrives.
            connect(sectionRow, &QAbstractButton::clicked, this, [this, section] {
                if (selectedSection_.selectSection)
                    selectedSection_.selectSection(section);
            });
            connect(sectionRow, &SettingsSectionRow::hoverChanged, this,
                    [this, section](bool isHovered) {
                        // A leave clears the hover only while it is still this row's, so the order
                        // of events between two rows does not matter. If row B has already
                        // reported its enter, the late leave of row A finds B in hoveredSection_
                        // and changes nothing.
                        if (isHovered)
                            setHoveredSection(section);
                        else if (hoveredSection_ == section)
                            setHoveredSection(std::nullopt);
                    });
            rows_[section] = sectionRow;
            rows->addWidget(sectionRow);
        }
    }
    // Takes up the height left over, so that the rows stay at the top at their own heights.
    rows->addStretch(1);
    column->addWidget(verticalScrollArea(list), 1);
    column->addWidget(caption(QStringLiteral("rezuror Alpha"), 10, QFont::Medium, 0));
    return sidebar;
}

// Builds the header alone. Its two labels stay empty until showEffectiveSection() fills them, and
// contentColumn_ is kept so that the same method can add each pane below the header.
QWidget* SettingsOverlay::settingsContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    contentColumn_ = new QVBoxLayout(content);
    contentColumn_->setContentsMargins(20, 44, 20, 72);
    contentColumn_->setSpacing(16);

    const auto [header, texts] = SettingsCardRow::make(-1, 6);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("settingsSectionTitle"));
    title_->setFont(settingsFont(21, QFont::Bold));
    setTextColour(title_, Palette::textPrimary());
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("settingsSectionSummary"));
    summary_->setFont(settingsFont(11, QFont::Medium));
    summary_->setWordWrap(true);
    setTextColour(summary_, Palette::textSecondary());
    texts->addWidget(title_);
    texts->addWidget(summary_);
    closeButton_ = new CloseSettingsButton;
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });
    // The text column has stretch 1, so the button ends up at the far edge, and the top alignment
    // keeps it level with the title when the summary wraps to more lines.
    header->addWidget(closeButton_, 0, Qt::AlignTop);
    contentColumn_->addLayout(header);
    return content;
}

// May be called when nothing has changed: the rows then get the same look again and the pane on
// show is kept.
void SettingsOverlay::selectedSectionChanged()
{
    refreshRows();
    showEffectiveSection();
}

// Gives all rows their look again, so the row that loses the hover is cleared in the same pass
// that lights the new one.
void SettingsOverlay::setHoveredSection(std::optional<SettingsSection> section)
{
    hoveredSection_ = section;
    refreshRows();
}

void SettingsOverlay::refreshRows()
{
    // The highlight follows the bound value, so a section this build hides lights no row.
    const std::optional<SettingsSection> bound =
        selectedSection_.selectedSection
            ? std::optional<SettingsSection>(selectedSection_.selectedSection())
            : std::nullopt;
    // An empty optional equals no section, so without a reader no row is selected and without a
    // hover none is hovered.
    for (const auto& [section, sectionRow] : rows_)
        sectionRow->setLook(bound == section, hoveredSection_ == section);
}

void SettingsOverlay::showEffectiveSection()
{
    const SettingsSection effective = effectiveSelectedSection();
    title_->setText(title(effective));
    title_->setAccessibleName(title(effective));
    summary_->setText(summary(effective));
    summary_->setAccessibleName(summary(effective));
    // Compares effective sections, not bound ones. A change from a hidden section to general
    // resolves to general both times, so the pane stays and keeps what the user has entered in it.
    if (shownSection_ == effective && pane_)
        return;
    // A pane is built afresh for every section shown: its unsaved view state goes with it.
    // The one that gives way goes once the event that changed the section is over: the click
    // that asked for the change may be its own (the Privacy pane's links), and a screen
    // reader's request may still be on its way to one of its widgets.
    if (pane_)
        forgetTypedSecrets(*pane_);
    // Must come before pane_ is overwritten on the next line, after which this class has no
    // pointer left to the old pane.
    retireWidget(pane_);
    pane_ = selectedSettingsPane(effective, paneInputs_);
    // The pane takes the height below the header and scrolls its own column. Shown now, not
    // on the layout's later turn, so that it is there for the next request of a screen reader.
    contentColumn_->addWidget(pane_, 1);
    pane_->show();
    // Recorded for the comparison above, which decides at the next call whether this pane can
    // stay.
    shownSection_ = effective;
}

SettingsSectionRow::SettingsSectionRow(SettingsSection section, QWidget* parent)
    : QAbstractButton(parent), section_(section),
      tile_(new ZanIcon(zanIconName(section), 16, symbolName(section), true)),
      title_(new QLabel(title(section))),
      subtitle_(new QLabel(SettingsOverlay::sectionButtonSubtitle(section)))
{
    setObjectName(QStringLiteral("settingsSection_") + toRawValue(section));
    // paintEvent() does not draw this text; the title label shows it.
    setText(title(section));
    setAccessibleName(title(section));
    setAccessibleDescription(subtitle_->text());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row but a click does not focus it, so the focus outline appears for keyboard
    // users and not after a mouse click.
    setFocusPolicy(Qt::TabFocus);
    tile_->setFixedSize(18, 18);
    // The tile and the labels below let mouse events through, so that a press anywhere on the row
    // reaches the button itself.
    tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout sits on the row, which makes the tile and the labels its children. The tile
    // starts at the margin of 8 and the texts at 8 + 18 + 10 = 36.
    const auto texts = SettingsCardRow::makeOn(this, QMargins(8, 8, 8, 8), 10, 2, {tile_}).texts;
    title_->setFont(settingsFont(12, QFont::DemiBold));
    subtitle_->setFont(settingsFont(10, QFont::Medium));
    setTextColour(subtitle_, withOpacity(Palette::textSecondary(), 0.85));
    for (QLabel* label : {title_, subtitle_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    // Gives the title and tile their resting colours until refreshRows() sets the real state.
    setLook(false, false);
}

// The flags are stored for paintEvent(), which update() schedules, while the title and tile are
// recoloured at once. Hovering changes only the background, not these colours.
void SettingsSectionRow::setLook(bool isSelected, bool isHovered)
{
    isSelected_ = isSelected;
    isHovered_ = isHovered;
    setTextColour(title_, isSelected ? Palette::textPrimary() : Palette::textSecondary());
    setTextColour(tile_, isSelected ? Palette::textPrimary() : Palette::textSecondary());
    update();
}

std::optional<QColor> SettingsSectionRow::backgroundColor(bool isSelected, bool isHovered)
{
    if (isSelected)
        return Palette::surface();
    if (isHovered)
        return withOpacity(Palette::surfaceStrong(), 0.72);
    return std::nullopt;
}

QSize SettingsSectionRow::sizeHint() const
{
    // With a title 15 high and a subtitle 12 high the row asks for 8 + 15 + 2 + 12 + 8 = 45; the
    // tile's 18 is less than the 29 of the texts and adds nothing.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void SettingsSectionRow::paintEvent(QPaintEvent*)
{
    const std::optional<QColor> fill = backgroundColor(isSelected_, isHovered_);
    // A row that is neither selected, hovered nor focused paints nothing, and the sidebar's colour
    // shows through.
    if (!fill && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of 0.4 is half the 0.8 stroke of a selected row, whose outer edge so falls on the
    // widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 12, 12);
    if (fill)
        painter.fillPath(shape, *fill);
    if (isSelected_)
        painter.strokePath(shape, QPen(Palette::stroke(), 0.8));
    // Drawn last, so that on a selected row the focus outline lies over the thin stroke.
    if (hasFocus())
        painter.strokePath(shape, QPen(Palette::accentBlue(), 1.2));
}

// Only reports the pointer. isHovered_ changes when the overlay answers the signal through
// setLook(), which keeps hoveredSection_ the one place that decides which row is lit.
void SettingsSectionRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    emit hoverChanged(true);
}

void SettingsSectionRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    emit hoverChanged(false);
}

} // namespace rezuror
