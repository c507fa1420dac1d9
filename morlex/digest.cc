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
  return (x >> n) | (x << (32 - n));
}

// One round, with the eight working variables named by their place in it: the callers pass
// them rotated instead of moving each variable into the next one. `constant_and_word` is the
// round's constant added to its word of the schedule.
inline void round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                  std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                  std::uint32_t constant_and_word) {
  const std::uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
  const std::uint32_t choice = g ^ (e & (f ^ g));
  const std::uint32_t t1 = h + constant_and_word + choice + s1;
  const std::uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
  const std::uint32_t majority = (a & b) | (c & (a | b));
  d += t1;
  h = t1 + s0 + majority;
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
  block_[in_block_++] = static_cast<std::uint8_t>(field.size() & 0xff);
  ++total_;
  if (in_block_ == 64) {
    compress(block_.data());
    in_block_ = 0;
  }
  add(field);
}

// The message, a one bit, zeros up to 8 bytes short of a block's end, and the message's length
// in bits in those 8 bytes, big-endian: put in the block as it stands, with a block of its own
// after it when the length has no room left there.
Sha256::Digest Sha256::finish() {
  const std::uint64_t bits = total_ * 8;
  block_[in_block_++] = 0x80;
  if (in_block_ > 56) {
    std::memset(block_.data() + in_block_, 0, 64 - in_block_);
    compress(block_.data());
    in_block_ = 0;
  }
  std::memset(block_.data() + in_block_, 0, 56 - in_block_);
  for (std::size_t i = 0; i < 8; ++i) {
    block_[56 + i] = static_cast<std::uint8_t>((bits >> (56 - 8 * i)) & 0xff);
  }
  compress(block_.data());
  Digest digest;
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k) {
      digest[4 * i + k] = static_cast<std::uint8_t>((state_[i] >> (24 - 8 * k)) & 0xff);
    }
  }
  return digest;
}

void Sha256::compress(const std::uint8_t* block) {
  std::uint32_t w[16];
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 3]);
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  // The words of the schedule from the seventeenth on each take the place of the word sixteen
  // before it, which no later word needs.
  const auto word = [&w](std::size_t i) {
    if (i >= 16) {
      const std::uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
      const std::uint32_t s0 = rotate_right(w15, 7) ^ rotate_right(w15, 18) ^ (w15 >> 3);
      const std::uint32_t s1 = rotate_right(w2, 17) ^ rotate_right(w2, 19) ^ (w2 >> 10);
      w[i & 15] += s0 + w[(i - 7) & 15] + s1;
    }
    return round_constants[i] + w[i & 15];
  };
  // Eight rounds a step, after which every variable is back in its place.
  for (std::size_t i = 0; i < 64; i += 8) {
    round(a, b, c, d, e, f, g, h, word(i));
    round(h, a, b, c, d, e, f, g, word(i + 1));
    round(g, h, a, b, c, d, e, f, word(i + 2));
    round(f, g, h, a, b, c, d, e, word(i + 3));
    round(e, f, g, h, a, b, c, d, word(i + 4));
    round(d, e, f, g, h, a, b, c, word(i + 5));
    round(c, d, e, f, g, h, a, b, word(i + 6));
    round(b, c, d, e, f, g, h, a, word(i + 7));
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
    key.high = key.high << 8 | digest[i];
    key.low = key.low << 8 | digest[8 + i];
  }
  return key;
}

}  // namespace morlex
