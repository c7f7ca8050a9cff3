#pragma once

#include "meetings/SessionNotesDraftStoring.h"

#include <QDateTime>

#include <functional>

namespace rezuror {

// Drafts as Markdown files "<UUID>.md" in "<base>/rezuror/session-drafts" (the folder does not
// follow the channel). A file is five header lines — "---", "rezuror_session_draft: true",
// "session_id: <UUID>", "saved_at: <ISO-8601 UTC>", "---" — each ended by a line feed, then
// the notes exactly as given. A save goes to the hidden ".<UUID>.md.tmp" first and reaches
// the draft's name only by rename, so a reader never sees half a draft. Folders are 0700,
// files 0600.
class FileSystemSessionNotesDraftStore final : public SessionNotesDraftStoring {
public:
    using Clock = std::function<QDateTime()>;

    // No base folder: the Application Support root ($XDG_DATA_HOME).
    explicit FileSystemSessionNotesDraftStore(std::optional<QString> appSupportDirectory = std::nullopt,
                                              Clock now = {});

    std::optional<QString> loadDraft(const QUuid& sessionID) const override;
    std::expected<void, QString> saveDraft(const QUuid& sessionID, const QString& notes) override;
    std::expected<void, QString> clearDraft(const QUuid& sessionID) override;
    std::vector<QUuid> orphanedDraftSessionIDs() const override;
    std::optional<QDateTime> draftSavedAt(const QUuid& sessionID) const override;

    std::expected<QString, QString> draftsDirectory() const;
    static QString renderPayload(const QUuid& sessionID, const QDateTime& savedAt, const QString& notes);
    // The notes of a file's text: everything after the header, line breaks trimmed at both
    // ends; a text without a complete header is returned unchanged.
    static QString parseNotes(const QString& text);

private:
    const std::optional<QString> appSupportDirectory_;
    const Clock now_;
};

} // namespace rezuror
