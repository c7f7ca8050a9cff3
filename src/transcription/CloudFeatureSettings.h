#pragma once

namespace rezuror {

// The user's switch for cloud speech-to-text.
struct CloudFeatureSettings {
    bool cloudSTTEnabled = true;

    friend bool operator==(const CloudFeatureSettings&, const CloudFeatureSettings&) = default;
};

} // namespace rezuror
