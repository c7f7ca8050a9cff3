#pragma once

#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace rezuror {

// Which engine transcribes: a downloaded Whisper model (by catalogue id; an empty id means
// none is chosen), or a cloud provider with one of its models.
class TranscriptionModelSelection {
public:
    enum class SelectionType { offline, cloud };

    static TranscriptionModelSelection offline(QString modelID);
    static TranscriptionModelSelection cloud(CloudSTTProvider provider, CloudSTTModel model);

    SelectionType type() const { return type_; }
    bool isOffline() const { return type_ == SelectionType::offline; }
    bool isCloud() const { return type_ == SelectionType::cloud; }
    // Empty for a cloud selection.
    const QString& modelID() const { return modelID_; }
    // Absent for an offline selection.
    std::optional<CloudSTTProvider> provider() const;
    std::optional<CloudSTTModel> model() const;

    // "offline.<model id>" or "cloud.<provider>.<model>" (raw values); unique per selection.
    QString id() const;

    // The stored document: compact JSON with "type" and "modelID", or "type", "provider" and
    // "model". Decoding accepts keys in any order, ignores unknown ones, and gives no value for
    // anything else (no pairing of provider and model is checked).
    QByteArray encoded() const;
    static std::optional<TranscriptionModelSelection> decode(const QByteArray& document);

    friend bool operator==(const TranscriptionModelSelection& a,
                           const TranscriptionModelSelection& b);

private:
    TranscriptionModelSelection() = default;

    SelectionType type_ = SelectionType::offline;
    QString modelID_;
    CloudSTTProvider provider_ = CloudSTTProvider::deepgram;
    CloudSTTModel model_ = CloudSTTModel::deepgramNova3;
};

QString toRawValue(TranscriptionModelSelection::SelectionType type);
std::optional<TranscriptionModelSelection::SelectionType>
selectionTypeFromRawValue(const QString& raw);

// Hashing follows equality: the case, then the model id or the provider and model.
size_t qHash(const TranscriptionModelSelection& selection, size_t seed = 0) noexcept;

} // namespace rezuror

template <> struct std::hash<rezuror::TranscriptionModelSelection> {
    size_t operator()(const rezuror::TranscriptionModelSelection& selection) const noexcept
    {
        return rezuror::qHash(selection);
    }
};
