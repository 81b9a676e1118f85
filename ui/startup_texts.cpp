#include "ui/startup_texts.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <variant>

#include "engine/constants/constants_file.h"

namespace furnace {

std::optional<FieldTextTable> StartupTexts(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) {
    error = path + ": read error";
    return std::nullopt;
  }
  auto parsed = ParseConstantsFile(content);
  if (const auto* refused = std::get_if<ConstantsFileError>(&parsed)) {
    error = path + ":" + std::to_string(refused->line) + ": " + refused->reason;
    return std::nullopt;
  }
  FieldTextTable table;
  ApplyConstants(std::get<std::vector<ConstantsAssignment>>(parsed), table);
  return table;
}

}  // namespace furnace
