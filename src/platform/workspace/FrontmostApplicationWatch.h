#pragma once

#include "platform/workspace/RunningApplication.h"

#include <QObject>

#include <optional>

namespace rezuror::platform {

// The frontmost application as the desktop announces its changes, kept between them, so that
// a view that shows it often need not ask the display server each time. Lives on the GUI
// thread; the signal tells that the application in front may be another one now.
class FrontmostApplicationWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FrontmostApplicationWatch() override;

    // The application in front, as last announced: asked of the desktop only after a change.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;

signals:
    void frontmostApplicationChanged();
};

} // namespace rezuror::platform
