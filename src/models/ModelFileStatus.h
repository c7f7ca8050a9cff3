#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace rezuror {

struct ModelFileStatus {
    bool exists = false;             // a file or folder is at the path
    std::optional<qint64> sizeBytes; // absent when nothing is there or it cannot be measured
    // Why the file cannot be the model it should be, when a checker looked inside it.
    std::optional<QString> damage;

    friend bool operator==(const ModelFileStatus&, const ModelFileStatus&) = default;
};

} // namespace rezuror
