#pragma once

#include "storage/LocalStorageFootprint.h"
#include "storage/LocalStorageWriting.h"

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

// Measures what the program keeps on disk and clears what the user may clear. It shows no
// content: sizes and counts only, and the only paths are the product folder and the
// database file, abbreviated.
//
// It measures where the stores really keep their files: the database, the models and the
// agent workspaces in the product folder ("rezuror" in every channel), the retained audio in
// the launch channel's folder ("rezuror-dev", "rezuror-beta" or "rezuror").
class DefaultLocalStorageFootprintService final : public LocalStorageFootprintSummarizing,
                                                  public LocalStorageFootprintActionPerforming {
public:
    struct Locations {
        // The user's Application Support folder unless given (tests).
        std::optional<QString> appSupportDirectory;
        QString channelFolderName = QStringLiteral("rezuror");
        // The home folder for abbreviated paths; the user's unless given.
        std::optional<QString> homeDirectory;
    };

    // `clearClipboardHistory` empties the stored clipboard history and says whether that
    // was stored.
    DefaultLocalStorageFootprintService(LocalStorageWriting& localStorageWriter,
                                        std::function<bool()> clearClipboardHistory,
                                        Locations locations);

    LocalStorageFootprintSummary loadSummary(const LocalStorageFootprintContext& context) override;
    LocalStorageFootprintActionResult perform(LocalStorageFootprintAction action,
                                              const LocalStorageFootprintContext& context) override;

    // The row count of a table, read over a read-only connection: 0 without a file or the
    // table, no value when the file cannot be read.
    static std::optional<qint64> readOnlyRowCount(const QString& table,
                                                  const std::optional<QString>& databasePath);
    static QString audioRetentionDetail(const LocalStorageFootprintContext& context);

private:
    struct RetainedAudioClearing {
        qint64 removedBytes = 0;
        bool complete = true;
    };

    std::optional<QString> productDirectory() const;
    std::optional<QString> channelDirectory() const;
    QStringList audioDirectories() const;
    RetainedAudioClearing clearRetainedAudioDirectories();

    LocalStorageWriting& localStorageWriter_;
    std::function<bool()> clearClipboardHistory_;
    Locations locations_;
};

} // namespace rezuror
