// Translation dictionary, language lists and their export.
#include "core/languages.h"
#include "core/maker_site.h"
#include "core/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

// Gives the list as stored, so byte-level faults such as a byte-order mark or a CR stay visible. A
// resource that cannot be opened gives an empty array, which the caller reports as a missing list.
QByteArray ReadResource(const QString& code) {
  QFile file(LanguageListResource(code));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Format tokens read left to right: arguments (%d, %s), literal percent signs (%%) and
// named fields ({effect}).
QStringList FormatTokens(const QString& line) {
  // One pass over both alternatives matters: "%%" is consumed as a pair, so "100%%d" yields the
  // token "%%" and no false "%d". A field name is made of lower-case ASCII letters, so "{Effect}"
  // is not a token.
  static const QRegularExpression re(QStringLiteral(R"(%[ds%]|\{[a-z]+\})"));
  QStringList tokens;
  for (auto it = re.globalMatch(line); it.hasNext();) tokens << it.next().captured();
  return tokens;
}

// The tokens that must keep their order; a translation may move a literal "%%".
QStringList Placeholders(const QString& line) {
  QStringList tokens = FormatTokens(line);
  // For "%d of %d, 50%%" this leaves the list "%d", "%d", which can be compared with the English
  // one element by element.
  tokens.removeAll(QStringLiteral("%%"));
  return tokens;
}

// Counts without regard to position, the counterpart of Placeholders: the number of "%%" must
// agree, their place need not.
qsizetype LiteralPercents(const QString& line) {
  return FormatTokens(line).count(QStringLiteral("%%"));
}

// Counts plain spaces and stops at the first other character, including a tab or a no-break space.
// "      Pen && Ink" gives 6; an empty string gives 0 because the size is tested before the
// character is read.
int LeadingBlanks(const QString& s) {
  int n = 0;
  while (n < s.size() && s.at(n) == QLatin1Char(' ')) ++n;
  return n;
}

// The same count from the end: the index size - 1 - n walks backwards, so "Failed to load image: "
// gives 1.
int TrailingBlanks(const QString& s) {
  int n = 0;
  while (n < s.size() && s.at(s.size() - 1 - n) == QLatin1Char(' ')) ++n;
  return n;
}

// Expected texts for one language. The numbers in the names count lines from 1, so they belong to
// indexes 0, 43 and 194 of the loaded list. The texts are UTF-8 and have to be read with fromUtf8.
struct GivenLines {
  const char* Code;
  const char* Line1;
  const char* Line44;
  const char* Line195;
};

// Written out here instead of being read from the lists, so a shifted or swapped line in a list is
// noticed. A new language needs a row: the table test below compares the number of rows with
// kLanguageCount, and the parameterised tests run once for each row.
const GivenLines kGivenLines[] = {
    {"zh", "打开图像", "      钢笔 && 墨水", "正在处理第 %d 张图像，共 %d 张..."},
    {"de", "Bild öffnen", "      Feder && Tinte", "Bild %d von %d wird verarbeitet..."},
    {"en", "Open image", "      Pen && Ink", "Processing image %d of %d..."},
    {"es", "Abrir imagen", "      Pluma && Tinta", "Procesando imagen %d de %d..."},
    {"fr", "Ouvrir une image", "      Plume && Encre", "Traitement de l'image %d sur %d..."},
    {"it", "Apri immagine", "      Penna e Inchiostro", "Elaborazione immagine %d di %d..."},
    {"ja", "画像を開く", "      ペン && インク", "画像 %d / %d を処理中..."},
    {"ko", "이미지 열기", "      펜 && 잉크", "%d/%d개 이미지 처리 중..."},
    {"nl", "Afbeelding openen", "      Pen && Inkt", "Afbeelding %d van %d verwerken..."},
    {"pl", "Otwórz obraz", "      Pióro && Tusz", "Przetwarzanie obrazu %d z %d..."},
    {"pt", "Abrir imagem", "      Caneta && Tinta", "Processando imagem %d de %d..."},
    {"ru", "Открыть изображение", "      Перо && Чернила", "Обработка изображения %d из %d..."},
    {"tr", "Resmi aç", "      Kalem && Mürekkep", "%d / %d resim işleniyor..."},
    {"uk", "Відкрити зображення", "      Перо && Чорнило", "Обробка зображення %d з %d..."},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GivenLines. Without it a failing parameter would be printed as the raw bytes of the struct.
void PrintTo(const GivenLines& lines, std::ostream* os) { *os << lines.Code; }

class LanguageListTest : public ::testing::TestWithParam<GivenLines> {
 protected:
  // The chosen language outlives a single test. Going back to English here also covers a test that
  // an ASSERT ended early.
  void TearDown() override { ApplyLanguageTexts(QStringLiteral("en")); }
};

// Every list is embedded, well-formed and parallel to the English list.
TEST_P(LanguageListTest, ListIsCompleteAndParallelToEnglish) {
  const QString code = QString::fromLatin1(GetParam().Code);
  const QByteArray raw = ReadResource(code);
  ASSERT_FALSE(raw.isEmpty()) << "no embedded list for " << GetParam().Code;
  EXPECT_FALSE(raw.startsWith("\xEF\xBB\xBF")) << "byte-order mark";
  EXPECT_FALSE(raw.contains('\r')) << "CR line ends";
  EXPECT_TRUE(raw.endsWith('\n')) << "last line without LF";
  // Decoding puts U+FFFD in place of invalid bytes, so encoding again gives different bytes. Only
  // valid UTF-8 survives the round trip unchanged.
  EXPECT_EQ(QString::fromUtf8(raw).toUtf8(), raw) << "not valid UTF-8";

  const QStringList english = LoadLanguageList(QStringLiteral("en"));
  const QStringList lines = LoadLanguageList(code);
  // Both sizes are asserted, not merely expected, because the loop and the fixed indexes below
  // would otherwise read past the end of a short list.
  ASSERT_EQ(english.size(), kUiTextCount);
  ASSERT_EQ(lines.size(), kUiTextCount);

  for (int i = 0; i < kUiTextCount; ++i) {
    const QString& e = english.at(i);
    const QString& t = lines.at(i);
    const int n = i + 1;
    EXPECT_FALSE(t.trimmed().isEmpty()) << "line " << n << " is empty";
    // Order and type both count: a translated line can serve as a printf format, where "%d" and
    // "%s" changing places would read the wrong arguments.
    EXPECT_EQ(Placeholders(t), Placeholders(e)) << "line " << n << ": " << t.toStdString();
    EXPECT_EQ(LiteralPercents(t), LiteralPercents(e)) << "line " << n << ": " << t.toStdString();
    // Blanks at the ends are part of the text: they indent a line such as "      Pen && Ink" or
    // separate a message from what is appended to it.
    EXPECT_EQ(LeadingBlanks(t), LeadingBlanks(e)) << "line " << n << ": " << t.toStdString();
    EXPECT_EQ(TrailingBlanks(t), TrailingBlanks(e)) << "line " << n << ": " << t.toStdString();
    // No tab, no-break space or other white space hides at either end.
    const QString core = t.mid(LeadingBlanks(t), t.size() - LeadingBlanks(t) - TrailingBlanks(t));
    EXPECT_TRUE(core == core.trimmed()) << "line " << n << " has stray white space";
  }
  // The checks above cannot tell two swapped lines with the same tokens and blanks apart. These
  // three fixed positions, near the start, in the middle and further down, catch a shift of the
  // list.
  EXPECT_EQ(lines.at(0), QString::fromUtf8(GetParam().Line1));
  EXPECT_EQ(lines.at(43), QString::fromUtf8(GetParam().Line44));
  EXPECT_EQ(lines.at(194), QString::fromUtf8(GetParam().Line195));
}

// Switching to the language maps every English line to its own line of the list, so no
// two keys collide and no pair is lost.
TEST_P(LanguageListTest, EveryEnglishLineTranslatesToItsLine) {
  const QString code = QString::fromLatin1(GetParam().Code);
  const QStringList english = LoadLanguageList(QStringLiteral("en"));
  const QStringList lines = LoadLanguageList(code);
  ASSERT_EQ(lines.size(), kUiTextCount) << "list of " << GetParam().Code << " missing or short";
  const bool built = ApplyLanguageTexts(code);
  // The result tells whether a dictionary was built. English needs none, so it gives false there,
  // yet the current language is set in either case.
  EXPECT_EQ(built, code != QLatin1String("en"));
  EXPECT_EQ(GetCurrentLanguage(), code);
  // When a key occurs twice the later pair wins. A repeated English line would therefore fail here
  // at its first position, unless both translations are equal.
  for (int i = 0; i < kUiTextCount; ++i)
    EXPECT_EQ(Translate(english.at(i)), lines.at(i)) << "line " << i + 1;
}

// Lower case as the language writes it: Turkish pairs dotted İ with i and dotless I with ı.
QString LowerFor(const QString& code, QString s) {
  if (code == QLatin1String("tr")) s.replace(QChar(0x0130), QLatin1Char('i')).replace(QLatin1Char('I'), QChar(0x0131));
  return s.toLower();
}

// English keys that differ only in letter case name one thing (a menu item and its
// heading, a parameter name written two ways): their translations differ only in letter
// case too. Equal translations of different keys are allowed.
TEST_P(LanguageListTest, KeysDifferingOnlyInCaseKeepOneWord) {
  const QString code = QString::fromLatin1(GetParam().Code);
  const QStringList english = LoadLanguageList(QStringLiteral("en"));
  const QStringList lines = LoadLanguageList(code);
  ASSERT_EQ(lines.size(), kUiTextCount);
  // Lower-cased English key to the index of the first line that has it. Later lines are compared
  // with that first one, so three spellings of a key would count as two pairs.
  QHash<QString, int> first;
  int pairs = 0;
  for (int i = 0; i < kUiTextCount; ++i) {
    // The keys are English, so plain toLower is right here in every run; the language's own rule
    // is applied to the translations alone.
    const QString key = english.at(i).toLower();
    if (!first.contains(key)) {
      first.insert(key, i);
      continue;
    }
    const int j = first.value(key);
    ++pairs;
    EXPECT_EQ(LowerFor(code, lines.at(i)), LowerFor(code, lines.at(j)))
        << "lines " << j + 1 << " and " << i + 1 << ": " << lines.at(j).toStdString() << " / "
        << lines.at(i).toStdString();
  }
  // Guards against a loop that compares nothing: without any pairs the expectations above would
  // pass unseen. An English line added as another spelling of an existing key changes this number.
  EXPECT_EQ(pairs, 9);  // Help, Preview, iterations, edge intensity, ... waves
}

// The code becomes the end of the test name, which GoogleTest requires to be unique and made of
// letters, digits or underscores. With 14 rows, the three parameterised tests run 42 times.
INSTANTIATE_TEST_SUITE_P(AllLanguages, LanguageListTest, ::testing::ValuesIn(kGivenLines),
                         [](const auto& info) { return std::string(info.param.Code); });

TEST(LanguageTableTest, EveryLanguageHasAGivenLineRowAndAnExportFile) {
  // Sets drop duplicates, so a code listed twice makes codes smaller than kLanguageCount, and
  // comparing the two sets finds a code that is absent on either side.
  QSet<QString> codes, exported;
  for (const char* c : LanguageCodes) codes.insert(QString::fromLatin1(c));
  for (const auto& entry : LanguageExportTable) exported.insert(QString::fromLatin1(entry.Code));
  EXPECT_EQ(codes.size(), kLanguageCount);
  EXPECT_EQ(exported, codes);
  EXPECT_EQ(std::size(kGivenLines), size_t(kLanguageCount));
  // The index follows the order of the language table, so moving "en" breaks this. The lookup is
  // case-sensitive, and -1 stands for an unknown code.
  EXPECT_EQ(LanguageIndex(QStringLiteral("en")), 2);
  EXPECT_EQ(LanguageIndex(QStringLiteral("EN")), -1);
}

TEST(LanguageListHostTest, HostLinesNameTheMakersSite) {
  const QStringList english = LoadLanguageList(QStringLiteral("en"));
  ASSERT_EQ(english.size(), kUiTextCount);
  EXPECT_EQ(english.at(209), QStringLiteral("Error connecting to ") + MakerHostName());
  EXPECT_EQ(english.at(212),
            QStringLiteral("Would you like to visit ") + MakerHostName() + QStringLiteral(" to download it?"));
}

TEST(LanguageTableTest, UnknownCodeHasNoList) {
  EXPECT_TRUE(LoadLanguageList(QStringLiteral("xx")).isEmpty());
  // A code is no path: one with folder parts gives the same empty list as an unknown one.
  EXPECT_TRUE(LoadLanguageList(QStringLiteral("../lang/en")).isEmpty());
}

// What a dialog sizes itself for: a text in each language, from the lists by hand.
TEST(LanguageTableTest, AllTranslationsGivesTheLineInEveryLanguageOnce) {
  const QStringList scaling = AllTranslations(QStringLiteral("Scaling"));
  // The English text comes first, ahead of its translations.
  EXPECT_EQ(scaling.first(), QStringLiteral("Scaling"));
  EXPECT_TRUE(scaling.contains(QStringLiteral("Skalierung")));
  EXPECT_TRUE(scaling.contains(QString::fromUtf8("Масштабирование")));
  // Languages that share a word contribute it once, so the list may be shorter than the number of
  // languages.
  EXPECT_EQ(scaling.size(), QSet<QString>(scaling.begin(), scaling.end()).size());
  // "PDF file": every language but those that keep the English words.
  const QStringList pdf = AllTranslations(QStringLiteral("PDF file"));
  EXPECT_TRUE(pdf.contains(QString::fromUtf8("PDFファイル")));
  EXPECT_TRUE(pdf.contains(QStringLiteral("PDF-Datei")));
  // A text without translations comes back alone, so a caller measuring widths still has one entry
  // to measure.
  EXPECT_EQ(AllTranslations(QStringLiteral("no such line")), QStringList{QStringLiteral("no such line")});
}

struct LocaleCase {
  const char* Locale;
  const char* Code;
};

TEST(SystemLanguageTest, LocaleNameMapsToLanguageCode) {
  // The part before the first "_" or "-" decides, whatever its letter case: "DE_de" gives "de" and
  // "zh-Hans-CN" gives "zh". A language without a list, a name too short to be a code and an empty
  // name fall back to "en".
  const LocaleCase cases[] = {
      {"pt_BR", "pt"}, {"pt-BR", "pt"}, {"sv_SE", "en"}, {"sv", "en"},
      {"de", "de"},    {"DE_de", "de"}, {"zh-Hans-CN", "zh"}, {"uk_UA.UTF-8", "uk"},
      {"fr_CA", "fr"}, {"", "en"},      {"C", "en"},      {"e", "en"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LanguageCodeFromLocaleName(QString::fromLatin1(c.Locale)), QString::fromLatin1(c.Code))
        << c.Locale;
  // The locale of the machine running the test is unknown, so the check is just that the result is
  // one of the supported codes.
  EXPECT_TRUE(IsLanguageCode(SystemLanguageCode()));
}

// The dictionary and the current language are shared by the whole process. Both are reset before
// and after each test, so the outcome does not depend on the order of the tests.
class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ClearTranslations();
    SetCurrentLanguage(QStringLiteral("en"));
  }
  // Installs a small dictionary without touching the embedded lists. The code must not be "en",
  // since Translate then returns its input whatever the dictionary holds.
  static void UseDictionary(const QString& code, const QStringList& english, const QStringList& target) {
    SetCurrentLanguage(code);
    BuildTranslations(english, target);
  }
};

TEST_F(TranslateTest, EnglishIsIdentityEvenWithAFilledDictionary) {
  BuildTranslations({QStringLiteral("Open image")}, {QStringLiteral("Bild öffnen")});
  // Shows that the dictionary really has the pair, so the unchanged text below is due to the
  // language and not to an empty dictionary.
  ASSERT_EQ(TranslationCount(), 1);
  EXPECT_EQ(Translate(QStringLiteral("Open image")), QStringLiteral("Open image"));
}

TEST_F(TranslateTest, KeysMatchExactly) {
  UseDictionary(QStringLiteral("de"), {QStringLiteral("Open image"), QStringLiteral("Iterations"),
                                       QStringLiteral("iterations"), QStringLiteral("Failed to load image: ")},
                {QStringLiteral("Bild öffnen"), QStringLiteral("Durchläufe"), QStringLiteral("Iterationen"),
                 QStringLiteral("Bild konnte nicht geladen werden: ")});
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Open image", "Bild öffnen"},
      {"Iterations", "Durchläufe"},
      {"iterations", "Iterationen"},
      {"Failed to load image: ", "Bild konnte nicht geladen werden: "},
      {"Failed to load image:", "Failed to load image:"},  // trailing blank is part of the key
      {"open image", "open image"},                        // other letter case
      {"Open image ", "Open image "},
      {" Open image", " Open image"},
      {"Not a key", "Not a key"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Translate(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST_F(TranslateTest, CodeWithoutListStaysEnglish) {
  EXPECT_FALSE(ApplyLanguageTexts(QStringLiteral("xx")));
  // The unknown code still becomes the current language; English texts appear because the
  // dictionary is empty, not because the language falls back to "en".
  EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("xx"));
  EXPECT_EQ(TranslationCount(), 0);
  EXPECT_EQ(Translate(QStringLiteral("Open image")), QStringLiteral("Open image"));
}

TEST_F(TranslateTest, SwitchingReplacesTheWholeDictionary) {
  ASSERT_TRUE(ApplyLanguageTexts(QStringLiteral("fr")));
  EXPECT_EQ(Translate(QStringLiteral("Open image")), QStringLiteral("Ouvrir une image"));
  ASSERT_TRUE(ApplyLanguageTexts(QStringLiteral("de")));
  EXPECT_EQ(Translate(QStringLiteral("Open image")), QStringLiteral("Bild öffnen"));
  // The temporary byte array lives until the end of the full expression, so the pointer from
  // constData stays valid while asprintf reads the format.
  EXPECT_EQ(QString::asprintf(Translate(QStringLiteral("Processing image %d of %d...")).toUtf8().constData(), 3, 7),
            QStringLiteral("Bild 3 von 7 wird verarbeitet..."));
  // Going back to English must also empty the dictionary, although the result is false.
  EXPECT_FALSE(ApplyLanguageTexts(QStringLiteral("en")));
  EXPECT_EQ(TranslationCount(), 0);
  EXPECT_EQ(Translate(QStringLiteral("Open image")), QStringLiteral("Open image"));
}

TEST_F(TranslateTest, BuildUsesPairsUpToTheShorterListAndSkipsEmptySides) {
  QStringList english, target;
  // Three more keys than values: "key 510" to "key 512" have no partner and must be ignored.
  for (int i = 0; i < 513; ++i) english << QStringLiteral("key %1").arg(i);
  for (int i = 0; i < 510; ++i) target << QStringLiteral("value %1").arg(i);
  english[5] = QString();      // empty English side
  target[7] = QString();       // empty target side
  english[9] = english.at(3);  // a later equal key wins
  UseDictionary(QStringLiteral("de"), english, target);

  // Of the 510 pairs, indexes 5 and 7 are skipped for an empty side, and index 9 repeats "key 3"
  // and so overwrites its value instead of adding an entry. That leaves 507.
  EXPECT_EQ(TranslationCount(), 510 - 3);
  EXPECT_EQ(Translate(QStringLiteral("key 0")), QStringLiteral("value 0"));
  EXPECT_EQ(Translate(QStringLiteral("key 509")), QStringLiteral("value 509"));
  EXPECT_EQ(Translate(QStringLiteral("key 510")), QStringLiteral("key 510"));
  EXPECT_EQ(Translate(QStringLiteral("key 7")), QStringLiteral("key 7"));
  EXPECT_EQ(Translate(QStringLiteral("key 3")), QStringLiteral("value 9"));
  EXPECT_EQ(Translate(QString()), QString());

  // A second build replaces the dictionary and does not add to it, so "key 0" is unknown
  // afterwards.
  BuildTranslations({QStringLiteral("other")}, {QStringLiteral("andere")});
  EXPECT_EQ(TranslationCount(), 1);
  EXPECT_EQ(Translate(QStringLiteral("key 0")), QStringLiteral("key 0"));
}

TEST_F(TranslateTest, LookupTranslatesHintsLineByLine) {
  // "Redo" alone is no key. Had the lookup split "Redo\r\nUndo" first, "Redo" would have stayed
  // English, so "Ganzer Text" proves that the whole text is tried before its lines.
  UseDictionary(QStringLiteral("de"),
                {QStringLiteral("Double-click to reset this slider"), QStringLiteral("Undo"),
                 QStringLiteral("Redo\r\nUndo")},
                {QStringLiteral("Doppelklick setzt diesen Regler zurück"), QStringLiteral("Rückgängig"),
                 QStringLiteral("Ganzer Text")});
  // The lookup succeeds as soon as one line is known; unknown lines and the line ends, "\r\n" or
  // "\n", are kept as they were.
  const struct {
    const char* In;
    bool Found;
    const char* Out;
  } cases[] = {
      {"Undo", true, "Rückgängig"},
      {"Redo\r\nUndo", true, "Ganzer Text"},  // the whole text wins over its lines
      {"Double-click to reset this slider\r\nCtrl+Z", true, "Doppelklick setzt diesen Regler zurück\r\nCtrl+Z"},
      {"Ctrl+Z\r\nUndo\r\nUndo", true, "Ctrl+Z\r\nRückgängig\r\nRückgängig"},
      {"Double-click to reset this slider\nUndo", true, "Doppelklick setzt diesen Regler zurück\nRückgängig"},
      {"Ctrl+Z\r\nCtrl+Y", false, "Ctrl+Z\r\nCtrl+Y"},
      {"Not a key", false, ""},
  };
  for (const auto& c : cases) {
    // A preset value shows that the output is written on a miss as well: several unknown lines
    // come back unchanged, a single unknown line gives an empty string. Callers must go by the
    // returned bool.
    QString out = QStringLiteral("stale");
    EXPECT_EQ(LookupTranslation(QString::fromUtf8(c.In), out), c.Found) << c.In;
    EXPECT_EQ(out, QString::fromUtf8(c.Out)) << c.In;
  }
  // Translate itself never splits lines.
  EXPECT_EQ(Translate(QStringLiteral("Ctrl+Z\r\nUndo")), QStringLiteral("Ctrl+Z\r\nUndo"));
}

class LanguageExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // Two levels deep, so that a test can put a folder above the program's own and still stay
    // inside the temporary directory, which is removed with the fixture.
    programFolder_ = root_.filePath(QStringLiteral("app/bin"));
    ASSERT_TRUE(QDir().mkpath(programFolder_));
  }
  QTemporaryDir root_;
  QString programFolder_;
};

TEST_F(LanguageExportTest, WithoutAFolderBesideTheProgramNothingIsWritten) {
  // A "Languages" folder further up must not be used.
  const QString above = root_.filePath(QStringLiteral("app/Languages"));
  ASSERT_TRUE(QDir().mkpath(above));
  const auto result = ExportLanguages(programFolder_);
  EXPECT_EQ(result.status, LanguageExportResult::Status::NoFolder);
  EXPECT_TRUE(result.Folder.isEmpty());
  EXPECT_TRUE(result.Written.isEmpty());
  EXPECT_TRUE(QDir(above).isEmpty());
  // An empty program folder counts as having no export folder.
  EXPECT_EQ(ExportLanguages(QString()).status, LanguageExportResult::Status::NoFolder);
}

TEST_F(LanguageExportTest, WritesEveryListAsUtf8WithLineFeeds) {
  const QString target = QDir(programFolder_).filePath(QStringLiteral("Languages"));
  ASSERT_TRUE(QDir().mkpath(target));
  {
    QFile old(QDir(target).filePath(QStringLiteral("English strings.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is much longer than a short list. Without truncation its tail would remain
    // behind the new text and the comparison of the whole file would fail. The enclosing block
    // closes the file before the export starts.
    old.write(QByteArray(100000, 'x'));
  }
  const auto result = ExportLanguages(programFolder_);
  // Comparing QFileInfo objects asks whether both paths mean the same folder, not whether they are
  // spelled alike.
  EXPECT_EQ(QFileInfo(result.Folder), QFileInfo(target));
  int missing = 0;
  for (const auto& entry : LanguageExportTable) {
    const QStringList lines = LoadLanguageList(QString::fromLatin1(entry.Code));
    QFile file(QDir(target).filePath(QString::fromUtf8(entry.FileName)));
    // A list that cannot be loaded must leave no file behind and is counted as one error.
    if (lines.isEmpty()) {
      ++missing;
      EXPECT_FALSE(file.exists()) << entry.FileName;
      continue;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.FileName;
    // The lines are joined again with single LFs and one at the end, so a CR, a byte-order mark or
    // a lost last line end would show.
    EXPECT_EQ(file.readAll(), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) << entry.FileName;
  }
  EXPECT_EQ(result.Written.size(), kLanguageCount - missing);
  EXPECT_EQ(result.Errors.size(), missing);
  EXPECT_EQ(result.status, missing == 0 ? LanguageExportResult::Status::Exported
                                        : LanguageExportResult::Status::Failed);
  EXPECT_EQ(LanguageExportMessage(result),
            QStringLiteral("All 14 language files exported to:\n") + result.Folder);
}

TEST_F(LanguageExportTest, WriteErrorsAreReportedNotThrown) {
  const QString target = QDir(programFolder_).filePath(QStringLiteral("Languages"));
  // A folder in place of a file: no process can write it, whatever its rights.
  ASSERT_TRUE(QDir().mkpath(QDir(target).filePath(QStringLiteral("German strings.txt"))));
  const auto result = ExportLanguages(programFolder_);
  EXPECT_EQ(result.status, LanguageExportResult::Status::Failed);
  ASSERT_FALSE(result.Errors.isEmpty());
  EXPECT_TRUE(result.Errors.join(QLatin1Char('\n')).contains(QStringLiteral("German strings.txt")));
  // One file that cannot be written does not keep the English one from being exported.
  EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("English strings.txt"))));
}

} // namespace
} // namespace tq
