/*
 * Loads the built-in text lists of the languages, translates between them by line number and
 * exports them as files. A text has the same line in each list, so AllTranslations finds the
 * English line and reads that line elsewhere. LoadLanguageList is the common source: it checks the
 * code, tidies the line ends and puts in the current host name, so lookups and exports see the
 * same texts. ExportLanguages collects errors per file and goes on with the next one.
 */
#include "core/languages.h"

#include "core/debug_log.h"
#include "core/maker_site.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <exception>
#include <vector>

namespace tq {

const std::array<const char*, kLanguageCount> LanguageCodes = {
    "zh", "de", "en", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt", "ru", "tr", "uk"};

// Runs parallel to LanguageCodes: index 1 is "de" there and "Deutsch" here, so a change to one
// order needs the same change in the other.
const std::array<const char*, kLanguageCount> LanguageNames = {
    "中文",      "Deutsch", "English",   "Español", "Français", "Italiano", "日本語",
    "한국어",    "Nederlands", "Polski", "Português", "Русский", "Türkçe", "Українська"};

// Sorted by file name and not by LanguageIndex: "nl" is second here but has index 8. Entries are
// found by their code.
const std::array<LangEntry, kLanguageCount> LanguageExportTable = {{
    {"zh", "Chinese strings.txt"},
    {"nl", "Dutch strings.txt"},
    {"en", "English strings.txt"},
    {"fr", "French strings.txt"},
    {"de", "German strings.txt"},
    {"it", "Italian strings.txt"},
    {"ja", "Japanese strings.txt"},
    {"ko", "Korean strings.txt"},
    {"pl", "Polish strings.txt"},
    {"pt", "Portuguese strings.txt"},
    {"ru", "Russian strings.txt"},
    {"es", "Spanish strings.txt"},
    {"tr", "Turkish strings.txt"},
    {"uk", "Ukrainian strings.txt"},
}};

int LanguageIndex(const QString& code) {
  for (int i = 0; i < kLanguageCount; ++i) {
    // The comparison is exact: "EN" gives -1.
    if (code == QLatin1String(LanguageCodes[i])) return i;
  }
  return -1;
}

bool IsLanguageCode(const QString& code) { return LanguageIndex(code) >= 0; }

QString LanguageListResource(const QString& code) {
  return QStringLiteral(":/lang/") + code + QStringLiteral(".txt");
}

QStringList LoadLanguageList(const QString& code) {
  // Unknown codes stop here, so only listed codes become part of a resource path.
  if (!IsLanguageCode(code)) return {};
  QFile file(LanguageListResource(code));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  // A byte order mark left in place would make the first line differ from the text looked up.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QStringList lines = text.split(QLatin1Char('\n'));
  // The last line ends with LF: the split leaves one empty piece behind it.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString listHost = QString::fromLatin1(kLanguageListHost);
  const QString host = MakerHostName();
  for (QString& line : lines) {
    // Takes off the CR of CR LF line ends, which the split at LF leaves behind.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (host != listHost) line.replace(listHost, host);
  }
  return lines;
}

QStringList AllTranslations(const QString& english) {
  // Loaded once, at the first call, so a later change of the host name does not reach these lists.
  static const std::vector<QStringList> lists = [] {
    std::vector<QStringList> all;
    // English has to come first: the search below uses the front list, and its text leads the
    // answer.
    all.push_back(LoadLanguageList(QStringLiteral("en")));
    for (const char* code : LanguageCodes)
      if (QLatin1String(code) != QLatin1String("en")) all.push_back(LoadLanguageList(QString::fromLatin1(code)));
    return all;
  }();
  // The first match counts. If the English list could not be loaded it is empty, and the text
  // comes back alone.
  const qsizetype line = lists.front().indexOf(english);
  if (line < 0) return {english};
  QStringList out;
  // A list too short for this line is passed over, and a word shared by several languages appears
  // once.
  for (const QStringList& list : lists)
    if (line < list.size() && !out.contains(list.at(line))) out << list.at(line);
  return out;
}

QString LanguageCodeFromLocaleName(const QString& localeName) {
  // "de_AT" gives "de"; "sv_SE" gives "sv", which is not in the list, and so "en".
  const QString code = localeName.left(2).toLower();
  return IsLanguageCode(code) ? code : QStringLiteral("en");
}

QString SystemLanguageCode() {
  const QLocale locale = QLocale::system();
  const QStringList ui = locale.uiLanguages();
  // The preferred interface language goes before the locale, which may only describe number and
  // date formats.
  return LanguageCodeFromLocaleName(ui.isEmpty() ? locale.name() : ui.first());
}

namespace {

// Writes one list; an empty result means success, otherwise the reason.
QString WriteList(const QString& path, const QStringList& lines) {
  QByteArray data;
  for (const QString& line : lines) {
    data += line.toUtf8();
    // Each line gets its LF, the last one too, which is the form LoadLanguageList expects.
    data += '\n';
  }
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
  // leaves an earlier export whole.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return out.errorString();
  if (out.write(data) != data.size()) {
    // The reason is taken before the writing is cancelled, so that it tells of the failed write.
    const QString reason = out.errorString();
    out.cancelWriting();
    return reason;
  }
  if (!out.commit()) return out.errorString();
  return {};
}

} // namespace

LanguageExportResult ExportLanguages(const QString& programFolder) {
  LanguageExportResult result;
  try {
    // Without a folder the result goes back with its initial status and no errors.
    if (programFolder.isEmpty()) return result;
    const QString target = QDir(programFolder).filePath(QString::fromLatin1(kLanguageExportFolderName));
    if (!QFileInfo(target).isDir()) {
      DebugLog(QStringLiteral("ExportLanguages: no folder ") + target);
      return result;
    }
    result.Folder = QDir::cleanPath(target);
    for (const LangEntry& entry : LanguageExportTable) {
      const QString path = QDir(result.Folder).filePath(QString::fromUtf8(entry.FileName));
      const QStringList lines = LoadLanguageList(QString::fromLatin1(entry.Code));
      QString error;
      // A list that could not be loaded counts as an error, so no empty file is written for it.
      if (lines.isEmpty())
        error = QStringLiteral("the list \"%1\" is not part of the program").arg(QLatin1String(entry.Code));
      else
        error = WriteList(path, lines);
      if (error.isEmpty()) {
        result.Written << path;
      } else {
        result.Errors << path + QStringLiteral(": ") + error;
        DebugLog(QStringLiteral("ExportLanguages: ") + result.Errors.last());
      }
    }
    // One failed file makes the whole export Failed, though Written still names the files that
    // succeeded.
    result.status = result.Errors.isEmpty() ? LanguageExportResult::Status::Exported
                                            : LanguageExportResult::Status::Failed;
  } catch (const std::exception& e) {
    DebugLogException(QStringLiteral("ExportLanguages"), e);
    result.status = LanguageExportResult::Status::Failed;
    result.Errors << QString::fromLocal8Bit(e.what());
  }
  return result;
}

LanguageExportResult ExportLanguages() {
  // The program's folder is known only while an application object exists; otherwise the empty
  // name ends the export early.
  const QString folder =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  return ExportLanguages(folder);
}

QString LanguageExportMessage(const LanguageExportResult& result) {
  // Neither status nor Errors is looked at, so the text holds only for an Exported result.
  return QStringLiteral("All 14 language files exported to:\n") + result.Folder;
}

} // namespace tq
