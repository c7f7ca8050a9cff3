#include "ui/AppSettingsView.h"

namespace rezuror {

AppSettingsView::AppSettingsView(bool requiresAuthGate, QWidget* loginGateView, QWidget* mainView,
                                 QWidget* parent)
    : QStackedWidget(parent), requiresAuthGate_(requiresAuthGate), loginGateView_(loginGateView),
      mainView_(mainView)
{
    setFixedSize(1200, 800);
    addWidget(loginGateView_);
    addWidget(mainView_);
    setAuthState(MenuBarAuthState::signedOut);
}

void AppSettingsView::setAuthState(MenuBarAuthState state)
{
    const bool gate = requiresAuthGate_ && state != MenuBarAuthState::signedIn;
    setCurrentWidget(gate ? loginGateView_ : mainView_);
}

} // namespace rezuror
