// SHA-256 (FIPS 180-4), for what must name an item the same way in every run and tell two items
// apart: the Message-ID of a mail message, and the items that -u finds already in the output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morlex {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void add(std::string_view bytes);
  // Adds `field` after its length in one byte, so that fields added one after the other never
  // read as other fields (each field of an item's identity is cut from one line of at most 80
  // bytes; a longer one counts its length modulo 256).
  void add_field(std::string_view field);
  // The digest of what was added; the object is spent.
  Digest finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t in_block_ = 0;
  std::uint64_t total_ = 0;
};

// The first 128 bits of a digest, which are what tell items apart.
struct ItemKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const ItemKey&) const = default;
};
ItemKey item_key(const Sha256::Digest& digest);
inline ItemKey item_key_of(std::string_view bytes) {
  Sha256 sha;
  sha.add(bytes);
  return item_key(sha.finish());
}

}  // namespace morlex
