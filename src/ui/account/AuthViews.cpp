/*
 * Draws the account sign-in widgets from the controller's auth state and turns presses into calls
 * on the controller or its session manager. The sign-in gate and the settings section build their
 * pages once, keep them in a stacked layout and, on authStateChanged, refill the labels and raise
 * the page for the new state. Both reuse the same provider buttons and code entry, so a change to
 * those shows in both places. Controller and pasteboard are held by reference and must outlive the
 * widgets. Pages are switched, not rebuilt, so a half-typed code is still there after a state
 * change.
 */
#include "ui/account/AuthViews.h"

#include "account/AuthSessionManaging.h"
#include "account/AuthStatePresentation.h"
#include "dictation/DictationMenuController.h"
#include "platform/pasteboard/Pasteboard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace rezuror {

namespace {

// Text roles of these views; textLabel maps them to fonts, and title and title2 both take
// Role::title.
enum class TextStyle { title, title2, headline, subheadline };

// Returns a label without a parent or text: the caller must put it in a layout, which gives it an
// owner, and set the text itself.
QLabel* textLabel(TextStyle style, bool secondary = false, bool centred = false)
{
    auto* label = new QLabel;
    using Role = ZanCalmType::Role;
    QFont font;
    switch (style) {
    case TextStyle::title:
    case TextStyle::title2:
        font = ZanCalmType::font(Role::title);
        break;
    case TextStyle::headline:
        font = ZanCalmType::font(Role::body, QFont::Bold);
        break;
    case TextStyle::subheadline:
        font = ZanCalmType::font(Role::secondary);
        break;
    }
    label->setFont(font);
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignHCenter);
    // The colour goes in through a style sheet as name(), which is #rrggbb, so an alpha value in
    // the palette colour would be lost here.
    if (secondary)
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(ZanCalmDesign::Palette::textSecondary().name()));
    return label;
}

QLabel* boldTitle(const QString& text, TextStyle style)
{
    QLabel* label = textLabel(style, false, true);
    // font() gives the label's current font, so the bold copy has to be set back to take effect.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setText(text);
    return label;
}

QProgressBar* indeterminateProgress(bool large)
{
    auto* progress = new QProgressBar;
    // An empty range (0 to 0) switches QProgressBar to its moving busy display; with a real range
    // it would stand still, as no value is ever set here.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(large ? 160 : 48);
    progress->setAccessibleName(QStringLiteral("Progress"));
    return progress;
}

// The running application's icon with its accent-coloured shadow.
QLabel* appIcon()
{
    auto* icon = new QLabel;
    icon->setFixedSize(88, 88);
    // An icon may deliver a pixmap smaller than the size asked for; scaled contents then stretch
    // it to the 88 by 88 label.
    icon->setPixmap(QApplication::windowIcon().pixmap(88, 88));
    icon->setScaledContents(true);
    // The label takes ownership of the effect, and one effect can serve only one widget, so each
    // screen calls appIcon() for its own copy.
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    QColor colour = ZanCalmDesign::Palette::accentBlue();
    colour.setAlphaF(0.3);
    shadow->setColor(colour);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 8);
    icon->setGraphicsEffect(shadow);
    return icon;
}

QWidget* featureRow(ZanIconName icon, const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* symbol = new ZanIcon(icon, 16, QString(), true);
    // A fixed width wider than the 16-pixel symbol makes the texts of stacked rows start at the
    // same x position.
    symbol->setFixedWidth(20);
    QPalette palette = symbol->palette();
    palette.setColor(QPalette::WindowText, ZanCalmDesign::Palette::accentBlue());
    symbol->setPalette(palette);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    QLabel* label = textLabel(TextStyle::subheadline, true);
    label->setText(text);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so symbol and text stay together at the left.
    layout->addStretch();
    return row;
}

QLabel* warningLabel()
{
    // Keeps the left alignment of textLabel; the red replaces the text colour, and the warning
    // sign comes from warningText, not from the label.
    QLabel* label = textLabel(TextStyle::subheadline);
    label->setStyleSheet(QStringLiteral("color: #c62828;"));
    return label;
}

// Every error text goes through here before it reaches a warning label, so the sign is part of the
// text itself.
QString warningText(const QString& message)
{
    return QStringLiteral("\u26A0 ") + message;
}

// A screen whose background runs from the accent colour at 3 % (top) to clear (middle).
class GradientScreen : public QWidget {
public:
    // With false the screen paints no background of its own, as the loading and error screens
    // want.
    explicit GradientScreen(bool gradient) : gradient_(gradient) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!gradient_)
            return;
        QPainter painter(this);
        // The gradient ends at half the height and its last colour carries on below: at height 600
        // it fades from y = 0 to 300, and the lower 300 stay clear although the whole rectangle is
        // filled.
        QLinearGradient fill(0, 0, 0, height() / 2.0);
        QColor top = ZanCalmDesign::Palette::accentBlue();
        top.setAlphaF(0.03);
        fill.setColorAt(0, top);
        fill.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), fill);
    }

private:
    bool gradient_;
};

// A centred column between two flexible spacers.
QVBoxLayout* centredColumn(QWidget* screen, int spacing)
{
    // The spacers are not added here: each caller puts a stretch before its first widget and
    // another after its last, and without both the column would not sit in the middle.
    auto* layout = new QVBoxLayout(screen);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignHCenter);
    return layout;
}

// The alignment keeps the widget near its preferred width; without it the layout would stretch the
// widget across the column.
void addCentred(QVBoxLayout* layout, QWidget* widget)
{
    layout->addWidget(widget, 0, Qt::AlignHCenter);
}

QPushButton* copySupportDetailsButton(DictationMenuController& menuController,
                                      platform::Pasteboard& pasteboard)
{
    auto* button = new QPushButton(QStringLiteral("Copy Safe Support Details"));
    // The button is also the connection's context, so the connection ends with it. Both references
    // are captured as they are and must stay valid for as long as the button can be pressed.
    QObject::connect(button, &QPushButton::clicked, button, [&menuController, &pasteboard] {
        copySafeSupportDetails(menuController, pasteboard);
    });
    return button;
}

} // namespace

// Reads the auth state at the moment of the call, so the copied details describe the state at the
// press and not the one in which the button was built.
void copySafeSupportDetails(const DictationMenuController& menuController,
                            platform::Pasteboard& pasteboard)
{
    pasteboard.clearContents();
    pasteboard.setString(SafeAuthDiagnostics::supportDetails(menuController.authState()));
}

// Reads the provider list once, so providers that become visible later do not appear in an
// existing column. The layout gives the buttons their parent; buttons_ only points at them for
// refresh().
AuthProviderButtons::AuthProviderButtons(DictationMenuController& menuController, QWidget* parent)
    : QWidget(parent), menuController_(menuController)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const AuthProviderPresentation& entry : AuthProviderPresentation::visibleProviders()) {
        auto* button = new QPushButton(entry.title);
        // The icon is null when the desktop theme lacks this name; the button then shows its title
        // alone.
        button->setIcon(QIcon::fromTheme(QStringLiteral("web-browser")));
        button->setMaximumWidth(260);
        button->setMinimumHeight(36);
        // Marks the button with its provider's raw value, so it can be told apart without relying
        // on the title text.
        button->setProperty("provider", toRawValue(entry.provider));
        // The handler runs long after the loop, so it captures this copy rather than the loop's
        // reference to the entry.
        const AuthProvider provider = entry.provider;
        connect(button, &QPushButton::clicked, this,
                [this, provider] { menuController_.signIn(provider); });
        layout->addWidget(button, 0, Qt::AlignHCenter);
        buttons_.push_back(button);
    }
    connect(&menuController_, &DictationMenuController::authStateChanged, this,
            &AuthProviderButtons::refresh);
    // The signal reports changes only, so the state that already holds at construction has to be
    // applied by hand.
    refresh();
}

void AuthProviderButtons::refresh()
{
    // Only signingIn blocks the buttons, which keeps a second sign-in from being started over a
    // running one; in the loading and error states they stay enabled.
    const bool signingIn = menuController_.authState().kind == AuthState::Kind::signingIn;
    for (QPushButton* button : buttons_)
        button->setEnabled(!signingIn);
}

// The gate uses this centred with a 280-pixel field, the settings left-aligned with 260. It does
// not listen to authStateChanged, which is why a change of state leaves the typed text alone.
AuthOTPEntry::AuthOTPEntry(DictationMenuController& menuController, int fieldMaximumWidth,
                           bool centred, QWidget* parent)
    : QWidget(parent), menuController_(menuController)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(centred ? 20 : 14);
    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("Verification code"));
    field_->setAccessibleName(QStringLiteral("Verification code"));
    field_->setMaximumWidth(fieldMaximumWidth);
    // The field takes the focus from a click only: neither Tab nor the opening of the page moves
    // the cursor into it.
    field_->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(field_, 0, centred ? Qt::AlignHCenter : Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    verify_ = new QPushButton(QStringLiteral("Verify"));
    auto* resend = new QPushButton(QStringLiteral("Resend Code"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    for (QPushButton* button : {verify_, resend, cancel}) {
        // Inside a dialog, push buttons are auto-default and Return could press one of them;
        // switching that off keeps Return without effect.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    if (centred)
        buttons->setAlignment(Qt::AlignHCenter);
    else
        buttons->addStretch();
    layout->addLayout(buttons);

    // textChanged also fires for changes made by code, so the clear() of Cancel disables Verify
    // again without a further call.
    connect(field_, &QLineEdit::textChanged, this, &AuthOTPEntry::refresh);
    connect(verify_, &QPushButton::clicked, this, [this] {
        const QString code = trimmedCode(field_->text());
        // Repeats the condition that enables the button, so an empty code is not sent even if the
        // click comes by another way.
        if (!code.isEmpty())
            menuController_.verifyEmailOTP(awaitingEmail(), code);
    });
    connect(resend, &QPushButton::clicked, this, [this] {
        // The answer may arrive after the controller is gone. The guarded pointer is null by then
        // and the callback does nothing; capturing `this` or the plain reference would leave it
        // dangling.
        QPointer<DictationMenuController> controller(&menuController_);
        // Asks the session manager directly, so the controller does not see the result by itself:
        // the callback copies the manager's state into it. The typed code stays in the field.
        menuController_.authSessionManager().signInWithEmail(awaitingEmail(), [controller] {
            if (controller)
                controller->setAuthState(controller->authSessionManager().authState());
        });
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Emptied first, so that the old code does not wait in the field when the entry is shown
        // again. The state is then set to signed out directly, without calling signOut().
        field_->clear();
        menuController_.setAuthState(AuthState::signedOut());
    });
    refresh();
}

// Gives the text as typed, including outer spaces; trimmedCode() gives the form that is sent.
QString AuthOTPEntry::otpCode() const
{
    return field_->text();
}

QString AuthOTPEntry::trimmedCode(const QString& code)
{
    // Removes white space at both ends only: " 123 456\n" becomes "123 456", and three spaces
    // become an empty string, which leaves Verify disabled.
    return code.trimmed();
}

QString AuthOTPEntry::awaitingEmail() const
{
    // The address is read from the state at each press and not kept here, so Verify and Resend
    // need a state that still carries it.
    return menuController_.authState().email;
}

void AuthOTPEntry::refresh()
{
    verify_->setEnabled(!trimmedCode(field_->text()).isEmpty());
}

// Builds all five screens, then connects and refreshes. The order matters: refresh() writes to
// labels of several screens and would meet null pointers if it ran earlier.
LoginGateView::LoginGateView(DictationMenuController& menuController,
                             platform::Pasteboard& pasteboard, QWidget* parent)
    : QWidget(parent), menuController_(menuController)
{
    screens_ = new QStackedLayout(this);

    loadingView_ = new GradientScreen(false);
    {
        QVBoxLayout* layout = centredColumn(loadingView_, 12);
        layout->addStretch();
        addCentred(layout, indeterminateProgress(true));
        // Title and message stay empty here, as on the other screens whose text depends on the
        // state; refresh() fills them before the screen is raised.
        loadingTitle_ = textLabel(TextStyle::headline, false, true);
        loadingMessage_ = textLabel(TextStyle::subheadline, true, true);
        addCentred(layout, loadingTitle_);
        addCentred(layout, loadingMessage_);
        layout->addStretch();
    }

    signInView_ = new GradientScreen(true);
    {
        QVBoxLayout* layout = centredColumn(signInView_, 24);
        layout->addStretch();
        addCentred(layout, appIcon());
        auto* welcome = new QWidget;
        auto* welcomeLayout = new QVBoxLayout(welcome);
        welcomeLayout->setSpacing(8);
        welcomeLayout->addWidget(boldTitle(QStringLiteral("Welcome to rezuror"), TextStyle::title),
                                 0, Qt::AlignHCenter);
        signInMessage_ = textLabel(TextStyle::subheadline, true, true);
        // Limits the line length, so a long message wraps into a narrow column instead of running
        // across the window.
        signInMessage_->setMaximumWidth(420);
        welcomeLayout->addWidget(signInMessage_, 0, Qt::AlignHCenter);
        addCentred(layout, welcome);
        // A widget can sit in one layout only, so the sign-in and error screens each get their own
        // column of buttons; both columns follow the same state.
        addCentred(layout, new AuthProviderButtons(menuController_));
        auto* features = new QWidget;
        auto* featureLayout = new QVBoxLayout(features);
        featureLayout->setContentsMargins(0, 8, 0, 0);
        featureLayout->setSpacing(8);
        featureLayout->addWidget(featureRow(
            ZanIconName::waveform, QStringLiteral("Transcribe speech locally or via cloud")));
        featureLayout->addWidget(
            featureRow(ZanIconName::sessions, QStringLiteral("Auto-detect and record meetings")));
        featureLayout->addWidget(
            featureRow(ZanIconName::clipboard, QStringLiteral("Clipboard history with search")));
        addCentred(layout, features);
        layout->addStretch();
    }

    awaitingOTPView_ = new GradientScreen(true);
    {
        QVBoxLayout* layout = centredColumn(awaitingOTPView_, 20);
        layout->addStretch();
        addCentred(layout, appIcon());
        otpTitle_ = boldTitle(QString(), TextStyle::title2);
        otpMessage_ = textLabel(TextStyle::subheadline, true, true);
        addCentred(layout, otpTitle_);
        addCentred(layout, otpMessage_);
        // This entry has its own field: a code typed here does not appear in the entry of the
        // settings section.
        addCentred(layout, new AuthOTPEntry(menuController_, 280, true));
        layout->addStretch();
    }

    errorView_ = new GradientScreen(false);
    {
        QVBoxLayout* layout = centredColumn(errorView_, 20);
        layout->addStretch();
        errorMessage_ = warningLabel();
        addCentred(layout, errorMessage_);
        addCentred(layout, new AuthProviderButtons(menuController_));
        addCentred(layout, copySupportDetailsButton(menuController_, pasteboard));
        layout->addStretch();
    }

    // The blank page for the signed-in state; a stacked layout shows one of its pages, so showing
    // nothing needs a page too.
    emptyView_ = new QWidget;
    // Adding a screen gives it a parent and makes it selectable: a new screen left out of this
    // list could not be raised by refresh().
    for (QWidget* screen : {loadingView_, signInView_, awaitingOTPView_, errorView_, emptyView_})
        screens_->addWidget(screen);
    connect(&menuController_, &DictationMenuController::authStateChanged, this,
            &LoginGateView::refresh);
    refresh();
}

QWidget* LoginGateView::currentScreen() const
{
    return screens_->currentWidget();
}

// Sets the texts before raising the page, so a screen does not come up with those of an earlier
// state. The switch has no default, which lets the compiler point at a kind that is not handled.
void LoginGateView::refresh()
{
    const AuthState& state = menuController_.authState();
    const AuthStatePresentation presentation(state);
    switch (state.kind) {
    case AuthState::Kind::loading:
    case AuthState::Kind::signingIn:
        loadingTitle_->setText(presentation.title);
        loadingMessage_->setText(presentation.message);
        screens_->setCurrentWidget(loadingView_);
        break;
    case AuthState::Kind::signedOut:
        // Only the message is used, since this screen has a fixed welcome title.
        signInMessage_->setText(presentation.message);
        screens_->setCurrentWidget(signInView_);
        break;
    case AuthState::Kind::awaitingOTPVerification:
        otpTitle_->setText(presentation.title);
        otpMessage_->setText(presentation.message);
        screens_->setCurrentWidget(awaitingOTPView_);
        break;
    case AuthState::Kind::error:
        errorMessage_->setText(warningText(presentation.message));
        screens_->setCurrentWidget(errorView_);
        break;
    case AuthState::Kind::signedIn:
        screens_->setCurrentWidget(emptyView_);
        break;
    }
}

// Follows the pattern of the gate, with one page more for builds without sign-in. Labels that
// refresh() writes to must exist before its first call at the end.
AuthSettingsView::AuthSettingsView(DictationMenuController& menuController,
                                   platform::Pasteboard& pasteboard, QWidget* parent)
    : QWidget(parent), menuController_(menuController)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(20);
    auto* stack = new QWidget;
    contents_ = new QStackedLayout(stack);
    outer->addWidget(stack);

    progressView_ = new QWidget;
    {
        auto* row = new QHBoxLayout(progressView_);
        row->setSpacing(8);
        row->addWidget(indeterminateProgress(false), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        progressTitle_ = textLabel(TextStyle::headline);
        progressMessage_ = textLabel(TextStyle::subheadline, true);
        texts->addWidget(progressTitle_);
        texts->addWidget(progressMessage_);
        row->addLayout(texts, 1);
    }

    signedOutView_ = new QWidget;
    {
        auto* column = new QVBoxLayout(signedOutView_);
        column->setSpacing(16);
        signedOutTitle_ = textLabel(TextStyle::headline);
        signedOutMessage_ = textLabel(TextStyle::subheadline, true);
        column->addWidget(signedOutTitle_);
        column->addWidget(signedOutMessage_);
        column->addWidget(new AuthProviderButtons(menuController_), 0, Qt::AlignLeft);
        column->addStretch();
    }

    awaitingOTPView_ = new QWidget;
    {
        auto* column = new QVBoxLayout(awaitingOTPView_);
        column->setSpacing(14);
        otpTitle_ = textLabel(TextStyle::headline);
        otpMessage_ = textLabel(TextStyle::subheadline, true);
        column->addWidget(otpTitle_);
        column->addWidget(otpMessage_);
        column->addWidget(new AuthOTPEntry(menuController_, 260, false));
        column->addStretch();
    }

    signedInView_ = new QWidget;
    {
        auto* row = new QHBoxLayout(signedInView_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        accountName_ = textLabel(TextStyle::headline);
        accountEmail_ = textLabel(TextStyle::subheadline, true);
        texts->addWidget(accountName_);
        texts->addWidget(accountEmail_);
        texts->addStretch();
        row->addLayout(texts);
        row->addStretch();
        auto* signOut = new QPushButton(QStringLiteral("Sign Out"));
        // Leaves the page alone: the view moves on when the controller reports a new state.
        connect(signOut, &QPushButton::clicked, this, [this] { menuController_.signOut(); });
        row->addWidget(signOut, 0, Qt::AlignTop);
    }

    errorView_ = new QWidget;
    {
        auto* column = new QVBoxLayout(errorView_);
        column->setSpacing(12);
        errorMessage_ = warningLabel();
        column->addWidget(errorMessage_);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto* tryAgain = new QPushButton(QStringLiteral("Try Again"));
        connect(tryAgain, &QPushButton::clicked, this,
                [this] { menuController_.signIn(AuthProvider::google); });
        buttons->addWidget(tryAgain);
        buttons->addWidget(copySupportDetailsButton(menuController_, pasteboard));
        buttons->addStretch();
        column->addLayout(buttons);
        column->addStretch();
    }

    // A build without an account service says so and offers no sign-in that could not work.
    unavailableView_ = new QWidget;
    {
        auto* column = new QVBoxLayout(unavailableView_);
        column->setSpacing(8);
        QLabel* title = textLabel(TextStyle::headline);
        title->setText(QStringLiteral("This build has no sign-in"));
        QLabel* message = textLabel(TextStyle::subheadline, true);
        message->setText(QStringLiteral(
            "It was built without an account service, so there is no account to sign in to. "
            "Dictation, models, meetings and your local history work without one."));
        column->addWidget(title);
        column->addWidget(message);
        column->addStretch();
    }

    for (QWidget* content : {progressView_, signedOutView_, awaitingOTPView_, signedInView_,
                             errorView_, unavailableView_})
        contents_->addWidget(content);
    connect(&menuController_, &DictationMenuController::authStateChanged, this,
            &AuthSettingsView::refresh);
    refresh();
}

void AuthSettingsView::refresh()
{
    // Comes before the state is looked at, so without a sign-in service the notice wins over every
    // auth state, and no sign-in button can be reached.
    if (!menuController_.isSignInAvailable()) {
        contents_->setCurrentWidget(unavailableView_);
        return;
    }
    const AuthState& state = menuController_.authState();
    const AuthStatePresentation presentation(state);
    switch (state.kind) {
    case AuthState::Kind::loading:
    case AuthState::Kind::signingIn:
        progressTitle_->setText(presentation.title);
        progressMessage_->setText(presentation.message);
        contents_->setCurrentWidget(progressView_);
        break;
    case AuthState::Kind::signedOut:
        signedOutTitle_->setText(presentation.title);
        signedOutMessage_->setText(presentation.message);
        contents_->setCurrentWidget(signedOutView_);
        break;
    case AuthState::Kind::awaitingOTPVerification:
        otpTitle_->setText(presentation.title);
        otpMessage_->setText(presentation.message);
        contents_->setCurrentWidget(awaitingOTPView_);
        break;
    case AuthState::Kind::signedIn: {
        // A signed-in state may lack its user; an empty one stands in, so the lines below need no
        // further check.
        const AuthUser user = state.user.value_or(AuthUser{});
        // The name prepared by the presentation wins; the static displayName() is the fallback
        // when there is none.
        const QString name =
            presentation.signedInDisplayName.value_or(AuthStatePresentation::displayName(user));
        accountName_->setText(name);
        // The address shows as a second line only when it is not already the name shown
        // (a blank display name shows the address once).
        const bool secondLine =
            user.email && user.displayName && name != *user.email && name != user.email->trimmed();
        // With a display name and a different address both lines show. If the address is itself
        // the name shown, or no display name is set, the text is empty.
        accountEmail_->setText(secondLine ? *user.email : QString());
        // Hidden rather than merely empty, so the layout keeps no blank line under the name.
        accountEmail_->setVisible(secondLine);
        contents_->setCurrentWidget(signedInView_);
        break;
    }
    case AuthState::Kind::error:
        errorMessage_->setText(warningText(presentation.message));
        contents_->setCurrentWidget(errorView_);
        break;
    }
}

} // namespace rezuror
