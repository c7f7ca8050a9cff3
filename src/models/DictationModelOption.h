#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace rezuror {

// One downloadable Whisper model. The `id` is the key every store uses for the model.
struct DictationModelOption {
    QString id;
    QString displayName;
    QString sizeDescription;         // approximate download size, as shown to the user
    QString speedDescription;        // one word, relative to the other models
    QString qualityDescription;      // one word, relative to the other models
    std::optional<QUrl> downloadURL; // absent when the address could not be formed
    // SHA-1 (lower-case hex) the repository publishes for the file at `downloadURL`; a
    // download with another checksum is refused. Absent when the address is not that
    // repository's, whose files are not the published ones.
    std::optional<QByteArray> publishedSHA1;

    friend bool operator==(const DictationModelOption&, const DictationModelOption&) = default;
};

} // namespace rezuror
