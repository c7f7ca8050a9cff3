#pragma once

namespace rezuror {

struct AppContextSnapshotLimits {
    int selectedTextUTF8ByteLimit = 2000;
    int encodedSnapshotByteLimit = 4096;
    double maximumCaptureDuration = 0.1; // seconds

    bool operator==(const AppContextSnapshotLimits&) const = default;
};

} // namespace rezuror
