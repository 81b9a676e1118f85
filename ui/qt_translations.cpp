#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace furnace {

QString InstallQtTranslations(QCoreApplication& application, const QString& folder) {
  const QString path =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto* translator = new QTranslator(&application);
  // English is Qt's own language: its texts need no file, but a Russian
  // program with English buttons is what the Russian file avoids.
  const QLocale user = QLocale::system();
  const bool loaded = (user.language() != QLocale::English && user.language() != QLocale::C &&
                       translator->load(user, QStringLiteral("qtbase"), QStringLiteral("_"), path)) ||
                      translator->load(QStringLiteral("qtbase_ru"), path);
  if (!loaded || !application.installTranslator(translator)) {
    delete translator;
    return QString();
  }
  return translator->filePath();
}

}  // namespace furnace
