#pragma once
// Writing a section's chart to a picture file, PNG or SVG.

#include <optional>
#include <string>

#include <QSize>
#include <QString>

#include "engine/model/field_texts.h"
#include "engine/run/section_recording.h"

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

namespace furnace {

// The picture size the batch tool draws.
inline constexpr int kPictureWidth = 1200;
inline constexpr int kPictureHeight = 720;

// Writes what `view` shows to `path`, as SVG when the name ends in ".svg"
// (any case) and as PNG otherwise, `size` pixels (the view's size when
// empty), with `title` over the chart while it is drawn (the chart's own
// title is put back afterwards). The picture is drawn in memory and written
// through AtomicFileWriter: a FIFO, device, socket or directory is refused
// before anything is drawn, a link is followed to a regular file, and the
// file is replaced only once the whole picture is written. Returns why it
// could not be written, if it could not ("not a regular file", "Is a
// directory", "No space left on device", ...).
std::optional<QString> SaveChartPicture(QChartView& view, const QString& path, QSize size,
                                        const QString& title);

// The batch tool's picture: the chart of `recording` with the section's
// constants (and the outcome, when the run stopped) as its title, drawn
// without a display; an application object on the offscreen platform is made
// when none exists. `texts` are the texts the run read. Returns why the file
// could not be written, if it could not.
std::optional<std::string> WriteSectionPicture(const SectionRecording& recording,
                                               const FieldTexts& texts, char decimal_separator,
                                               const std::string& path);

}  // namespace furnace
