#pragma once

#include "meetings/MeetingDetectionAppOption.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <optional>

namespace rezuror {

// One tile of "Apps to monitor": the application's icon (or its monogram on its tint when it
// is not installed), its name and a check badge; pressing it turns the watch of that
// application on or off. A checkable button, so that a screen reader names and presses it.
class MeetingAppMonitoringTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit MeetingAppMonitoringTile(MeetingDetectionAppOption appOption, QWidget* parent = nullptr);

    const MeetingDetectionAppOption& appOption() const { return appOption_; }
    bool showsInstalledIcon() const { return icon_.has_value(); }

    // The application's tint; the blue accent for an application outside the table.
    static QColor fallbackTint(const QString& applicationIdentifier);
    // "ZH", "MT", "T", "WM" for the four fixed ones, else the first letters of the first two
    // words of the name, upper case; "A" when nothing is left.
    static QString fallbackMonogram(const MeetingDetectionAppOption& appOption);
    // The icon of the installed application, found through its desktop entry; none when the
    // application is not installed.
    static std::optional<QIcon> meetingAppIcon(const QString& applicationIdentifier);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingDetectionAppOption appOption_;
    // Looked up once when the tile is made, never while painting.
    std::optional<QIcon> icon_;
};

} // namespace rezuror
