#pragma once
// furnace-cli's --plot: the picture is drawn by the program furnace-plot,
// installed beside furnace-cli, so that furnace-cli itself needs no
// graphical toolkit.

#include <string>
#include <vector>

#include "cli/section_history_output.h"
#include "engine/run/section_computation.h"

// Replaces this process by furnace-plot (the one in furnace-cli's own
// directory) drawing `request` over `files` with the given separator, engine
// and threads (0: furnace-plot's default), so standard input and the exit
// status are furnace-plot's; it is started as "furnace-cli", the name its
// messages start with. Returns only when furnace-plot
// could not be started, with why ("furnace-plot: No such file or directory").
std::string StartPictureProgram(const furnace::SectionHistoryRequest& request,
                                char decimal_separator, furnace::EngineKind engine, int threads,
                                const std::vector<std::string>& files);
