/*
 * Loads three FFmpeg libraries at run time and fills a table of function pointers from them. The
 * result is all or nothing: a missing library or call is reported on stderr and yields no table,
 * so a caller holding one can use every pointer in it.
 */
#include "meetings/FFmpegLibraries.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace rezuror {

namespace {

std::string sonameOf(const char* library, int majorVersion)
{
    // For example "avutil" and 59 give "libavutil.so.59".
    return std::string("lib") + library + ".so." + std::to_string(majorVersion);
}

std::optional<FFmpegLibraries> load()
{
    // avutil first: the other two need it.
    const std::array<std::string, 3> names{sonameOf("avutil", LIBAVUTIL_VERSION_MAJOR),
                                           sonameOf("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                           sonameOf("avformat", LIBAVFORMAT_VERSION_MAJOR)};
    std::array<void*, 3> handles{};
    for (std::size_t index = 0; index < names.size(); ++index) {
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
        // the libraries' symbols from resolving references in libraries loaded afterwards.
        handles[index] = ::dlopen(names[index].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handles[index] == nullptr) {
            std::fprintf(stderr, "[rezuror] system audio cannot be saved: %s\n", ::dlerror());
            return std::nullopt;
        }
    }
    const auto find = [&handles](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = ::dlsym(handle, name))
                return symbol;
        std::fprintf(stderr, "[rezuror] system audio cannot be saved: FFmpeg has no %s\n", name);
        return nullptr;
    };
    FFmpegLibraries libraries;
    bool complete = true;
// decltype does not evaluate its operand, so naming ::name here creates no link dependency. A
// missing call does not end the sequence, so each one gets its own message.
#define REZUROR_FFMPEG_RESOLVE(name)                                                               \
    libraries.name = reinterpret_cast<decltype(&::name)>(find(#name));                             \
    complete = complete && libraries.name != nullptr;
    REZUROR_FFMPEG_CALLS(REZUROR_FFMPEG_RESOLVE)
#undef REZUROR_FFMPEG_RESOLVE
    if (!complete)
        return std::nullopt;
    return libraries;
}

} // namespace

const FFmpegLibraries* FFmpegLibraries::shared()
{
    static std::once_flag once;
    static std::optional<FFmpegLibraries> libraries;
    // An unsuccessful load is remembered as well: later calls return null without trying again.
    std::call_once(once, [] { libraries = load(); });
    return libraries ? &*libraries : nullptr;
}

} // namespace rezuror
