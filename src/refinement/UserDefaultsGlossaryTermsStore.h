#pragma once

#include "refinement/GlossaryTermsStoring.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The glossary in the user defaults: the manual document under
// "dictation.glossary.document.v1", mirrored as a plain list under the legacy key
// "dictation.glossary.terms" (still read while no usable document is stored), and the learned
// entries under "dictation.glossary.learning.document.v2". Each value is UTF-8 JSON data.
class UserDefaultsGlossaryTermsStore final : public GlossaryTermsStoring,
                                             public GlossaryDocumentStoring,
                                             public GlossaryLearningStoring {
public:
    static constexpr const char* documentKey = "dictation.glossary.document.v1";
    static constexpr const char* legacyTermsKey = "dictation.glossary.terms";
    static constexpr const char* learningDocumentKey = "dictation.glossary.learning.document.v2";

    explicit UserDefaultsGlossaryTermsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    QStringList loadGlossaryTerms() override;
    void saveGlossaryTerms(const QStringList& terms) override;
    GlossaryDocumentLoadOutcome loadGlossaryDocumentOutcome() override;
    void saveGlossaryDocument(const GlossaryDocumentV1& document) override;
    GlossaryLearningDocumentV2 loadGlossaryLearningDocument() const override;
    void saveGlossaryLearningDocument(const GlossaryLearningDocumentV2& document) override;

private:
    GlossaryDocumentLoadOutcome loadLegacyOutcome(std::optional<GlossaryDocumentV1LoadIssue> issue);

    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
