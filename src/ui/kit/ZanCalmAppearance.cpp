#include "ui/kit/ZanCalmAppearance.h"

#include <QEvent>
#include <QGuiApplication>

namespace rezuror {

ZanCalmAppearance& ZanCalmAppearance::shared()
{
    static ZanCalmAppearance appearance;
    appearance.watchApplicationFont();
    return appearance;
}

void ZanCalmAppearance::setScheme(Scheme scheme)
{
    if (scheme_ == scheme)
        return;
    scheme_ = scheme;
    emit schemeChanged(scheme);
    emit lookChanged();
}

// The application's font changes by the program's own setFont (which tells the application
// object) or by the desktop's theme (which tells each window); the many events one change
// brings are one change of the font followed.
void ZanCalmAppearance::watchApplicationFont()
{
    auto* application = QGuiApplication::instance();
    if (watchingFont_ || !application)
        return;
    watchingFont_ = true;
    followedFont_ = QGuiApplication::font();
    application->installEventFilter(this);
}

bool ZanCalmAppearance::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationFontChange || type == QEvent::ThemeChange) {
        const QFont font = QGuiApplication::font();
        if (font != followedFont_) {
            followedFont_ = font;
            emit lookChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace rezuror
