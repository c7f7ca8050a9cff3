#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>
#include <vector>

namespace rezuror {

// One notes draft per session, so that notes survive a crash or a quit in the middle of a
// session. Called one operation at a time, from the draft writer's thread.
class SessionNotesDraftStoring {
public:
    virtual ~SessionNotesDraftStoring() = default;
    // None when there is no readable draft.
    virtual std::optional<QString> loadDraft(const QUuid& sessionID) const = 0;
    // Blank notes remove the draft instead. The failure is a readable reason.
    virtual std::expected<void, QString> saveDraft(const QUuid& sessionID, const QString& notes) = 0;
    // A missing draft is no failure.
    virtual std::expected<void, QString> clearDraft(const QUuid& sessionID) = 0;
    // Every session with a draft, ascending by the upper-case text of its id.
    virtual std::vector<QUuid> orphanedDraftSessionIDs() const = 0;
    // When the session's draft was last saved; none when unknown.
    virtual std::optional<QDateTime> draftSavedAt(const QUuid&) const { return std::nullopt; }
};

} // namespace rezuror
