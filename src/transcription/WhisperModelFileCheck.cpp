#include "transcription/WhisperModelFileCheck.h"

#include <QFile>
#include <QtEndian>

#include <ggml.h>

#include <array>

namespace rezuror {

namespace {

constexpr quint32 ggmlFileMagic = 0x67676d6c; // "ggml", little-endian
constexpr qint32 maximumVocabulary = 1 << 20;
constexpr qint32 maximumTensorNameLength = 1024;

class Reader {
public:
    explicit Reader(QFile& file) : file_(file), size_(file.size()) {}

    qint64 remaining() const { return size_ - file_.pos(); }

    std::expected<qint32, QString> int32(const char* what)
    {
        char bytes[4];
        if (remaining() < 4 || file_.read(bytes, 4) != 4) {
            return std::unexpected(
                QStringLiteral("The file ends inside the %1.").arg(QLatin1String(what)));
        }
        return qFromLittleEndian<qint32>(bytes);
    }

    std::expected<void, QString> skip(qint64 bytes, const char* what)
    {
        if (bytes < 0 || bytes > remaining() || !file_.seek(file_.pos() + bytes)) {
            return std::unexpected(
                QStringLiteral("The file ends inside the %1.").arg(QLatin1String(what)));
        }
        return {};
    }

private:
    QFile& file_;
    qint64 size_;
};

std::unexpected<QString> invalid(const QString& why)
{
    return std::unexpected(why);
}

} // namespace

std::expected<void, QString> checkWhisperModelFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return invalid(file.errorString());
    }
    Reader reader(file);

    const auto magic = reader.int32("header");
    if (!magic) {
        return std::unexpected(magic.error());
    }
    if (static_cast<quint32>(*magic) != ggmlFileMagic) {
        return invalid(QStringLiteral("The file is not a ggml model."));
    }
    // n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer, n_text_ctx,
    // n_text_state, n_text_head, n_text_layer, n_mels; then ftype.
    for (int i = 0; i < 10; ++i) {
        const auto value = reader.int32("hyper-parameters");
        if (!value) {
            return std::unexpected(value.error());
        }
        if (*value <= 0) {
            return invalid(QStringLiteral("The model's hyper-parameters are invalid."));
        }
    }
    if (const auto ftype = reader.int32("hyper-parameters"); !ftype) {
        return std::unexpected(ftype.error());
    }

    const auto mels = reader.int32("mel filters");
    const auto fftBins = mels ? reader.int32("mel filters") : mels;
    if (!fftBins) {
        return std::unexpected(fftBins.error());
    }
    if (*mels <= 0 || *fftBins <= 0) {
        return invalid(QStringLiteral("The model's mel filters are invalid."));
    }
    if (auto skipped = reader.skip(qint64(*mels) * *fftBins * 4, "mel filters"); !skipped) {
        return skipped;
    }

    const auto vocabulary = reader.int32("vocabulary");
    if (!vocabulary) {
        return std::unexpected(vocabulary.error());
    }
    if (*vocabulary < 0 || *vocabulary > maximumVocabulary) {
        return invalid(QStringLiteral("The model's vocabulary is invalid."));
    }
    for (qint32 token = 0; token < *vocabulary; ++token) {
        const auto length = reader.int32("vocabulary");
        if (!length) {
            return std::unexpected(length.error());
        }
        if (auto skipped = reader.skip(static_cast<quint32>(*length), "vocabulary"); !skipped) {
            return skipped;
        }
    }

    int tensors = 0;
    while (reader.remaining() > 0) {
        std::array<qint32, 3> header{}; // dimensions, name length, type
        for (qint32& field : header) {
            const auto value = reader.int32("tensor header");
            if (!value) {
                return std::unexpected(value.error());
            }
            field = *value;
        }
        const auto [dimensions, nameLength, type] = header;
        if (dimensions < 1 || dimensions > 4 || nameLength < 1 ||
            nameLength > maximumTensorNameLength || type < 0 || type >= GGML_TYPE_COUNT ||
            ggml_type_size(ggml_type(type)) == 0 || ggml_blck_size(ggml_type(type)) <= 0) {
            return invalid(
                QStringLiteral("Tensor %1 of the model has an invalid header.").arg(tensors + 1));
        }
        qint64 elements = 1;
        for (qint32 d = 0; d < dimensions; ++d) {
            const auto extent = reader.int32("tensor header");
            if (!extent) {
                return std::unexpected(extent.error());
            }
            if (*extent <= 0 || elements > (qint64(1) << 40) / *extent) {
                return invalid(QStringLiteral("Tensor %1 of the model has an invalid shape.")
                                   .arg(tensors + 1));
            }
            elements *= *extent;
        }
        if (auto skipped = reader.skip(nameLength, "tensor header"); !skipped) {
            return skipped;
        }
        const qint64 block = ggml_blck_size(ggml_type(type));
        if (elements % block != 0) {
            return invalid(
                QStringLiteral("Tensor %1 of the model has an invalid shape.").arg(tensors + 1));
        }
        const qint64 bytes =
            elements / block * static_cast<qint64>(ggml_type_size(ggml_type(type)));
        if (auto skipped = reader.skip(bytes, "tensor data"); !skipped) {
            return skipped;
        }
        ++tensors;
    }
    if (tensors == 0) {
        return invalid(QStringLiteral("The model file holds no weights."));
    }
    return {};
}

} // namespace rezuror
