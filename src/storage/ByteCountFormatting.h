#pragma once

#include <QString>

namespace rezuror {

// A byte count as file sizes are shown to the user: decimal units (1 KB = 1000 bytes),
// whole bytes and kilobytes, one decimal for megabytes and two from gigabytes on, without
// trailing zeros: "Zero KB", "1 byte", "532 bytes", "12 KB", "1.5 MB", "2.35 GB".
QString formattedFileByteCount(qint64 bytes);

} // namespace rezuror
