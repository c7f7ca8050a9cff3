/*
 * Gives each cloud provider a tester that checks an API key with a single request, and a resolver
 * that holds one tester per provider. The request logic sits in the shared base class; a subclass
 * only passes its Authorization scheme and its reading of a 403 to the base constructor. A caller
 * asks the resolver for the tester of a provider, calls testConnection, and gets the outcome
 * through the completion. All testers of one resolver are built from the same network session,
 * endpoint set and timeout.
 */
#pragma once

#include "cloud/CloudProviderEndpoints.h"
#include "cloud/ProviderConnectionTesterResolving.h"
#include "cloud/ProviderConnectionTesting.h"
#include "platform/network/HTTPRequest.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace rezuror {

namespace platform {
class NetworkSession;
}

// One authenticated GET to the provider's API that transcribes nothing; the outcome becomes
// a result. The testers differ only in the endpoint, the Authorization scheme and whether a
// 403 means a rejected key.
class HTTPProviderConnectionTester : public ProviderConnectionTesting {
public:
    // Default for the four testers and the resolver alike; a caller can pass a shorter timeout to
    // any of these constructors instead.
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(10)};

    void testConnection(const QString& apiKey,
                        std::function<void(ProviderConnectionTestResult)> completion) override;

    // The reference points into the tester, so it is valid only while the tester lives.
    const QUrl& endpoint() const { return endpoint_; }

protected:
    // Protected, so that a tester exists only through a subclass that has settled the scheme and
    // the meaning of a 403.
    HTTPProviderConnectionTester(std::shared_ptr<platform::NetworkSession> session, QUrl endpoint,
                                 QByteArray authorizationScheme, bool forbiddenMeansRejectedKey,
                                 std::chrono::milliseconds timeout);

private:
    // Shared ownership keeps the network session alive for as long as the tester exists.
    std::shared_ptr<platform::NetworkSession> session_;
    const QUrl endpoint_;
    const QByteArray authorizationScheme_; // "Token ", "Bearer " or nothing
    // True for Deepgram, AssemblyAI and Groq, false for OpenAI, where a 403 alone is not taken as
    // proof of a bad key.
    const bool forbiddenMeansRejectedKey_;
    const std::chrono::milliseconds timeout_;
};

// The result of a tester's request, as the settings show it.
ProviderConnectionTestResult providerConnectionTestResult(const platform::HTTPResult& reply,
                                                          bool forbiddenMeansRejectedKey);

class DeepgramProviderConnectionTester final : public HTTPProviderConnectionTester {
public:
    DeepgramProviderConnectionTester(std::shared_ptr<platform::NetworkSession> session,
                                     QUrl endpoint,
                                     std::chrono::milliseconds timeout = requestTimeout)
        : HTTPProviderConnectionTester(std::move(session), std::move(endpoint), "Token ", true,
                                       timeout)
    {
    }
};

class OpenAIProviderConnectionTester final : public HTTPProviderConnectionTester {
public:
    OpenAIProviderConnectionTester(std::shared_ptr<platform::NetworkSession> session, QUrl endpoint,
                                   std::chrono::milliseconds timeout = requestTimeout)
        : HTTPProviderConnectionTester(std::move(session), std::move(endpoint), "Bearer ", false,
                                       timeout)
    {
    }
};

// Passes an empty scheme, so the Authorization value has no word such as "Bearer " in front of the
// key.
class AssemblyAIProviderConnectionTester final : public HTTPProviderConnectionTester {
public:
    AssemblyAIProviderConnectionTester(std::shared_ptr<platform::NetworkSession> session,
                                       QUrl endpoint,
                                       std::chrono::milliseconds timeout = requestTimeout)
        : HTTPProviderConnectionTester(std::move(session), std::move(endpoint), "", true, timeout)
    {
    }
};

class GroqProviderConnectionTester final : public HTTPProviderConnectionTester {
public:
    GroqProviderConnectionTester(std::shared_ptr<platform::NetworkSession> session, QUrl endpoint,
                                 std::chrono::milliseconds timeout = requestTimeout)
        : HTTPProviderConnectionTester(std::move(session), std::move(endpoint), "Bearer ", true,
                                       timeout)
    {
    }
};

class DefaultProviderConnectionTesterResolver final : public ProviderConnectionTesterResolving {
public:
    DefaultProviderConnectionTesterResolver(
        std::shared_ptr<platform::NetworkSession> session, const CloudProviderEndpoints& endpoints,
        std::chrono::milliseconds timeout = HTTPProviderConnectionTester::requestTimeout);

    // Returns a reference, so the caller does not own the tester and must not keep it beyond the
    // resolver's life.
    ProviderConnectionTesting& tester(CloudSTTProvider provider) override;

private:
    // Held by value, so the testers are built with the resolver and destroyed with it.
    DeepgramProviderConnectionTester deepgramTester_;
    OpenAIProviderConnectionTester openAITester_;
    AssemblyAIProviderConnectionTester assemblyAITester_;
    GroqProviderConnectionTester groqTester_;
};

} // namespace rezuror
