#include "ui/forms/form_controls.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace furnace {
namespace {

constexpr const char* kWineTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

// Families that stand in for a missing Tahoma, best first. At the designed
// heights (11 and 9 pixels) Liberation Sans draws every designed text within
// a few pixels of Tahoma's width and no higher than Tahoma's line, so every
// text still fits its designed control; Liberation Sans Narrow fits with
// room to spare. DejaVu Sans, what fontconfig gives for "Tahoma" otherwise,
// is about 15% wider and one pixel higher and clips several texts.
constexpr const char* kFallbackFamilies[] = {"Liberation Sans", "Liberation Sans Narrow"};

// The Tahoma file to load when fontconfig knows no Tahoma: the fonts-wine
// file, or what FURNACE_WINE_TAHOMA names (empty: none).
QString WineTahomaFile() {
  if (qEnvironmentVariableIsSet("FURNACE_WINE_TAHOMA"))
    return qEnvironmentVariable("FURNACE_WINE_TAHOMA");
  return QString::fromLatin1(kWineTahomaFile);
}

// The name the program's messages start with.
QByteArray ProgramName() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QByteArray("furnace") : name.toLocal8Bit();
}

FormFontChoice ChooseFormFontFamily() {
  const QStringList installed = QFontDatabase::families();
  if (installed.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
    return {QStringLiteral("Tahoma"), FormFontSource::System};

  const QString file = WineTahomaFile();
  const bool file_exists = !file.isEmpty() && QFile::exists(file);
  if (file_exists) {
    const int id = QFontDatabase::addApplicationFont(file);
    const QString family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    if (!family.isEmpty()) return {family, FormFontSource::WineFile};
  }

  QString fallback;
  for (const char* candidate : kFallbackFamilies) {
    if (installed.contains(QString::fromLatin1(candidate), Qt::CaseInsensitive)) {
      fallback = QString::fromLatin1(candidate);
      break;
    }
  }
  const QByteArray where = file.isEmpty() ? QByteArray("no Tahoma file to load")
                           : file_exists  ? file.toLocal8Bit() + " cannot be loaded"
                                          : QByteArray("no ") + file.toLocal8Bit();
  if (fallback.isEmpty()) {
    std::fprintf(stderr,
                 "%s: no Tahoma font (fontconfig has none, %s) and no Liberation Sans: the "
                 "windows use the default sans-serif font, and some texts may not fit; install "
                 "the package fonts-wine or fonts-liberation2\n",
                 ProgramName().constData(), where.constData());
    return {QString(), FormFontSource::DefaultSansSerif};
  }
  std::fprintf(stderr,
               "%s: no Tahoma font (fontconfig has none, %s): the windows use %s, which has "
               "about Tahoma's widths; the package fonts-wine brings Tahoma\n",
               ProgramName().constData(), where.constData(), qPrintable(fallback));
  return {fallback, FormFontSource::Fallback};
}

// A group box whose etched frame line runs through the middle of its
// caption's first line, the caption drawn on it near the left end. Controls
// placed a few pixels below the box's top edge then lie inside the frame.
class FormGroupBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int frame_top = metrics.height() / 2;
    const QRect frame(0, frame_top, width() - 2, height() - frame_top - 2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    const QString caption = title();
    if (caption.isEmpty()) return;
    const QRect text(8, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
    painter.fillRect(text, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, caption);
  }
};

void Place(QWidget* control, ControlRect rect) {
  control->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

}  // namespace

const FormFontChoice& FormFontFamily() {
  static const FormFontChoice choice = ChooseFormFontFamily();
  return choice;
}

QFont FormFont(int pixel_height) {
  const FormFontChoice& choice = FormFontFamily();
  QFont font;
  if (choice.family.isEmpty()) {
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
  } else {
    font.setFamily(choice.family);
  }
  font.setPixelSize(pixel_height);
  return font;
}

void SetUpFormWindow(QWidget* window, const QString& caption, int client_width,
                     int client_height, int font_pixel_height) {
  window->setWindowTitle(caption);
  window->setFont(FormFont(font_pixel_height));
  window->resize(client_width, client_height);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        ControlRect rect) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Enter on a focused button presses it, as Space does; this does not make
  // it the window's default button.
  button->setAutoDefault(true);
  Place(button, rect);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, ControlRect rect,
                  LabelSizing sizing) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  if (sizing == LabelSizing::FixedWrapped) {
    label->setWordWrap(true);
    // A font with taller lines than the designed one gets the height its
    // wrapped lines need, so the last line's descenders are not cut off.
    rect.height = std::max(rect.height, label->heightForWidth(rect.width));
  } else {
    const QFontMetrics metrics(label->font());
    rect.width = std::max(rect.width, metrics.horizontalAdvance(text));
    rect.height = std::max(rect.height, metrics.height());
  }
  Place(label, rect);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text, ControlRect rect) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setText(text);
  edit->setCursorPosition(0);
  Place(edit, rect);
  return edit;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption,
                        ControlRect rect) {
  auto* box = new FormGroupBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  Place(box, rect);
  return box;
}

void SetGroupBoxFont(QGroupBox* box, const QFont& font) { box->setFont(font); }

void ChainTabOrder(const std::vector<QWidget*>& controls) {
  for (std::size_t i = 1; i < controls.size(); ++i)
    QWidget::setTabOrder(controls[i - 1], controls[i]);
}

void ShowAndBringToFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace furnace
