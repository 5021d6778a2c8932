/*
 * Holds the current language and the dictionary from English to that language in one shared state,
 * and answers lookups from any thread. Lookups take the lock shared, changes take it exclusively,
 * and each function locks for itself. ApplyLanguageTexts runs the switch as separate locked steps:
 * clear, set the code, load the lists, build. A lookup between two steps finds an empty dictionary
 * and falls back to the English text.
 */
#include "core/translation.h"

#include "core/debug_log.h"
#include "core/languages.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace tq {

namespace {

// The interface runs on the main thread, but worker threads format status texts too:
// a reader-writer lock keeps a language switch from racing their lookups.
struct TranslationState {
  // Guards both fields below. It is not recursive, so a function holding it must not call another
  // one here that locks.
  std::shared_mutex Lock;
  QString CurrentLanguage = QStringLiteral("en");
  QHash<QString, QString> TranslationDict;
};

TranslationState& State() {
  static TranslationState state;
  return state;
}

const QString& EnglishCode() {
  static const QString code = QStringLiteral("en");
  return code;
}

} // namespace

QString GetCurrentLanguage() {
  auto& s = State();
  std::shared_lock lock(s.Lock);
  // Returns a copy made under the lock, so a later switch does not change the caller's string.
  return s.CurrentLanguage;
}

void SetCurrentLanguage(const QString& code) {
  auto& s = State();
  std::unique_lock lock(s.Lock);
  s.CurrentLanguage = code;
}

QString Translate(const QString& text) {
  auto& s = State();
  std::shared_lock lock(s.Lock);
  if (s.CurrentLanguage == EnglishCode()) return text;
  const auto it = s.TranslationDict.constFind(text);
  return it == s.TranslationDict.constEnd() ? text : it.value();
}

void ClearTranslations() {
  auto& s = State();
  std::unique_lock lock(s.Lock);
  s.TranslationDict.clear();
}

void BuildTranslations(const QStringList& englishLines, const QStringList& targetLines) {
  // Filled before the lock is taken, so lookups wait only for the swap. As dict is declared before
  // the lock, the old entries it then holds are freed after the unlock.
  QHash<QString, QString> dict;
  const qsizetype count = std::min(englishLines.size(), targetLines.size());
  dict.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    const QString& english = englishLines.at(i);
    const QString& target = targetLines.at(i);
    // An empty target line is left out so that Translate shows the English text instead of a
    // blank.
    if (!english.isEmpty() && !target.isEmpty()) dict.insert(english, target);
  }
  auto& s = State();
  std::unique_lock lock(s.Lock);
  s.TranslationDict.swap(dict);
}

int TranslationCount() {
  auto& s = State();
  std::shared_lock lock(s.Lock);
  return static_cast<int>(s.TranslationDict.size());
}

bool LookupTranslation(const QString& text, QString& translated) {
  auto& s = State();
  std::shared_lock lock(s.Lock);
  // The language is not checked here; in English the lookup fails because ApplyLanguageTexts has
  // emptied the dictionary.
  const auto whole = s.TranslationDict.constFind(text);
  if (whole != s.TranslationDict.constEnd()) {
    translated = whole.value();
    return true;
  }
  // Hints of several lines: the forms write CR LF, code-built texts may write LF.
  const QString separator = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                            : text.contains(QLatin1Char('\n'))   ? QStringLiteral("\n")
                                                                 : QString();
  if (!separator.isEmpty()) {
    // Lines are looked up one by one, and those without an entry stay English, so a hint can come
    // out partly translated.
    QStringList lines = text.split(separator);
    bool replaced = false;
    for (QString& line : lines) {
      const auto it = s.TranslationDict.constFind(line);
      if (it != s.TranslationDict.constEnd()) {
        line = it.value();
        replaced = true;
      }
    }
    translated = lines.join(separator);
    return replaced;
  }
  translated.clear();
  return false;
}

bool ApplyLanguageTexts(const QString& code) {
  DebugLog(QStringLiteral("  H: ClearTranslations + SetCurrentLanguage"));
  // Clearing comes before the new code is set; the other way round, a lookup in between could give
  // the old language's text under the new code.
  ClearTranslations();
  SetCurrentLanguage(code);
  if (code == EnglishCode()) return false;
  DebugLog(QStringLiteral("  I: select TargetMemo for ") + code);
  if (!IsLanguageCode(code)) return false;
  const QStringList target = LoadLanguageList(code);
  if (target.isEmpty()) {
    DebugLog(QStringLiteral("  no text list for ") + code);
    return false;
  }
  DebugLog(QStringLiteral("  J: BuildTranslations"));
  BuildTranslations(LoadLanguageList(EnglishCode()), target);
  return true;
}

} // namespace tq
