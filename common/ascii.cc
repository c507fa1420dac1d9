/*
 * Matches prefixes and whole texts with one byte-by-byte loop.
 */
#include "common/ascii.h"

namespace common::ascii {

bool starts_with_either_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    // Only `text` is lowered, so a capital in `lower_prefix` never matches.
    if (lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

bool equals_either_case(std::string_view text, std::string_view lower_text) {
  // With sizes equal, a matching prefix is the whole text.
  return text.size() == lower_text.size() && starts_with_either_case(text, lower_text);
}

}  // namespace common::ascii
