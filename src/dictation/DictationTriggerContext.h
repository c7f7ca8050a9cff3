#pragma once

#include "delivery/AtSpiFieldCapture.h"

#include <memory>
#include "delivery/SmartInsertionTargetSnapshot.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>

namespace rezuror {

// What had focus when a start was triggered, captured before any check or prompt can move
// the focus elsewhere.
struct DictationTriggerContext {
    QUuid utteranceID; // becomes the utterance's id
    // Only while auto-paste is allowed: the application and its window that had focus.
    std::optional<QString> autoPasteTargetAppIdentifier;
    std::optional<quint64> autoPasteTargetWindowIdentifier;
    // Only while auto-paste is allowed on a Wayland session: the focused field, as the
    // accessibility bus names it (being read off the GUI thread).
    std::shared_ptr<AtSpiFieldCapture> fieldCapture;
    // Only when smart insertion applies to this press.
    std::optional<SmartInsertionTargetSnapshot> smartTargetSnapshot;
    bool smartInsertionOptedIn = false; // exactly when a target was captured
    QStringList smartAllowedApplicationIdentifiers;
    QStringList smartAllowedProviderIdentifiers;
    // When the shortcut's key went down, if the system said so: the utterance's clock starts
    // there, so that the time the press waited to be handled counts.
    std::optional<std::chrono::steady_clock::time_point> keyEventTime;
};

} // namespace rezuror
