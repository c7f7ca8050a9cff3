/*
 * Switches a fixed-size stack between the sign-in gate and the main view by one rule in
 * setAuthState. Both constructors end by applying the signed-out state, so a page is current when
 * they return; with a factory and no gate, that call also builds the main view.
 */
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

AppSettingsView::AppSettingsView(bool requiresAuthGate, QWidget* loginGateView,
                                 std::function<QWidget*()> makeMainView, QWidget* parent)
    : QStackedWidget(parent), requiresAuthGate_(requiresAuthGate), loginGateView_(loginGateView),
      mainView_(nullptr), makeMainView_(std::move(makeMainView))
{
    setFixedSize(1200, 800);
    addWidget(loginGateView_);
    setAuthState(MenuBarAuthState::signedOut);
}

void AppSettingsView::setAuthState(MenuBarAuthState state)
{
    const bool gate = requiresAuthGate_ && state != MenuBarAuthState::signedIn;
    if (makeMainView_) {
        if (gate && mainView_) {
            // The gate becomes current before the main view leaves the stack, so the stack never
            // picks a page itself.
            setCurrentWidget(loginGateView_);
            removeWidget(mainView_);
            // Once the event that signed out is over: the bus may still ask about its widgets.
            mainView_->hide();
            mainView_->deleteLater();
            // Cleared at once although the deletion waits, so that the next sign-in builds a new
            // view.
            mainView_ = nullptr;
        } else if (!gate && !mainView_) {
            mainView_ = makeMainView_();
            addWidget(mainView_);
        }
    }
    setCurrentWidget(gate ? loginGateView_ : mainView_);
}

} // namespace rezuror
