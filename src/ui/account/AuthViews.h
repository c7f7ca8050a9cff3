#pragma once

#include "account/AuthProvider.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace rezuror {

class DictationMenuController;

namespace platform {
class Pasteboard;
}

// The column of provider sign-in buttons: one per visible provider, disabled while a
// sign-in runs; a press signs in with that provider through the controller.
class AuthProviderButtons : public QWidget {
    Q_OBJECT
public:
    explicit AuthProviderButtons(DictationMenuController& menuController,
                                 QWidget* parent = nullptr);

private:
    void refresh();

    DictationMenuController& menuController_;
    std::vector<QPushButton*> buttons_;
};

// The one-time code entry of the account views: the field ("Verification code") and
// "Verify", "Resend Code", "Cancel". The typed code belongs to the entry and survives
// every state change; only "Cancel" empties it. The code is sent trimmed of white space
// and line breaks at both ends; Return in the field does nothing.
class AuthOTPEntry : public QWidget {
    Q_OBJECT
public:
    AuthOTPEntry(DictationMenuController& menuController, int fieldMaximumWidth, bool centred,
                 QWidget* parent = nullptr);

    QString otpCode() const;
    static QString trimmedCode(const QString& code);

private:
    void refresh();
    QString awaitingEmail() const;

    DictationMenuController& menuController_;
    QLineEdit* field_ = nullptr;
    QPushButton* verify_ = nullptr;
};

// Copies the safe support details of the current sign-in state to the pasteboard,
// replacing whatever it held.
void copySafeSupportDetails(const DictationMenuController& menuController,
                            platform::Pasteboard& pasteboard);

// The full-window sign-in gate: a progress screen (loading, signing in), the sign-in
// screen, the e-mail code screen and the error screen, chosen from the controller's
// sign-in state; nothing while signed in.
class LoginGateView : public QWidget {
    Q_OBJECT
public:
    LoginGateView(DictationMenuController& menuController, platform::Pasteboard& pasteboard,
                  QWidget* parent = nullptr);

    QWidget* currentScreen() const;

private:
    void refresh();

    DictationMenuController& menuController_;
    QStackedLayout* screens_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* signInView_ = nullptr;
    QWidget* awaitingOTPView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QLabel* loadingTitle_ = nullptr;
    QLabel* loadingMessage_ = nullptr;
    QLabel* signInMessage_ = nullptr;
    QLabel* otpTitle_ = nullptr;
    QLabel* otpMessage_ = nullptr;
    QLabel* errorMessage_ = nullptr;
};

// The account section of the settings: the sign-in state as a compact column with the
// sign-in actions in place.
class AuthSettingsView : public QWidget {
    Q_OBJECT
public:
    AuthSettingsView(DictationMenuController& menuController, platform::Pasteboard& pasteboard,
                     QWidget* parent = nullptr);

private:
    void refresh();

    DictationMenuController& menuController_;
    QStackedLayout* contents_ = nullptr;
    QWidget* progressView_ = nullptr;
    QWidget* signedOutView_ = nullptr;
    QWidget* awaitingOTPView_ = nullptr;
    QWidget* signedInView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QWidget* unavailableView_ = nullptr;
    QLabel* progressTitle_ = nullptr;
    QLabel* progressMessage_ = nullptr;
    QLabel* signedOutTitle_ = nullptr;
    QLabel* signedOutMessage_ = nullptr;
    QLabel* otpTitle_ = nullptr;
    QLabel* otpMessage_ = nullptr;
    QLabel* accountName_ = nullptr;
    QLabel* accountEmail_ = nullptr;
    QLabel* errorMessage_ = nullptr;
};

} // namespace rezuror
