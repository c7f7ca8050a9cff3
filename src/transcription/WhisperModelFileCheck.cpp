/*
 * Checks a model file in one forward pass, in which each step leaves the file position at the
 * start of the next section, so the order of the reads is the file format itself. The
 * hyper-parameters are validated first, because the table of expected tensors is built from them
 * and relies on their ranges. Each tensor in the file is then looked up in that table, compared
 * and ticked off, and its data is skipped rather than read. The first mismatch ends the walk with
 * a message; a final count shows whether any tensor is absent.
 */
#include "transcription/WhisperModelFileCheck.h"

#include <QFile>
#include <QtEndian>

#include <ggml.h>

#include <array>
#include <map>
#include <optional>

namespace rezuror {

namespace {

constexpr quint32 ggmlFileMagic = 0x67676d6c; // "ggml", little-endian
constexpr qint32 maximumVocabulary = 1 << 20;
constexpr qint32 maximumTensorNameLength = 1024;

// What every Whisper model has and the engine takes for granted: a 30 s window of 1500
// audio frames, 448 text positions, 80 (or, for the third large model, 128) mel bands
// from a 400-point transform, and a vocabulary of the English-only (51864), multilingual
// (51865) or third large model (51866) size. The engine computes with these without
// checking them, so any other value is damage.
constexpr qint32 audioContext = 1500;
constexpr qint32 textContext = 448;
// A 400-point transform of real samples has 400 / 2 + 1 = 201 distinct frequency bins, the zero
// frequency included.
constexpr qint32 fftBins = 1 + 400 / 2;
constexpr qint32 smallestVocabulary = 51864;
constexpr qint32 largestVocabulary = 51866;
// These two limits also bound the work: 128 layers on each side give a table of about 5,000
// tensors, and the element counts stay far below the 64-bit range.
constexpr qint32 largestState = 8192;
constexpr qint32 mostLayers = 128;

struct HyperParameters {
    qint32 vocabulary = 0;
    qint32 audioContext = 0;
    qint32 audioState = 0;
    qint32 audioHeads = 0;
    qint32 audioLayers = 0;
    qint32 textContext = 0;
    qint32 textState = 0;
    qint32 textHeads = 0;
    qint32 textLayers = 0;
    qint32 mels = 0;
    qint32 fileType = 0;
};

// The weight type a file type stands for, for the types the engine knows. Unknown file
// types make the engine abort, so they are mapped here rather than handed to it.
std::optional<ggml_type> weightType(qint32 fileType)
{
    if (fileType < 0) {
        return std::nullopt;
    }
    // ggml adds the quantisation version to the file type as a multiple of this factor, and the
    // remainder removes it: with a factor of 1000, 2007 becomes 7.
    switch (fileType % GGML_QNT_VERSION_FACTOR) {
    case GGML_FTYPE_MOSTLY_F16:
        return GGML_TYPE_F16;
    case GGML_FTYPE_MOSTLY_Q4_0:
        return GGML_TYPE_Q4_0;
    case GGML_FTYPE_MOSTLY_Q4_1:
        return GGML_TYPE_Q4_1;
    case GGML_FTYPE_MOSTLY_Q5_0:
        return GGML_TYPE_Q5_0;
    case GGML_FTYPE_MOSTLY_Q5_1:
        return GGML_TYPE_Q5_1;
    case GGML_FTYPE_MOSTLY_Q8_0:
        return GGML_TYPE_Q8_0;
    default:
        // All-F32 files among them: their convolution weights are not F16, which the engine's
        // convolution needs.
        return std::nullopt;
    }
}

bool describesAWhisperModel(const HyperParameters& h)
{
    const auto within = [](qint32 value, qint32 low, qint32 high) {
        return value >= low && value <= high;
    };
    // The order matters: the head counts are known to be at least 1 before they are used as
    // divisors. A state of 384 passes with 6 heads and fails with 5, which leave a remainder of 4.
    // The last test guarantees the weight type that expectedTensors() dereferences.
    return within(h.vocabulary, smallestVocabulary, largestVocabulary) &&
           h.audioContext == audioContext && h.textContext == textContext &&
           (h.mels == 80 || h.mels == 128) && within(h.audioState, 1, largestState) &&
           h.textState == h.audioState && within(h.audioHeads, 1, h.audioState) &&
           within(h.textHeads, 1, h.textState) && h.audioState % h.audioHeads == 0 &&
           h.textState % h.textHeads == 0 && within(h.audioLayers, 1, mostLayers) &&
           within(h.textLayers, 1, mostLayers) && weightType(h.fileType).has_value();
}

// Dimensions a tensor does not use stay 1, so all four extents can be compared and multiplied
// whatever the dimension count. `seen` records that the file has already supplied this tensor.
struct ExpectedTensor {
    std::array<qint64, 4> extents{1, 1, 1, 1};
    ggml_type type = GGML_TYPE_F32;
    bool seen = false;
};

// The tensors the engine creates for these hyper-parameters, by name, with the extents and
// the type it allocates them in.
std::map<QByteArray, ExpectedTensor> expectedTensors(const HyperParameters& h)
{
    // Valid only for hyper-parameters that passed describesAWhisperModel(); otherwise the optional
    // may be empty.
    const ggml_type matrix = *weightType(h.fileType);
    const ggml_type convolution = GGML_TYPE_F16;
    // One width serves encoder and decoder, since the text state was checked to equal the audio
    // state.
    const qint64 n = h.audioState;
    std::map<QByteArray, ExpectedTensor> tensors;
    const auto add = [&](const QByteArray& name, std::array<qint64, 4> extents, ggml_type type) {
        tensors[name] = ExpectedTensor{extents, type};
    };
    const auto vector = [&](const QByteArray& name, qint64 length) {
        add(name, {length, 1, 1, 1}, GGML_TYPE_F32);
    };
    // Only tensors added through here take the file's weight type; biases, norms and positional
    // embeddings are F32 and the convolution weights F16.
    const auto weights = [&](const QByteArray& name, qint64 columns, qint64 rows) {
        add(name, {columns, rows, 1, 1}, matrix);
    };

    add("encoder.positional_embedding", {n, h.audioContext, 1, 1}, GGML_TYPE_F32);
    add("encoder.conv1.weight", {3, h.mels, n, 1}, convolution);
    // The convolution biases are {1, n}, not {n}: a header giving the same n elements as a single
    // dimension does not match.
    add("encoder.conv1.bias", {1, n, 1, 1}, GGML_TYPE_F32);
    add("encoder.conv2.weight", {3, n, n, 1}, convolution);
    add("encoder.conv2.bias", {1, n, 1, 1}, GGML_TYPE_F32);
    vector("encoder.ln_post.weight", n);
    vector("encoder.ln_post.bias", n);
    // Adds 15 tensors for an encoder block: six for the norm and the two layers of the MLP, nine
    // for attention. `cross` repeats the nine under "cross_attn", which makes 24 for a decoder
    // block. The key projection has no bias.
    const auto block = [&](const QByteArray& prefix, bool cross) {
        vector(prefix + "mlp_ln.weight", n);
        vector(prefix + "mlp_ln.bias", n);
        weights(prefix + "mlp.0.weight", n, 4 * n);
        vector(prefix + "mlp.0.bias", 4 * n);
        weights(prefix + "mlp.2.weight", 4 * n, n);
        vector(prefix + "mlp.2.bias", n);
        for (const QByteArray& attention : cross ? std::vector<QByteArray>{"attn", "cross_attn"}
                                                 : std::vector<QByteArray>{"attn"}) {
            vector(prefix + attention + "_ln.weight", n);
            vector(prefix + attention + "_ln.bias", n);
            weights(prefix + attention + ".query.weight", n, n);
            vector(prefix + attention + ".query.bias", n);
            weights(prefix + attention + ".key.weight", n, n);
            weights(prefix + attention + ".value.weight", n, n);
            vector(prefix + attention + ".value.bias", n);
            weights(prefix + attention + ".out.weight", n, n);
            vector(prefix + attention + ".out.bias", n);
        }
    };
    for (qint32 layer = 0; layer < h.audioLayers; ++layer) {
        block("encoder.blocks." + QByteArray::number(layer) + ".", false);
    }
    add("decoder.positional_embedding", {n, h.textContext, 1, 1}, GGML_TYPE_F32);
    weights("decoder.token_embedding.weight", n, h.vocabulary);
    vector("decoder.ln.weight", n);
    vector("decoder.ln.bias", n);
    for (qint32 layer = 0; layer < h.textLayers; ++layer) {
        block("decoder.blocks." + QByteArray::number(layer) + ".", true);
    }
    // The total is 11 tensors outside the blocks plus 15 per encoder and 24 per decoder layer:
    // with 4 layers each, 11 + 60 + 96 = 167.
    return tensors;
}

// Sequential access in which each read is first compared with the bytes left, so a damaged length
// yields an error instead of a huge allocation. The size is taken once, at construction, and the
// QFile must be open by then and outlive the reader.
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

    std::expected<QByteArray, QString> bytes(qint64 count, const char* what)
    {
        if (count < 0 || count > remaining()) {
            return std::unexpected(
                QStringLiteral("The file ends inside the %1.").arg(QLatin1String(what)));
        }
        QByteArray read = file_.read(count);
        if (read.size() != count) {
            return std::unexpected(
                QStringLiteral("The file ends inside the %1.").arg(QLatin1String(what)));
        }
        return read;
    }

    std::expected<void, QString> skip(qint64 count, const char* what)
    {
        // The length test cannot be left to seek(), which may succeed at a position past the end
        // of the file.
        if (count < 0 || count > remaining() || !file_.seek(file_.pos() + count)) {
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

// One tensor's header and data, checked against what the engine allocated for its name:
// the engine reads as many bytes as its own tensor holds, and trusts the file's element
// count and type to say the same.
std::expected<void, QString> checkTensor(Reader& reader,
                                         std::map<QByteArray, ExpectedTensor>& expected, int index)
{
    const auto damaged = [index](const char* what) {
        return invalid(QStringLiteral("Tensor %1 of the model has an invalid %2.")
                           .arg(index)
                           .arg(QLatin1String(what)));
    };
    std::array<qint32, 3> header{}; // dimensions, name length, type
    for (qint32& field : header) {
        const auto value = reader.int32("tensor header");
        if (!value) {
            return std::unexpected(value.error());
        }
        field = *value;
    }
    const auto [dimensions, nameLength, type] = header;
    // The type must be known to lie in ggml's range before it is cast and looked up. Type numbers
    // that ggml no longer supports have a size of 0 and are refused too.
    if (dimensions < 1 || dimensions > 4 || nameLength < 1 ||
        nameLength > maximumTensorNameLength || type < 0 || type >= GGML_TYPE_COUNT ||
        ggml_type_size(ggml_type(type)) == 0 || ggml_blck_size(ggml_type(type)) <= 0) {
        return damaged("header");
    }
    std::array<qint64, 4> extents{1, 1, 1, 1};
    // Dimensions the header omits keep extent 1, so a one-dimensional {384} compares equal to
    // {384, 1, 1, 1}.
    for (qint32 d = 0; d < dimensions; ++d) {
        const auto extent = reader.int32("tensor header");
        if (!extent) {
            return std::unexpected(extent.error());
        }
        if (*extent <= 0) {
            return damaged("shape");
        }
        extents[static_cast<std::size_t>(d)] = *extent;
    }
    const auto name = reader.bytes(nameLength, "tensor header");
    if (!name) {
        return std::unexpected(name.error());
    }
    const auto found = expected.find(*name);
    if (found == expected.end()) {
        return invalid(
            QStringLiteral("Tensor %1 of the model has a name no Whisper model uses.").arg(index));
    }
    ExpectedTensor& tensor = found->second;
    if (tensor.seen) {
        return invalid(QStringLiteral("Tensor %1 of the model appears twice.").arg(index));
    }
    if (extents != tensor.extents) {
        return damaged("shape");
    }
    tensor.seen = true;
    // Cannot overflow: the extents now equal the expected ones, and the largest product, the token
    // embedding at 51866 * 8192, is about 425 million.
    const qint64 elements = extents[0] * extents[1] * extents[2] * extents[3];
    const qint64 allocatedBlock = ggml_blck_size(tensor.type);
    if (elements % allocatedBlock != 0 || elements % ggml_blck_size(ggml_type(type)) != 0) {
        return damaged("shape");
    }
    // For a 384 x 384 matrix in Q5_0, with blocks of 32 elements in 22 bytes, this is 147456 / 32
    // * 22 = 101376 bytes. A header that says F16 describes 147456 * 2 / 32 = 9216, and the tensor
    // is refused.
    const qint64 allocatedBytes =
        elements / allocatedBlock * static_cast<qint64>(ggml_type_size(tensor.type));
    const qint64 describedBytes =
        elements * static_cast<qint64>(ggml_type_size(ggml_type(type))) / allocatedBlock;
    if (describedBytes != allocatedBytes) {
        return damaged("type");
    }
    return reader.skip(allocatedBytes, "tensor data");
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
    HyperParameters h;
    // This list fixes the order in which the values are read; moving an entry would assign the
    // file's numbers to the wrong fields.
    for (qint32* field :
         {&h.vocabulary, &h.audioContext, &h.audioState, &h.audioHeads, &h.audioLayers,
          &h.textContext, &h.textState, &h.textHeads, &h.textLayers, &h.mels, &h.fileType}) {
        const auto value = reader.int32("hyper-parameters");
        if (!value) {
            return std::unexpected(value.error());
        }
        *field = *value;
    }
    if (!describesAWhisperModel(h)) {
        return invalid(QStringLiteral("The model's hyper-parameters are invalid."));
    }

    const auto mels = reader.int32("mel filters");
    // A failed first read is carried over into `bins`, so the one test below covers both, and
    // `*mels` is valid after it.
    const auto bins = mels ? reader.int32("mel filters") : mels;
    if (!bins) {
        return std::unexpected(bins.error());
    }
    if (*mels != h.mels || *bins != fftBins) {
        return invalid(QStringLiteral("The model's mel filters are invalid."));
    }
    // Four bytes per filter value: 80 * 201 * 4 = 64320 bytes for 80 mel bands.
    if (auto skipped = reader.skip(qint64(*mels) * *bins * 4, "mel filters"); !skipped) {
        return skipped;
    }

    const auto vocabulary = reader.int32("vocabulary");
    if (!vocabulary) {
        return std::unexpected(vocabulary.error());
    }
    // The number of listed tokens is only bounded, not compared with `h.vocabulary`, since a model
    // may list no text for some of its tokens.
    if (*vocabulary < 0 || *vocabulary > maximumVocabulary) {
        return invalid(QStringLiteral("The model's vocabulary is invalid."));
    }
    for (qint32 token = 0; token < *vocabulary; ++token) {
        const auto length = reader.int32("vocabulary");
        if (!length) {
            return std::unexpected(length.error());
        }
        // The length counts as unsigned: the bits of -1 mean 4294967295 bytes, which fails unless
        // that many remain. A length of 0 is accepted.
        if (auto skipped = reader.skip(static_cast<quint32>(*length), "vocabulary"); !skipped) {
            return skipped;
        }
    }

    std::map<QByteArray, ExpectedTensor> expected = expectedTensors(h);
    int tensors = 0;
    // Runs to the exact end of the file, so stray bytes after the last tensor are taken for
    // another header and fail there.
    while (reader.remaining() > 0) {
        if (auto checked = checkTensor(reader, expected, tensors + 1); !checked) {
            return checked;
        }
        ++tensors;
    }
    if (tensors == 0) {
        return invalid(QStringLiteral("The model file holds no weights."));
    }
    // Unknown and repeated names have already failed, so each counted tensor is a different entry
    // of the table, and equal numbers mean that none is absent.
    if (static_cast<std::size_t>(tensors) != expected.size()) {
        return invalid(QStringLiteral("The model file holds %1 of its %2 tensors.")
                           .arg(tensors)
                           .arg(expected.size()));
    }
    return {};
}

} // namespace rezuror
