/*
 * Makes speech by running two tools in turn and decodes the resulting WAV file into floats.
 * espeak-ng writes a WAV at its own rate, sox converts it to the requested rate and channel count,
 * and readWavFile() walks the chunks of the result. Failures travel upwards as text in
 * std::expected, up to speechSamples16kMono(), which gives up the reason for an empty vector.
 * Intermediate files sit in temporary folders that go when the function using them returns.
 */
#include "support/SpeechSamples.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace rezuror::test {

namespace {

constexpr int toolTimeoutMs = 60000;

// Succeeds only on a normal exit with code 0; otherwise the error carries what the tool wrote to
// standard error. The time limit applies to starting and to finishing separately.
std::expected<void, QString> runTool(const QString& program, const QStringList& arguments,
                                     const QByteArray& input = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(toolTimeoutMs)) {
        return std::unexpected(
            QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // A tool that reads standard input to its end would wait forever without this. Data already
    // written is still delivered first.
    process.closeWriteChannel();
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        // Waits for the killed process, so that the QProcess is not destroyed while it is running.
        process.waitForFinished();
        return std::unexpected(QStringLiteral("%1 did not finish").arg(program));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::unexpected(QStringLiteral("%1 failed (exit %2): %3")
                                   .arg(program)
                                   .arg(process.exitCode())
                                   .arg(QString::fromLocal8Bit(process.readAllStandardError())));
    }
    return {};
}

// Reads byte by byte as far as alignment goes, so p may point anywhere in the file's bytes.
quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// Divides by the size of the negative range, so the lowest integer gives exactly -1 and the
// highest stays just below 1. The caller has already limited the formats: floats are 32 bits wide,
// and the default case is 32-bit integers.
float decodeSample(const char* p, int bitsPerSample, bool isFloat)
{
    if (isFloat) {
        float value = 0.0f;
        const quint32 bits = le32(p);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    switch (bitsPerSample) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 192
        // gives 0.5.
        return (static_cast<unsigned char>(*p) - 128) / 128.0f;
    case 16:
        return static_cast<qint16>(le16(p)) / 32768.0f;
    case 24: {
        // The top byte is filled with ones when bit 23 is set, to keep the sign. Bytes 00 00 C0
        // become 0xFFC00000, which is -4194304 and gives -0.5.
        const qint32 value =
            static_cast<qint32>(static_cast<quint32>(static_cast<unsigned char>(p[0])) |
                                static_cast<quint32>(static_cast<unsigned char>(p[1])) << 8 |
                                static_cast<quint32>(static_cast<unsigned char>(p[2])) << 16 |
                                (p[2] & 0x80 ? 0xFF000000u : 0u));
        return value / 8388608.0f;
    }
    default:
        return static_cast<qint32>(le32(p)) / 2147483648.0f;
    }
}

} // namespace

std::expected<void, QString> synthesizeSpeechWav(const QString& text, int sampleRate, int channels,
                                                 const QString& path)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        return std::unexpected(QStringLiteral("cannot create a temporary folder"));
    }
    const QString raw = work.filePath(QStringLiteral("espeak.wav"));
    // The text goes through standard input so that text starting with "-" is not an option.
    if (auto spoken =
            runTool(QStringLiteral("espeak-ng"),
                    {QStringLiteral("--stdin"), QStringLiteral("-w"), raw}, text.toUtf8());
        !spoken) {
        return spoken;
    }
    // -D: no dither, so the same text always gives the same samples.
    return runTool(QStringLiteral("sox"),
                   {QStringLiteral("-D"), raw, QStringLiteral("-r"), QString::number(sampleRate),
                    QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                    QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                    path});
}

std::expected<WavAudio, QString> readWavFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // Twelve bytes hold "RIFF", a size that is not checked, and "WAVE"; the chunks begin right
    // after them.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return std::unexpected(QStringLiteral("%1 is not a RIFF/WAVE file").arg(path));
    }

    WavAudio audio;
    int bitsPerSample = 0;
    bool isFloat = false;
    bool haveFormat = false;
    qsizetype offset = 12;
    // Each chunk needs a full 8-byte header, so a shorter rest ends the walk. Chunks other than
    // the format and the data are stepped over.
    while (offset + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(offset, 4);
        const qsizetype declared = le32(bytes.constData() + offset + 4);
        const qsizetype body = offset + 8;
        // Streamed WAVs declare an over-long data chunk; what is present is what counts.
        const qsizetype size = std::min(declared, bytes.size() - body);
        if (id == "fmt " && size >= 16) {
            const char* p = bytes.constData() + body;
            const quint16 format = le16(p);
            audio.channels = le16(p + 2);
            audio.sampleRate = static_cast<int>(le32(p + 4));
            bitsPerSample = le16(p + 14);
            constexpr quint16 pcm = 1, ieeeFloat = 3, extensible = 0xFFFE;
            quint16 effective = format;
            // An extensible header keeps the real format code in the first two bytes of its
            // subformat, at offset 24, hence at least 26 bytes. A shorter one keeps 0xFFFE and is
            // refused below.
            if (format == extensible && size >= 26) {
                effective = le16(p + 24);
            }
            isFloat = effective == ieeeFloat;
            if ((effective != pcm && !isFloat) || (isFloat && bitsPerSample != 32) ||
                (!isFloat && bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 &&
                 bitsPerSample != 32) ||
                audio.channels <= 0 || audio.sampleRate <= 0) {
                return std::unexpected(
                    QStringLiteral("%1 has an unsupported sample format").arg(path));
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                return std::unexpected(QStringLiteral("%1 has data before its format").arg(path));
            }
            const int step = bitsPerSample / 8;
            // Counts single samples across all channels and drops an incomplete last one: 7 bytes
            // of 16-bit data give 3 samples.
            const qsizetype count = size / step;
            audio.samples.reserve(static_cast<size_t>(count));
            for (qsizetype i = 0; i < count; ++i) {
                audio.samples.push_back(
                    decodeSample(bytes.constData() + body + i * step, bitsPerSample, isFloat));
            }
            // The first data chunk ends the reading, and an empty one is a success without
            // samples.
            return audio;
        }
        // A 5-byte chunk whose body starts at 20 puts the next header at 26, not 25.
        offset = body + size + (size & 1); // chunks are padded to even sizes
    }
    return std::unexpected(QStringLiteral("%1 has no data chunk").arg(path));
}

std::expected<std::vector<float>, QString> speechSamples(const QString& text, int sampleRate)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        return std::unexpected(QStringLiteral("cannot create a temporary folder"));
    }
    const QString path = work.filePath(QStringLiteral("speech.wav"));
    if (auto made = synthesizeSpeechWav(text, sampleRate, 1, path); !made) {
        return std::unexpected(made.error());
    }
    auto audio = readWavFile(path);
    if (!audio) {
        return std::unexpected(audio.error());
    }
    // The samples are a member of the expected value, so they would be copied without the explicit
    // move.
    return std::move(audio->samples);
}

std::vector<float> speechSamples16kMono(const QString& text)
{
    auto samples = speechSamples(text, 16000);
    return samples ? std::move(*samples) : std::vector<float>{};
}

} // namespace rezuror::test
