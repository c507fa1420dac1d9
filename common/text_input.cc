// How a capture log or reply file is read on a system that can convert UTF-8: looked at first
// where it can seek, and read straight, or through a Cp932Source where it is (or may be) UTF-8
// or UTF-16.
#include "common/text_input.h"

#include <algorithm>
#include <string>
#include <utility>

namespace common {

namespace {

// What one look at the file's start reads at a time.
constexpr std::size_t read_bytes = 1 << 16;

}  // namespace

TextInput::TextInput(ByteSource& file, bool can_seek, InputEncoding encoding,
                     EncoderOpener open_encoder, RereadableSource::ScratchOpener open_scratch)
    : source_(&file) {
  bool utf8 = encoding == InputEncoding::utf8;
  Utf16 utf16 = Utf16::none;
  if (encoding == InputEncoding::detect && can_seek) {
    // The file is looked at up to the first byte that is not ASCII and the window after it,
    // and its first window for UTF-16.
    std::string seen;
    std::size_t first = std::string::npos;
    bool done = false;
    bool start_seen = false;
    while (!done && (first == std::string::npos || seen.size() - first < detection_window)) {
      const std::size_t held = seen.size();
      seen.resize(held + read_bytes);
      const std::size_t n = file.read(seen.data() + held, read_bytes);
      seen.resize(held + n);
      done = n == 0;
      if (!start_seen && (seen.size() >= detection_window || done)) {
        start_seen = true;
        utf16 = utf16_form(std::string_view(seen).substr(0, detection_window));
        if (utf16 != Utf16::none) break;
      }
      if (first == std::string::npos) {
        const auto at = std::find_if(seen.begin() + static_cast<std::ptrdiff_t>(held), seen.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (at != seen.end()) {
          first = static_cast<std::size_t>(at - seen.begin());
        } else if (start_seen) {
          seen.clear();  // nothing of ASCII is needed to decide
        }
      }
    }
    if (file.failed()) return;
    utf8 = utf16 == Utf16::none && first != std::string::npos &&
           reads_as_utf8(std::string_view(seen).substr(first, detection_window),
                         done && seen.size() - first <= detection_window);
    file.seek(0);
    if (!utf8 && utf16 == Utf16::none) return;
  }
  // The converter is opened only now, when a file that can seek reads as UTF-8 or UTF-16, or
  // for an input that is decided as it is read: opening it loads the system's conversion
  // tables, which costs a small Shift-JIS file more than its conversion. A system without a
  // converter reads every input as it is.
  std::unique_ptr<Cp932Encoder> encoder =
      encoding == InputEncoding::cp932 ? nullptr : open_encoder();
  if (!encoder) encoding = InputEncoding::cp932;
  if (encoding == InputEncoding::cp932 || (can_seek && !utf8 && utf16 == Utf16::none)) {
    if (!can_seek) {
      rereadable_ = std::make_unique<RereadableSource>(file, std::move(open_scratch));
      source_ = rereadable_.get();
    }
    return;
  }
  const Cp932Source::From from = utf16 == Utf16::little_endian
                                     ? Cp932Source::From::utf16_little_endian
                                 : utf16 == Utf16::big_endian ? Cp932Source::From::utf16_big_endian
                                 : utf8                       ? Cp932Source::From::utf8
                                                              : Cp932Source::From::detect;
  auto converter = std::make_unique<Cp932Source>(file, std::move(encoder), from);
  converter_ = converter.get();
  owned_converter_ = std::move(converter);
  rereadable_ = std::make_unique<RereadableSource>(*converter_, std::move(open_scratch));
  source_ = rereadable_.get();
}
}  // namespace common
