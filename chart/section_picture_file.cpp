#include "chart/section_picture_file.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <memory>

#include "chart/section_chart.h"

namespace furnace {

namespace {

// Draws the view into `device`, `size` pixels.
void Draw(QChartView& view, QPaintDevice& device, QSize size) {
  QPainter painter(&device);
  painter.setRenderHint(QPainter::Antialiasing);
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

  QSaveFile file(path);
  std::optional<QString> failure;
  if (!file.open(QIODevice::WriteOnly)) {
    failure = file.errorString();
  } else if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    Draw(view, svg, size);
  } else {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    Draw(view, image, size);
    if (!image.save(&file, "PNG")) failure = file.errorString();
  }
  if (!failure && !file.commit()) failure = file.errorString();

  view.chart()->setTitle(own_title);
  view.resize(shown);
  return failure;
}

std::optional<std::string> WriteSectionPicture(const SectionRecording& recording,
                                               const FieldTexts& texts, char decimal_separator,
                                               const std::string& path) {
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "furnace-cli";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
  }
  SectionChart chart(recording, decimal_separator);
  QChartView view(chart.TakeChart());
  view.setRenderHint(QPainter::Antialiasing);
  view.resize(kPictureWidth, kPictureHeight);
  QString title = SectionConstantsText(texts, recording.section).toHtmlEscaped();
  const QString outcome = SectionOutcomeText(recording);
  if (!outcome.isEmpty()) title += QStringLiteral("<br>") + outcome.toHtmlEscaped();
  const auto failure = SaveChartPicture(view, QString::fromStdString(path),
                                        QSize(kPictureWidth, kPictureHeight), title);
  if (failure) return failure->toStdString();
  return std::nullopt;
}

}  // namespace furnace
