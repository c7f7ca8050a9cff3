#include "transcription/ProcSelfMemoryFootprintProvider.h"

#include <QFile>

#include <initializer_list>
#include <map>

namespace rezuror {
namespace {

// "Name:   1234 kB" lines of a proc file, by name, in bytes. Absent when the file cannot be
// read; lines that do not have that shape are skipped.
std::optional<std::map<QByteArray, std::uint64_t>> readKilobyteFields(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::map<QByteArray, std::uint64_t> fields;
    // Proc files report a size of zero, so end-of-file is only known once a read finds it.
    const QByteArray contents = file.readAll();
    for (const QByteArray& line : contents.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        if (parts.size() != 2 || parts[1] != "kB") {
            continue;
        }
        bool ok = false;
        const qulonglong kilobytes = parts[0].toULongLong(&ok);
        if (ok) {
            fields[line.left(colon)] = static_cast<std::uint64_t>(kilobytes) * 1024u;
        }
    }
    return fields;
}

std::optional<std::uint64_t> sumOf(const std::map<QByteArray, std::uint64_t>& fields,
                                   std::initializer_list<const char*> names)
{
    std::uint64_t total = 0;
    for (const char* name : names) {
        const auto found = fields.find(QByteArray(name));
        if (found == fields.end()) {
            return std::nullopt;
        }
        total += found->second;
    }
    return total;
}

} // namespace

std::optional<std::uint64_t> ProcSelfMemoryFootprintProvider::currentFootprintBytes() const
{
    if (const auto rollup = readKilobyteFields(procRoot_ + QStringLiteral("/self/smaps_rollup"))) {
        if (const auto bytes = sumOf(*rollup, {"Private_Clean", "Private_Dirty"})) {
            return bytes;
        }
    }
    if (const auto status = readKilobyteFields(procRoot_ + QStringLiteral("/self/status"))) {
        return sumOf(*status, {"RssAnon"});
    }
    return std::nullopt;
}

} // namespace rezuror
