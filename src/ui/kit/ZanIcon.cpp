/*
 * Paints a single-colour image from the icon library into a fixed square widget, or a theme icon
 * when there is none, and describes the widget to assistive technologies. Constructing a widget
 * registers an accessibility factory, through which Qt gets the adapter that reads the widget's
 * name and decorative flag. Each paint records which of the two images it used.
 */
#include "ui/kit/ZanIcon.h"

#include "app/ZanIconLibrary.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QIcon>
#include <QPainter>

namespace rezuror {

namespace {

// Decorative icons report themselves invisible, which is how assistive technologies are
// told to skip an element.
class ZanIconAccessible : public QAccessibleWidget {
public:
    explicit ZanIconAccessible(ZanIcon* icon) : QAccessibleWidget(icon, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (static_cast<ZanIcon*>(widget())->isDecorative()) {
            state.invisible = true;
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        auto* icon = static_cast<ZanIcon*>(widget());
        if (kind == QAccessible::Name && !icon->isDecorative() && icon->accessibleName().isEmpty()) {
            // With no accessible name set, one is made from the raw icon name: the first four
            // characters go and hyphens become spaces, so a raw value "abc-arrow-left" would read
            // "arrow left".
            return toRawValue(icon->name()).mid(4).replace(QLatin1Char('-'), QLatin1Char(' '));
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* zanIconAccessibleFactory(const QString& className, QObject* object)
{
    // The class name includes the namespace, and matching it is what makes the static_cast valid;
    // null leaves the object to other factories.
    if (className == QLatin1String("rezuror::ZanIcon") && object && object->isWidgetType()) {
        return new ZanIconAccessible(static_cast<ZanIcon*>(object));
    }
    return nullptr;
}

void installAccessibleFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(zanIconAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

ZanIcon::ZanIcon(Name name, int size, QString fallbackSystemName, bool isDecorative,
                 QWidget* parent)
    : ZanIcon(name, size, std::move(fallbackSystemName), isDecorative, ZanIconLibrary::shared(),
              parent)
{
}

ZanIcon::ZanIcon(Name name, int size, QString fallbackSystemName, bool isDecorative,
                 ZanIconLibrary& library, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), fallbackSystemName_(std::move(fallbackSystemName)),
      isDecorative_(isDecorative), library_(library)
{
    // `library_` is a reference, so the library must outlive the widget.
    installAccessibleFactoryOnce();
    setFixedSize(size_, size_);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize ZanIcon::sizeHint() const
{
    return QSize(size_, size_);
}

void ZanIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSize square(size_, size_);
    // Colour and pixel ratio are read at each paint, so a new palette or screen density shows at
    // the next one.
    const QImage icon = library_.templateImage(name_, square, palette().color(foregroundRole()),
                                               devicePixelRatioF());
    drewIcon_ = !icon.isNull();
    if (drewIcon_) {
        painter.drawImage(QPoint(0, 0), icon);
        return;
    }
    QIcon::fromTheme(fallbackSystemName_).paint(&painter, QRect(QPoint(0, 0), square));
}

} // namespace rezuror
