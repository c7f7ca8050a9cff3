#pragma once

#include <QByteArray>
#include <optional>

namespace rezuror {

// Whether the user finished the first-run permission wizard.
struct PermissionSetupWizardProgress {
    bool isCompleted = false;

    // Compact JSON {"isCompleted": bool}; the key is required to decode.
    QByteArray encoded() const;
    static std::optional<PermissionSetupWizardProgress> decode(const QByteArray& document);

    friend bool operator==(const PermissionSetupWizardProgress&,
                           const PermissionSetupWizardProgress&) = default;
};

} // namespace rezuror
