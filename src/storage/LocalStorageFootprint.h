/*
 * Holds plain value types that describe how much local storage is in use, and two interfaces that
 * hand them out. One turns a context into a summary; the other performs an action, given the same
 * kind of context, and returns a message, a success flag and, optionally, a summary. Category
 * identifiers also have string forms, listed in a table beside them.
 */
#pragma once

#include "storage/RawValues.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// The records of the storage summary shown in the Storage settings.

enum class LocalStorageFootprintCategoryID {
    sqliteDatabase,
    transcriptionHistory,
    models,
    clipboardHistory,
    sessionRecordings,
    agentWorkspaces,
    retainedAudio,
    recovery,
};

// The count given to the table covers the 8 enumerators; a new one needs its own row and a count
// of 9.
template <> struct RawValues<LocalStorageFootprintCategoryID> {
    static constexpr RawValueTable<LocalStorageFootprintCategoryID, 8> table{{
        {LocalStorageFootprintCategoryID::sqliteDatabase, "sqliteDatabase"},
        {LocalStorageFootprintCategoryID::transcriptionHistory, "transcriptionHistory"},
        {LocalStorageFootprintCategoryID::models, "models"},
        {LocalStorageFootprintCategoryID::clipboardHistory, "clipboardHistory"},
        {LocalStorageFootprintCategoryID::sessionRecordings, "sessionRecordings"},
        {LocalStorageFootprintCategoryID::agentWorkspaces, "agentWorkspaces"},
        {LocalStorageFootprintCategoryID::retainedAudio, "retainedAudio"},
        {LocalStorageFootprintCategoryID::recovery, "recovery"},
    }};
};

struct LocalStorageFootprintCategorySummary {
    // Starts as a real category, not as an unset mark, so whoever builds a summary has to set it.
    LocalStorageFootprintCategoryID id = LocalStorageFootprintCategoryID::sqliteDatabase;
    QString title;
    std::optional<qint64> byteCount; // absent when not measured
    std::optional<qint64> count;     // absent when not counted or unreadable
    QString detail;
    QString privacyNote;
    std::optional<QString> displayPath;
    // Byte counts marked this way do not simply add up: two categories sharing the same 10 MB
    // would together show 20.
    bool isApproximate = false; // the bytes are shared with other categories
    bool canClear = false;

    // "1 item", otherwise "<n> items" (also for 0); absent without a count.
    std::optional<QString> countDescription() const;

    bool operator==(const LocalStorageFootprintCategorySummary&) const = default;
};

struct LocalStorageFootprintSummary {
    std::optional<QString> appSupportDisplayPath;
    std::optional<QString> appSupportURL; // the folder's path
    // Not optional, unlike a category's byteCount, so 0 can also mean that nothing was measured,
    // as in empty().
    qint64 totalByteCount = 0;
    std::vector<LocalStorageFootprintCategorySummary> categories;
    std::optional<QString> recoveryWarningMessage;

    static LocalStorageFootprintSummary empty() { return {}; }
    const LocalStorageFootprintCategorySummary* category(LocalStorageFootprintCategoryID id) const;

    // Compares the categories one by one and in order, so the same ones in another order are
    // unequal; it relies on the category type's own operator==.
    bool operator==(const LocalStorageFootprintSummary&) const = default;
};

// What the controller knows and the disk does not tell.
struct LocalStorageFootprintContext {
    qint64 clipboardEntryCount = 0;
    QString clipboardRetentionPolicyDescription;
    bool isClipboardHistoryEnabled = false;
    qint64 sessionRecordingCount = 0;
    qint64 agentSessionCount = 0;
    qint64 downloadedModelCount = 0;
    qint64 downloadedModelBytes = 0;
    bool saveDictationAudioEnabled = false;
    bool saveMeetingAudioEnabled = false;
    bool debugAudioRetentionEnabled = false;
    std::optional<QString> recoveryWarningMessage;

    // Defaulted, so a field added to the context joins the comparison by itself.
    bool operator==(const LocalStorageFootprintContext&) const = default;
};

enum class LocalStorageFootprintAction {
    clearTranscriptionHistory,
    clearClipboardHistory,
    clearRetainedAudio,
    openAppSupportFolder,
};

struct LocalStorageFootprintActionResult {
    QString message;
    std::optional<LocalStorageFootprintSummary> summary;
    // Starts true, so an action that fails has to clear it.
    bool succeeded = true; // false when the action could not do what it set out to

    bool operator==(const LocalStorageFootprintActionResult&) const = default;
};

class LocalStorageFootprintSummarizing {
public:
    virtual ~LocalStorageFootprintSummarizing();
    // Not const, so an implementation may change its own state while it gathers the numbers.
    virtual LocalStorageFootprintSummary
    loadSummary(const LocalStorageFootprintContext& context) = 0;
};

class LocalStorageFootprintActionPerforming {
public:
    virtual ~LocalStorageFootprintActionPerforming();
    virtual LocalStorageFootprintActionResult
    perform(LocalStorageFootprintAction action, const LocalStorageFootprintContext& context) = 0;
};

} // namespace rezuror
