// The system's converters between UTF-8 and code page 932: to code page 932 for capture logs and
// reply files that a terminal program or an editor saved in UTF-8, and back to UTF-8 for the
// mail messages that morlex -m writes. One file per system gives them
// (common/posix/transcode.cc: iconv; common/win32/transcode.cc: the Windows code page calls;
// common/dos/transcode.cc, for a build that reads Shift-JIS only and writes no mail, neither).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/texts.h"

namespace common {

// "〓" in code page 932 (common/texts.h).
inline constexpr std::string_view cp932_geta = texts::geta.cp932;

class Cp932Encoder {
 public:
  virtual ~Cp932Encoder() = default;
  // Appends to `out` the code page 932 form of `text`, which is made of whole, valid UTF-8
  // characters. Each character that code page 932 cannot hold becomes "〓"; the answer is how
  // many did. Code page 932 is the Windows form of Shift-JIS: "～" (U+FF5E) is 0x8160, "①" is
  // 0x8740, and "\" stays 0x5C.
  virtual std::size_t encode(std::string_view text, std::string& out) = 0;
};

// The system's converter; null when it has none.
std::unique_ptr<Cp932Encoder> open_cp932_encoder();

class Cp932Decoder {
 public:
  virtual ~Cp932Decoder() = default;
  // Appends to `out` the UTF-8 form of `character`, one character of code page 932 (one byte,
  // or a lead byte and a trail byte), and answers true; answers false, appending nothing, when
  // code page 932 has no such character.
  virtual bool decode(std::string_view character, std::string& out) = 0;
};

// The system's converter the other way; null when it has none.
std::unique_ptr<Cp932Decoder> open_cp932_decoder();

}  // namespace common
