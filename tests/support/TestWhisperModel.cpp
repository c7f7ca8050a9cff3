/*
 * Builds a small Whisper model in memory, saves it, and derives damaged copies from it. buildModel
 * sends header, filterbank, tokens and tensors in file order through one ModelWriter, whose seeded
 * generator supplies the weights, so both the layout and the values depend on the order of calls.
 * The damage list works on byte offsets computed from the same Shape constants and token list, not
 * by parsing a file. A change of layout in buildModel must therefore be carried over to
 * testWhisperModelTensorListOffset and testWhisperModelDamages.
 */
#include "support/TestWhisperModel.h"

#include <QFile>
#include <QFileInfo>
#include <QFloat16>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace rezuror::test {

namespace {

using Shape = TestWhisperModelShape;

constexpr quint32 ggmlMagic = 0x67676d6c; // "ggml" read as a little-endian uint32
constexpr qint32 ftypeMostlyF16 = 1;
constexpr qint32 ggmlTypeF32 = 0;
constexpr qint32 ggmlTypeF16 = 1;

enum class Fill { random, ones, zeros };

// Appends to one growing byte array, low byte first whatever the host's byte order. It does not
// check the sequence of what is put in; the callers keep the order the format asks for.
class ModelWriter {
public:
    explicit ModelWriter(quint32 seed) : random_(seed) {}

    void putInt(qint32 value)
    {
        const qint32 little = qToLittleEndian(value);
        bytes_.append(reinterpret_cast<const char*>(&little), sizeof little);
    }
    void putUInt(quint32 value)
    {
        const quint32 little = qToLittleEndian(value);
        bytes_.append(reinterpret_cast<const char*>(&little), sizeof little);
    }
    void putFloat(float value)
    {
        quint32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        putUInt(bits);
    }
    // Two bytes per value: 1.0 becomes 0x3c00, stored as 00 3c.
    void putHalf(float value)
    {
        const qfloat16 half(value);
        quint16 bits = 0;
        std::memcpy(&bits, &half, sizeof bits);
        bits = qToLittleEndian(bits);
        bytes_.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
    void putBytes(const QByteArray& data) { bytes_.append(data); }

    // One tensor record: dimensions in ggml order (ne[0] varies fastest), then the name, then
    // the data. `scale` bounds the uniform random values.
    void putTensor(const QByteArray& name, const std::vector<qint32>& ne, bool half, Fill fill,
                   float scale = 0.05f)
    {
        putInt(static_cast<qint32>(ne.size()));
        putInt(static_cast<qint32>(name.size()));
        putInt(half ? ggmlTypeF16 : ggmlTypeF32);
        // The element count is the product of the extents: {3, 80, 64} gives 15360 values, which
        // take 30720 bytes as F16 or 61440 as F32.
        qint64 count = 1;
        for (const qint32 extent : ne) {
            putInt(extent);
            count *= extent;
        }
        putBytes(name);
        for (qint64 i = 0; i < count; ++i) {
            // Only a random fill draws from the generator, so ones and zeros do not shift the
            // values of later tensors. Adding, removing or reordering a random tensor does.
            const float value = fill == Fill::ones    ? 1.0f
                                : fill == Fill::zeros ? 0.0f
                                                      : scale * uniform();
            half ? putHalf(value) : putFloat(value);
        }
    }

    const QByteArray& bytes() const { return bytes_; }

private:
    // Uniform in [-1, 1) from the raw generator output, so the values do not depend on a
    // standard library's distribution implementation.
    float uniform() { return static_cast<float>(random_() / 4294967296.0 * 2.0 - 1.0); }

    // The C++ standard fixes the output sequence of mt19937 for a given seed, so equal seeds give
    // equal draws with any standard library.
    std::mt19937 random_;
    QByteArray bytes_;
};

// The Slaney-style mel filterbank (area-normalised triangles on the Slaney mel scale) that
// Whisper models carry, for 16 kHz audio and a 400-point FFT.
std::vector<float> melFilterbank()
{
    constexpr double sampleRate = 16000.0;
    constexpr double fftSize = 400.0;
    // Below 1000 Hz a mel is 200/3 Hz wide, so 1000 Hz is mel 15. Above it 27 mels multiply the
    // frequency by 6.4, so 6400 Hz is mel 42.
    constexpr double linearStep = 200.0 / 3.0;
    constexpr double logStartHz = 1000.0;
    constexpr double logStartMel = logStartHz / linearStep;
    const double logStep = std::log(6.4) / 27.0;

    const auto hzToMel = [&](double hz) {
        return hz < logStartHz ? hz / linearStep
                               : logStartMel + std::log(hz / logStartHz) / logStep;
    };
    const auto melToHz = [&](double mel) {
        return mel < logStartMel ? mel * linearStep
                                 : logStartHz * std::exp(logStep * (mel - logStartMel));
    };

    const double topMel = hzToMel(sampleRate / 2.0);
    // Neighbouring triangles share edges: filter m rises from edge m to m + 1 and falls to m + 2,
    // so 80 filters need 82 edges. They are evenly spaced in mels, from 0 to about 45.25 (8000
    // Hz), which is about 37.2 Hz apart in the linear part.
    std::vector<double> edgesHz(Shape::mels + 2);
    for (int i = 0; i < Shape::mels + 2; ++i) {
        edgesHz[i] = melToHz(topMel * i / (Shape::mels + 1));
    }

    std::vector<float> filters(static_cast<size_t>(Shape::mels) * Shape::fftBins, 0.0f);
    for (int m = 0; m < Shape::mels; ++m) {
        const double lowWidth = edgesHz[m + 1] - edgesHz[m];
        const double highWidth = edgesHz[m + 2] - edgesHz[m + 1];
        const double areaNorm = 2.0 / (edgesHz[m + 2] - edgesHz[m]);
        for (int k = 0; k < Shape::fftBins; ++k) {
            // Bins are 40 Hz apart. For filter 0 (edges 0, 37.2 and 74.5 Hz) bin 1 has rising 1.07
            // and falling 0.93; the lesser, times 2 / 74.5, gives about 0.0249. Bin 2 at 80 Hz is
            // past the last edge, so falling is negative and the weight becomes 0.
            const double hz = k * sampleRate / fftSize;
            const double rising = (hz - edgesHz[m]) / lowWidth;
            const double falling = (edgesHz[m + 2] - hz) / highWidth;
            filters[static_cast<size_t>(m) * Shape::fftBins + k] =
                static_cast<float>(std::max(0.0, std::min(rising, falling)) * areaNorm);
        }
    }
    return filters;
}

// The 256 single-byte tokens in the order byte-level BPE vocabularies list them: printable
// bytes first, then the others.
std::vector<QByteArray> byteTokens()
{
    std::vector<QByteArray> tokens;
    // Counts 188 bytes as printable. The other 68 (0x00 to 0x20, 0x7f to 0xa0, and 0xad) come in
    // the second pass, so '!' is token 0 and the space is token 188 + 32 = 220.
    const auto printable = [](int b) {
        return (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
    };
    for (int b = 0; b < 256; ++b) {
        if (printable(b)) {
            tokens.emplace_back(1, static_cast<char>(b));
        }
    }
    for (int b = 0; b < 256; ++b) {
        if (!printable(b)) {
            tokens.emplace_back(1, static_cast<char>(b));
        }
    }
    return tokens;
}

// Every text token the vocabulary has, as a real model file lists them: the byte tokens, then
// a made-up lower-case word for each of the others (the id spelled in base 26, after a space),
// so that whatever the random weights pick is text and not one of the engine's markers.
std::vector<QByteArray> textTokens()
{
    std::vector<QByteArray> tokens = byteTokens();
    // A token's place in the list is its id, so the words start at 256. That is 9 * 26 + 22, and
    // the digits are prepended from the last: w, then j, giving " jw".
    for (qint32 id = Shape::byteTokens; id < Shape::textTokens; ++id) {
        QByteArray word;
        for (qint32 rest = id; rest > 0; rest /= 26) {
            word.prepend(static_cast<char>('a' + rest % 26));
        }
        tokens.push_back(' ' + word);
    }
    return tokens;
}

// Layer norm, attention and MLP tensors of one transformer block, under `prefix`
// ("encoder.blocks.0." or "decoder.blocks.0."); `attention` names the attention part
// ("attn" or "cross_attn").
void putAttention(ModelWriter& writer, const QByteArray& prefix, const QByteArray& attention)
{
    const qint32 n = Shape::state;
    // Weight one and bias zero make the norm's own scale and shift do nothing.
    writer.putTensor(prefix + attention + "_ln.weight", {n}, false, Fill::ones);
    writer.putTensor(prefix + attention + "_ln.bias", {n}, false, Fill::zeros);
    writer.putTensor(prefix + attention + ".query.weight", {n, n}, true, Fill::random);
    writer.putTensor(prefix + attention + ".query.bias", {n}, false, Fill::random, 0.01f);
    // The key projection has no bias tensor, as in Whisper; query, value and out each have one.
    writer.putTensor(prefix + attention + ".key.weight", {n, n}, true, Fill::random);
    writer.putTensor(prefix + attention + ".value.weight", {n, n}, true, Fill::random);
    writer.putTensor(prefix + attention + ".value.bias", {n}, false, Fill::random, 0.01f);
    writer.putTensor(prefix + attention + ".out.weight", {n, n}, true, Fill::random);
    writer.putTensor(prefix + attention + ".out.bias", {n}, false, Fill::random, 0.01f);
}

void putMlp(ModelWriter& writer, const QByteArray& prefix)
{
    const qint32 n = Shape::state;
    writer.putTensor(prefix + "mlp_ln.weight", {n}, false, Fill::ones);
    writer.putTensor(prefix + "mlp_ln.bias", {n}, false, Fill::zeros);
    // ne[0] is the input width: 64 values widen to 256 here, and mlp.2 brings them back to 64.
    writer.putTensor(prefix + "mlp.0.weight", {n, 4 * n}, true, Fill::random);
    writer.putTensor(prefix + "mlp.0.bias", {4 * n}, false, Fill::random, 0.01f);
    writer.putTensor(prefix + "mlp.2.weight", {4 * n, n}, true, Fill::random);
    writer.putTensor(prefix + "mlp.2.bias", {n}, false, Fill::random, 0.01f);
}

QByteArray buildModel(quint32 seed)
{
    ModelWriter writer(seed);
    writer.putUInt(ggmlMagic);
    // The order is fixed by the format, and testWhisperModelDamages repeats it by index. State,
    // heads and layers come twice, for the encoder and then for the decoder.
    for (const qint32 value : {Shape::vocabularySize, Shape::audioContext, Shape::state,
                               Shape::heads, Shape::layers, Shape::textContext, Shape::state,
                               Shape::heads, Shape::layers, Shape::mels, ftypeMostlyF16}) {
        writer.putInt(value);
    }

    writer.putInt(Shape::mels);
    writer.putInt(Shape::fftBins);
    for (const float weight : melFilterbank()) {
        writer.putFloat(weight);
    }

    const std::vector<QByteArray> tokens = textTokens();
    writer.putInt(static_cast<qint32>(tokens.size()));
    for (const QByteArray& token : tokens) {
        writer.putUInt(static_cast<quint32>(token.size()));
        writer.putBytes(token);
    }

    const qint32 n = Shape::state;
    // The convolution weights must be F16: ggml's im2col path requires it.
    writer.putTensor("encoder.positional_embedding", {n, Shape::audioContext}, false, Fill::random);
    writer.putTensor("encoder.conv1.weight", {3, Shape::mels, n}, true, Fill::random);
    writer.putTensor("encoder.conv1.bias", {1, n}, false, Fill::random, 0.01f);
    writer.putTensor("encoder.conv2.weight", {3, n, n}, true, Fill::random);
    writer.putTensor("encoder.conv2.bias", {1, n}, false, Fill::random, 0.01f);
    writer.putTensor("encoder.ln_post.weight", {n}, false, Fill::ones);
    writer.putTensor("encoder.ln_post.bias", {n}, false, Fill::zeros);
    for (int layer = 0; layer < Shape::layers; ++layer) {
        const QByteArray prefix = "encoder.blocks." + QByteArray::number(layer) + ".";
        putMlp(writer, prefix);
        putAttention(writer, prefix, "attn");
    }

    writer.putTensor("decoder.positional_embedding", {n, Shape::textContext}, false, Fill::random);
    writer.putTensor("decoder.token_embedding.weight", {n, Shape::vocabularySize}, true,
                     Fill::random);
    writer.putTensor("decoder.ln.weight", {n}, false, Fill::ones);
    writer.putTensor("decoder.ln.bias", {n}, false, Fill::zeros);
    for (int layer = 0; layer < Shape::layers; ++layer) {
        const QByteArray prefix = "decoder.blocks." + QByteArray::number(layer) + ".";
        putMlp(writer, prefix);
        putAttention(writer, prefix, "attn");
        // Only decoder blocks carry this part. Written last, its out.bias is the final tensor of
        // the file, the one the cutInLastTensor damage cuts into.
        putAttention(writer, prefix, "cross_attn");
    }
    return writer.bytes();
}

// QSaveFile writes to a temporary file that commit renames to the path. After a short write commit
// is not called, and the destructor drops the temporary file, leaving a file already at the path
// as it was.
std::expected<void, QString> saveBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::unexpected(
            QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return {};
}

std::expected<QByteArray, QString> loadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

} // namespace

std::expected<void, QString> writeTestWhisperModel(const QString& path, quint32 seed)
{
    return saveBytes(path, buildModel(seed));
}

// The lock is held through the write, so threads calling at the same time share one file. A
// failure is not remembered: the next call tries again.
QString cachedTestWhisperModelPath()
{
    // Written on first use and kept for the life of the test process. The temporary folder is
    // the one of the moment, which may be a case's temporary home: when that home went with its
    // case (cases of a suite share a process), the model is written again.
    static std::mutex mutex;
    static std::unique_ptr<QTemporaryDir> directory;
    static QString path;
    const std::lock_guard lock(mutex);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        return path;
    }
    path.clear();
    // Replacing the pointer destroys the old QTemporaryDir, which removes what is left of its
    // folder. path was cleared first, so a failure below returns it empty.
    directory = std::make_unique<QTemporaryDir>();
    if (!directory->isValid()) {
        return path;
    }
    const QString file = directory->filePath(QStringLiteral("ggml-test-tiny.bin"));
    if (writeTestWhisperModel(file)) {
        path = file;
    }
    return path;
}

std::expected<void, QString> writeTruncatedCopy(const QString& source, const QString& destination,
                                                qint64 keepBytes)
{
    auto bytes = loadBytes(source);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // A negative count means half, rounded down, so 1001 bytes give 500; a count past the end
    // keeps the whole file.
    const qint64 keep =
        keepBytes < 0 ? bytes->size() / 2 : std::min<qint64>(keepBytes, bytes->size());
    return saveBytes(destination, bytes->left(keep));
}

std::expected<void, QString> writeCorruptCopy(const QString& source, const QString& destination)
{
    auto bytes = loadBytes(source);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (bytes->size() < 4) {
        return std::unexpected(QStringLiteral("%1 is too short to carry a magic").arg(source));
    }
    bytes->replace(0, 4, QByteArrayLiteral("XXXX"));
    return saveBytes(destination, *bytes);
}

std::expected<void, QString> writeCopyWithField(const QString& source, const QString& destination,
                                                qint64 offset, qint32 value)
{
    auto bytes = loadBytes(source);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (offset < 0 || offset + 4 > bytes->size()) {
        return std::unexpected(QStringLiteral("%1 has no field at %2").arg(source).arg(offset));
    }
    const qint32 little = qToLittleEndian(value);
    bytes->replace(offset, 4, QByteArray(reinterpret_cast<const char*>(&little), 4));
    return saveBytes(destination, *bytes);
}

std::expected<void, QString> TestWhisperModelDamage::write(const QString& source,
                                                           const QString& destination) const
{
    switch (kind) {
    case Kind::field:
        return writeCopyWithField(source, destination, offset, value);
    case Kind::keepFirstBytes:
        return writeTruncatedCopy(source, destination, offset);
    case Kind::dropLastBytes:
        // The drop count must not exceed the source's size: the result would be negative, which
        // writeTruncatedCopy takes as a request for half.
        return writeTruncatedCopy(source, destination, QFileInfo(source).size() - offset);
    case Kind::keepHalf:
        return writeTruncatedCopy(source, destination);
    }
    return std::unexpected(QStringLiteral("unknown damage"));
}

qint64 testWhisperModelTensorListOffset()
{
    // Magic 4, hyper-parameters 44, two filterbank sizes 8, 80 * 201 floats 64320 and the token
    // count 4 come to 64380. Each token then adds its 4 byte length and its text, 7 bytes for "
    // jw".
    qint64 offset = 4 + 11 * 4 + 8 + qint64(Shape::mels) * Shape::fftBins * 4 + 4;
    for (const QByteArray& token : textTokens()) {
        offset += 4 + token.size();
    }
    return offset;
}

std::vector<TestWhisperModelDamage> testWhisperModelDamages()
{
    // These come to 4, 48 and 64376. vocabulary is the offset of the token count, and the first
    // token's length follows it.
    constexpr qint64 hyperParameters = 4;
    constexpr qint64 melFilters = hyperParameters + 11 * 4;
    constexpr qint64 vocabulary = melFilters + 8 + qint64(Shape::mels) * Shape::fftBins * 4;
    const qint64 tensors = testWhisperModelTensorListOffset();
    // The first tensor, "encoder.positional_embedding": dimensions 2, name length 28, F32,
    // extents 64 and 1500, then the name.
    const qint64 firstTensorName = tensors + 5 * 4;

    std::vector<TestWhisperModelDamage> damages;
    using Kind = TestWhisperModelDamage::Kind;
    const auto field = [&](std::string name, qint64 offset, qint32 value) {
        damages.push_back({std::move(name), Kind::field, offset, value});
    };
    const auto cut = [&](std::string name, qint64 keep) {
        damages.push_back({std::move(name), Kind::keepFirstBytes, keep, 0});
    };
    field("magic", 0, 0x67676d6d);
    const char* const names[] = {"vocabulary",  "audioContext", "audioState", "audioHeads",
                                 "audioLayers", "textContext",  "textState",  "textHeads",
                                 "textLayers",  "mels"};
    const qint32 values[] = {Shape::vocabularySize, Shape::audioContext, Shape::state, Shape::heads,
                             Shape::layers,         Shape::textContext,  Shape::state, Shape::heads,
                             Shape::layers,         Shape::mels};
    // Three damages per field. For audioHeads i is 3, so the field at offset 16 goes from 2 to 3,
    // 0 and -2. The values are all positive, so none of the three leaves a field as it was.
    for (int i = 0; i < 10; ++i) {
        field(std::string(names[i]) + "PlusOne", hyperParameters + 4 * i, values[i] + 1);
        field(std::string(names[i]) + "Zero", hyperParameters + 4 * i, 0);
        field(std::string(names[i]) + "Negative", hyperParameters + 4 * i, -values[i]);
    }
    // File types: all-F32, one the engine's type table aborts on, quantised (wrong sizes).
    for (const qint32 fileType : {0, 4, 2, 99}) {
        // Offset 40 is the eleventh hyper-parameter, the file type, which the loop above leaves
        // out. The undamaged value 1 is not in the list.
        field("fileType" + std::to_string(fileType), hyperParameters + 40, fileType);
    }
    field("fileTypeNegative", hyperParameters + 40, -1);
    field("melBandsPlusOne", melFilters, Shape::mels + 1);
    field("melBinsPlusOne", melFilters + 4, Shape::fftBins + 1);
    field("melBinsHuge", melFilters + 4, 1 << 30);
    field("vocabularySizePlusOne", vocabulary, Shape::textTokens + 1);
    field("vocabularySizeNegative", vocabulary, -1);
    field("tokenLengthHuge", vocabulary + 4, 1 << 30);
    // Offsets 0, 4, 8, 12 and 16 from tensors are the five header fields described above, in that
    // order; the type's undamaged value is 0.
    field("tensorDimensionsPlusOne", tensors, 3);
    field("tensorDimensionsFive", tensors, 5);
    field("tensorNameLengthPlusOne", tensors + 4, 29);
    field("tensorNameLengthNegative", tensors + 4, -28);
    field("tensorTypeF16", tensors + 8, 1);
    field("tensorTypeUnknown", tensors + 8, 1000);
    field("tensorExtentPlusOne", tensors + 12, Shape::state + 1);
    field("tensorSecondExtentHalf", tensors + 16, Shape::audioContext / 2);
    field("tensorNameChanged", firstTensorName, 0x6f636e66); // "fnco…" for "enco…"
    // Ends midway in the seventh hyper-parameter, 26 bytes after the magic.
    cut("cutInHyperParameters", 30);
    cut("cutInMelFilters", melFilters + 400);
    // The last tokens take 9 bytes each, a length and five characters, so this removes 33 of them
    // and 3 bytes of the one before.
    cut("cutInVocabulary", tensors - 300);
    cut("cutBeforeTensors", tensors);
    cut("cutInFirstTensorHeader", tensors + 10);
    damages.push_back({"cutHalfway", Kind::keepHalf, 0, 0});
    // The last tensor is 64 F32 values, 256 bytes, so dropping 100 stays inside its data.
    damages.push_back({"cutInLastTensor", Kind::dropLastBytes, 100, 0});
    cut("empty", 0);
    return damages;
}

} // namespace rezuror::test
