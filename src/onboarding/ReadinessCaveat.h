#pragma once

#include <QString>
#include <optional>

namespace rezuror {

// Something that works but that the user should know about.
struct ReadinessCaveat {
    enum class Kind { cloud, translation, accessibility, microphone, warning };

    Kind kind = Kind::warning;
    QString title;
    std::optional<QString> detail;

    // The kind's name, ".", the title. Not unique: equal kinds and titles share one.
    QString id() const;

    friend bool operator==(const ReadinessCaveat&, const ReadinessCaveat&) = default;
};

QString toRawValue(ReadinessCaveat::Kind kind);

} // namespace rezuror
