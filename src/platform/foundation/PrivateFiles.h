#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace rezuror::platform {

// The program's data folders are 0700 and its files 0600: they hold dictated text,
// recordings and settings.

// Creates the folder (and missing parents, each 0700) and makes sure the folder itself is a
// real folder owned by this user with mode 0700. Fails with a readable reason otherwise.
std::expected<void, QString> ensurePrivateDirectory(const QString& path);

// Writes the whole file or nothing: the bytes go to a temporary file beside it, which
// replaces the old file only once every byte was written and flushed to the disk. On any
// failure (a full disk among them) the old file stays as it was, the temporary file is
// removed, and the reason comes back. The result has mode 0600; a link at `path` is
// replaced, never written through.
std::expected<void, QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

// Creates a new, empty 0600 file that must not exist yet (O_EXCL), so a planted file or
// link is never written through.
std::expected<void, QString> createExclusiveFile(const QString& path);

// Writes every byte to the descriptor, retrying interrupted writes. False with errno set when
// a write fails (ENOSPC for one that took nothing: a full disk).
bool writeWhole(int descriptor, const QByteArray& bytes);

// Removes the name: a symbolic link goes itself, never what it points to; a folder is
// refused. A name that is already gone is no failure.
std::expected<void, QString> removeFileEntry(const QString& path);

} // namespace rezuror::platform
