#pragma once

#include <QPushButton>

namespace rezuror {

// A tab button of the sidebar. It tells assistive technologies whether its tab is the
// selected one, beside its button role.
class SidebarTabButton final : public QPushButton {
    Q_OBJECT
public:
    explicit SidebarTabButton(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

private:
    bool selected_ = false;
};

} // namespace rezuror
