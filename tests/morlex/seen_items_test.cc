#include "morlex/seen_items.h"

#include <gtest/gtest.h>

#include <string>

#include "common/byte_io.h"
#include "morlex/conversion.h"
#include "morlex/mailbox.h"
#include "morlex/texts.h"
#include "tests/fakes.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

TEST(SeenItems, HoldsEveryKeyOnceAsItGrows) {
  morlex::SeenItems seen;
  for (std::uint64_t k = 1; k <= 5000; ++k) {
    EXPECT_TRUE(seen.insert({k * 0x9e3779b97f4a7c15u, k}));
  }
  EXPECT_EQ(seen.size(), 5000u);
  for (std::uint64_t k = 1; k <= 5000; ++k) {
    EXPECT_TRUE(seen.contains({k * 0x9e3779b97f4a7c15u, k}));
    EXPECT_FALSE(seen.insert({k * 0x9e3779b97f4a7c15u, k}));
  }
  EXPECT_FALSE(seen.contains({1, 5001}));
  // The key that marks an empty slot is a key like any other.
  EXPECT_FALSE(seen.contains({0, 0}));
  EXPECT_TRUE(seen.insert({0, 0}));
  EXPECT_TRUE(seen.contains({0, 0}));
}

// What a conversion wrote, read back, names every one of its items, so that converting the same
// capture log again writes none of them.
TEST(SeenItems, PcvanLogReadBackHoldsEveryItemItWrote) {
  const std::string capture_log = test::read_file(EXAMPLES_DIR "/capture.log");
  const test::Written first = test::write_items(morlex::pcvan_items(), capture_log);
  EXPECT_EQ(first.count, 9);
  EXPECT_EQ(first.left_out, 0);
  morlex::SeenItems seen;
  common::MemorySource written(first.output);
  EXPECT_TRUE(morlex::read_pcvan_items(written, seen));
  EXPECT_EQ(seen.size(), 9u);
  morlex::UnseenPcvanItems unseen(seen);
  const test::Written again = test::write_items(unseen, capture_log);
  EXPECT_EQ(again.count, 0);
  EXPECT_EQ(again.left_out, 9);
  EXPECT_EQ(again.output, "");
}

// The Message-ID of each message, also folded or in other letter cases; a line of a body that
// looks like one is no field.
TEST(SeenItems, MessageIdsOfAnMbox) {
  const std::string mbox =
      "From a@x.invalid Thu Jan  1 00:00:00 1970\n"
      "Subject: one\n"
      "Message-ID:\n"
      " <one@x.invalid>\n"
      "\n"
      "Message-ID: <body@x.invalid>\n"
      ">From here\n"
      "\n"
      "From b@x.invalid Thu Jan  1 00:00:00 1970\n"
      "message-id: <two@x.invalid>\n"
      "\n"
      "text\n";
  morlex::SeenItems seen;
  common::MemorySource source(mbox);
  EXPECT_TRUE(morlex::read_mbox_ids(source, seen));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen.contains(morlex::message_id_key("<one@x.invalid>")));
  EXPECT_TRUE(seen.contains(morlex::message_id_key("<two@x.invalid>")));
  EXPECT_FALSE(seen.contains(morlex::message_id_key("<body@x.invalid>")));
}

// A read error is told from the end.
TEST(SeenItems, ReadErrorIsNoEnd) {
  const std::string bytes(100, 'x');
  test::FailingSource source(bytes, 50);
  morlex::SeenItems seen;
  EXPECT_FALSE(morlex::read_pcvan_items(source, seen));
}

}  // namespace
