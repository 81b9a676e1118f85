// The program's start-up: its arguments, and the texts the windows start
// with when a constants file is named, cannot be used, or the arguments are
// wrong.

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/constants/constants_file_reader.h"
#include "engine/constants/field_text_table.h"
#include "ui/application_title.h"
#include "ui/startup_arguments.h"
#include "ui/qt_translations.h"
#include "ui/startup_texts.h"
#include "ui_test_support.h"

using furnace::StartupRequest;
using Action = furnace::StartupRequest::Action;

// Qt's test table stores column values in a QVariant, so addColumn<Action> and QFETCH(Action, ...)
// need the enum declared as a metatype. The macro specialises a Qt template, so it has to stay at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Action)

namespace {

// The path stays a std::string of raw bytes, so a name that is not valid UTF-8 reaches the file
// system unchanged. Binary mode keeps the content byte for byte. The stream is a temporary, closed
// at the end of its statement, so the content is flushed before the path is returned.
std::string WriteFile(const QTemporaryDir& dir, const std::string& name,
                      const std::string& content) {
  const std::string path = dir.path().toStdString() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot runs once per
// row. The arguments rows check the parser alone; the other start-up tests pass a StartupRequest
// to StartupTexts with a RecordingPresenter, which keeps the messages for inspection.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void arguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("file");  // "" for none
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("separator");  // "" for none
    QTest::newRow("none") << QStringList{} << Action::Start << "" << "" << "";
    QTest::newRow("a file") << QStringList{"a.txt"} << Action::Start << "a.txt" << "" << "";
    QTest::newRow("standard input") << QStringList{"-"} << Action::Start << "-" << "" << "";
    QTest::newRow("help") << QStringList{"--help"} << Action::ShowHelp << "" << "" << "";
    // Help wins even when a file came first, and the file is dropped from the request.
    QTest::newRow("help after a file") << QStringList{"a.txt", "--help"} << Action::ShowHelp
                                       << "" << "" << "";
    // The unknown -x after --version raises no problem: the action is already settled.
    QTest::newRow("version") << QStringList{"--version", "-x"} << Action::ShowVersion << ""
                             << "" << "";
    QTest::newRow("after --, names") << QStringList{"--", "--help"} << Action::Start << "--help"
                                     << "" << "";
    QTest::newRow("after --, a dash name") << QStringList{"--", "-reverse"} << Action::Start
                                           << "-reverse" << "" << "";
    // A wrong argument still gives Action::Start, with the problem text set and no file. The
    // program opens its windows and reports the problem there.
    QTest::newRow("Qt's option is not Qt's")
        << QStringList{"-reverse"} << Action::Start << ""
        << "unknown option '-reverse' (see furnace --help)" << "";
    QTest::newRow("an option before the file")
        << QStringList{"-style", "fusion"} << Action::Start << ""
        << "unknown option '-style' (see furnace --help)" << "";
    // The escape byte in the name must come out as the four visible characters \x1b, so a control
    // character does not reach the output.
    QTest::newRow("two files") << QStringList{"a.txt", "b\x1b.txt"} << Action::Start << ""
                               << "more than one constants file: 'b\\x1b.txt' after 'a.txt'" << "";
    const QString refused =
        "--decimal-separator needs one printable ASCII character, not a digit, +, -, E or e";
    QTest::newRow("a separator and a file")
        << QStringList{"--decimal-separator=,", "a.txt"} << Action::Start << "a.txt" << "" << ",";
    QTest::newRow("a separator after the file")
        << QStringList{"a.txt", "--decimal-separator=;"} << Action::Start << "a.txt" << "" << ";";
    QTest::newRow("after --, a file named so")
        << QStringList{"--", "--decimal-separator=."} << Action::Start << "--decimal-separator=."
        << "" << "";
    // A refused separator also discards the file: a.txt is given, yet the expected file is empty.
    QTest::newRow("the exponent letter") << QStringList{"--decimal-separator=e", "a.txt"}
                                         << Action::Start << "" << refused << "";
    QTest::newRow("two characters") << QStringList{"--decimal-separator=,,"} << Action::Start
                                    << "" << refused << "";
    QTest::newRow("none given") << QStringList{"--decimal-separator="} << Action::Start << ""
                                << refused << "";
  }
  void arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, file);
    QFETCH(QString, problem);
    std::vector<std::string> bytes;
    for (const QString& a : arguments) bytes.push_back(a.toStdString());
    const StartupRequest request = furnace::ParseStartupArguments(bytes);
    QCOMPARE(request.action, action);
    // An absent file and an empty name both compare as "" here, which is why the table uses "" for
    // none.
    QCOMPARE(QString::fromStdString(request.constants_file.value_or("")), file);
    QCOMPARE(QString::fromStdString(request.problem), problem);
    QFETCH(QString, separator);
    QCOMPARE(request.decimal_separator ? QString(QLatin1Char(*request.decimal_separator)) : QString(),
             separator);
  }

  // Qt's own texts come from Qt's Russian translation when the user's
  // language has none of its own (here the C locale), and none is
  // installed from a folder without translations.
  void qtTextsAreRussian() {
    // The empty folder has to be tried first: once the second call has installed the Russian
    // translator, "&Undo" would no longer come back untranslated.
    QTemporaryDir empty;
    QVERIFY(furnace::InstallQtTranslations(*QCoreApplication::instance(), empty.path()).isEmpty());
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
    const QString file = furnace::InstallQtTranslations(*QCoreApplication::instance());
    QVERIFY2(file.endsWith(QStringLiteral("/qtbase_ru.qm")), qPrintable(file));
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Отменить действие"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Имя файла:"));
  }

  void versionTextNamesTheProgram() {
    // At least two number groups and a closing newline are required: "furnace 1.4" with a newline
    // passes, "furnace 1" does not.
    QVERIFY(QString::fromStdString(furnace::StartupVersionText())
                .contains(QRegularExpression(QStringLiteral("^furnace \\d+(\\.\\d+)+\\n$"))));
  }

  void unusableStartIsShownAndTheDefaultsUsed_data() {
    QTest::addColumn<QString>("name");     // in the temporary folder; "" for the folder itself
    // "" for no file; "sparse" for one over the limit; "fifo" for a FIFO
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");  // %1: the temporary folder
    QTest::newRow("missing") << "none.txt" << ""
                             << "Не удалось прочитать файл '%1/none.txt': No such file or directory";
    QTest::newRow("a directory") << "" << "" << "Не удалось прочитать файл '%1': Is a directory";
    QTest::newRow("a FIFO") << "fifo" << "fifo"
                            << "'%1/fifo' — не обычный файл (а канал, устройство или сокет): "
                               "такой файл не читается";
    QTest::newRow("too large") << "large.txt" << "sparse"
                               << "Файл '%1/large.txt' больше 16 МБ (16777216 байт): таков предел "
                                  "файла констант";
    QTest::newRow("an unknown name")
        << "bad.txt" << "K=3\nX9\x1b=1\n"
        << "%1/bad.txt, строка 2: неизвестное имя поля «X9\\x1b» (имена: S, K, A, D1…D42, "
           "L1…L42, T1…T42)";
    QTest::newRow("no =") << "bad.txt" << "# set\nK=3\nK 4\n"
                          << "%1/bad.txt, строка 3: нет «=»; строка файла констант — ИМЯ=ТЕКСТ";
  }
  void unusableStartIsShownAndTheDefaultsUsed() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    std::string path = dir.path().toStdString();
    // With an empty name the path stays the folder itself, which gives the directory case.
    if (!name.isEmpty()) path += "/" + name.toStdString();
    if (content == QLatin1String("fifo")) {
      // A FIFO has no writer here, so a plain blocking open for reading would hang the test
      // instead of failing it.
      QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    } else if (content == QLatin1String("sparse")) {
      // truncate does not create files, so an empty one has to exist first. It is then extended to
      // 16777217 bytes, one over the limit, without writing that much data.
      WriteFile(dir, name.toStdString(), "");
      QCOMPARE(truncate(path.c_str(), furnace::kConstantsFileLimit + 1), 0);
    } else if (!content.isEmpty()) {
      WriteFile(dir, name.toStdString(), content.toStdString());
    }
    StartupRequest request;
    request.constants_file = path;
    ExpectProblemShown(request, message.arg(dir.path()));
  }

  // Reading its first page fails: what used to end the program with an
  // uncaught exception.
  void readErrorIsShown() {
    StartupRequest request;
    // On Linux this file opens normally but reading at offset 0 fails, so the error comes from the
    // read and not from the open, unlike the "missing" row.
    request.constants_file = "/proc/self/mem";
    ExpectProblemShown(request,
                       QStringLiteral("Не удалось прочитать файл '/proc/self/mem': Input/output error"));
  }

  // The parser's own problem text is English, as the arguments rows show, while the window must
  // show the same fault in Russian.
  void badArgumentsAreShown() {
    ExpectProblemShown(furnace::ParseStartupArguments({"-reverse"}),
                       QStringLiteral("неизвестный параметр '-reverse' (см. furnace --help)"));
    ExpectProblemShown(furnace::ParseStartupArguments({"--decimal-separator=5"}),
                       QStringLiteral("--decimal-separator: нужен один печатный символ ASCII, не "
                                      "цифра и не +, -, E, e"));
  }

  void fileNameInAnyEncodingOpens() {
    QTemporaryDir dir;
    // The bytes FF FE are not valid UTF-8, so the name would be damaged by a round trip through
    // QString. The content starts with a UTF-8 byte order mark, which must be skipped for K to be
    // recognised.
    const std::string path = WriteFile(dir, "K\xff\xfe.txt", "\xEF\xBB\xBFK=3\n");
    RecordingPresenter presenter;
    StartupRequest request;
    request.constants_file = path;
    const furnace::FieldTextTable texts = furnace::StartupTexts(request, presenter);
    QVERIFY(presenter.messages.empty());
    QCOMPARE(texts.GlobalText(furnace::GlobalField::ModeCount), std::string("3"));
  }

  void dashIsStandardInput() {
    int ends[2];
    QCOMPARE(pipe(ends), 0);
    // Four bytes fit in the pipe's buffer, so the write finishes before anyone reads. Closing the
    // write end afterwards gives the reader its end of file; left open, the read would wait for
    // more.
    QCOMPARE(write(ends[1], "K=9\n", 4), ssize_t{4});
    close(ends[1]);
    const int saved = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    RecordingPresenter presenter;
    const furnace::FieldTextTable texts =
        furnace::StartupTexts(furnace::ParseStartupArguments({"-"}), presenter);
    // Standard input is restored before the checks, because a failed QVERIFY or QCOMPARE returns
    // at once and would leave later tests reading from the pipe.
    dup2(saved, STDIN_FILENO);
    close(saved);
    QVERIFY(presenter.messages.empty());
    QCOMPARE(texts.GlobalText(furnace::GlobalField::ModeCount), std::string("9"));
  }

 private:
  // Expects exactly one message, with the stop icon, and default field texts afterwards. The size
  // is compared first because a failure there returns before messages[0] is touched. Such a
  // failure leaves this helper but not its caller, which carries on with its next statement.
  static void ExpectProblemShown(const StartupRequest& request, const QString& message) {
    RecordingPresenter presenter;
    const furnace::FieldTextTable texts = furnace::StartupTexts(request, presenter);
    QCOMPARE(presenter.messages.size(), std::size_t{1});
    QCOMPARE(presenter.messages[0].caption, furnace::ApplicationTitle());
    QCOMPARE(presenter.messages[0].text,
             message + QStringLiteral("\nОкна открываются с текстами полей по умолчанию."));
    QVERIFY(presenter.messages[0].icon == MessagePresenter::Icon::Stop);
    // The defaults are K=4 and 5 points in section 1. The test files set K=3, so a partly applied
    // file would show up here.
    QCOMPARE(texts.GlobalText(furnace::GlobalField::ModeCount), std::string("4"));
    QCOMPARE(texts.SectionText(1, furnace::SectionField::PointCount), std::string("5"));
  }
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output is included at the end, after
// the full class definition it refers to.
FURNACE_UI_TEST_MAIN(StartupTest)
#include "startup_test.moc"
