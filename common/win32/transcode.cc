// UTF-8 to code page 932 and back through MultiByteToWideChar and WideCharToMultiByte.
#include "common/transcode.h"

#include <windows.h>

#include <string>

namespace common {

namespace {

constexpr UINT cp932 = 932;

class WindowsEncoder final : public Cp932Encoder {
 public:
  // The text goes to UTF-16 and from there to code page 932 in one call each. Only when that
  // call had to put its default character somewhere is it done again a character at a time, to
  // put "〓" in the place of each character that has no code page 932 form. No best fit: a
  // character is never taken for one that merely looks like it.
  std::size_t encode(std::string_view text, std::string& out) override {
    if (text.empty()) return 0;
    const int in_bytes = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), in_bytes, nullptr, 0);
    if (units <= 0) return 0;
    wide_.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), in_bytes, wide_.data(), units);
    const std::size_t start = out.size();
    // No character takes more bytes in code page 932 than in UTF-8.
    out.resize(start + text.size());
    BOOL used_default = FALSE;
    const int n = WideCharToMultiByte(cp932, WC_NO_BEST_FIT_CHARS, wide_.data(), units,
                                      out.data() + start, in_bytes, nullptr, &used_default);
    if (n > 0 && !used_default) {
      out.resize(start + static_cast<std::size_t>(n));
      return 0;
    }
    out.resize(start);
    return encode_one_by_one(out);
  }

 private:
  std::size_t encode_one_by_one(std::string& out) {
    std::size_t replaced = 0;
    char bytes[8];
    for (std::size_t i = 0; i < wide_.size();) {
      // A character outside the basic plane is a pair of UTF-16 units.
      const bool pair = wide_[i] >= 0xd800 && wide_[i] <= 0xdbff && i + 1 < wide_.size();
      const int units = pair ? 2 : 1;
      BOOL used_default = FALSE;
      const int n = WideCharToMultiByte(cp932, WC_NO_BEST_FIT_CHARS, wide_.data() + i, units, bytes,
                                        sizeof bytes, nullptr, &used_default);
      if (n <= 0 || used_default) {
        out += cp932_geta;
        ++replaced;
      } else {
        out.append(bytes, static_cast<std::size_t>(n));
      }
      i += static_cast<std::size_t>(units);
    }
    return replaced;
  }

  std::wstring wide_;
};

// MB_ERR_INVALID_CHARS makes the call fail for bytes that are no character of code page 932,
// where it would otherwise put a default character in their place.
class WindowsDecoder final : public Cp932Decoder {
 public:
  bool decode(std::string_view character, std::string& out) override {
    wchar_t wide[2];
    const int units = MultiByteToWideChar(cp932, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    if (units <= 0) return false;
    char bytes[8];
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide, units, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0) return false;
    out.append(bytes, static_cast<std::size_t>(n));
    return true;
  }
};

}  // namespace

std::unique_ptr<Cp932Decoder> open_cp932_decoder() { return std::make_unique<WindowsDecoder>(); }

std::unique_ptr<Cp932Encoder> open_cp932_encoder() { return std::make_unique<WindowsEncoder>(); }

}  // namespace common
