/*
 * Builds a row of joined, checkable buttons from a list of labels and tracks which one is chosen.
 * An exclusive button group keeps the check on one button, while the picker holds the index itself
 * so that it can tell a real change from a repeated click. A user's click updates the index and
 * emits `chosen`, and a change made by the program goes through `setCurrentIndex` and stays
 * silent.
 */
#include "ui/sessions/SessionsSegmentedPicker.h"

#include "ui/sessions/SessionsLook.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace rezuror {

SessionsSegmentedPicker::SessionsSegmentedPicker(const QString& title, const QStringList& labels, bool visibleTitle,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (visibleTitle) {
        auto* caption = SessionsLook::label(title, 10, QFont::Medium, SessionsLook::textSecondary(), this);
        row->addWidget(caption);
        row->addSpacing(8);
    }
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int index = 0; index < labels.size(); ++index) {
        auto* button = new QPushButton(labels.at(index), this);
        button->setCheckable(true);
        button->setAccessibleName(labels.at(index));
        button->setFont(SessionsLook::font(11, QFont::DemiBold));
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool first = index == 0;
        const bool last = index == labels.size() - 1;
        // Only the outer ends get the 6 px corners, and later segments drop their left border so
        // that neighbours share one line. A single segment is both first and last and is rounded
        // on all sides.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: #f3f3f0; color: #26242e; border: 1px solid #e2e1dc; "
                           "padding: 3px 10px; border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                           " border-top-right-radius: %2px; border-bottom-right-radius: %2px; %3 }"
                           "QPushButton:checked { background: white; border-color: #cfcec8; }")
                .arg(first ? 6 : 0)
                .arg(last ? 6 : 0)
                .arg(first ? QString() : QStringLiteral("border-left: none;")));
        group->addButton(button, index);
        row->addWidget(button);
        segments_.push_back(button);
        // Listens to `clicked` because `setChecked` does not emit it, which keeps
        // `setCurrentIndex` from announcing itself.
        connect(button, &QPushButton::clicked, this, [this, index] {
            if (index == currentIndex_)
                return;
            currentIndex_ = index;
            emit chosen(index);
        });
    }
    setCurrentIndex(0);
}

void SessionsSegmentedPicker::setCurrentIndex(int index)
{
    // An index outside the segments is ignored, which also covers the constructor's call when
    // there are no labels.
    if (index < 0 || index >= static_cast<int>(segments_.size()))
        return;
    currentIndex_ = index;
    segments_.at(static_cast<std::size_t>(index))->setChecked(true);
}

} // namespace rezuror
