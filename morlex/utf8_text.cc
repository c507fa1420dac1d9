#include "morlex/utf8_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/fast/byte_scan.h"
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
    // NUL is a character of code page 932, but RFC 2045 allows it nowhere in an 8bit body (nor
    // would a mail client show it in a field): it becomes U+FFFD too.
    const bool character =
        (b != 0 && b < 0x80) || common::sjis::is_half_width_kana(static_cast<unsigned char>(b));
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

// The bytes of `text` from `in` on to its first CR (StopAtCr) or its end, converted at `out`.
// ASCII goes eight bytes at a time while none of them is a NUL, from 0x80 up, or a CR: the
// words are copied whole, and the first such byte ends the run. A byte from 0x80 up begins a
// pair, looked up in its lead byte's row, where a second byte that is no trail byte has an
// entry of no bytes, as has every entry of the row that bytes which are no lead byte point to;
// then the byte goes alone. Pairs follow one another in a loop of their own, as Japanese text
// runs on in them.
template <bool StopAtCr, typename Entry>
const unsigned char* convert(const unsigned char* in, const unsigned char* end, char*& out,
                             const Entry* single, const unsigned char* lead_index,
                             const Entry* pairs) {
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  constexpr std::uint64_t low_bits = 0x7f7f7f7f7f7f7f7fu;
  constexpr std::uint64_t crs = 0x0d0d0d0d0d0d0d0du;
  // The high bit of each byte of `word` that is zero, exactly: no carry crosses a byte.
  const auto zero_bytes = [](std::uint64_t word) {
    return ~(((word & low_bits) + low_bits) | word | low_bits);
  };
  const auto put_entry = [&out](const Entry& entry) {
    std::memcpy(out, &entry, 4);
    out += entry.length;
  };
  while (in != end) {
    if (*in < 0x80) {
      while (end - in >= 8) {
        const std::uint64_t word = common::byte_scan::load_word(reinterpret_cast<const char*>(in));
        const std::uint64_t stops =
            (word & high_bits) | zero_bytes(word) | (StopAtCr ? zero_bytes(word ^ crs) : 0);
        std::memcpy(out, in, 8);
        if (stops == 0) {
          in += 8;
          out += 8;
          continue;
        }
        // The first byte is the lowest of the word (load_word).
        const int bit = std::countr_zero(stops);
        in += bit / 8;
        out += bit / 8;
        break;
      }
      while (in != end && *in < 0x80 && *in != 0 && (!StopAtCr || *in != '\r')) {
        *out++ = static_cast<char>(*in++);
      }
      if (in == end) break;
      if (*in < 0x80) {
        if (StopAtCr && *in == '\r') return in;
        put_entry(single[*in++]);
        continue;
      }
    }
    // A pair can start before the last byte, which can only go alone.
    const unsigned char* const last = end - 1;
    while (in < last && *in >= 0x80) {
      const Entry& pair = pairs[lead_index[in[0]] * 256u + in[1]];
      if (pair.length != 0) {
        put_entry(pair);
        in += 2;
      } else {
        put_entry(single[*in++]);
      }
    }
    if (in == last && *in >= 0x80) put_entry(single[*in++]);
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
