// Runs the built quentar in temporary directories and compares standard output, standard
// error, the command script file and the exit status byte for byte. Both streams are pipes here,
// so they hold the texts without bells and colours (tests/e2e/console_e2e_test.cc has the
// terminal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace {

const std::string quentar = QUENTAR_PATH;

const std::string banner = " <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>\n";
// On standard error; the Windows programs keep the usage line that names QUENTAR.EXE.
std::string usage() {
  return "\n" + banner +
         (test::windows_programs() ? "\n      usage: QUENTAR.EXE [infile] [outfile]\n"
                                   : "\n      usage: quentar [-v] infile outfile\n");
}
// On standard output, "Ok!!" ending its line.
const std::string converting = "\n" + banner + "\n\tNow Converting...";
const std::string ok = "Ok!!\n";

// On standard error. A message after "Now Converting..." finds that line ended first.
std::string fatal(const std::string& message) { return "    " + message + "\n"; }

const std::string settings = "; name\tboard\r\nPOST\t02\r\nRE?\t05\tremark\r\n";
const std::string earlier = "earlier script\r\n";

// A directory with the settings file, a new post and a reply.
struct Member {
  Member() {
    test::write_file(dir.file("QUENTAR.CFG"), settings);
    test::write_file(dir.file("POST1.TXT"), "hello\r\nbody\r\n");
    test::write_file(dir.file("RE12.TXT"), "Re:00034 hello\r\nthanks\r\n");
  }
  test::RunResult run(const std::vector<std::string>& args) const {
    return test::run_program(quentar, args, dir.path());
  }
  test::TempDir dir;
};

const std::string post_script = "ew02;hello;y\r\nbody\r\n//\r\ns\r\n";
const std::string reply_script = "er05;00034;y\r\nthanks\r\n//\r\ns\r\n";

TEST(QuentarCommandLine, AnythingButTwoPathsGivesTheUsageText) {
  Member m;
  // A switch where a path belongs is not taken for a file name either.
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"POST1.TXT"},
                                                       {"POST1.TXT", "OUT.TXT", "extra"},
                                                       {"POST1.TXT", "-c"},
                                                       {"-C", "OUT.TXT"},
                                                       {"POST1.TXT", "-v"},
                                                       {"-v", "POST1.TXT"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() == 2 ? args[0] + " " + args[1] : std::to_string(args.size()));
    const auto result = m.run(args);
    EXPECT_BYTES("", result.out);
    EXPECT_BYTES(usage(), result.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(m.dir.file("OUT.TXT")));
    EXPECT_FALSE(test::file_exists(m.dir.file("-c")));
    EXPECT_FALSE(test::file_exists(m.dir.file("-v")));
  }
}

TEST(QuentarRun, TwoRunsAppendTheirScriptsInOrder) {
  Member m;
  test::write_file(m.dir.file("OUT.TXT"), earlier);
  auto result = m.run({"POST1.TXT", "OUT.TXT"});
  EXPECT_BYTES(converting + ok, result.out);
  EXPECT_BYTES("", result.err);
  EXPECT_EQ(result.status, 0);
  result = m.run({test::program_path(m.dir.file("RE12.TXT")), "OUT.TXT"});
  EXPECT_BYTES(converting + ok, result.out);
  EXPECT_EQ(result.status, 0);
  EXPECT_BYTES(earlier + post_script + reply_script, test::read_file(m.dir.file("OUT.TXT")));
}

TEST(QuentarRun, LowerCaseSettingsFileIsFoundToo) {
  Member m;
  ASSERT_EQ(::rename(m.dir.file("QUENTAR.CFG").c_str(), m.dir.file("quentar.cfg").c_str()), 0);
  const auto result = m.run({"POST1.TXT", "OUT.TXT"});
  EXPECT_BYTES(converting + ok, result.out);
  EXPECT_BYTES(post_script, test::read_file(m.dir.file("OUT.TXT")));
}

TEST(QuentarFiles, ReplyFileThatCannotBeOpened) {
  Member m;
  ::mkdir(m.dir.file("folder").c_str(), 0755);
  // The reply file's message wins when the output cannot be opened either.
  const std::vector<std::vector<std::string>> cases = {
      {"missing.txt", "OUT.TXT", "No such file or directory"},
      {"folder", "OUT.TXT", "Is a directory"},
      {"missing.txt", "nowhere/OUT.TXT", "No such file or directory"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto result = m.run({args[0], args[1]});
    EXPECT_BYTES("", result.out);
    EXPECT_BYTES(fatal("Cannot open file !") + test::reason("quentar", args[0], args[2]),
                 test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(m.dir.file("OUT.TXT")));
  }
}

TEST(QuentarFiles, OutputInAMissingDirectoryOrADirectoryGivesTheUsageText) {
  Member m;
  ::mkdir(m.dir.file("folder").c_str(), 0755);
  const std::pair<std::string, std::string> rows[] = {
      {"nowhere/OUT.TXT", "No such file or directory"}, {"folder", "Is a directory"}};
  for (const auto& [out, why] : rows) {
    SCOPED_TRACE(out);
    const auto result = m.run({"POST1.TXT", out});
    EXPECT_BYTES(usage() + test::reason("quentar", out, why), test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, 1);
  }
}

// An output that is a file the run reads, by its name or by another link to it, is refused
// with the usage text and the reason; neither file changes.
TEST(QuentarFiles, OutputThatIsTheReplyFileOrTheSettingsFileIsRefused) {
  Member m;
  ASSERT_EQ(::link(m.dir.file("POST1.TXT").c_str(), m.dir.file("ALIAS.TXT").c_str()), 0);
  ASSERT_EQ(::link(m.dir.file("QUENTAR.CFG").c_str(), m.dir.file("CFG.TXT").c_str()), 0);
  const std::pair<std::string, std::string> rows[] = {
      {"POST1.TXT", "The same file as the reply file"},
      {"ALIAS.TXT", "The same file as the reply file"},
      {"QUENTAR.CFG", "The same file as the settings file"},
      {"CFG.TXT", "The same file as the settings file"},
  };
  for (const auto& [out, why] : rows) {
    SCOPED_TRACE(out);
    const auto result = m.run({"POST1.TXT", out});
    EXPECT_BYTES(usage() + test::reason("quentar", out, why), test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::read_file(m.dir.file("POST1.TXT")), "hello\r\nbody\r\n");
    EXPECT_EQ(test::read_file(m.dir.file("QUENTAR.CFG")), settings);
  }
}

// A missing script file is made only at the first write, after the reply file has been read:
// a link that another program puts in its place meanwhile, here while quentar waits for its
// reply from a named pipe, is seen as what it is. Appending to the settings file would add to
// its entries, and appending to the pipe would be read back as reply.
TEST(QuentarFiles, OutputLinkedToAnInputWhileTheReplyIsReadIsRefused) {
  if (test::windows_programs()) GTEST_SKIP() << "no named pipe for the Windows programs";
  const std::pair<std::string, std::string> rows[] = {
      {"QUENTAR.CFG", "The same file as the settings file"},
      {"POST1.TXT", "The same file as the reply file"},
  };
  for (const auto& [target, why] : rows) {
    SCOPED_TRACE(target);
    Member m;
    ::unlink(m.dir.file("POST1.TXT").c_str());
    ASSERT_EQ(::mkfifo(m.dir.file("POST1.TXT").c_str(), 0600), 0);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    test::StartOptions options;
    options.stderr_fd = err[1];
    const int pid = test::start_program(quentar, {"POST1.TXT", "OUT.TXT"}, m.dir.path(), options);
    ::close(err[1]);
    // Opened once quentar has opened it for reading; quentar then opens its output, finds it
    // missing, loads the settings and waits for the reply's bytes.
    const int reply = ::open(m.dir.file("POST1.TXT").c_str(), O_WRONLY);
    ASSERT_GE(reply, 0);
    ::usleep(300 * 1000);
    ASSERT_EQ(::symlink(target.c_str(), m.dir.file("OUT.TXT").c_str()), 0);
    const std::string bytes = "hello\r\nbody\r\n";
    ASSERT_EQ(::write(reply, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(reply);
    const test::Ending ending = test::wait_program(pid);
    std::string shown;
    test::read_until(err[0], shown, "\n\n", 5);
    ::close(err[0]);
    EXPECT_EQ(ending.status, 1);
    EXPECT_BYTES(usage() + test::reason("quentar", "OUT.TXT", why), shown);
    EXPECT_EQ(test::read_file(m.dir.file("QUENTAR.CFG")), settings);
  }
}

TEST(QuentarFiles, MissingSettingsOrUndefinedNameAddsNothing) {
  struct Case {
    const char* name;
    const char* reply_file;
    bool with_settings;
    std::string message;
  };
  const Case cases[] = {
      {"no settings file", "POST1.TXT", false,
       "Cannot open QUENTAR.CFG.\n" +
           test::reason("quentar", "QUENTAR.CFG", "No such file or directory")},
      {"name fits no board", "OTHER1.TXT", true, "Not defined in QUENTAR.CFG.\n"},
      {"name compared as typed", "post1.txt", true, "Not defined in QUENTAR.CFG.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Member m;
    if (!c.with_settings) ::unlink(m.dir.file("QUENTAR.CFG").c_str());
    test::write_file(m.dir.file("OTHER1.TXT"), "hello\r\n");
    test::write_file(m.dir.file("post1.txt"), "hello\r\n");
    // A refused run makes no script file.
    auto result = m.run({c.reply_file, "NEW.TXT"});
    EXPECT_BYTES("", result.out);
    EXPECT_BYTES("    " + c.message, test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(m.dir.file("NEW.TXT")));
  }
}

// A settings file that is there and cannot be opened is named with its own reason, whichever of
// the two names it has; the other name, missing, is not the cause.
TEST(QuentarFiles, SettingsFileThatCannotBeOpenedIsNamed) {
  if (test::windows_programs()) GTEST_SKIP() << "both names are one file on Windows";
  for (const std::string name : {"QUENTAR.CFG", "quentar.cfg"}) {
    SCOPED_TRACE(name);
    Member m;
    ::unlink(m.dir.file("QUENTAR.CFG").c_str());
    ASSERT_EQ(::mkdir(m.dir.file(name).c_str(), 0755), 0);
    const auto result = m.run({"POST1.TXT", "NEW.TXT"});
    EXPECT_BYTES(
        fatal("Cannot open QUENTAR.CFG.") + test::reason("quentar", name, "Is a directory"),
        result.err);
    EXPECT_EQ(result.status, 1);
  }
}

TEST(QuentarFiles, RefusedReplyFileLeavesTheOutputAsItWas) {
  struct Case {
    const char* name;
    std::string reply_file;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "Empty file !"},
      {"no reply number", "Re: hello\r\n", "Bad reply number in the title."},
      {"a line //", "hello\r\nquoted:\r\n//\r\nmore\r\n",
       "Line 3 is \"//\" and would end the message."},
      {"; in the title", "hello (^^;\r\n", "The title holds \";\" and would split the command."},
      {"; in a mail's line 1", "12;3\r\n", "Line 1 holds \";\" and would split the command."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Member m;
    test::write_file(m.dir.file("POST1.TXT"), c.reply_file);
    test::write_file(m.dir.file("OUT.TXT"), earlier);
    const auto result = m.run({"POST1.TXT", "OUT.TXT"});
    EXPECT_BYTES(converting + "\n", result.out);
    EXPECT_BYTES(fatal(c.message), result.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::read_file(m.dir.file("OUT.TXT")), earlier);
    // Refused by its reply file, a run makes no missing script file either.
    EXPECT_EQ(m.run({"POST1.TXT", "NEW.TXT"}).status, 1);
    EXPECT_FALSE(test::file_exists(m.dir.file("NEW.TXT")));
  }
}

// The reply file, then the settings file (a link to it) cannot be read: the kernel refuses
// to read a namespace file (EINVAL), and the reason line names the file.
TEST(QuentarFiles, ReadErrorIsFatalNotTheEnd) {
  Member m;
  const std::string unreadable = test::unreadable_file();
  test::write_file(m.dir.file("OUT.TXT"), earlier);
  test::write_file(m.dir.file("QUENTAR.CFG"), "mnt\t01\r\nPOST\t02\r\n");
  auto result = m.run({unreadable, "OUT.TXT"});
  EXPECT_BYTES(converting + "\n", result.out);
  EXPECT_BYTES(
      fatal("Cannot read file !") + test::reason("quentar", unreadable, "Invalid argument"),
      test::reasons_hidden(result.err));
  EXPECT_EQ(result.status, 1);

  ::unlink(m.dir.file("QUENTAR.CFG").c_str());
  ASSERT_EQ(::symlink("/proc/self/ns/mnt", m.dir.file("QUENTAR.CFG").c_str()), 0);
  result = m.run({"POST1.TXT", "OUT.TXT"});
  EXPECT_BYTES("", result.out);
  EXPECT_BYTES(
      fatal("Cannot read file !") + test::reason("quentar", "QUENTAR.CFG", "Invalid argument"),
      test::reasons_hidden(result.err));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test::read_file(m.dir.file("OUT.TXT")), earlier);
}

TEST(QuentarFiles, WriteFailureGives255) {
  Member m;
  const std::string full = test::program_path("/dev/full");
  const auto result = m.run({"POST1.TXT", full});
  EXPECT_BYTES(converting + "\n", result.out);
  EXPECT_BYTES(
      fatal("Cannot write file !") + test::reason("quentar", full, "No space left on device"),
      test::reasons_hidden(result.err));
  EXPECT_EQ(result.status, 255);
}

// The output may grow by 5 bytes only, so the script's write stops part way; the part that
// reached the file is taken back. The file-size limit's signal does not end quentar: its
// write fails.
TEST(QuentarFiles, PartWrittenScriptIsTakenBack) {
  Member m;
  test::write_file(m.dir.file("OUT.TXT"), earlier);
  const auto result =
      test::run_program(quentar, {"POST1.TXT", "OUT.TXT"}, m.dir.path(), "C", earlier.size() + 5);
  EXPECT_BYTES(converting + "\n", result.out);
  EXPECT_BYTES(fatal("Cannot write file !") + test::reason("quentar", "OUT.TXT", "File too large"),
               test::reasons_hidden(result.err));
  EXPECT_EQ(result.status, 255);
  EXPECT_BYTES(earlier, test::read_file(m.dir.file("OUT.TXT")));
}

// A reply file of 5 MB, beyond the size whose script is held whole: 100000 lines of 50 bytes,
// with line `slashes_at` reading "//".
std::string large_reply_file(int slashes_at = 0) {
  std::string reply = "hello\r\n";
  for (int line = 2; line <= 100001; ++line) {
    reply += line == slashes_at ? "//" : std::string(48, static_cast<char>('a' + line % 26));
    reply += "\r\n";
  }
  return reply;
}

// A failure while the script of a large reply file goes out in groups, or a refusal found late
// in it, leaves the output as it was.
TEST(QuentarFiles, LargeReplyFileAppendsAllOrNothing) {
  const std::string reply = large_reply_file();
  const std::string script = "ew02;" + reply.substr(0, 5) + ";y" + reply.substr(5) + "//\r\ns\r\n";
  struct Case {
    const char* name;
    std::string reply_file;
    std::optional<std::uint64_t> room;  // bytes the output may grow by, when limited
    std::string out;
    std::string err;
    int status;
    std::string appended;
  };
  const Case cases[] = {
      {"appended whole", reply, std::nullopt, converting + ok, "", 0, script},
      {"write fails in a later group", reply, 3000000, converting + "\n",
       fatal("Cannot write file !") + test::reason("quentar", "OUT.TXT", "File too large"), 255,
       ""},
      {"// near the end", large_reply_file(99999), std::nullopt, converting + "\n",
       fatal("Line 99999 is \"//\" and would end the message."), 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Member m;
    test::write_file(m.dir.file("POST1.TXT"), c.reply_file);
    test::write_file(m.dir.file("OUT.TXT"), earlier);
    std::optional<std::uint64_t> limit;
    if (c.room) limit = earlier.size() + *c.room;
    const auto result =
        test::run_program(quentar, {"POST1.TXT", "OUT.TXT"}, m.dir.path(), "C", limit);
    EXPECT_BYTES(c.out, result.out);
    EXPECT_BYTES(c.err, test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(test::read_file(m.dir.file("OUT.TXT")) == earlier + c.appended);
    if (c.status == 1) {
      EXPECT_EQ(m.run({"POST1.TXT", "NEW.TXT"}).status, 1);
      EXPECT_FALSE(test::file_exists(m.dir.file("NEW.TXT")));
    }
  }
}

}  // namespace

namespace {

// Address-space limits and the sanitizers' shadow memory do not go together.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// A reply of 64 MB through a pipe, under an address-space limit of 100 MB: it is kept in a
// bounded buffer and a temporary file, not in memory whole, so the script comes out whole
// instead of the run aborting. The script is the reply's lines as they are, after the header
// that its first line makes, and the terminator.
TEST(QuentarLimits, PipedReplyNeedsNoMemoryOfItsSize) {
  if (test::windows_programs() || sanitized) {
    GTEST_SKIP() << "ulimit -v and /dev/stdin are POSIX's; a sanitizer needs more address space";
  }
  Member m;
  test::write_file(m.dir.file("QUENTAR.CFG"), "stdin\t07\r\n");
  const std::size_t lines = 4000000;  // of 16 bytes each
  const auto result = test::run_program(
      "/bin/sh",
      {"-c", "ulimit -v 100000 && yes 'a line of text.' | head -n " + std::to_string(lines) +
                 " | TMPDIR=. " + quentar + " /dev/stdin OUT.TXT"},
      m.dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string script = test::read_file(m.dir.file("OUT.TXT"));
  const std::string line = "a line of text.\r\n";
  const std::string header = "ew07;a line of text.;y\r\n";
  ASSERT_EQ(script.size(), header.size() + (lines - 1) * line.size() + 7);
  EXPECT_EQ(script.substr(0, header.size() + line.size()), header + line);
  EXPECT_EQ(script.substr(script.size() - line.size() - 7), line + "//\r\ns\r\n");
}

// A settings file that never ends (/dev/zero) is read up to its bound, within bounded memory,
// and refused: the run ends by itself, under an address-space limit, and makes no script file.
TEST(QuentarLimits, EndlessSettingsFileIsRefusedAtItsBound) {
  if (test::windows_programs() || sanitized) {
    GTEST_SKIP() << "ulimit -v and /dev/zero are POSIX's; a sanitizer needs more address space";
  }
  Member m;
  ::unlink(m.dir.file("QUENTAR.CFG").c_str());
  ASSERT_EQ(::symlink("/dev/zero", m.dir.file("QUENTAR.CFG").c_str()), 0);
  const auto result = test::run_program(
      "/bin/sh", {"-c", "ulimit -v 100000 && exec " + quentar + " POST1.TXT OUT.TXT"},
      m.dir.path());
  EXPECT_BYTES(fatal("QUENTAR.CFG is too large."), result.err);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(test::file_exists(m.dir.file("OUT.TXT")));
}

}  // namespace
