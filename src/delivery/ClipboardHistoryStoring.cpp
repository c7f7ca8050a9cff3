/*
 * Defines the destructors of two storage interfaces, which their headers only declare.
 */
#include "delivery/ClipboardHistoryStoring.h"
#include "delivery/ClipboardHistorySettingsStoring.h"

namespace rezuror {

ClipboardHistoryStoring::~ClipboardHistoryStoring() = default;
ClipboardHistorySettingsStoring::~ClipboardHistorySettingsStoring() = default;

} // namespace rezuror
