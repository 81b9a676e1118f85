#pragma once
// The texts the constants windows start with: the defaults, or the defaults
// with the fields named by a constants file replaced.

#include <optional>
#include <string>

#include "engine/constants/field_text_table.h"
#include "ui/startup_arguments.h"

class MessagePresenter;
class QString;

namespace furnace {

// Reads the constants file at `path` ("-": standard input) over the default
// texts; a path must name a regular file, so that no read waits (a FIFO or
// a device is refused at once). On failure returns nothing and sets `error`
// to the one-line message of LoadRegularConstantsFile ("cannot read '/tmp':
// Is a directory", "cannot read '/tmp/f': a FIFO, not a regular file",
// "a.txt:2: unknown field name 'X9'") and `shown`, when given, to its
// Russian text for a box (ConstantsFileFailureText).
std::optional<FieldTextTable> StartupTexts(const std::string& path, std::string& error,
                                           QString* shown = nullptr);

// The texts `request` starts the windows with. When its arguments are bad
// or its file cannot be used, the problem goes to standard error
// ("furnace: cannot read '/tmp': Is a directory") and, in Russian, into a
// box with the stop icon shown by `presenter` (which returns once it is
// closed): "Не удалось прочитать файл '/tmp': Is a directory\nОкна
// открываются с текстами полей по умолчанию."; the default texts are
// returned.
FieldTextTable StartupTexts(const StartupRequest& request, MessagePresenter& presenter);

}  // namespace furnace
