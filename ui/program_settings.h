#pragma once
// What the desktop program remembers between sessions (QSettings,
// organisation and application "furnace"): the recent constants files and
// the folders last used for constants and results files, the decimal
// separator chosen in "Вид" and the places of the windows.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace furnace {

// At most this many recent constants files are kept.
inline constexpr int kRecentFileCount = 6;

// The recent constants files, the most recent first.
QStringList RecentConstantsFiles();
// Puts `path` (made absolute) at the head of the recent files, dropping an
// older entry of it and any beyond kRecentFileCount; its folder becomes the
// last constants folder.
void RememberConstantsFile(const QString& path);
// Drops `path` from the recent files.
void ForgetConstantsFile(const QString& path);
// The folder of the last constants file opened or saved; empty if none.
QString LastConstantsFolder();

// The folder of the last results file saved; empty if none.
QString LastResultsFolder();
void RememberResultsFile(const QString& path);

// The decimal separator chosen in "Вид → Десятичный разделитель": ',' or
// '.', or 0 for the one of the regional settings (also when nothing, or
// anything else, was stored).
char ChosenDecimalSeparator();
void RememberDecimalSeparator(char separator);

// The place and size of the window named `window` (its objectName), as
// QWidget::saveGeometry gave it; empty if none was stored.
QByteArray SavedWindowGeometry(const QString& window);
void RememberWindowGeometry(const QString& window, const QByteArray& geometry);

}  // namespace furnace
