#pragma once

#include <QString>

namespace rezuror {

// The audio file reader could not open or read a recording; `message` is the reader's own.
struct AudioFileError {
    QString path;
    QString message;

    QString description() const { return message; }
    friend bool operator==(const AudioFileError&, const AudioFileError&) = default;
};

} // namespace rezuror
