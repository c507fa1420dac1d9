#include "common/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

// Memory that no one can answer for ends the program with the message and status 1, not an
// abort; the message is made from memory, as a console text is.
TEST(OutOfMemoryEndDeathTest, ShowsTheMessageAndEndsWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer answers a failed new itself, without the handler";
#endif
  EXPECT_EXIT(
      {
        const common::OutOfMemoryEnd last_resort(
            [](void*) {
              const std::string text = std::string("    Sorry. ") + "Out of Memory.\n";
              std::fputs(text.c_str(), stderr);
            },
            nullptr);
        std::string too_large;
        too_large.reserve(too_large.max_size() / 2);
      },
      testing::ExitedWithCode(1), "Sorry. Out of Memory.");
}

// One made while another lives answers while it lives; once it ends, the one before it answers
// again with its own message (a program's main has one before its console exists).
TEST(OutOfMemoryEndDeathTest, TheOneBeforeAnswersAgainOnceTheNewerEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer answers a failed new itself, without the handler";
#endif
  EXPECT_EXIT(
      {
        const common::OutOfMemoryEnd outer([](void*) { std::fputs("outer\n", stderr); }, nullptr);
        {
          const common::OutOfMemoryEnd inner([](void*) { std::fputs("inner\n", stderr); }, nullptr);
        }
        std::string too_large;
        too_large.reserve(too_large.max_size() / 2);
      },
      testing::ExitedWithCode(1), "^outer\n$");
}

// Once it has ended, memory that runs out is the caller's again.
TEST(OutOfMemoryEnd, TheHandlerBeforeComesBack) {
  const std::new_handler before = std::get_new_handler();
  {
    const common::OutOfMemoryEnd last_resort([](void*) {}, nullptr);
  }
  EXPECT_EQ(std::get_new_handler(), before);
}

}  // namespace
