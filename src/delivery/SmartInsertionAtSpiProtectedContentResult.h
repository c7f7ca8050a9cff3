/*
 * Keeps an unavailable answer about protected content apart from a no.
 */
#pragma once

namespace rezuror {

enum class SmartInsertionAtSpiProtectedContentResult { protectedContent, unprotected, unavailable };

} // namespace rezuror
