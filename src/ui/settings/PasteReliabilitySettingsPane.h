#pragma once

#include "audio/SystemSettingsOpening.h"
#include "delivery/PasteReliabilityPresentation.h"
#include "delivery/PasteTestTargetApp.h"

#include <QWidget>

#include <array>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace rezuror {

class DictationMenuController;

class ZanIcon;

// The "Paste Reliability" settings pane: whether automatic paste is switched on and can run
// now, whether the desktop grants Accessibility, which applications the user confirmed by
// hand, the clipboard fallback that always applies, the way the last dictated text took, and
// what this desktop offers (the session, the shortcut's road, the clipboard and the paste
// keys). Every row is derived afresh from the controller whenever it announces a change; the
// only actions open the desktop's Accessibility settings and mark an application verified or
// not.
class PasteReliabilitySettingsPane final : public QWidget {
    Q_OBJECT
public:
    // `opener` opens the desktop's Accessibility settings; none: the desktop's own opener.
    explicit PasteReliabilitySettingsPane(DictationMenuController& menuController,
                                          std::unique_ptr<SystemSettingsOpening> opener = {},
                                          QWidget* parent = nullptr);
    ~PasteReliabilitySettingsPane() override;

    PasteReliabilityPresentation presentation() const;

private:
    struct StatusRow {
        ZanIcon* icon = nullptr;
        ZanIcon* alternateIcon = nullptr;
        QLabel* title = nullptr;
        QLabel* detail = nullptr;
    };
    struct TargetRow {
        ZanIcon* verifiedIcon = nullptr;
        ZanIcon* unverifiedIcon = nullptr;
        QLabel* detail = nullptr;
        QPushButton* button = nullptr;
        bool shownVerified = false;
    };
    void render();

    DictationMenuController& menuController_;
    std::unique_ptr<SystemSettingsOpening> opener_;
    StatusRow intended_;
    QFrame* effectiveDivider_ = nullptr;
    QWidget* effectiveRow_ = nullptr;
    StatusRow effective_;
    StatusRow accessibility_;
    QPushButton* openAccessibility_ = nullptr;
    QPushButton* openAccessibilityPlain_ = nullptr;
    QLabel* matrixTitle_ = nullptr;
    QLabel* matrixDetail_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* missingApps_ = nullptr;
    std::array<TargetRow, allPasteTestTargetApps.size()> targets_;
    StatusRow fallback_;
    QLabel* lastDelivery_ = nullptr; // the way the last dictated text took, and why
    QLabel* desktop_ = nullptr;
};

} // namespace rezuror
