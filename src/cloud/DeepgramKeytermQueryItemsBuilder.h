#pragma once

#include "cloud/CloudRequestSupport.h"

#include <QStringList>

namespace rezuror {

// Glossary terms as query items of every Deepgram request: "keyterm" for the nova-3 family,
// "keywords" for older models; at most 100, blanks dropped, order and duplicates kept.
namespace DeepgramKeytermQueryItemsBuilder {

inline constexpr int maximumTermCount = 100;

CloudRequestSupport::QueryItems queryItems(const QString& model, const QStringList& keyterms);

} // namespace DeepgramKeytermQueryItemsBuilder

} // namespace rezuror
