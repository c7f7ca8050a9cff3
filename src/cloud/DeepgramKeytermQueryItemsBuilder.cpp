/*
 * Turns glossary terms into repeated query items that all share one name, chosen from the model's
 * prefix.
 */
#include "cloud/DeepgramKeytermQueryItemsBuilder.h"

namespace rezuror::DeepgramKeytermQueryItemsBuilder {

CloudRequestSupport::QueryItems queryItems(const QString& model, const QStringList& keyterms)
{
    const QString name = model.startsWith(QLatin1String("nova-3")) ? QStringLiteral("keyterm")
                                                                   : QStringLiteral("keywords");
    CloudRequestSupport::QueryItems items;
    for (const QString& term : keyterms) {
        const QString trimmed = term.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        // Tested after the blank check, so blanks do not use up the limit: 100 terms with 5 blanks
        // among them yield 95 items.
        if (items.size() == maximumTermCount) {
            break;
        }
        items.emplace_back(name, trimmed);
    }
    return items;
}

} // namespace rezuror::DeepgramKeytermQueryItemsBuilder
