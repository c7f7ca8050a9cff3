#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <expected>
#include <vector>

namespace rezuror {

// The only kind of glossary entry there is, stored as "term".
enum class GlossaryEntryKind { term };

struct GlossaryEntryV1 {
    GlossaryEntryKind kind = GlossaryEntryKind::term;
    QString value; // as entered or migrated; not trimmed in storage

    bool operator==(const GlossaryEntryV1&) const = default;
};

// The user's own glossary terms. The realtime service also receives it with an utterance's
// context, so its JSON form is part of that wire format too.
struct GlossaryDocumentV1 {
    qint64 version = 1;
    std::vector<GlossaryEntryV1> entries;

    // The usable terms: each value trimmed, blanks dropped, and of the values that differ
    // only in letter case (in the user's locale) the first spelling kept, in first-seen order.
    QStringList phase1Terms() const;

    // A version-1 document with one term entry per value, in order, unchanged.
    static GlossaryDocumentV1 withTerms(const QStringList& values);

    QJsonObject toJson() const;
    QByteArray encoded() const;
    // Both keys are required, every entry needs a "kind" of "term" and a text "value"; any
    // version number is accepted here (the store checks it first).
    static std::expected<GlossaryDocumentV1, QString> decode(const QByteArray& data);
    static std::expected<GlossaryDocumentV1, QString> fromJson(const QJsonObject& object);

    bool operator==(const GlossaryDocumentV1&) const = default;
};

} // namespace rezuror
