#pragma once

#include "transcription/MemoryFootprintProviding.h"

#include <QString>

namespace rezuror {

// The footprint is the memory only this process holds in RAM: the private clean and private
// dirty pages of "self/smaps_rollup" under the proc root. Kernels without that file give the
// resident anonymous memory ("RssAnon") of "self/status". Neither readable: nothing.
class ProcSelfMemoryFootprintProvider final : public MemoryFootprintProviding {
public:
    static constexpr const char* defaultProcRoot = "/proc";

    explicit ProcSelfMemoryFootprintProvider(QString procRoot = QString::fromLatin1(defaultProcRoot))
        : procRoot_(std::move(procRoot))
    {
    }

    std::optional<std::uint64_t> currentFootprintBytes() const override;

private:
    QString procRoot_;
};

} // namespace rezuror
