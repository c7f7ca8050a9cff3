#pragma once

#include <QString>

#include <expected>
#include <optional>

namespace rezuror::platform {

// Where the program keeps its files on a Linux desktop (XDG base directories).
namespace StandardLocations {

// The Application Support root: $XDG_DATA_HOME, else $HOME/.local/share.
// No value when neither can be found.
std::optional<QString> applicationSupportDirectory();

// Settings documents: $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<QString> userConfigDirectory();

// A folder only this user can enter (0700, owned by the user, not a symbolic link) for
// temporary recordings and downloads: $XDG_RUNTIME_DIR/rezuror when the session has a
// runtime folder, else <temp>/rezuror-<uid>. Created when missing; an existing folder that
// someone else owns, or that others may enter, is refused rather than used.
std::expected<QString, QString> privateTemporaryDirectory();

// Where a recording goes when the private temporary folder's disk is full (it is often a
// small memory-backed one): $XDG_CACHE_HOME/rezuror-recordings, else
// $HOME/.cache/rezuror-recordings, 0700 and created when missing.
std::expected<QString, QString> fallbackRecordingDirectory();

} // namespace StandardLocations

} // namespace rezuror::platform
