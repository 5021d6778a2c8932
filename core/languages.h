#pragma once
// The fourteen interface languages: codes, names, the embedded text lists and the
// developer export of those lists. Line i of every list translates line i of the
// English list, whose lines are the keys of the translation dictionary.
#include <QString>
#include <QStringList>
#include <array>

namespace tq {

inline constexpr int kLanguageCount = 14;
// Number of lines in every language list: the 513 texts of the first lists, then the
// texts added since (notices of things not available yet, the full-screen command,
// parameter-file errors, the print window's notices, the donation box's message, the
// combine panel's and LUT selector's refusals, the batch's closing message, the script
// files' messages, the script editor's failed save).
inline constexpr int kUiTextCount = 544;

// Codes and names in the order of the language popup (index 0..13).
extern const std::array<const char*, kLanguageCount> LanguageCodes;
extern const std::array<const char*, kLanguageCount> LanguageNames; // UTF-8

// Index of `code` in LanguageCodes (exact match), or -1.
int LanguageIndex(const QString& code);
bool IsLanguageCode(const QString& code);

// Resource path of the embedded list of `code` (":/lang/<code>.txt").
QString LanguageListResource(const QString& code);

// The lines of the embedded list of `code`, with the placeholder host of the lists
// replaced by MakerHostName(). Empty for an unknown code or a list that is not
// embedded. A byte-order mark and CR line ends are tolerated.
QStringList LoadLanguageList(const QString& code);

// The text `english` (a line of the English list) in every language, English first;
// just `english` when it is no line of the list. The lists are read once.
QStringList AllTranslations(const QString& english);

// The language code for a locale identifier such as "pt_BR", "pt-BR" or "de": its first
// two characters in lower case when they are one of LanguageCodes, otherwise "en".
QString LanguageCodeFromLocaleName(const QString& localeName);
// The same for the user interface language of the system.
QString SystemLanguageCode();

// One language list of the export and the name of its file.
struct LangEntry {
  const char* Code;
  const char* FileName;
};
// The export table, in export order (Chinese, Dutch, English, French, ...).
extern const std::array<LangEntry, kLanguageCount> LanguageExportTable;

// Name of the folder beside the program that receives the exported lists.
inline constexpr char kLanguageExportFolderName[] = "Languages";

struct LanguageExportResult {
  enum class Status {
    Exported,   // all fourteen files written
    NoFolder,   // no "Languages" folder beside the program: nothing written
    Failed      // some files could not be written (see Errors)
  };
  Status status = Status::NoFolder;
  QString Folder;          // the target folder (empty with NoFolder)
  QStringList Written;     // full paths of the files written
  QStringList Errors;      // one text per file that could not be written
};

// Writes every list as "<Language> strings.txt" (UTF-8 without byte-order mark, each
// line followed by LF, an existing file replaced) into the folder "Languages" of
// `programFolder`. Only that folder is used: the export never looks further up, and
// nothing is written when the folder does not exist. Never throws.
LanguageExportResult ExportLanguages(const QString& programFolder);
// The same for the folder that holds the program file.
LanguageExportResult ExportLanguages();

// The message shown after a successful export: "All 14 language files exported to:\n"
// followed by the folder.
QString LanguageExportMessage(const LanguageExportResult& result);

} // namespace tq
