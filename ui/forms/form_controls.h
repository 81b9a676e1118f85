#pragma once
// The small set of window building blocks the three windows are made of, on
// top of Qt Widgets: a window with a fixed client size and its own font, and
// controls placed at fixed pixel positions with fixed sizes. No layouts are
// used anywhere, so resizing a window never moves or stretches a control.

#include <QString>

#include <vector>

class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace furnace {

// A control's place in its parent's client area, in pixels.
struct ControlRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Where the window font comes from.
enum class FormFontSource {
  System,            // a Tahoma that fontconfig knows
  WineFile,          // the Tahoma file of fonts-wine, loaded into the program
  Fallback,          // Liberation Sans (Narrow): about Tahoma's widths
  DefaultSansSerif,  // none of those: the default sans-serif font
};

struct FormFontChoice {
  QString family;  // empty for DefaultSansSerif
  FormFontSource source;
};

// The family of the windows' font, chosen once on first use (a
// QGuiApplication must exist): a Tahoma that fontconfig knows; else the
// fonts-wine file /usr/share/wine/fonts/tahoma.ttf (or the file that the
// environment variable FURNACE_WINE_TAHOMA names; set empty, no file), loaded
// into the program; else Liberation Sans, else Liberation Sans Narrow, whose
// texts fit the designed controls as Tahoma's do; else the default
// sans-serif font. Without a Tahoma it says once on standard error which
// font the windows use and which package brings Tahoma.
// Example: with fonts-wine installed, {"Tahoma", FormFontSource::WineFile}.
const FormFontChoice& FormFontFamily();

// The windows' font (FormFontFamily) with the given character height in
// pixels (the height of the em box, independent of the screen's DPI).
QFont FormFont(int pixel_height);

// Sets the caption, the client size and the window font. The window keeps its
// sizeable border.
void SetUpFormWindow(QWidget* window, const QString& caption, int client_width,
                     int client_height, int font_pixel_height);

// How a static label takes its size.
enum class LabelSizing {
  // At least the designed size, grown to the text's extent when the font is
  // wider than the designed one, so the text is never clipped.
  FitText,
  // The designed size, the text wrapped at word boundaries; taller only when
  // the font's wrapped lines need more height than the designed one.
  FixedWrapped,
};

// Each control gets `name` as its objectName and the fixed geometry `rect`.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        ControlRect rect);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, ControlRect rect,
                  LabelSizing sizing = LabelSizing::FitText);
// A single-line field with no length limit and no input filter.
QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text, ControlRect rect);
// A group box with an etched frame whose caption sits on the frame line.
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption,
                        ControlRect rect);

// Sets the font of a group box, its caption and everything inside it.
void SetGroupBoxFont(QGroupBox* box, const QFont& font);

// Makes the Tab key visit `controls` in the given order (and wrap around).
void ChainTabOrder(const std::vector<QWidget*>& controls);

// Makes a window visible and brings it to the front; a visible window is
// only brought to the front. Nothing in it changes.
void ShowAndBringToFront(QWidget* window);

}  // namespace furnace
