#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <atomic>
#include <expected>
#include <functional>
#include <optional>

namespace rezuror {

// The folder one meeting summary runs in. Every agent call gets a numbered invocation folder
// of its own with a scoped copy of the text it works on; the final summary goes to the
// workspace's "summary.md". Shared by the summarizer and its workspace rewriter.
class SessionSummaryAgentWorkspace {
public:
    using Clock = std::function<QDateTime()>;

    // One prepared agent call.
    struct Invocation {
        QString invocationID; // "invocation-001", …
        QString workingDirectoryPath;
        QString summaryFilePath;
        QString stdoutLogPath;
        QString stderrLogPath;
        QString latestStdoutLogPath;
        QString latestStderrLogPath;
        QString promptPayload;
    };

    SessionSummaryAgentWorkspace(QString workspaceID, QString rootPath, QUuid sourceSessionID,
                                 Clock now);

    const QString workspaceID;
    const QString rootPath;
    const QUuid sourceSessionID;

    // Takes the next number (never reused, also when the preparation fails), creates the
    // invocation folder with its files and returns where everything goes.
    std::expected<Invocation, QString> prepareInvocation(const QString& transcript,
                                                         const QString& instruction);
    // The trimmed text of the invocation's "summary.md" when it is valid UTF-8 and not blank.
    std::optional<QString> loadInvocationSummary(const Invocation& invocation) const;
    // Replaces the destination with the source when the source exists; never fails.
    static void copyFileIfPresent(const QString& from, const QString& to);
    // Stores the trimmed summary as the workspace's "summary.md"; a blank one writes nothing.
    std::expected<void, QString> writeFinalSummary(const QString& summary);

    static const QString workspacePrompt;
    static QString invocationInstructions(const QString& instruction);

private:
    Clock now_;
    std::atomic<qint64> invocationCount_{0};
};

} // namespace rezuror
