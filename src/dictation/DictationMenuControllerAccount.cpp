// Account sign-in: the published sign-in state and the account actions of the views.
#include "dictation/DictationMenuController.h"

#include "account/AuthSessionManaging.h"
#include "storage/AnalyticsTracking.h"

#include <QPointer>

namespace rezuror {

// Copies the manager's present state straight into the controller, without the change signal, and
// only then subscribes, so views that read the state before the first change already see the right
// one. The manager must be non-null here.
void DictationAccountRuntime::installAuthStateObserver()
{
    AuthSessionManaging& manager = *controller_.dependencies_.authSessionManager;
    controller_.authState_ = manager.authState();
    // The manager may outlive the controller: its changes reach only a living one.
    QPointer<DictationMenuController> self(&controller_);
    manager.setOnAuthStateChanged([self](const AuthState& state) {
        if (self)
            self->setAuthState(state);
    });
}

void DictationMenuController::setAuthState(const AuthState& state)
{
    authState_ = state;
    emit authStateChanged();
}

// Works on the controller's stored state, so callers run setAuthState first. A sign-in that ended
// without a user returns early and counts no completed sign-in.
void DictationAccountRuntime::identifySignedInUser(const QString& provider)
{
    // Read again: the state may have moved on while the sign-in finished.
    if (!controller_.authState_.isSignedIn() || !controller_.authState_.user)
        return;
    controller_.dependencies_.analyticsTracker->identify(controller_.authState_.user->id);
    controller_.dependencies_.analyticsTracker->capture(
        QStringLiteral("sign_in_completed"), QVariantMap{{QStringLiteral("provider"), provider}});
}

// A controller without a session manager reports sign-in as unavailable, since the null test comes
// before the call.
bool DictationMenuController::isSignInAvailable() const
{
    return dependencies_.authSessionManager && dependencies_.authSessionManager->isSignInAvailable();
}

void DictationMenuController::signIn(AuthProvider provider, std::function<void()> done)
{
    QPointer<DictationMenuController> self(this);
    // The guard covers only the controller's own work: done runs even when the controller is gone
    // by the time the manager answers.
    dependencies_.authSessionManager->signIn(provider, [self, provider, done] {
        if (self) {
            self->setAuthState(self->authSessionManager().authState());
            self->account_.identifySignedInUser(toRawValue(provider));
        }
        if (done)
            done();
    });
}

void DictationMenuController::signOut(std::function<void()> done)
{
    // Captured before the sign-out starts, while the tracker still carries the user's identity;
    // the reset in the callback below drops it.
    dependencies_.analyticsTracker->capture(QStringLiteral("sign_out_completed"));
    QPointer<DictationMenuController> self(this);
    dependencies_.authSessionManager->signOut([self, done] {
        if (self) {
            self->setAuthState(self->authSessionManager().authState());
            self->dependencies_.analyticsTracker->reset();
        }
        if (done)
            done();
    });
}

void DictationMenuController::verifyEmailOTP(const QString& email, const QString& token,
                                             std::function<void()> done)
{
    QPointer<DictationMenuController> self(this);
    // Same order as signIn: the state is published first, because identifySignedInUser reads the
    // user id from it.
    dependencies_.authSessionManager->verifyEmailOTP(email, token, [self, done] {
        if (self) {
            self->setAuthState(self->authSessionManager().authState());
            self->account_.identifySignedInUser(QStringLiteral("email"));
        }
        if (done)
            done();
    });
}

} // namespace rezuror
