/*
 * Keeps an unavailable answer distinct from a definite "unprotected" one.
 */
#pragma once

namespace rezuror {

enum class SmartInsertionAXProtectedContentResult { protectedContent, unprotected, unavailable };

} // namespace rezuror
