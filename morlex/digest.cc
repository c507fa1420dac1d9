/*
 * Computes SHA-256 over a message that arrives in pieces of any size. add() gathers bytes in a
 * 64-byte block and hands each full one to compress(), which folds it into the eight state words.
 * finish() sends its padding through add() as well, so the last block takes the same path as the
 * others, then reads the digest from the state. Nothing resets the state, so each message needs an
 * object of its own.
 */
#include "morlex/digest.h"

#include <cstring>

namespace morlex {

namespace {

constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t rotate_right(std::uint32_t x, unsigned n) {
  // `n` must be 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
  // value.
  return (x >> n) | (x << (32 - n));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::add(std::string_view bytes) {
  total_ += bytes.size();
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  while (left != 0) {
    // As much as the block still has room for: with 60 bytes held and 10 given, 4 complete the
    // block and 6 start the next. On return in_block_ is below 64, which finish() relies on.
    const std::size_t n = left < 64 - in_block_ ? left : 64 - in_block_;
    std::memcpy(block_.data() + in_block_, in, n);
    in_block_ += n;
    in += n;
    left -= n;
    if (in_block_ == 64) {
      compress(block_.data());
      in_block_ = 0;
    }
  }
}

void Sha256::add_field(std::string_view field) {
  const char length = static_cast<char>(field.size() & 0xff);
  // Fields "ab", "c" go in as 2 a b 1 c, but "a", "bc" as 1 a 2 b c. A field of 300 bytes gets the
  // length byte 44.
  add(std::string_view(&length, 1));
  add(field);
}

// The message, a one bit, zeros up to 8 bytes short of a block's end, and the message's length
// in bits in those 8 bytes, big-endian.
Sha256::Digest Sha256::finish() {
  // Taken before the padding, because add() counts those bytes in total_ too.
  const std::uint64_t bits = total_ * 8;
  constexpr char padding[64] = {static_cast<char>(0x80)};
  // Holding 3 bytes, 53 of padding reach 56; holding 60, there is no room for the length, so 60 of
  // padding run on to byte 56 of the next block. The count stays within 1 to 64.
  add(std::string_view(padding, in_block_ < 56 ? 56 - in_block_ : 120 - in_block_));
  char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
  add(std::string_view(length, 8));
  Digest digest;
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k) {
      digest[4 * i + k] = static_cast<std::uint8_t>((state_[i] >> (24 - 8 * k)) & 0xff);
    }
  }
  return digest;
}

void Sha256::compress(const std::uint8_t* block) {
  std::uint32_t w[64];
  for (std::size_t i = 0; i < 16; ++i) {
    // Widened before shifting: a byte of 0x80 or more, promoted to int, would reach the sign bit.
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 3]);
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + round_constants[i] + w[i];
    const std::uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // Moved from h backwards, so each word is copied before it is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

ItemKey item_key(const Sha256::Digest& digest) {
  ItemKey key;
  for (std::size_t i = 0; i < 8; ++i) {
    // Big-endian: digest[0] ends as the top byte of `high`, digest[8] as that of `low`.
    key.high = key.high << 8 | digest[i];
    key.low = key.low << 8 | digest[8 + i];
  }
  return key;
}

}  // namespace morlex
