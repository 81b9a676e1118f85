#pragma once
// Qt's own texts (the fields' context menus, the file dialogs, the buttons
// of message boxes) in the user's language, from the translations Qt
// installs (Debian package qt6-translations-l10n).

#include <QString>

class QCoreApplication;

namespace furnace {

// Installs Qt's translation "qtbase" for the first of the user's languages
// (QLocale::system().uiLanguages(): LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
// that has one in `folder` (by default QLibraryInfo's TranslationsPath,
// /usr/share/qt6/translations on Debian). When none has one (English, the
// C locale, a language Qt does not translate into), the Russian one is
// installed: the program's own windows are Russian. Returns the file
// installed, or an empty text when there is none (Qt's texts stay English).
// Example: LANG=ru_RU.UTF-8 -> ".../qtbase_ru.qm"; LANG=C -> ".../qtbase_ru.qm".
QString InstallQtTranslations(QCoreApplication& application, const QString& folder = QString());

}  // namespace furnace
