#pragma once

#include "models/TranscriptionModelSelection.h"

#include <QAbstractButton>
#include <QIcon>

#include <functional>
#include <optional>

class QLabel;

namespace rezuror {

// One row: icon, name, and a check mark on the current selection; highlighted under the pointer.
// A button, so that a screen reader (and the keyboard's focus) can choose it as the pointer does;
// its accessible name is the selection's name.
class ModelSelectionRowView : public QAbstractButton {
    Q_OBJECT
public:
    ModelSelectionRowView(TranscriptionModelSelection option, bool isSelected, bool isHovered,
                          const QString& displayName, const std::optional<QIcon>& icon,
                          std::function<void()> onSelect, std::function<void(bool)> onHover,
                          QWidget* parent = nullptr);

    const TranscriptionModelSelection& option() const { return option_; }
    bool isSelected() const { return isSelected_; }
    bool showsProviderIcon() const { return hasProviderIcon_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TranscriptionModelSelection option_;
    bool isSelected_;
    bool isHovered_;
    bool hasProviderIcon_;
    std::function<void()> onSelect_;
    std::function<void(bool)> onHover_;
};

} // namespace rezuror
