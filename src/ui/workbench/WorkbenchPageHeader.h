#pragma once

#include <QWidget>

class QLabel;

namespace rezuror {

// A page's header row: the title (19 pt bold) over the subtitle (10 pt, wrapping onto as
// many lines as it needs), a flexible space of at least 16, then the trailing view if any.
class WorkbenchPageHeader final : public QWidget {
    Q_OBJECT
public:
    WorkbenchPageHeader(const QString& title, const QString& subtitle, QWidget* trailing = nullptr,
                        QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QWidget* trailing() const { return trailing_; }

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* trailing_ = nullptr;
};

} // namespace rezuror
