#pragma once

#include <cstdint>
#include <optional>

namespace rezuror {

// The process's physical memory footprint in bytes, or nothing when the system refuses to
// say. Cheap, synchronous and stateless; safe from any thread.
class MemoryFootprintProviding {
public:
    virtual ~MemoryFootprintProviding() = default;
    virtual std::optional<std::uint64_t> currentFootprintBytes() const = 0;
};

} // namespace rezuror
