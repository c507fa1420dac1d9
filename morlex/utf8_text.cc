#include "morlex/utf8_text.h"

#include <cstdint>
#include <cstring>

#include "common/sjis.h"

namespace morlex {

namespace {

// U+FFFD REPLACEMENT CHARACTER.
constexpr std::string_view replacement = "\xef\xbf\xbd";
constexpr unsigned char no_lead = 0xff;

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
  unsigned leads = 0;
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool character =
        b < 0x80 || common::sjis::is_half_width_kana(static_cast<unsigned char>(b));
    single_[b] = character ? entry_of(std::string_view(&c, 1)) : none;
    lead_index_[b] = common::sjis::is_lead_byte(static_cast<unsigned char>(b))
                         ? static_cast<unsigned char>(leads++)
                         : no_lead;
  }
  double_.reset(new Entry[leads * 256]);
  for (unsigned b = 0; b < 256; ++b) {
    if (lead_index_[b] == no_lead) continue;
    for (unsigned t = 0; t < 256; ++t) {
      if (!common::sjis::is_trail_byte(static_cast<unsigned char>(t))) continue;
      const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
      double_[lead_index_[b] * 256 + t] = entry_of(std::string_view(pair, 2));
    }
  }
}

// ASCII, most of many a line, is copied eight bytes at a time while none of them has its high
// bit set.
std::size_t Utf8Text::put(std::string_view text, char* to) const {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = in + text.size();
  char* out = to;
  while (in != end) {
    if (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      if ((word & 0x8080808080808080u) == 0) {
        std::memcpy(out, in, 8);
        in += 8;
        out += 8;
        continue;
      }
    }
    const unsigned char b = *in;
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      ++in;
      continue;
    }
    const unsigned char lead = lead_index_[b];
    const Entry* entry;
    if (lead != no_lead && end - in >= 2 && common::sjis::is_trail_byte(in[1])) {
      entry = &double_[lead * 256u + in[1]];
      in += 2;
    } else {
      entry = &single_[b];
      in += 1;
    }
    std::memcpy(out, entry, 4);
    out += entry->length;
  }
  return static_cast<std::size_t>(out - to);
}

void Utf8Text::append(std::string_view text, std::string& out) const {
  const std::size_t start = out.size();
  out.resize(start + text.size() * max_growth + 1);
  out.resize(start + put(text, out.data() + start));
}

}  // namespace morlex
