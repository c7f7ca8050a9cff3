/*
 * Draws the picker's list and its tooltip as rounded cards whose content comes from the shared
 * view model. Each view builds itself once on construction and again whenever the model signals a
 * change, replacing its content rather than updating it. Row events travel back through the
 * model's callbacks, so a hover alters the model and comes round as a rebuild.
 */
#include "ui/models/ModelSelectionListView.h"

#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/models/ModelSelectionDropdownViewModel.h"
#include "ui/models/ModelSelectionRowView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace rezuror {

namespace {

// Stands in for the pop-over material: a rounded card in the window colour, slightly see-through.
void paintCard(QWidget& widget)
{
    // The corners outside the path stay unpainted and show what lies behind when the enclosing
    // window is translucent.
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = widget.palette().color(QPalette::Window);
    background.setAlphaF(0.96);
    QPainterPath path;
    path.addRoundedRect(widget.rect(), 10, 10);
    painter.fillPath(path, background);
}

} // namespace

ModelSelectionListView::ModelSelectionListView(ModelSelectionDropdownViewModel& viewModel,
                                               QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(6, 6, 6, 6);
    layout_->setSpacing(2);
    layout_->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(340);
    connect(&viewModel_, &ModelSelectionDropdownViewModel::changed, this,
            &ModelSelectionListView::rebuild);
    // The signal tells only of later changes, so the first content is built here.
    rebuild();
}

QList<ModelSelectionRowView*> ModelSelectionListView::rows() const
{
    QList<ModelSelectionRowView*> rows;
    for (int index = 0; index < layout_->count(); ++index) {
        if (auto* row = qobject_cast<ModelSelectionRowView*>(layout_->itemAt(index)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

void ModelSelectionListView::rebuild()
{
    // The old rows must leave the layout first, or each change would append another set.
    retireLayoutItems(layout_);
    for (const TranscriptionModelSelection& selection : viewModel_.selections) {
        ModelSelectionDropdownViewModel* model = &viewModel_;
        // An empty optional equals no selection, so with nothing chosen or hovered no row is
        // marked; equal entries are marked alike.
        auto* row = new ModelSelectionRowView(
            selection, viewModel_.currentSelection == selection,
            viewModel_.hoveredSelection == selection, viewModel_.displayName(selection),
            viewModel_.providerIcon(selection),
            [model, selection] {
                // The lambda has its own copy of the selection and looks the handler up when the
                // click comes, so it relies on neither the vector's storage nor the handler set
                // when the row was built.
                if (model->onSelect) {
                    model->onSelect(selection);
                }
            },
            [model, selection](bool entered) {
                if (model->onHover) {
                    model->onHover(entered ? std::optional(selection) : std::nullopt);
                }
            },
            this);
        layout_->addWidget(row);
    }
}

void ModelSelectionListView::paintEvent(QPaintEvent*)
{
    paintCard(*this);
}

ModelTooltipView::ModelTooltipView(ModelSelectionDropdownViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(14, 14, 14, 14);
    layout_->setSpacing(10);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setFixedWidth(250);
    connect(&viewModel_, &ModelSelectionDropdownViewModel::changed, this,
            &ModelTooltipView::rebuild);
    rebuild();
}

QString ModelTooltipView::descriptionText() const
{
    // The label is found by the object name rebuild() gives it; none is made when nothing is
    // hovered or the model has no description.
    const auto* label = findChild<QLabel*>(QStringLiteral("description"));
    return label && !label->isHidden() ? label->text() : QString();
}

void ModelTooltipView::rebuild()
{
    retireLayoutItems(layout_);
    if (!viewModel_.hoveredSelection) {
        return;
    }
    const TranscriptionModelSelection& selection = *viewModel_.hoveredSelection;
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (const auto icon = viewModel_.providerIcon(selection); icon && !icon->isNull()) {
        auto* iconLabel = new QLabel;
        iconLabel->setPixmap(icon->pixmap(20, 20));
        iconLabel->setFixedSize(20, 20);
        header->addWidget(iconLabel);
    }
    auto* name = new QLabel(viewModel_.displayName(selection));
    QFont font = name->font();
    // With a 10-point system font, 13 falls in the body role and gives 10 points; the
    // description's 12 falls in the secondary role and gives 10 × 0.92 = 9.2.
    font.setPointSizeF(ZanCalmType::points(13));
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    name->setWordWrap(true);
    // The stretch gives the name the width left over, in which it wraps: 250 less two margins of
    // 14 is 222, and an icon of 20 with its spacing of 8 leaves 194 when there is no cloud.
    header->addWidget(name, 1);
    if (selection.isCloud()) {
        auto* cloud = new QLabel(QStringLiteral("\u2601"));
        cloud->setObjectName(QStringLiteral("cloud"));
        cloud->setEnabled(false);
        header->addWidget(cloud);
    }
    // The header's labels were made without a parent; adding the header to the view's layout makes
    // the view their parent and owner.
    layout_->addLayout(header);
    if (const auto description = viewModel_.modelDescription(selection)) {
        auto* text = new QLabel(*description);
        text->setObjectName(QStringLiteral("description"));
        text->setWordWrap(true);
        text->setEnabled(false); // the secondary style
        QFont small = text->font();
        small.setPointSizeF(ZanCalmType::points(12));
        text->setFont(small);
        layout_->addWidget(text);
    }
}

void ModelTooltipView::paintEvent(QPaintEvent*)
{
    paintCard(*this);
}

} // namespace rezuror
