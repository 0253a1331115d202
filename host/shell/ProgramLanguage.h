#pragma once

#include <QLocale>
#include <QString>

#include <memory>
#include <vector>

class QTranslator;

// The language of the program's Qt side: the buttons and labels of Qt's own
// dialogs (the message boxes, the file, folder and print dialogs, the
// browser's script dialogs), from Qt's translations (Debian's
// qt6-translations-l10n), and the program's own words (ProgramTexts.h).
// It follows the page: the page says its language (PageLooks.h) and the
// program switches to it. English, the texts' own language, needs no
// translation; a language Qt has no translations for stays in English, as
// the page's words do then. Once the QApplication exists; GUI thread only.
class ProgramLanguage final {
 public:
  // Starts in the language the page starts in: Chinese for a Chinese
  // language id of the user (UserLanguage.h), else English.
  ProgramLanguage();
  ~ProgramLanguage();
  ProgramLanguage(const ProgramLanguage&) = delete;
  ProgramLanguage& operator=(const ProgramLanguage&) = delete;

  // Switches to the language of a language tag ("zh-CN", "zh", "en"; an
  // empty or unknown one means English). Dialogs open at the time change
  // their words at once.
  void Use(const QString& tag);
  // The language in use: "zh" or "en".
  QString Current() const { return current_; }

 private:
  void Install(const QLocale& locale);
  void RemoveTranslators();

  QString current_;
  std::vector<std::unique_ptr<QTranslator>> translators_;
};
