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
    // The main view exists only while the gate does not apply: `makeMainView` builds a new one
    // each time the gate lifts, so it starts from its first state, and it goes when the gate
    // applies again.
    AppSettingsView(bool requiresAuthGate, QWidget* loginGateView,
                    std::function<QWidget*()> makeMainView, QWidget* parent = nullptr);

    void setAuthState(MenuBarAuthState state);
    bool showsLoginGate() const { return currentWidget() == loginGateView_; }
    // None while the gate applies (with a main-view factory).
    QWidget* mainView() const { return mainView_; }

private:
    bool requiresAuthGate_;
    QWidget* loginGateView_;
    QWidget* mainView_;
    std::function<QWidget*()> makeMainView_;
};

} // namespace rezuror
