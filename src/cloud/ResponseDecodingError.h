#pragma once

#include <QString>

namespace rezuror {

// A provider answered with success but with a body of another shape than its documented
// reply (not JSON, a member of the wrong type, a required member missing). Kept apart from
// `CloudSpeechToTextError`: it says the reply could not be read, not what the provider meant.
struct ResponseDecodingError {
    QString reason; // which part did not fit, for diagnostics; never carries the body

    QString description() const
    {
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    }

    friend bool operator==(const ResponseDecodingError&, const ResponseDecodingError&) = default;
};

} // namespace rezuror
