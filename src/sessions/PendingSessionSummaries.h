#pragma once

#include <QString>
#include <QUuid>

#include <expected>
#include <optional>
#include <vector>

namespace rezuror {

// The stored sessions whose summary was asked for and has not landed yet. A finished meeting
// is stored with its raw transcript before its summary runs; when a kill or a quit cuts the
// summary off, its mark stays, so that the next start runs it again. One empty file per
// session, "<base>/rezuror/pending-summaries/<UUID>"; the folder is 0700, the files 0600.
class PendingSessionSummaries {
public:
    // No base folder: the Application Support root ($XDG_DATA_HOME).
    explicit PendingSessionSummaries(std::optional<QString> appSupportDirectory = std::nullopt);

    std::expected<void, QString> mark(const QUuid& sessionID);
    void clear(const QUuid& sessionID);
    // The marked sessions, in no particular order.
    std::vector<QUuid> sessionIDs() const;
    std::optional<QString> directory() const;

private:
    const std::optional<QString> appSupportDirectory_;
};

} // namespace rezuror
