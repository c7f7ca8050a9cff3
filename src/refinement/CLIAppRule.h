#pragma once

#include <QString>
#include <QUuid>

namespace rezuror {

// A notes-rewrite instruction for one application.
struct CLIAppRule {
    QUuid id;
    QString appIdentifier; // stored as "appBundleIdentifier", as earlier versions wrote it
    QString appDisplayName;
    QString instruction;
    bool isEnabled = true;

    friend bool operator==(const CLIAppRule&, const CLIAppRule&) = default;
};

} // namespace rezuror
