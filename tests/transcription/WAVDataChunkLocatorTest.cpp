/*
 * Builds small RIFF files byte by byte and checks where the locator finds their sample data. The
 * chunk and wave helpers assemble the bytes, with a declared size that may differ from the real
 * one, and the fixture writes them to disk and hands the reopened file to the locator. A success
 * is judged by offset, length and the device's position afterwards. A failure is judged by which
 * alternative of the error variant comes back: a malformed file and an unreadable device must stay
 * distinguishable.
 */
#include "cloud/WAVDataChunkLocator.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// The declared size is written as given and not compared with the payload, which lets a test
// describe a truncated or absurd chunk. The identifier must supply four characters.
QByteArray chunk(const char* identifier, const QByteArray& payload, quint32 declaredSize)
{
    QByteArray bytes(identifier, 4);
    char size[4];
    qToLittleEndian<quint32>(declaredSize, size);
    bytes.append(size, 4).append(payload);
    // RIFF chunks start at even offsets, so an odd payload gets one zero byte that the declared
    // size does not count.
    if (payload.size() % 2 == 1) {
        bytes.append('\0');
    }
    return bytes;
}

QByteArray chunk(const char* identifier, const QByteArray& payload)
{
    return chunk(identifier, payload, static_cast<quint32>(payload.size()));
}

QByteArray wave(const QList<QByteArray>& chunks, const char* riff = "RIFF",
                const char* form = "WAVE")
{
    // The form type belongs to the body, so the RIFF size counts its four bytes and the chunks
    // with their headers and padding, but not the first eight bytes of the file.
    QByteArray body(form, 4);
    for (const QByteArray& c : chunks) {
        body += c;
    }
    char size[4];
    qToLittleEndian<quint32>(static_cast<quint32>(body.size()), size);
    return QByteArray(riff, 4) + QByteArray(size, 4) + body;
}

const QByteArray fmtPayload(16, '\x01');
const QByteArray samples(1000, '\x7f');

// The locator works on real files: write the bytes and open them read-only.
class WAVDataChunkLocatorFile : public testing::Test {
protected:
    std::expected<WAVDataChunkLocator::DataChunk, WAVDataChunkLocator::Failure>
    locate(const QByteArray& bytes)
    {
        // A fresh name for each call, because one test calls this in a loop while the previous
        // file is still held open.
        const QString path = directory.filePath(QStringLiteral("f%1.wav").arg(++counter));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        // Kept in the fixture so that the device stays open after the return and a test can check
        // its position.
        file = std::make_unique<QFile>(path);
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
        return WAVDataChunkLocator::locateDataChunk(*file);
    }

    static bool isInvalidResponse(const WAVDataChunkLocator::Failure& failure)
    {
        const auto* error = std::get_if<CloudSpeechToTextError>(&failure);
        return error && error->kind == CloudSpeechToTextError::Kind::invalidResponse;
    }

    QTemporaryDir directory;
    std::unique_ptr<QFile> file;
    int counter = 0;
};

TEST_F(WAVDataChunkLocatorFile, MinimalFileHasItsSamplesAtOffset44)
{
    const auto found = locate(wave({chunk("fmt ", fmtPayload), chunk("data", samples)}));
    ASSERT_TRUE(found.has_value());
    // 12 bytes of RIFF header, 8 + 16 of "fmt " chunk and 8 of data chunk header make 44.
    EXPECT_EQ(found->offset, 44u);
    EXPECT_EQ(found->length, 1000u);
    // The device is left on the first sample, so a caller can read on without seeking.
    EXPECT_EQ(file->pos(), 44);
    EXPECT_EQ(file->read(4), samples.left(4));
}

TEST_F(WAVDataChunkLocatorFile, SkipsExtraChunksWithOddSizesAndTheirPadByte)
{
    const QByteArray list = chunk("LIST", QByteArray("INFOabc", 7)); // 7 bytes + 1 pad
    const QByteArray fact = chunk("fact", QByteArray(4, '\0'));
    const QByteArray odd = chunk("junk", QByteArray(3, 'j')); // 3 bytes + 1 pad
    const QByteArray bytes =
        wave({chunk("fmt ", fmtPayload), list, fact, odd, chunk("data", samples)});
    const auto found = locate(bytes);
    ASSERT_TRUE(found.has_value());
    // RIFF header 12, "fmt " 8 + 16, LIST 8 + 7 + 1, fact 8 + 4, junk 8 + 3 + 1, data header 8: 84
    // in all. Forgetting one pad byte would make every later header unreadable.
    EXPECT_EQ(found->offset, static_cast<quint64>(12 + 24 + 16 + 12 + 12 + 8));
    EXPECT_EQ(found->offset % 2, 0u);
    EXPECT_EQ(found->length, 1000u);
    EXPECT_EQ(bytes.mid(static_cast<qsizetype>(found->offset), 4), samples.left(4));
}

TEST_F(WAVDataChunkLocatorFile, TruncatedDataKeepsTheDeclaredSize)
{
    QByteArray bytes = wave({chunk("fmt ", fmtPayload), chunk("data", samples, 48000)});
    // Ten sample bytes remain although the header declares 48000; the locator reports the header's
    // figure, not what is there.
    bytes.truncate(44 + 10);
    const auto found = locate(bytes);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->offset, 44u);
    EXPECT_EQ(found->length, 48000u);
}

TEST_F(WAVDataChunkLocatorFile, RefusesWhatIsNotAWaveFileWithAData)
{
    const QByteArray noData = wave({chunk("fmt ", fmtPayload), chunk("LIST", QByteArray(7, 'x'))});
    QByteArray cutHeader = wave({chunk("fmt ", fmtPayload), chunk("data", samples)});
    cutHeader.truncate(12 + 24 + 5); // the data chunk's header is cut short
    // The file has 20 bytes and its chunk claims 4294967280 more. In 32-bit arithmetic 20 plus
    // that claim would wrap round to offset 4, back inside the file.
    QByteArray hugeSkip = wave({chunk("LIST", QByteArray(), 0xFFFFFFF0u)});
    const QList<QByteArray> refused = {
        wave({chunk("fmt ", fmtPayload), chunk("data", samples)}, "RIFX"),
        wave({chunk("fmt ", fmtPayload), chunk("data", samples)}, "RIFF", "AVI "),
        QByteArray("RIFF\x10\0\0\0WA", 10),
        QByteArray(),
        noData,
        cutHeader,
        hugeSkip,
    };
    for (const QByteArray& bytes : refused) {
        const auto found = locate(bytes);
        ASSERT_FALSE(found.has_value()) << bytes.left(16).toHex().toStdString();
        EXPECT_TRUE(isInvalidResponse(found.error())) << bytes.left(16).toHex().toStdString();
    }
}

TEST(WAVDataChunkLocator, ReportsAnUnreadableDeviceAsADeviceError)
{
    // The buffer is never opened, so reading from it fails whatever its content would be.
    QBuffer closed;
    const auto found = WAVDataChunkLocator::locateDataChunk(closed);
    ASSERT_FALSE(found.has_value());
    EXPECT_TRUE(std::holds_alternative<WAVDataChunkLocator::DeviceError>(found.error()));
}

} // namespace
} // namespace rezuror
