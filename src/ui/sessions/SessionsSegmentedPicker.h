#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QPushButton;

namespace rezuror {

// A segmented control: one checkable button per choice, exactly one checked. `title` is
// its accessible name (the picker's label); `visibleTitle` also shows it in front.
class SessionsSegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    SessionsSegmentedPicker(const QString& title, const QStringList& labels, bool visibleTitle,
                            QWidget* parent = nullptr);

    int currentIndex() const { return currentIndex_; }
    // Checks the segment without announcing it.
    void setCurrentIndex(int index);
    QPushButton* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }

signals:
    // The user chose another segment.
    void chosen(int index);

private:
    std::vector<QPushButton*> segments_;
    int currentIndex_ = 0;
};

} // namespace rezuror
