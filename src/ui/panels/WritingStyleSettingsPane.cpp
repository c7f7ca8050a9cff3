/*
 * Builds the writing-style pane once and afterwards only refreshes it. What the user picks or
 * types goes to the menu controller together with the selected category, and the controller's
 * settingsChanged signal leads back to refresh, which reads the profile again and brings the
 * widgets in line with it. Because refresh changes the same widgets that report the user's edits,
 * it blocks their signals while it does so. Selecting a category is the one change that stays in
 * the pane and calls refresh directly.
 */
#include "ui/panels/WritingStyleSettingsPane.h"

#include "dictation/DictationMenuController.h"
#include "refinement/WritingStyleProfiles.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/panels/PanelParts.h"
#include "ui/panels/WSFlowLayout.h"
#include "ui/panels/WritingStylePresentation.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

namespace {

// The label has no parent yet; the layout it is added to hands it to the widget that layout
// belongs to. The same holds for the other helpers here that return a widget.
QLabel* fieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(ZanCalmType::scaled(
        QStringLiteral("font-size: 10px; font-weight: 600; letter-spacing: 0.6px; "
                       "color: %1;")
            .arg(rgba(Palette::textSecondary()))));
    return label;
}

// Returns the card and, through the reference, the layout inside it. The caller adds the card to
// the page and then fills `column`; the card owns that layout, so the pointer is good only as long
// as the card lives.
ZanCalmCard* paneCard(QVBoxLayout*& column, int spacing)
{
    auto* card =
        new ZanCalmCard(18, Palette::surface(), Palette::stroke(), 0.8, Palette::shadowDeep());
    column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(spacing);
    return card;
}

// The object name lets the two otherwise identical boxes be told apart from outside. The text can
// be selected with the mouse but not edited.
QLabel* boxedText(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; "
                                        "padding: 8px; }")
                             .arg(rgba(Palette::textPrimary()), rgba(Palette::surfaceStrong())));
    return label;
}

// A segmented picker: one checkable segment per choice, exactly one checked.
template <typename Value, typename Values>
QWidget* segmentedPicker(const QString& label, const Values& values,
                         std::map<Value, QPushButton*>& segments,
                         const std::function<void(Value)>& choose)
{
    auto* picker = new QFrame;
    picker->setAccessibleName(label);
    picker->setObjectName(QStringLiteral("segmentedPicker"));
    // The frame's rule is tied to its object name because a plain QFrame rule would also reach
    // frames nested inside it, while the QPushButton rules are meant to reach the segments.
    picker->setStyleSheet(
        QStringLiteral(
            "QFrame#segmentedPicker { background: %1; border: 1px solid %2; border-radius: 8px; }"
            "QPushButton { border: none; border-radius: 6px; padding: 4px 10px; color: %3; }"
            "QPushButton:checked { background: %4; color: white; }")
            .arg(rgba(Palette::surfaceStrong()), rgba(Palette::stroke()),
                 rgba(Palette::textPrimary()), rgba(Palette::accentBlue())));
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // The exclusive group unchecks the old segment when another one is checked, and it keeps a
    // click on the checked segment from switching it off. As a child of the picker it goes away
    // with it.
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    for (const Value value : values) {
        auto* segment = new QPushButton(WritingStylePresentation::title(value));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        group->addButton(segment);
        // Toggled rather than clicked: a screen reader toggles a checkable button.
        QObject::connect(segment, &QPushButton::toggled, picker, [choose, value](bool on) {
            if (on)
                choose(value);
        });
        row->addWidget(segment);
        // refresh later finds the segment for a stored value through this map.
        segments[value] = segment;
    }
    row->addStretch(1);
    return picker;
}

} // namespace

// Creates the widgets without their changing contents; the refresh at the end fills them in. The
// controller is kept by reference and has to outlive the pane.
WritingStyleSettingsPane::WritingStyleSettingsPane(DictationMenuController& menuController,
                                                   WritingStyleCategory selectedCategory,
                                                   QWidget* parent)
    : QWidget(parent), menuController_(menuController), selectedCategory_(selectedCategory)
{
    setObjectName(QStringLiteral("WritingStyleSettingsPane"));
    QBoxLayout* column = panels::scrollPage(this, QMargins(0, 0, 0, 24), 16);

    // Category.
    QVBoxLayout* category = nullptr;
    column->addWidget(paneCard(category, 12));
    category->addWidget(fieldLabel(QStringLiteral("CATEGORY")));
    auto* chips = new QWidget;
    auto* chipFlow = new WSFlowLayout(7, 7, chips);
    for (const WritingStyleCategory each : allWritingStyleCategorys) {
        const QString title = WritingStylePresentation::title(each);
        // "Notes & Docs": the ampersand is text, not a mnemonic.
        auto* chip =
            new QPushButton(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Takes the title with its single ampersand, since the doubled one is only button markup.
        chip->setAccessibleName(title);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        // The chips have no button group, so refresh does its work: it unchecks the chip that was
        // left and checks again the selected chip when a click has switched it off.
        connect(chip, &QPushButton::toggled, this, [this, each](bool on) {
            if (on)
                selectCategory(each);
            else
                refresh(); // the selected chip stays selected
        });
        chipFlow->addWidget(chip);
        chips_[each] = chip;
    }
    category->addWidget(chips);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(Palette::stroke())));
    category->addWidget(rule);
    categoryTitle_ = new QLabel;
    categoryTitle_->setStyleSheet(
        ZanCalmType::scaled(QStringLiteral("font-size: 14px; font-weight: 600; color: %1;")
                                .arg(rgba(Palette::textPrimary()))));
    category->addWidget(categoryTitle_);
    categoryDescription_ = panels::secondaryText(QString());
    category->addWidget(categoryDescription_);
    auto* examples = new QWidget;
    // The layout is kept rather than the labels in it, because refresh replaces those for each
    // category.
    appExamples_ = new WSFlowLayout(6, 6, examples);
    category->addWidget(examples);

    // Controls.
    QVBoxLayout* controls = nullptr;
    column->addWidget(paneCard(controls, 16));
    // Stacks a caption over its control and adds the pair to the controls card, which becomes the
    // parent of both.
    const auto group = [controls](const QString& caption, QWidget* control) {
        auto* box = new QVBoxLayout;
        box->setSpacing(7);
        box->addWidget(fieldLabel(caption));
        box->addWidget(control);
        controls->addLayout(box);
    };
    group(QStringLiteral("TONE"),
          segmentedPicker<WritingTone>(
              QStringLiteral("Tone"), allWritingTones, tones_, [this](WritingTone tone) {
                  // The category is read when the tone is picked, not when the picker is built, so
                  // a single picker serves whichever category is selected by then. The length and
                  // the habits work the same way.
                  menuController_.setWritingStyleTone(tone, selectedCategory_);
              }));
    group(QStringLiteral("LENGTH"),
          segmentedPicker<WritingLength>(
              QStringLiteral("Length"), allWritingLengths, lengths_, [this](WritingLength length) {
                  menuController_.setWritingStyleLength(length, selectedCategory_);
              }));
    habits_ = new QPlainTextEdit;
    habits_->setPlaceholderText(QStringLiteral("Avoid exclamation marks; use short sign-offs"));
    habits_->setAccessibleName(QStringLiteral("Custom habits"));
    // Tab moves on to the next control instead of putting a tab character into the habits.
    habits_->setTabChangesFocus(true);
    const int line = habits_->fontMetrics().lineSpacing();
    // Room for three to five lines plus 16 pixels for the frame and margins: with a line spacing
    // of 17 the height stays between 67 and 101.
    habits_->setMinimumHeight(line * 3 + 16);
    habits_->setMaximumHeight(line * 5 + 16);
    habits_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; "
                                          "border-radius: 8px; }")
                               .arg(rgba(Palette::surfaceStrong()), rgba(Palette::stroke())));
    // Runs on every edit and sends the whole text as typed, with any space at its ends. refresh
    // blocks this signal when it sets the text itself.
    connect(habits_, &QPlainTextEdit::textChanged, this, [this] {
        menuController_.setWritingStyleHabits(habits_->toPlainText(), selectedCategory_);
    });
    group(QStringLiteral("CUSTOM HABITS"), habits_);

    // Preview.
    QVBoxLayout* preview = nullptr;
    column->addWidget(paneCard(preview, 12));
    auto* previewTitle = new QLabel(QStringLiteral("Local preview"));
    previewTitle->setStyleSheet(
        ZanCalmType::scaled(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;")
                                .arg(rgba(Palette::textPrimary()))));
    preview->addWidget(previewTitle);
    const auto previewSection = [preview](const QString& caption, QLabel* text) {
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(fieldLabel(caption));
        box->addWidget(text);
        preview->addLayout(box);
    };
    original_ = boxedText(QStringLiteral("writingStyleOriginal"));
    previewSection(QStringLiteral("ORIGINAL"), original_);
    rewrite_ = boxedText(QStringLiteral("writingStylePreviewRewrite"));
    previewSection(QStringLiteral("PREVIEW REWRITE"), rewrite_);

    // Privacy note.
    auto* note = new QFrame;
    note->setObjectName(QStringLiteral("writingStylePrivacyNote"));
    note->setStyleSheet(
        QStringLiteral("QFrame#writingStylePrivacyNote { background: %1; border-radius: 10px; }")
            .arg(rgba(Palette::surfaceStrong())));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(8);
    auto* lock = new ZanIcon(ZanIconName::lock, 10, QStringLiteral("lock"), true);
    QPalette ink = lock->palette();
    ink.setColor(QPalette::WindowText, Palette::textTertiary());
    lock->setPalette(ink);
    noteRow->addWidget(lock, 0, Qt::AlignTop);
    noteRow->addWidget(panels::secondaryText(QStringLiteral(
                           "rezuror chooses a writing style from the foreground app identity and "
                           "app category. This setting does not read browser URLs, page contents, "
                           "or window contents.")),
                       1);
    column->addWidget(note);

    connect(&menuController_, &DictationMenuController::settingsChanged, this,
            &WritingStyleSettingsPane::refresh);
    // Has to come last, as refresh uses the chips, labels, pickers and text boxes made above
    // without checking for null.
    refresh();
}

// Returns a copy. The lookup uses find, so asking about a category without a stored profile adds
// no entry to the controller's map.
WritingStyleProfile WritingStyleSettingsPane::profile() const
{
    const WritingStyleProfiles& profiles = menuController_.writingStyleProfiles();
    const auto found = profiles.find(selectedCategory_);
    return found != profiles.end() ? found->second : writingStyleDefaultProfile(selectedCategory_);
}

// The member is set first because refresh and profile read it. The controller is not told, since
// selecting a category changes no setting.
void WritingStyleSettingsPane::selectCategory(WritingStyleCategory category)
{
    selectedCategory_ = category;
    refresh();
}

void WritingStyleSettingsPane::refresh()
{
    // One copy serves the whole pass, so the pickers, the habits and the preview show the same
    // profile.
    const WritingStyleProfile current = profile();
    for (const auto& [category, chip] : chips_) {
        const bool selected = category == selectedCategory_;
        {
            // Without the blocker, unchecking the old chip would emit toggled and start another
            // refresh inside this one.
            const QSignalBlocker quiet(chip);
            chip->setChecked(selected);
        }
        chip->setStyleSheet(
            selected
                ? QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                 "border-radius: 12px; padding: 4px 12px; }")
                      .arg(rgba(Palette::accentBlue()))
                : QStringLiteral("QPushButton { color: %1; background: %2; border: 0.8px solid %3; "
                                 "border-radius: 12px; padding: 4px 12px; }")
                      .arg(rgba(Palette::textSecondary()), rgba(Palette::surfaceStrong()),
                           rgba(Palette::stroke())));
    }
    categoryTitle_->setText(WritingStylePresentation::title(selectedCategory_));
    categoryDescription_->setText(WritingStylePresentation::description(selectedCategory_));
    // The previous labels go first; otherwise each refresh would add three more behind them.
    retireLayoutItems(appExamples_);
    for (const QString& app : WritingStylePresentation::appExamples(selectedCategory_)) {
        auto* capsule = new QLabel(app);
        capsule->setStyleSheet(ZanCalmType::scaled(
            QStringLiteral("QLabel { font-size: 11px; color: %1; background: %2; "
                           "border-radius: 9px; padding: 2px 8px; }")
                .arg(rgba(Palette::textSecondary()), rgba(Palette::surfaceStrong()))));
        appExamples_->addWidget(capsule);
    }
    // at() throws when a value has no segment, so allWritingTones and allWritingLengths must cover
    // what a profile can hold. Blocking the new segment is enough: its group still unchecks the
    // old one, whose toggled(false) the picker ignores.
    for (QPushButton* segment : {tones_.at(current.tone), lengths_.at(current.length)}) {
        const QSignalBlocker quiet(segment);
        segment->setChecked(true);
    }
    // The controller keeps the habits trimmed: the text being typed is left alone while it
    // only differs by surrounding space, so that a space typed at the end stays.
    if (habits_->toPlainText().trimmed() != current.customHabits) {
        // If this signal got through, text loaded for a newly selected category would be sent
        // straight back to the controller as an edit. Setting the text also moves the cursor to
        // the start and drops the undo history, one more reason to do it only when the habits
        // differ: "no emojis " against a stored "no emojis" is left as it is.
        const QSignalBlocker quiet(habits_);
        habits_->setPlainText(current.customHabits);
    }
    // The original depends on the category alone, while the rewrite also follows tone, length and
    // habits.
    original_->setText(WritingStylePresentation::sample(selectedCategory_));
    rewrite_->setText(WritingStylePresentation::previewRewrite(selectedCategory_, current));
}

} // namespace rezuror
