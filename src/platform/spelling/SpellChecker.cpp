/*
 * Splits a text into word segments and asks hunspell about each one that holds a letter, stopping
 * at the first it does not know. The constructor loads the dictionary only when both of its files
 * exist; otherwise hunspell_ stays null for the checker's whole life.
 */
#include "platform/spelling/SpellChecker.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <hunspell.hxx>

namespace rezuror::platform {

namespace {

bool holdsLetter(QStringView word)
{
    for (const QChar character : word)
        if (character.isLetter())
            return true;
    return false;
}

} // namespace

SpellChecker& SpellChecker::shared()
{
    // Built on the first call, so a dictionary installed later is not picked up until the program
    // restarts.
    static SpellChecker checker(systemDictionaryFolder, defaultLanguage);
    return checker;
}

SpellChecker::SpellChecker(const QString& dictionaryFolder, const QString& language)
{
    const QString affix = dictionaryFolder + QLatin1Char('/') + language + QStringLiteral(".aff");
    const QString words = dictionaryFolder + QLatin1Char('/') + language + QStringLiteral(".dic");
    if (!QFileInfo(affix).isFile() || !QFileInfo(words).isFile())
        return;
    hunspell_ =
        std::make_unique<Hunspell>(QFileInfo(affix).absoluteFilePath().toLocal8Bit().constData(),
                                   QFileInfo(words).absoluteFilePath().toLocal8Bit().constData());
}

// Defined here because the header only declares Hunspell, and unique_ptr needs the full type to
// delete it.
SpellChecker::~SpellChecker() = default;

bool SpellChecker::hasMisspelling(const QString& text) const
{
    if (!hunspell_)
        return false;
    const std::lock_guard lock(mutex_);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    // Boundaries enclose spaces and punctuation too: "Helo, world" gives "Helo", ",", " " and
    // "world". Segments without a letter, numbers included, are skipped.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView word = QStringView(text).mid(start, end - start);
        start = end;
        if (!holdsLetter(word))
            continue;
        // The en_US dictionary is encoded in UTF-8.
        if (!hunspell_->spell(word.toString().toStdString()))
            return true;
    }
    return false;
}

} // namespace rezuror::platform
