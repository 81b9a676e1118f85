// The export of the results list to 1.txt: the bytes written, what the user
// sees when the file cannot be opened or written, and that a failure keeps
// the old file. Every test runs in a fresh temporary working directory.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/constants/field_text_table.h"
#include "ui/forms/Unit1.h"
#include "ui/app/application.h"
#include "ui/list/results_export.h"
#include "ui_test_support.h"

using furnace::ExportResult;

namespace {

// ExportResultsFile takes UTF-8 strings, and toStdString() produces UTF-8. Order and empty lines
// are kept, since both show in the exported bytes.
std::vector<std::string> Utf8Lines(const QStringList& lines) {
  std::vector<std::string> out;
  for (const QString& line : lines) out.push_back(line.toStdString());
  return out;
}

// Returns "<cannot read>" for a file that will not open, so that a missing file fails the
// comparison even where the expected content is empty.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot read>";
  return file.readAll();
}

// "Секция" in Windows-1251.
const QByteArray kSection("\xD1\xE5\xEA\xF6\xE8\xFF");

}  // namespace

// Two levels are tested: ExportResultsFile called directly, for its status and bytes, and the
// export button, for the boxes the user sees and the list that must survive a failure.
class ResultsExportTest : public QObject {
  Q_OBJECT

 private:
  QString previous_directory_;
  std::unique_ptr<QTemporaryDir> directory_;
  FurnaceWindows windows_;
  RecordingPresenter presenter_;

  // A main window whose list holds `lines`.
  TForm1* MainWindowWith(const QStringList& lines) {
    // A new set of windows replaces the previous one, so the presenter has to be set again each
    // time. The returned form belongs to windows_ and is gone after the next call or cleanup().
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    windows_.Form1->SetMessagePresenter(&presenter_);
    for (const QString& line : lines) windows_.Form1->Results().AppendLine(line.toStdString());
    windows_.Form1->Results().PublishAppended();
    return windows_.Form1.get();
  }
  void ClickExport(TForm1* form1) {
    QTest::mouseClick(form1->findChild<QPushButton*>(QStringLiteral("Button4")), Qt::LeftButton);
  }

 private slots:
  void init() {
    // The old directory is noted before anything changes. The checks that follow stop the test if
    // the temporary directory could not be made or entered, so no 1.txt is written or replaced
    // elsewhere.
    previous_directory_ = QDir::currentPath();
    directory_ = std::make_unique<QTemporaryDir>();
    QVERIFY(directory_->isValid());
    QVERIFY(QDir::setCurrent(directory_->path()));
    presenter_.messages.clear();
  }
  // Windows first, then out of the temporary directory, then its removal: a directory should not
  // be deleted while it is the current one.
  void cleanup() {
    windows_ = FurnaceWindows();
    QDir::setCurrent(previous_directory_);
    directory_.reset();
  }

  // Each row pairs a list with the exact file content. An empty list must give an empty file,
  // without even a line end.
  void bytes_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty list, empty file") << QStringList() << QByteArray();
    QTest::newRow("one line, CR LF after it") << QStringList{"a=1,5"} << QByteArray("a=1,5\r\n");
    QTest::newRow("lines in list order")
        << QStringList{"1", "", "3"} << QByteArray("1\r\n\r\n3\r\n");
    QTest::newRow("report line in Windows-1251")
        << QStringList{"Секция 2.источник=0,5.включился=-3", "№ Ёё"}
        << kSection + " 2.\xE8\xF1\xF2\xEE\xF7\xED\xE8\xEA=0,5.\xE2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF=-3\r\n"
           "\xB9 \xA8\xB8\r\n";
    // One unknown character gives one question mark, also when it takes two UTF-16 units: "x",
    // U+1F600, "y" becomes "x?y". The euro sign is in the code page and keeps its own byte, while
    // U+00E9 is not and becomes "?".
    QTest::newRow("characters outside the code page become ?")
        << QStringList{"a\u2603b", "x\U0001F600y \u20AC", "\u00E9"}
        << QByteArray("a?b\r\nx?y \x88\r\n?\r\n");
    // Longer than one buffered write: nothing lost or doubled at the seams.
    QStringList many;
    // Built beside the input, line by line, so the expectation does not come from the code under
    // test. The 5000 lines make about 214 KB.
    QByteArray many_bytes;
    for (int i = 0; i < 5000; ++i) {
      many << QStringLiteral("Секция %1. Источник=0,00286287478408834").arg(i);
      many_bytes += kSection + " " + QByteArray::number(i) + ". \xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA=0,00286287478408834\r\n";
    }
    QTest::newRow("5000 lines") << many << many_bytes;
  }
  void bytes() {
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    {
      QFile old(QStringLiteral("1.txt"));
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write(QByteArray(100, 'x'));  // longer than some results: must be cut
    }
    const ExportResult result = furnace::ExportResultsFile(Utf8Lines(lines), "1.txt");
    QVERIFY(result.status == ExportResult::Status::Written);
    // Comparing the whole content catches a tail left from the 100 old bytes as well as wrong
    // text; in the empty-list row nothing of them may remain.
    QCOMPARE(FileBytes(QStringLiteral("1.txt")), bytes);
  }

  // The second export must hold three lines, not five: the file is written anew from the whole
  // list, not appended to.
  void exportButtonWritesWholeListEachTime() {
    TForm1* form1 = MainWindowWith({"первая", "вторая"});
    ClickExport(form1);
    form1->Results().AppendLine("третья");
    form1->Results().PublishAppended();
    ClickExport(form1);
    QCOMPARE(FileBytes(QStringLiteral("1.txt")),
             QByteArray("\xEF\xE5\xF0\xE2\xE0\xFF\r\n\xE2\xF2\xEE\xF0\xE0\xFF\r\n\xF2\xF0\xE5\xF2\xFC\xFF\r\n"));
    QVERIFY(presenter_.messages.empty());
  }

  void openFailureShowsPlainMessage() {
    // A directory named 1.txt can be neither opened for writing nor replaced by a file. The file
    // put inside it shows afterwards that its content was left alone.
    QVERIFY(QDir().mkdir(QStringLiteral("1.txt")));
    QVERIFY(QFile::copy(QStringLiteral(FURNACE_TEST_DATA_DIR "/bad-d20.message.txt"),
                        QStringLiteral("1.txt/kept")));
    TForm1* form1 = MainWindowWith({"a", "b"});
    ClickExport(form1);

    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, QStringLiteral("Ошибка доступа к файлу 1.txt"));
    QCOMPARE(presenter_.messages[0].caption, QStringLiteral("ui_results_export_test"));
    QVERIFY(presenter_.messages[0].icon == MessagePresenter::Icon::None);
    QVERIFY(QFileInfo(QStringLiteral("1.txt")).isDir());
    QCOMPARE(QDir(QStringLiteral("1.txt")).entryList(QDir::Files), QStringList{"kept"});
    // The failed export must not cost the user the results still in the list.
    QCOMPARE(ModelLines(form1->Results()), (QStringList{"a", "b"}));
  }

  void readOnlyFileIsLeftUntouched() {
    if (geteuid() == 0) QSKIP("root may write a read-only file; the directory case covers opening");
    {
      QFile old(QStringLiteral("1.txt"));
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old");
    }
    // Only the file is made read-only; its directory stays writable, so putting a new file in its
    // place would still be possible. The expected OpenFailed means that the file's own permission
    // has to be respected.
    QVERIFY(QFile::setPermissions(QStringLiteral("1.txt"), QFileDevice::ReadOwner));
    const ExportResult result = furnace::ExportResultsFile({"new"}, "1.txt");
    QVERIFY(result.status == ExportResult::Status::OpenFailed);
    QCOMPARE(FileBytes(QStringLiteral("1.txt")), QByteArray("old"));
  }

  // A 1.txt that is no regular file is refused as an open failure, at once:
  // a FIFO would block the open, a device (here /dev/full behind a link)
  // cannot be replaced.
  void nonRegularTargetIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/full") << "device";
  }
  void nonRegularTargetIsRefused() {
    QFETCH(QString, kind);
    if (kind == "fifo")
      QCOMPARE(::mkfifo("1.txt", 0644), 0);
    else
      QVERIFY(QFile::link(QStringLiteral("/dev/full"), QStringLiteral("1.txt")));
    // The direct call comes first for the status, then the button for the box. Both work on the
    // same target, which the first attempt must have left in place.
    QCOMPARE(furnace::ExportResultsFile({"a"}, "1.txt").status, ExportResult::Status::OpenFailed);

    TForm1* form1 = MainWindowWith({"Секция 1"});
    ClickExport(form1);
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, QStringLiteral("Ошибка доступа к файлу 1.txt"));
    QVERIFY(presenter_.messages[0].icon == MessagePresenter::Icon::None);
    struct stat info {};
    QCOMPARE(::stat("1.txt", &info), 0);
    // stat() follows the link, so the device row sees a character device. The type is unchanged in
    // both rows, meaning that nothing replaced the target with a regular file.
    QVERIFY(kind == "fifo" ? S_ISFIFO(info.st_mode) : S_ISCHR(info.st_mode));
    // QDir::System is needed for the listing to include FIFOs and devices, and QDir::Hidden would
    // reveal a temporary file whose name starts with a dot.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"1.txt"});
  }

  // A write that fails part way through the export: the error box, and the
  // previous 1.txt whole, without a temporary file left behind. A small
  // tmpfs fills up (where it can be mounted); a file size limit stops any
  // user's writes.
  void failedWriteKeepsOldFile_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("message");
    QTest::newRow("full tmpfs") << "tmpfs" << "Disk full.";
    QTest::newRow("file size limit") << "rlimit" << "I/O error 27.";  // EFBIG
  }
  void failedWriteKeepsOldFile() {
    QFETCH(QString, limit);
    QFETCH(QString, message);
    // In the tmpfs row this directory is the mount point; in the other row it is used as it is.
    const QString disk = directory_->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    const QByteArray disk_name = disk.toLocal8Bit();
    if (limit == "tmpfs" && ::mount("tmpfs", disk_name.constData(), "tmpfs", 0, "size=64k") != 0)
      QSKIP("cannot mount a small tmpfs here");
    // Leaves the directory before unmounting, and does so even when a check returns early, so that
    // cleanup() can remove the temporary tree. MNT_DETACH lets the unmount go through while
    // something still uses the mount.
    auto restore = qScopeGuard([&] {
      QDir::setCurrent(directory_->path());
      if (limit == "tmpfs") ::umount2(disk_name.constData(), MNT_DETACH);
    });
    // Must follow the mount: a process that entered earlier would stay in the directory underneath
    // and never meet the small disk.
    QVERIFY(QDir::setCurrent(disk));
    {
      QFile old(QStringLiteral("1.txt"));
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old results\r\n");
    }
    QStringList lines;
    // 4000 lines come to about 171 KB in Windows-1251, well over both the 64 KB disk and the
    // 16384-byte limit, while the old file of a few bytes fits either.
    for (int i = 0; i < 4000; ++i) lines << QStringLiteral("Секция %1. Источник=0,00286287478408834").arg(i);
    TForm1* form1 = MainWindowWith(lines);
    if (limit == "rlimit") {
      struct rlimit old_limit {};
      QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
      // Only the soft limit is lowered. The hard limit keeps its value, because without privileges
      // a process could not raise it again afterwards.
      const struct rlimit small {16384, old_limit.rlim_max};
      // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
      // write fail with EFBIG, which is the error the exporter has to report.
      const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
      ClickExport(form1);
      // The limit holds for the whole process, the test log included, so it is lifted right after
      // the click and before the results are checked.
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
      std::signal(SIGXFSZ, old_handler);
    } else {
      ClickExport(form1);
    }
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, message);
    QVERIFY(presenter_.messages[0].icon == MessagePresenter::Icon::Stop);
    // The old file must be complete, not cut or partly overwritten, which means the new content
    // may not touch it until all of it has been written.
    QCOMPARE(FileBytes(QStringLiteral("1.txt")), QByteArray("old results\r\n"));
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"1.txt"});
    QCOMPARE(ModelLines(form1->Results()).size(), lines.size());
  }

  // The new content replaces the file the link points to, with that file's
  // permissions; the link stays a link. A new file gets 0666 less the umask.
  void linkFollowedAndPermissionsKept() {
    QVERIFY(QDir().mkdir(QStringLiteral("real")));
    {
      QFile old(QStringLiteral("real/results.txt"));
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old");
    }
    // 0640 differs from the 0644 a new file would get under a umask of 022, so the later check can
    // tell kept permissions from default ones.
    QCOMPARE(::chmod("real/results.txt", 0640), 0);
    QVERIFY(QFile::link(QStringLiteral("real/results.txt"), QStringLiteral("1.txt")));
    QVERIFY(furnace::ExportResultsFile({"new"}, "1.txt").ok());
    QVERIFY(QFileInfo(QStringLiteral("1.txt")).isSymLink());
    QCOMPARE(FileBytes(QStringLiteral("real/results.txt")), QByteArray("new\r\n"));
    struct stat info {};
    QCOMPARE(::stat("real/results.txt", &info), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so none of them may have been added.
    QCOMPARE(info.st_mode & 07777, 0640u);

    // A link to a file that does not exist yet creates that file.
    QVERIFY(QFile::link(QStringLiteral("real/later.txt"), QStringLiteral("2.txt")));
    QVERIFY(furnace::ExportResultsFile({"later"}, "2.txt").ok());
    QVERIFY(QFileInfo(QStringLiteral("2.txt")).isSymLink());
    QCOMPARE(FileBytes(QStringLiteral("real/later.txt")), QByteArray("later\r\n"));

    // No temporary file is left beside the targets.
    QCOMPARE(QDir(QStringLiteral("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{"later.txt", "results.txt"}));

    // The umask belongs to the process, so it is set to a known value for this one export and then
    // put back. With 022 the new file gets 0666 without the write bits of group and others: 0644.
    const mode_t mask = ::umask(022);
    QVERIFY(furnace::ExportResultsFile({"x"}, "fresh.txt").ok());
    ::umask(mask);
    QCOMPARE(::stat("fresh.txt", &info), 0);
    QCOMPARE(info.st_mode & 07777, 0644u);
  }

  // Several error numbers share one text, as ENOSPC and EDQUOT do; one without a text of its own
  // is shown by its number, such as 30 for EROFS on Linux.
  void ioErrorText_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("ENOSPC") << ENOSPC << "Disk full";
    QTest::newRow("EDQUOT") << EDQUOT << "Disk full";
    QTest::newRow("EACCES") << EACCES << "File access denied";
    QTest::newRow("EPERM") << EPERM << "File access denied";
    QTest::newRow("EMFILE") << EMFILE << "Too many open files";
    QTest::newRow("ENFILE") << ENFILE << "Too many open files";
    QTest::newRow("ENOENT") << ENOENT << "File not found";
    QTest::newRow("EIO is 5 on Linux, not access denied") << EIO << "I/O error 5";
    QTest::newRow("EROFS") << EROFS << "I/O error 30";
  }
  void ioErrorText() {
    QFETCH(int, error);
    QFETCH(QString, text);
    // The texts carry no full stop here; the box in the failed write test shows the same words
    // with one added, "Disk full.".
    QCOMPARE(QString::fromStdString(furnace::IoErrorText(error)), text);
  }
};

// The class is declared in this .cpp file, so the .moc file included below has to come after it.
FURNACE_UI_TEST_MAIN(ResultsExportTest)
#include "results_export_test.moc"
