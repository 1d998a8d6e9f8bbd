// GoogleTest with a QApplication, on the offscreen platform unless another
// one is asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLoggingCategory>

#include "ui/main_window.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The offscreen platform has no tray; Qt says so on every tray icon.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect=false"));
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Pelkora"));
  QApplication::setQuitOnLastWindowClosed(false);
  // As the program does.
  pelkora::InstallChineseTranslations();
  QApplication::setFont(pelkora::WindowFont());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
