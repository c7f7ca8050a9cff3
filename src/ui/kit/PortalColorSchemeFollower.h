#pragma once

#include "ui/kit/ZanCalmAppearance.h"

#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include <optional>

namespace rezuror {

// Sets the kit's appearance from the desktop's light or dark preference and keeps it so:
// the Settings portal's org.freedesktop.appearance color-scheme (1 prefers dark, 2 prefers
// light), read once at start and followed through the portal's SettingChanged signal. Where
// no portal answers, or it states no preference (0), the toolkit's own palette decides: a
// dark window colour means a dark desktop.
class PortalColorSchemeFollower : public QObject {
    Q_OBJECT
public:
    explicit PortalColorSchemeFollower(ZanCalmAppearance& appearance, QObject* parent = nullptr);
    // For tests: the portal under another bus name.
    PortalColorSchemeFollower(ZanCalmAppearance& appearance, const QString& portalService,
                              QObject* parent = nullptr);

    // The scheme a portal value stands for; none for "no preference" and unknown values.
    static std::optional<ZanCalmAppearance::Scheme> schemeOf(const QVariant& portalValue);
    // The scheme the toolkit's palette shows now.
    static ZanCalmAppearance::Scheme schemeOfToolkitPalette();

private slots:
    // SettingChanged(group, key, value).
    void settingChanged(const QDBusMessage& message);

private:
    void apply(const QVariant& portalValue);

    ZanCalmAppearance& appearance_;
};

} // namespace rezuror
