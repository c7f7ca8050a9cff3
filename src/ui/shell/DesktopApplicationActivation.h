#pragma once

#include "app/ApplicationActivating.h"

#include <QObject>

class QWidget;

namespace rezuror {

// The activation policy on a Linux desktop. On X11 a `hidden` program marks each of its
// top-level windows _NET_WM_STATE_SKIP_TASKBAR, those shown later included, so that it has
// no taskbar entry and lives in the tray; `visible` clears the mark. Without a taskbar
// (off-screen platforms) every policy is accepted and changes nothing; on other platforms
// (Wayland) the policy cannot be applied and is refused.
class DesktopApplicationActivation : public QObject, public ApplicationActivating {
    Q_OBJECT
public:
    explicit DesktopApplicationActivation(QObject* parent = nullptr);
    ~DesktopApplicationActivation() override;

    bool setActivationPolicy(TaskbarPresentationPolicy policy) override;
    void activateIgnoringOtherApps() override;
    void setApplicationIconImage(const QIcon& icon) override;

    TaskbarPresentationPolicy activationPolicy() const { return policy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyToWindow(QWidget* window);

    TaskbarPresentationPolicy policy_ = TaskbarPresentationPolicy::visible;
    bool filtering_ = false;
};

} // namespace rezuror
