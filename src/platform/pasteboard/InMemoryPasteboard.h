#pragma once

#include "platform/pasteboard/Pasteboard.h"

namespace rezuror::platform {

// A pasteboard of our own for tests; it can be told to refuse writes, as a display that
// will not hand over the selection does.
class InMemoryPasteboard : public Pasteboard {
    Q_OBJECT
public:
    using Pasteboard::Pasteboard;
    ~InMemoryPasteboard() override;

    qint64 clearContents() override;
    bool setString(const QString& text) override;
    std::optional<QString> string() const override { return text_; }
    qint64 changeCount() const override { return changeCount_; }
    bool setPrimarySelectionString(const QString& text) override;
    // What was last offered as the primary selection; none before.
    std::optional<QString> primarySelection() const { return primary_; }

    // Another program copying something.
    void simulateExternalCopy(const QString& text);
    void setRefusesWrites(bool refuses) { refusesWrites_ = refuses; }

private:
    std::optional<QString> text_;
    std::optional<QString> primary_;
    qint64 changeCount_ = 0;
    bool refusesWrites_ = false;
};

} // namespace rezuror::platform
