/*
 * Keeps the program's Qt side in one of two languages, "zh" or "en", chosen from a language tag.
 * The constructor starts from the user's language id. Use then swaps the installed translators: it
 * removes the old ones, sets the default locale and, for Chinese only, installs whichever Qt
 * catalogues load, followed by ProgramTexts. translators_ owns every installed translator.
 */
#include "host/shell/ProgramLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "common/debug/DebugOutput.h"
#include "common/system/UserLanguage.h"
#include "host/shell/ProgramTexts.h"

namespace {

// The page's languages: its words are Chinese for a Chinese tag, else English.
QString PageLanguageOf(const QString& tag) {
  // Only the language part of the tag counts: "zh-TW" and "zh" give "zh", while "fr" or an empty
  // tag give "en".
  return QLocale(tag).language() == QLocale::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

// Only the low ten bits of the id are compared, so ids that differ only in their upper bits get
// the same answer.
bool IsChineseLanguageId(uint16_t id) { return (id & 0x3ff) == 0x04; }

// Qt's catalogues with the words of the dialogs the program shows.
constexpr const char* kQtCatalogues[] = {"qtbase", "qtwebengine"};

}  // namespace

ProgramLanguage::ProgramLanguage() {
  Use(IsChineseLanguageId(GetUserDefaultLangID()) ? QStringLiteral("zh-CN") : QStringLiteral("en"));
}

ProgramLanguage::~ProgramLanguage() { RemoveTranslators(); }

void ProgramLanguage::Use(const QString& tag) {
  const QString language = PageLanguageOf(tag);
  // Returning early keeps a repeated tag from removing and reinstalling the same translators.
  if (language == current_) return;
  current_ = language;
  RemoveTranslators();
  const QLocale locale(language == QLatin1String("zh") ? QLocale::Chinese : QLocale::English,
                       language == QLatin1String("zh") ? QLocale::China : QLocale::UnitedStates);
  QLocale::setDefault(locale);
  if (language != QLatin1String("en")) Install(locale);
  DebugPrintW("[INFO]Program language: {}\n", current_.toStdU16String());
}

void ProgramLanguage::Install(const QLocale& locale) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalogue : kQtCatalogues) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
      DebugPrintW("[INFO]No Qt translation {} for {} in {}\n", catalogue, locale.name().toStdU16String(),
                  folder.toStdU16String());
      continue;
    }
    QCoreApplication::installTranslator(translator.get());
    translators_.push_back(std::move(translator));
  }
  // The program's translator goes in last, and Qt asks the most recently installed translator
  // first, so its entries win over Qt's catalogues for the same text.
  auto own = std::make_unique<ProgramTexts>();
  QCoreApplication::installTranslator(own.get());
  translators_.push_back(std::move(own));
}

void ProgramLanguage::RemoveTranslators() {
  // Each translator leaves the application before the vector frees it, so the application never
  // keeps a pointer to a deleted translator.
  for (const std::unique_ptr<QTranslator>& translator : translators_) QCoreApplication::removeTranslator(translator.get());
  translators_.clear();
}
