#pragma once

#include <QString>

namespace rezuror {

// The plain text of an HTML fragment as the translation service returns it: character
// references become their characters, markup is dropped and a line-break tag becomes a line
// break. Runs of blanks collapse to one as in HTML, but the line breaks of the text itself
// are kept, so that a transcript of several lines comes back in as many lines. The result is
// trimmed, and may be empty (a fragment that was only markup).
QString decodedHTMLText(const QString& fragment);

} // namespace rezuror
