#pragma once
// Run-time translation of the interface. The English text is the key: every text on
// its way to the screen passes through Translate, which gives the text of the current
// language when the dictionary holds it and the text itself otherwise. English is the
// neutral state: while the language is "en" the dictionary is empty and Translate
// returns its argument.
#include <QString>
#include <QStringList>

namespace tq {

// The current language code, initially "en". Any string is accepted.
QString GetCurrentLanguage();
void SetCurrentLanguage(const QString& code);

// The translation of `s` when the current language is not "en" and the dictionary holds
// `s` as a key (exact, case-sensitive, no trimming); `s` unchanged otherwise.
QString Translate(const QString& s);

// Empties the dictionary.
void ClearTranslations();
// Empties the dictionary, then maps line i of `englishLines` to line i of `targetLines`
// for every i below the shorter count where both lines are non-empty (a later equal
// English line overwrites an earlier one).
void BuildTranslations(const QStringList& englishLines, const QStringList& targetLines);
// Number of entries in the dictionary.
int TranslationCount();

// The whole-text translation of `text` when the dictionary holds it (true). Otherwise,
// for a text of several lines, each line the dictionary holds is replaced and the lines
// are joined again with the same line break; true when at least one line was replaced.
// Otherwise `translated` is cleared and the result is false. Used for hints.
bool LookupTranslation(const QString& text, QString& translated);

// The dictionary part of a language switch: empties the dictionary, makes `code` the
// current language and, unless it is "en", fills the dictionary from the English list
// and the list of `code`. Returns true when a dictionary was built; a code without a
// list leaves the interface English while `code` stays the current language.
bool ApplyLanguageTexts(const QString& code);

} // namespace tq
