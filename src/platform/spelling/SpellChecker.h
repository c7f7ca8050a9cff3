#pragma once

#include <QString>

#include <memory>
#include <mutex>

class Hunspell;

namespace rezuror::platform {

// The system spell checker: hunspell with the American English dictionary the desktop
// installs. One checker serves the whole process; its calls are serialised.
class SpellChecker {
public:
    // The dictionary folder the desktop's packages install into.
    static inline const QString systemDictionaryFolder = QStringLiteral("/usr/share/hunspell");
    static inline const QString defaultLanguage = QStringLiteral("en_US");

    // The process-wide checker over the system's en_US dictionary.
    static SpellChecker& shared();

    // A checker over `<folder>/<language>.aff` and `.dic`; unavailable when either is missing.
    SpellChecker(const QString& dictionaryFolder, const QString& language);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool isAvailable() const { return hunspell_ != nullptr; }

    // Whether some word of the text, from its start on, is not in the dictionary. Words are
    // the text's word segments that hold a letter. Without a dictionary nothing is known to
    // be misspelt, so the answer is false.
    bool hasMisspelling(const QString& text) const;

private:
    std::unique_ptr<Hunspell> hunspell_;
    mutable std::mutex mutex_;
};

} // namespace rezuror::platform
