#include "morlex/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hex(const morlex::Sha256::Digest& digest) {
  constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (const std::uint8_t b : digest) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The examples of FIPS 180-2 (appendix B) and the empty message: one block, two blocks, and the
// padding that needs a block of its own.
TEST(Sha256, DigestsOfTheStandardsExamples) {
  struct Row {
    std::string message;
    std::string digest;
  };
  const Row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message.substr(0, 20));
    morlex::Sha256 whole;
    whole.add(row.message);
    EXPECT_EQ(hex(whole.finish()), row.digest);
    // The same bytes added in uneven pieces.
    morlex::Sha256 pieces;
    for (std::size_t at = 0; at < row.message.size(); at += 63) {
      pieces.add(std::string_view(row.message).substr(at, 63));
    }
    EXPECT_EQ(hex(pieces.finish()), row.digest);
  }
}

// Fields that run together the same way still make other keys.
TEST(Sha256, FieldsAreNotReadAsOtherFields) {
  const auto key = [](std::string_view a, std::string_view b) {
    morlex::Sha256 sha;
    sha.add_field(a);
    sha.add_field(b);
    return morlex::item_key(sha.finish());
  };
  EXPECT_FALSE(key("ab", "c") == key("a", "bc"));
  EXPECT_FALSE(key("", "abc") == key("abc", ""));
  EXPECT_TRUE(key("ab", "c") == key("ab", "c"));
}

}  // namespace
