#include "report_file/report_encoding.h"

#include <cerrno>
#include <iconv.h>

namespace furnace {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The length of the UTF-8 sequence that starts with `lead`, 1 for a stray
// byte, so an unconvertible character is stepped over whole.
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Appends the Windows-1251 form of `text` to `out`.
void AppendWindows1251(iconv_t cd, std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  // One byte per character at most, so the input length always suffices.
  out.resize(start + text.size());
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* dest = out.data() + start;
  std::size_t dest_left = text.size();
  const auto grow = [&](std::size_t extra) {
    const std::size_t used = static_cast<std::size_t>(dest - out.data());
    out.resize(out.size() + extra);
    dest = out.data() + used;
    dest_left = out.size() - used;
  };
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dest, &dest_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {  // not expected for this code page; grow and go on
      grow(in_left + 16);
      continue;
    }
    // EILSEQ or EINVAL: one character that cannot be converted.
    std::size_t skip = Utf8SequenceLength(static_cast<unsigned char>(*in));
    if (skip > in_left) skip = in_left;
    in += skip;
    in_left -= skip;
    if (dest_left == 0) grow(1 + in_left);
    *dest++ = '?';
    --dest_left;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  out.resize(static_cast<std::size_t>(dest - out.data()));
}

}  // namespace

ReportLineEncoder::ReportLineEncoder(ReportEncoding encoding) : encoding_(encoding) {
  if (encoding_ == ReportEncoding::Windows1251CrLf) {
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd != kNoConverter) converter_ = cd;
  }
}

ReportLineEncoder::~ReportLineEncoder() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

bool ReportLineEncoder::ok() const {
  return encoding_ == ReportEncoding::Utf8Lf || converter_ != nullptr;
}

void ReportLineEncoder::AppendLine(std::string_view line, std::string& out) {
  if (encoding_ == ReportEncoding::Utf8Lf) {
    out.append(line);
    out += '\n';
    return;
  }
  AppendWindows1251(static_cast<iconv_t>(converter_), line, out);
  out += "\r\n";
}

}  // namespace furnace
