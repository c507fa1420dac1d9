// UTF-8 to code page 932 and back through iconv.
#include "common/transcode.h"

#include <iconv.h>

#include <cerrno>

namespace common {

namespace {

// The length of the UTF-8 character that begins with `lead`, which is valid.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  return 4;
}

class IconvEncoder final : public Cp932Encoder {
 public:
  explicit IconvEncoder(iconv_t cd) : cd_(cd) {}
  ~IconvEncoder() override { iconv_close(cd_); }
  IconvEncoder(const IconvEncoder&) = delete;
  IconvEncoder& operator=(const IconvEncoder&) = delete;

  // No character takes more bytes in code page 932 than in UTF-8, and "〓" takes two, no more
  // than the character it stands for, so room for as many bytes as `text` has is enough. iconv
  // stops at a character that code page 932 cannot hold (EILSEQ); it is passed over and "〓"
  // put in its place.
  std::size_t encode(std::string_view text, std::string& out) override {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* to = out.data() + start;
    std::size_t to_left = text.size();
    std::size_t replaced = 0;
    while (in_left != 0) {
      if (iconv(cd_, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1)) break;
      if (errno != EILSEQ && errno != EINVAL) break;
      const std::size_t skip = utf8_length(static_cast<unsigned char>(*in));
      const std::size_t n = skip < in_left ? skip : in_left;
      in += n;
      in_left -= n;
      if (to_left < cp932_geta.size()) break;
      to[0] = cp932_geta[0];
      to[1] = cp932_geta[1];
      to += cp932_geta.size();
      to_left -= cp932_geta.size();
      ++replaced;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return replaced;
  }

 private:
  iconv_t cd_;
};

// iconv, asked one character at a time, converts it whole or refuses it (EILSEQ, or EINVAL for
// a lead byte alone); it keeps no state between characters of code page 932.
class IconvDecoder final : public Cp932Decoder {
 public:
  explicit IconvDecoder(iconv_t cd) : cd_(cd) {}
  ~IconvDecoder() override { iconv_close(cd_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  bool decode(std::string_view character, std::string& out) override {
    char bytes[8];
    char* in = const_cast<char*>(character.data());
    std::size_t in_left = character.size();
    char* to = bytes;
    std::size_t to_left = sizeof bytes;
    if (iconv(cd_, &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
        to == bytes) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    out.append(bytes, static_cast<std::size_t>(to - bytes));
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::unique_ptr<Cp932Decoder> open_cp932_decoder() {
  const iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvDecoder>(cd);
}

std::unique_ptr<Cp932Encoder> open_cp932_encoder() {
  const iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvEncoder>(cd);
}

}  // namespace common
