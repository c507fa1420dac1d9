// Runs the built morlex in temporary directories and compares standard output, the PC-VAN log
// and the exit status byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/test_util.h"

namespace {

using test::esc_clear;
using test::esc_cyan_bg;
using test::esc_red;
using test::esc_reset;
using test::esc_row1;
using test::esc_row3;
using test::esc_yellow;
using test::esc_yellow_bg;

const std::string morlex = MORLEX_PATH;

std::string screen() {
  return std::string(esc_clear) + std::string(esc_row1) + std::string(esc_cyan_bg) +
         std::string(15, ' ') + std::string(esc_yellow_bg) + "      ZEMRA to PC-VAN  ver.1.80 by Talvenor      " +
         std::string(esc_cyan_bg) + std::string(16, ' ') + std::string(esc_reset) +
         std::string(esc_row3);
}

const std::string usage = "\a    usage: MORLEX.EXE [-c|C] [infile] [outfile]\n";

std::string fatal(const std::string& message) {
  return "\a" + std::string(esc_red) + "    " + message + std::string(esc_reset) + "\n";
}

// " を PC-VAN 形式に変換中" and " 件を変換しました" in code page 932 and in UTF-8.
const std::string converting_sjis =
    " \x82\xf0 PC-VAN \x8c\x60\x8e\xae\x82\xc9\x95\xcf\x8a\xb7\x92\x86";
const std::string converted_sjis = " \x8c\x8f\x82\xf0\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
const std::string converting_utf8 = " を PC-VAN 形式に変換中";
const std::string converted_utf8 = " 件を変換しました";

std::string success(const std::string& infile, const std::string& dots, int count,
                    bool utf8 = false) {
  return screen() + std::string(esc_yellow) + "    " + infile +
         (utf8 ? converting_utf8 : converting_sjis) + dots + "Ok\n\a\n    " +
         std::to_string(count) + (utf8 ? converted_utf8 : converted_sjis) +
         std::string(esc_reset) + "\n";
}

TEST(MorlexCommandLine, UsageTextForMissingOrBadArguments) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"in.log"},
      {"-x", "in.log", "out.log"},
      {"-", "in.log", "out.log"},
      {"/x", "in.log", "out.log"},
      {"-c", "in.log"},
      {"/C"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0] + " ...");
    const auto result = test::run_program(morlex, args, dir.path());
    EXPECT_BYTES(screen() + usage, result.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(dir.file("out.log")));
  }
}

TEST(MorlexCommandLine, SwitchFormsAllConvert) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "hello\r\n");
  for (const std::string sw : {"-c", "-C", "/c", "/C", "-cx"}) {
    SCOPED_TRACE(sw);
    const auto result = test::run_program(morlex, {sw, "in.log", "out.log", "ignored"}, dir.path());
    EXPECT_BYTES(success("in.log", "", 0), result.out);
    EXPECT_EQ(result.status, 0);
  }
}

TEST(MorlexCommandLine, AbsolutePathIsACaptureLogNotASwitch) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "hello\r\n");
  std::string in = dir.file("in.log");
  std::string out = dir.file("out.log");
  if (test::windows_programs()) {
    // Wine shows the root of the Unix file system as drive Z:.
    for (auto* path : {&in, &out}) {
      std::replace(path->begin(), path->end(), '/', '\\');
      path->insert(0, "Z:");
    }
  }
  const auto result = test::run_program(morlex, {in, out}, dir.path());
  EXPECT_BYTES(success(in, "", 0), result.out);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(test::file_exists(dir.file("out.log")));
}

// Where "/" separates directories, "/cx" is a path (here a missing capture log); on Windows it
// is the switch, as "-cx" is everywhere.
TEST(MorlexCommandLine, LongSlashArgumentFollowsTheSystem) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "hello\r\n");
  const auto result = test::run_program(morlex, {"/cx", "in.log", "out.log"}, dir.path());
  if (test::windows_programs()) {
    EXPECT_BYTES(success("in.log", "", 0), result.out);
    EXPECT_EQ(result.status, 0);
  } else {
    EXPECT_BYTES(screen() + fatal("Cannot open file !"), result.out);
    EXPECT_EQ(result.status, 1);
  }
}

TEST(MorlexCommandLine, LongPathsAreUsedWhole) {
  test::TempDir dir;
  const std::string name(120, 'n');
  test::write_file(dir.file(name), "");
  const auto result = test::run_program(morlex, {name, name + ".out"}, dir.path());
  EXPECT_BYTES(success(name, "", 0), result.out);
  EXPECT_TRUE(test::file_exists(dir.file(name + ".out")));
}

TEST(MorlexFiles, MissingOrDirectoryCaptureLogCannotBeOpened) {
  test::TempDir dir;
  ::mkdir(dir.file("folder").c_str(), 0755);
  for (const std::string in : {"missing.log", "folder"}) {
    SCOPED_TRACE(in);
    const auto result = test::run_program(morlex, {in, "out.log"}, dir.path());
    EXPECT_BYTES(screen() + fatal("Cannot open file !"), result.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(dir.file("out.log")));
  }
}

TEST(MorlexFiles, PcvanLogInAMissingDirectoryGivesTheUsageText) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "x\r\n");
  const auto result = test::run_program(morlex, {"in.log", "nowhere/out.log"}, dir.path());
  EXPECT_BYTES(screen() + usage, result.out);
  EXPECT_EQ(result.status, 1);
}

TEST(MorlexFiles, PcvanLogThatIsTheCaptureLogIsRefused) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "Message #1 from: A B\r\n");
  ASSERT_EQ(::link(dir.file("in.log").c_str(), dir.file("alias.log").c_str()), 0);
  for (const std::string out : {"in.log", "alias.log"}) {
    SCOPED_TRACE(out);
    const auto result = test::run_program(morlex, {"in.log", out}, dir.path());
    EXPECT_BYTES(screen() + usage, result.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::read_file(dir.file("in.log")), "Message #1 from: A B\r\n");
  }
}

TEST(MorlexFiles, EmptyCaptureLogLeavesThePcvanLogAsItWas) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "");
  test::write_file(dir.file("out.log"), "earlier items\r\n");
  auto result = test::run_program(morlex, {"in.log", "out.log"}, dir.path());
  EXPECT_BYTES(success("in.log", "", 0), result.out);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(test::read_file(dir.file("out.log")), "earlier items\r\n");

  result = test::run_program(morlex, {"in.log", "new.log"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(test::file_exists(dir.file("new.log")));
  EXPECT_EQ(test::read_file(dir.file("new.log")), "");
}

TEST(MorlexConsole, JapaneseTextsFollowTheLocale) {
  if (test::windows_programs()) {
    GTEST_SKIP() << "on Windows the console's output code page decides, not the locale, and "
                    "standard output here is a pipe with no console";
  }
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "");
  const auto result = test::run_program(morlex, {"in.log", "out.log"}, dir.path(), "C.UTF-8");
  EXPECT_BYTES(success("in.log", "", 0, true), result.out);
}

}  // namespace
