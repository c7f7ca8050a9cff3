#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace rezuror {

class ModelSelectionDropdownViewModel;
class ModelSelectionRowView;

// The picker's rows on a rounded translucent card; rebuilt whenever the view model changes.
class ModelSelectionListView : public QWidget {
    Q_OBJECT
public:
    explicit ModelSelectionListView(ModelSelectionDropdownViewModel& viewModel,
                                    QWidget* parent = nullptr);
    QList<ModelSelectionRowView*> rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    ModelSelectionDropdownViewModel& viewModel_;
    QVBoxLayout* layout_;
};

// The description of the hovered selection beside the list.
class ModelTooltipView : public QWidget {
    Q_OBJECT
public:
    explicit ModelTooltipView(ModelSelectionDropdownViewModel& viewModel,
                              QWidget* parent = nullptr);
    QString descriptionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    ModelSelectionDropdownViewModel& viewModel_;
    QVBoxLayout* layout_;
};

} // namespace rezuror
