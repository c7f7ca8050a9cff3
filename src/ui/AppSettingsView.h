#pragma once

#include "ui/MenuBarMenuState.h"

#include <QStackedWidget>

#include <functional>

namespace rezuror {

// The root view of the main window: the sign-in gate while the account gate applies and
// the user is not signed in, the main view otherwise, swapped in place when the state
// changes. Both views are supplied by their own subsystems.
class AppSettingsView : public QStackedWidget {
    Q_OBJECT
public:
    AppSettingsView(bool requiresAuthGate, QWidget* loginGateView, QWidget* mainView,
                    QWidget* parent = nullptr);

    void setAuthState(MenuBarAuthState state);
    bool showsLoginGate() const { return currentWidget() == loginGateView_; }

private:
    bool requiresAuthGate_;
    QWidget* loginGateView_;
    QWidget* mainView_;
};

} // namespace rezuror
