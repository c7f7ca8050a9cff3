#include "transcription/SystemPowerSourceProvider.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace rezuror {
namespace {

// The first line of a sysfs attribute, trimmed; absent when the attribute cannot be read.
std::optional<QString> readAttribute(const QDir& supply, const char* name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Sysfs attributes report a size of zero; read until the end instead.
    return QString::fromUtf8(file.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool isExternalSupply(const QString& type)
{
    // "Mains" is the AC adapter; USB and USB Power Delivery ports also power laptops.
    return type == QLatin1String("Mains") || type == QLatin1String("USB") ||
           type.startsWith(QLatin1String("USB_"));
}

} // namespace

DevicePowerSource SystemPowerSourceProvider::currentPowerSource() const
{
    const QDir root(powerSupplyRoot_);
    // Entries are symbolic links into the device tree, so links must be followed.
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    bool onExternalPower = false;
    bool hasSystemBattery = false;
    for (const QString& name : names) {
        const QDir supply(root.filePath(name));
        const std::optional<QString> type = readAttribute(supply, "type");
        if (!type) {
            continue;
        }
        if (isExternalSupply(*type)) {
            if (readAttribute(supply, "online") == QStringLiteral("1")) {
                onExternalPower = true;
            }
        } else if (*type == QLatin1String("Battery")) {
            if (readAttribute(supply, "scope") == QStringLiteral("Device")) {
                continue;
            }
            // Older drivers have no "present" attribute; a listed battery is then there.
            const std::optional<QString> present = readAttribute(supply, "present");
            if (!present || *present == QLatin1String("1")) {
                hasSystemBattery = true;
            }
        }
    }
    if (onExternalPower) {
        return DevicePowerSource::acPower;
    }
    if (hasSystemBattery) {
        return DevicePowerSource::battery;
    }
    return DevicePowerSource::other;
}

} // namespace rezuror
