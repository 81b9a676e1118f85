/*
 * Renders a chart view into memory and passes the finished bytes to the atomic file writer.
 * SaveChartPicture borrows a view, changing its title and size for the drawing and restoring them
 * afterwards. WriteSectionPicture builds the chart, the view and, if needed, the application
 * around that call.
 */
#include "chart/section_picture_file.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <memory>
#include <string_view>

#include "chart/section_chart.h"
#include "report_file/atomic_file_writer.h"

namespace furnace {

namespace {

// Draws the view into `device`, `size` pixels.
void Draw(QChartView& view, QPaintDevice& device, QSize size) {
  // The painter ends with this function, so the drawing is complete before the caller uses the
  // image or the buffer.
  QPainter painter(&device);
  painter.setRenderHint(QPainter::Antialiasing);
  // QGraphicsView has its own render, which hides the widget's; the cast selects the one that
  // draws the whole widget.
  static_cast<QWidget&>(view).render(&painter, QPoint(), QRegion(0, 0, size.width(), size.height()));
}

}  // namespace

std::optional<QString> SaveChartPicture(QChartView& view, const QString& path, QSize size,
                                        const QString& title) {
  if (size.isEmpty()) size = view.size();
  const QSize shown = view.size();
  const QString own_title = view.chart()->title();
  view.chart()->setTitle(title);
  view.resize(size);

  // The picture is drawn into memory and goes to the file through the
  // project's writer, which refuses what is not a regular file before
  // anything is drawn and replaces the file only when the picture is whole.
  furnace::AtomicFileWriter writer;
  // Failures are noted rather than returned at once, so that every outcome reaches the lines that
  // restore the title and size.
  std::optional<QString> failure;
  const FileWriteResult opened = writer.Open(QFile::encodeName(path).toStdString());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!opened.ok()) {
    failure = QString::fromStdString(FileWriteFailureReason(opened));
  } else if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // Equal to the size, so one drawing unit is one pixel.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    Draw(view, svg, size);
  } else {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it needs a background first.
    image.fill(Qt::white);
    Draw(view, image, size);
    if (!image.save(&buffer, "PNG")) failure = QStringLiteral("the picture could not be encoded");
  }
  if (!failure) {
    writer.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (const FileWriteResult written = writer.Commit(); !written.ok())
      failure = QString::fromStdString(FileWriteFailureReason(written));
  }

  view.chart()->setTitle(own_title);
  view.resize(shown);
  return failure;
}

std::optional<std::string> WriteSectionPicture(const SectionRecording& recording,
                                               const FieldTexts& texts, char decimal_separator,
                                               const std::string& path) {
  // Declared before the chart and the view so that it is destroyed after them; widgets need a
  // living application.
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    // The platform is chosen while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, which therefore must outlive it.
    static int argc = 1;
    static char name[] = "furnace-cli";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
  }
  SectionChart chart(recording, decimal_separator);
  // The view owns the chart from here on. Being declared after the SectionChart, it is destroyed
  // first, while the object its axis connection uses still exists.
  QChartView view(chart.TakeChart());
  view.setRenderHint(QPainter::Antialiasing);
  view.resize(kPictureWidth, kPictureHeight);
  // The title is shown as HTML because of the line break below, so the texts are escaped.
  QString title = SectionConstantsText(texts, recording.section).toHtmlEscaped();
  const QString outcome = SectionOutcomeText(recording);
  if (!outcome.isEmpty()) title += QStringLiteral("<br>") + outcome.toHtmlEscaped();
  const auto failure = SaveChartPicture(view, QString::fromStdString(path),
                                        QSize(kPictureWidth, kPictureHeight), title);
  if (failure) return failure->toStdString();
  return std::nullopt;
}

}  // namespace furnace
