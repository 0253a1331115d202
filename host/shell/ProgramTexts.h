#pragma once

#include <QString>
#include <QTranslator>

// The program's own words in its Qt side (message box buttons Qt lacks, the
// printed page's footer, the window's title while it closes, the page shown
// when the page's process died), in the language the page uses: each is
// looked up through Qt's translators (ProgramLanguage.h) in this context.
inline constexpr char kProgramTextContext[] = "Zan Carvester";

// english in the program's language, through the installed translators.
QString ProgramText(const char* english);

// The program's words in Simplified Chinese, as a translator of Qt's: it
// translates the texts of kProgramTextContext that it knows, and the few
// words of Qt's file dialogs that Qt's own Chinese translation lacks.
// Installed after Qt's translators, so it is asked first.
class ProgramTexts final : public QTranslator {
 public:
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }
};
