#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace rezuror {

// Recordings are written to the private temporary folder and removed once their dictation
// or chunk is done with them; kept copies live in the retention folders. A dictation that
// never finished (the program was killed or crashed) leaves its recording behind, with the
// user's voice in it. At start every such file older than the start is a leftover: no
// dictation of this process made it, and none of an earlier one will come back for it.
class StaleRecordingCleanup {
public:
    StaleRecordingCleanup() = delete;

    // The names recordings and their converted copies are written under.
    static QStringList recordingNamePatterns();

    // Removes the recordings directly in `folder` last changed before `processStart`, and
    // returns their paths. Folders, links, other files and those `keep` names (by file name:
    // a meeting the next start recovers from them) are left alone.
    static QStringList removeStaleRecordings(const QString& folder, const QDateTime& processStart,
                                             const std::function<bool(const QString&)>& keep = {});
};

} // namespace rezuror
