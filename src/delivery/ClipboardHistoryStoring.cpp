#include "delivery/ClipboardHistorySettingsStoring.h"
#include "delivery/ClipboardHistoryStoring.h"

namespace rezuror {

ClipboardHistoryStoring::~ClipboardHistoryStoring() = default;
ClipboardHistorySettingsStoring::~ClipboardHistorySettingsStoring() = default;

} // namespace rezuror
