#include "morlex/utf8_text.h"

#include <cstdint>
#include <cstring>

#include "common/sjis.h"

namespace morlex {

namespace {

// U+FFFD REPLACEMENT CHARACTER.
constexpr std::string_view replacement = "\xef\xbf\xbd";

}  // namespace

Utf8Text::Utf8Text(common::Cp932Decoder& decoder) {
  std::string utf8;
  const auto entry_of = [&](std::string_view character) {
    utf8.clear();
    Entry entry{};
    if (!decoder.decode(character, utf8) || utf8.empty() || utf8.size() > 3) utf8 = replacement;
    std::memcpy(entry.bytes, utf8.data(), utf8.size());
    entry.length = static_cast<unsigned char>(utf8.size());
    return entry;
  };
  Entry none{};
  std::memcpy(none.bytes, replacement.data(), replacement.size());
  none.length = static_cast<unsigned char>(replacement.size());
  // Row 0 is the row of the bytes that are no lead byte.
  unsigned leads = 1;
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool character =
        b < 0x80 || common::sjis::is_half_width_kana(static_cast<unsigned char>(b));
    single_[b] = character ? entry_of(std::string_view(&c, 1)) : none;
    lead_index_[b] = common::sjis::is_lead_byte(static_cast<unsigned char>(b))
                         ? static_cast<unsigned char>(leads++)
                         : 0;
  }
  double_.reset(new Entry[leads * 256]());
  for (unsigned b = 0; b < 256; ++b) {
    if (lead_index_[b] == 0) continue;
    for (unsigned t = 0; t < 256; ++t) {
      if (!common::sjis::is_trail_byte(static_cast<unsigned char>(t))) continue;
      const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
      double_[lead_index_[b] * 256 + t] = entry_of(std::string_view(pair, 2));
    }
  }
}

namespace {

// The bytes of `text` from `in` on to its first CR or its end, converted at `out` by `entries`:
// ASCII is copied eight bytes at a time while none of them has its high bit set or is a CR. A
// pair is looked up in its lead byte's row, where a second byte that is no trail byte has an
// entry of no bytes, as has every entry of the row that bytes which are no lead byte point to;
// then the byte goes alone.
template <bool StopAtCr, typename Entry>
const unsigned char* convert(const unsigned char* in, const unsigned char* end, char*& out,
                             const Entry* single, const unsigned char* lead_index,
                             const Entry* pairs) {
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t crs = 0x0d0d0d0d0d0d0d0du;
  while (in != end) {
    const unsigned char b = *in;
    if (b < 0x80) {
      while (end - in >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        const std::uint64_t cr = StopAtCr ? ((word ^ crs) - ones) & ~(word ^ crs) & high_bits : 0;
        if (((word & high_bits) | cr) != 0) break;
        std::memcpy(out, in, 8);
        in += 8;
        out += 8;
      }
      while (in != end && *in < 0x80) {
        if (StopAtCr && *in == '\r') return in;
        *out++ = static_cast<char>(*in++);
      }
      continue;
    }
    if (end - in >= 2) {
      const Entry& pair = pairs[lead_index[b] * 256u + in[1]];
      if (pair.length != 0) {
        std::memcpy(out, &pair, 4);
        out += pair.length;
        in += 2;
        continue;
      }
    }
    const Entry& alone = single[b];
    std::memcpy(out, &alone, 4);
    out += alone.length;
    ++in;
  }
  return in;
}

}  // namespace

std::size_t Utf8Text::put(std::string_view text, char* to) const {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  char* out = to;
  convert<false>(in, in + text.size(), out, single_.data(), lead_index_.data(), double_.get());
  return static_cast<std::size_t>(out - to);
}

Utf8Text::Put Utf8Text::put_to_cr(std::string_view text, char* to) const {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  char* out = to;
  const unsigned char* const stop =
      convert<true>(in, in + text.size(), out, single_.data(), lead_index_.data(), double_.get());
  return {static_cast<std::size_t>(stop - in), static_cast<std::size_t>(out - to)};
}

void Utf8Text::append(std::string_view text, std::string& out) const {
  const std::size_t start = out.size();
  out.resize(start + text.size() * max_growth + 1);
  out.resize(start + put(text, out.data() + start));
}

}  // namespace morlex
