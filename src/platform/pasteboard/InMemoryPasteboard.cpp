/*
 * Holds both texts in memory and counts changes to the general one only. A refused write changes
 * neither text nor count, while clearing and external copies ignore the refusal setting.
 */
#include "platform/pasteboard/InMemoryPasteboard.h"

namespace rezuror::platform {

InMemoryPasteboard::~InMemoryPasteboard() = default;

bool InMemoryPasteboard::setPrimarySelectionString(const QString& text)
{
    if (refusesWrites_) {
        return false;
    }
    primary_ = text;
    return true;
}

qint64 InMemoryPasteboard::clearContents()
{
    text_.reset();
    return ++changeCount_;
}

bool InMemoryPasteboard::setString(const QString& text)
{
    if (refusesWrites_) {
        return false;
    }
    text_ = text;
    ++changeCount_;
    return true;
}

void InMemoryPasteboard::simulateExternalCopy(const QString& text)
{
    text_ = text;
    ++changeCount_;
}

} // namespace rezuror::platform
