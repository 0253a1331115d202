#include "host/shell/QtDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "common/testing/ScopedEnv.h"
#include "host/desktop/MessageBoxStyle.h"
#include "host/shell/QtWindowPort.h"
#include "host/shell/TestApplication.h"

// Caches of fontconfig that live as long as the process (TestApplication.h).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Once the box is up, presses the button whose text is buttonText (empty:
// presses Escape).
void AnswerTheBox(const QString& buttonText) {
  QTimer::singleShot(0, [buttonText] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      AnswerTheBox(buttonText);
      return;
    }
    if (buttonText.isEmpty()) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
      return;
    }
    for (QAbstractButton* button : box->buttons()) {
      if (button->text().remove(QLatin1Char('&')) == buttonText) return button->click();
    }
    ADD_FAILURE() << "no button " << buttonText.toStdString();
    box->done(0);
  });
}

// The buttons answer the ids the pages know, also the two the toolkit has
// no standard button for; Escape answers Cancel where there is one.
TEST(QtDialogsTest, MessageBoxButtonsAnswerTheirIds) {
  TestApplication();
  ScopedEnv display("DISPLAY", ":zan-test");
  ScopedEnv interactive("ZAN_NONINTERACTIVE", nullptr);
  QtWindowPort window;
  QtDialogs dialogs(window);
  struct Case {
    uint32_t style;
    QString press;
    int32_t id;
  };
  const Case cases[] = {
      {0x23, QStringLiteral("No"), kIdNo},
      {0x06, QStringLiteral("Continue"), kIdContinue},
      {0x06, QStringLiteral("Try Again"), kIdTryAgain},
      {0x02, QStringLiteral("Ignore"), kIdIgnore},
      {0x01, QString(), kIdCancel},
      {0x40, QString(), kIdOk},
  };
  for (const Case& c : cases) {
    AnswerTheBox(c.press);
    EXPECT_EQ(dialogs.ShowMessageBox({u"Text", u"Caption", c.style}), c.id) << std::hex << c.style;
  }
}

// Nobody to ask: dialogs are cancelled and boxes take their default at once.
TEST(QtDialogsTest, HeadlessRunsDoNotWait) {
  TestApplication();
  ScopedEnv interactive("ZAN_NONINTERACTIVE", "1");
  QtWindowPort window;
  QtDialogs dialogs(window);
  EXPECT_EQ(dialogs.ShowMessageBox({u"Text", u"", 0x124}), kIdNo);
  EXPECT_EQ(dialogs.ChooseFiles({}), std::nullopt);
  EXPECT_EQ(dialogs.ChooseFolder({}), std::nullopt);
}

}  // namespace
