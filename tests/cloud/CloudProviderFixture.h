/*
 * Gives the cloud tests a common base: a local HTTP server in the provider's place, a real network
 * session and a freshly synthesized WAV file. SetUp() prepares the server and the file, resolver()
 * then builds transcribers whose endpoints point at that server, and tests read back what the
 * server recorded. The free functions at the end take a transcription's result apart, so that a
 * failed check can say what came instead.
 */
#pragma once

#include "cloud/CloudProviderEndpoints.h"
#include "cloud/CloudSpeechToTextTranscribing.h"
#include "cloud/DefaultCloudSpeechToTextTranscriberResolver.h"
#include "platform/network/NetworkSession.h"
#include "support/LocalHttpServer.h"
#include "support/SpeechSamples.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include <memory>

namespace rezuror::test {

// A provider's stand-in on 127.0.0.1, the program's network session and a spoken WAV file
// of the format the callers hand to the transcribers (16 kHz mono 16-bit).
class CloudProviderFixture : public testing::Test {
protected:
    // The order counts: the WAV file is written into the temporary home and read back from there.
    // A failed ASSERT here keeps GoogleTest from running the test's body.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        wavPath = QDir(home.path()).filePath(QStringLiteral("dictation.wav"));
        const auto made = synthesizeSpeechWav(QStringLiteral("hello world"), 16000, 1, wavPath);
        ASSERT_TRUE(made.has_value()) << made.error().toStdString();
        QFile file(wavPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        wavBytes = file.readAll();
        // A bare RIFF header is usually 44 bytes long, so this rules out a file without sound in
        // it.
        ASSERT_GT(wavBytes.size(), 1000);
    }

    // Needs a listening server, since the address comes from server.url(); call it after SetUp().
    CloudProviderEndpoints endpoints() const { return CloudProviderEndpoints::allAt(server.url()); }

    // Each call builds a new resolver, but all of them share the fixture's session.
    DefaultCloudSpeechToTextTranscriberResolver resolver()
    {
        return DefaultCloudSpeechToTextTranscriberResolver(session, endpoints());
    }

    static QByteArray sha256(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // A port on 127.0.0.1 that nothing listens on.
    static quint16 closedPort()
    {
        // With no port given, listen() lets the system pick a free one. It has to be read before
        // close(), because serverPort() returns 0 once the server no longer listens.
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

    // Leaves a request without any answer, so that the client's own time-out has to end the call.
    static HttpResponse silence()
    {
        HttpResponse response;
        response.neverRespond = true;
        return response;
    }

    // Python's MIME parser's view of a multipart body (see parse_multipart.py).
    QJsonObject parsedMultipart(const QByteArray& contentType, const QByteArray& body)
    {
        // The name is fixed, so a second call in the same test overwrites the first body.
        const QString bodyPath = QDir(home.path()).filePath(QStringLiteral("body.bin"));
        QFile file(bodyPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
        // Closing flushes the buffered bytes; the parser opens the file by its path and would
        // otherwise see it cut short.
        file.close();
        QProcess parser;
        // The arguments go as a list without a shell, so quotes and semicolons in the content type
        // arrive unchanged.
        parser.start(QStringLiteral("python3"), {QStringLiteral(REZUROR_MULTIPART_PARSER),
                                                 QString::fromLatin1(contentType), bodyPath});
        EXPECT_TRUE(parser.waitForFinished(30000));
        EXPECT_EQ(parser.exitCode(), 0) << parser.readAllStandardError().toStdString();
        // Output that is not a JSON object gives an empty object here, not an error.
        return QJsonDocument::fromJson(parser.readAllStandardOutput()).object();
    }

    // Declared first and so destroyed last, after the server and the session.
    TemporaryHome home;
    LocalHttpServer server;
    std::shared_ptr<platform::NetworkSession> session =
        std::make_shared<platform::NetworkSession>();
    QString wavPath;
    QByteArray wavBytes;
};

// The provider error a result failed with, or nothing when it failed otherwise or succeeded.
inline std::optional<CloudSpeechToTextError>
providerError(const std::expected<QString, CloudTranscriptionFailure>& result)
{
    if (result) {
        return std::nullopt;
    }
    // The failure is a variant; network and decoding errors are other alternatives and end in the
    // nullopt below.
    if (const auto* error = std::get_if<CloudSpeechToTextError>(&result.error())) {
        return *error;
    }
    return std::nullopt;
}

inline std::string describe(const std::expected<QString, CloudTranscriptionFailure>& result)
{
    if (result) {
        return "text \"" + result->toStdString() + "\"";
    }
    return std::visit(
        [](const auto& error) -> std::string {
            using T = std::decay_t<decltype(error)>;
            // The branch not taken is discarded for each type, so description() is needed just for
            // the alternatives that reach it. Network errors are shown by their number.
            if constexpr (std::is_same_v<T, URLLoadingError>) {
                return "network error " + std::to_string(error.rawValue());
            } else {
                return error.description().toStdString();
            }
        },
        result.error());
}

// Checks a table row's outcome: the text, the provider error, or a reply that could not be
// read.
inline void expectOutcome(const std::expected<QString, CloudTranscriptionFailure>& result,
                          const std::optional<QString>& text,
                          const std::optional<CloudSpeechToTextError>& error, bool decodingError,
                          const char* name)
{
    // An expected text takes precedence, then decodingError, then the provider error. The ASSERTs
    // leave this function but not the calling test, so a table goes on with its next row.
    if (text) {
        ASSERT_TRUE(result.has_value()) << name << ": " << describe(result);
        EXPECT_EQ(*result, *text) << name;
    } else if (decodingError) {
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_TRUE(std::holds_alternative<ResponseDecodingError>(result.error()))
            << name << ": " << describe(result);
    } else {
        EXPECT_EQ(providerError(result), error) << name << ": " << describe(result);
    }
}

} // namespace rezuror::test
