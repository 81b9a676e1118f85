/*
 * Creates the windows' controls at fixed pixel rectangles, outside any layout, and supplies their
 * font. Each Make function returns a child owned by `parent`, with its object name and geometry
 * set. SetUpFormWindow() should come first: the controls inherit the window's font, and
 * MakeLabel() measures its text with it.
 */
#include "ui/form_controls.h"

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

#include <algorithm>
#include <limits>

namespace furnace {
namespace {

constexpr const char* kTahomaPath = "/usr/share/wine/fonts/tahoma.ttf";

// The family name of the loaded Tahoma, or empty when it is not available.
QString TahomaFamily() {
  // Runs once, on the first call, so the font file is registered a single time and a failure is
  // remembered too. The application object must exist by then, as the font database needs it.
  static const QString family = [] {
    if (!QFile::exists(kTahomaPath)) return QString();
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kTahomaPath));
    if (id < 0) return QString();
    return QFontDatabase::applicationFontFamilies(id).value(0);
  }();
  return family;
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
    // A one-pixel pen draws one pixel past the rectangle's width and height, and the light copy is
    // shifted by one more. Taking off 2 keeps both inside: in a box 100 wide they end at columns
    // 98 and 99.
    const QRect frame(0, frame_top, width() - 2, height() - frame_top - 2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    const QString caption = title();
    if (caption.isEmpty()) return;
    const QRect text(8, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
    // Clears the frame line behind the caption, so it has to come after both rectangles; the 4
    // extra pixels leave a gap of 2 on either side.
    painter.fillRect(text, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, caption);
  }
};

void Place(QWidget* control, ControlRect rect) {
  control->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

}  // namespace

QFont FormFont(int pixel_height) {
  const QString family = TahomaFamily();
  QFont font;
  if (family.isEmpty()) {
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
  } else {
    font.setFamily(family);
  }
  // Pixels rather than points, so the text keeps its proportion to the fixed pixel rectangles
  // whatever the screen's resolution.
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
  // Without this, text that looks like markup would be rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  if (sizing == LabelSizing::FixedWrapped) {
    label->setWordWrap(true);
  } else {
    // The rectangle can grow but not shrink: 40 pixels with a text 55 wide becomes 55, while 60
    // stays 60.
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
  // Has to precede setText(), which would otherwise cut a text at the default limit of 32767
  // characters.
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setText(text);
  // setText() leaves the cursor at the end, which would scroll a long text to its tail.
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

// Links neighbours from front to back, since a later pair builds on the one before; an empty list
// or a single control changes nothing.
void ChainTabOrder(const std::vector<QWidget*>& controls) {
  for (std::size_t i = 1; i < controls.size(); ++i)
    QWidget::setTabOrder(controls[i - 1], controls[i]);
}

// show() does nothing for a window that is already visible, so raising and activating are needed
// to bring it out from behind the others.
void ShowAndBringToFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace furnace
