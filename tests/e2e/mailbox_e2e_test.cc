// morlex -m and -u, run as built, and their mailboxes read by real readers: Python's email
// package (tests/e2e/read_mailbox.py) and mutt, on a pseudo-terminal with a home and a muttrc of
// its own. What the readers show of the example session is worked out by hand from
// examples/capture.log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/morlex_output.h"
#include "tests/test_util.h"

namespace {

const std::string morlex = MORLEX_PATH;
const std::string capture_gen = CAPTURE_GEN_PATH;
const std::string read_mailbox = READ_MAILBOX_PATH;
const std::string python = "/usr/bin/python3";
const std::string mutt = "/usr/bin/mutt";

bool have(const std::string& program) { return ::access(program.c_str(), X_OK) == 0; }

// " 件は既に出力にあるため省きました" in UTF-8, after the count of -u.
const std::string left_out_utf8 = " 件は既に出力にあるため省きました";

using morlex::texts::converting;
using morlex::texts::converting_maildir;
using morlex::texts::converting_mbox;

// What morlex shows for a run of -u that converted `count` items and left out `left_out`,
// written as `form` says.
std::string unique_success(const std::string& infile, int count, int left_out,
                           const common::JapaneseText& form) {
  return test::success(infile, std::string(static_cast<std::size_t>(count), '.'), count, true,
                       form) +
         "    " + std::to_string(left_out) + left_out_utf8 + "\n";
}

// What read_mailbox.py prints for the seven messages of the example session.
std::string example_messages() {
  const std::string rule(60, '=');
  return "From: 山田太郎 <ABC01234@zemra.invalid>\n"
         "To: 雑談ボード:;\n"
         "Subject: 週末の集まりについて\n"
         "Date: Thu, 20 Dec 1990 21:05:30 +0900\n"
         "\n"
         "\n"
         "皆さん、こんばんは。\n"
         "今週末の集まりは駅前の喫茶店で午後二時からです。\n"
         "参加できる方は返事をください。\n"
         "\n"
         "--\n"
         "From: 佐藤花子 <DEF05678@zemra.invalid>\n"
         "To: 雑談ボード:;\n"
         "Subject: Re: 週末の集まりについて\n"
         "Date: Thu, 20 Dec 1990 09:41:02 +0900\n"
         "\n"
         "\n"
         "参加します。お菓子を持っていきます。\n"
         "--\n"
         "From: 鈴木一郎 <GHI09012@zemra.invalid>\n"
         "To: 雑談ボード:;\n"
         "Subject: 集まりの場所について、駅からの道順と目印を詳しく書きます\n"
         "Date: Fri, 21 Dec 1990 07:15:44 +0900\n"
         "\n"
         "店の前に自転車置き場があります。\n"
         "[RET]:\n"
         "雨の日は地下道を通ると濡れずに行けます。\n"
         "--\n"
         "From: 山田太郎 <ABC01234@zemra.invalid>\n"
         "To: 雑談ボード:;\n"
         "Subject: 道順\n"
         "Date: Fri, 21 Dec 1990 08:02:10 +0900\n"
         "\n"
         "\n"
         "駅の北口を出て、右手の商店街をまっすぐ進み、二つ目の信号を左に曲がると、青い看板の喫茶"
         "店が見えます。\n" +
         rule +
         "\n"
         "持ち物は特にありません。\n"
         "--\n"
         "From: 高橋 <JKL03456@zemra.invalid>\n"
         "To: 雑談ボード:;\n"
         "Subject: Re: 道順\n"
         "Date: Fri, 21 Dec 1990 12:00:00 +0900\n"
         "\n"
         "\n"
         "よくわかりました。\n"
         "--\n"
         "From: 佐藤花子 <DEF05678@zemra.invalid>\n"
         "To: 山田太郎 <ABC01234@zemra.invalid>\n"
         "Subject: 土曜日の件\n"
         "Date: Fri, 21 Dec 1990 13:20:05 +0900\n"
         "\n"
         "\n"
         "山田さん\n"
         "地図をありがとうございました。当日は少し早めに行きます。\n"
         "--\n"
         "From: システム管理者 <SYSOP@zemra.invalid>\n"
         "To: 山田太郎 <ABC01234@zemra.invalid>\n"
         "Subject: 年末年始の運営について\n"
         "Date: Fri, 21 Dec 1990 13:25:00 +0900\n"
         "\n"
         "\n"
         "十二月二十九日から一月三日まで、ホストを休止します。\n"
         "--\n";
}

const std::vector<std::string> example_subjects = {
    "週末の集まりについて",
    "Re: 週末の集まりについて",
    "集まりの場所について、駅からの道順と目印を詳しく書きます",
    "道順",
    "Re: 道順",
    "土曜日の件",
    "年末年始の運営について",
};

// read_mailbox.py's report of `box`: what it printed, and its status.
test::RunResult read_with_python(const std::string& box, const std::string& dir) {
  test::RunOptions options;
  options.locale = "C.UTF-8";
  options.of_this_system = true;
  return test::run_program(python, {read_mailbox, box}, dir, options);
}

// capture_gen's log of `kind` and `size`.
void generate(const std::string& kind, const std::string& size, const std::string& file,
              const std::string& dir) {
  test::RunOptions options;
  options.of_this_system = true;
  ASSERT_EQ(test::run_program(capture_gen, {kind, size, file}, dir, options).status, 0);
}

// The count of the closing line "    N 件を変換しました".
std::string count_of(const std::string& out) {
  const std::size_t at = out.find("\n\n    ");
  if (at == std::string::npos) return {};
  const std::size_t digits = at + 6;
  return out.substr(digits, out.find(' ', digits) - digits);
}

std::size_t files_in(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// The example session as an mbox and as a Maildir (named with and without the separator at its
// end, made or already there), read by Python's email package.
TEST(MorlexMail, ExampleSessionReadByPythonsEmailPackage) {
  if (!have(python)) GTEST_SKIP() << python << " is missing (Debian package python3)";
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string box;
    const common::JapaneseText& form;
  };
  const Row rows[] = {
      {"mbox", {"-m"}, "out.mbox", converting_mbox},
      {"mbox, -cmv", {"-cmv"}, "out.mbox", converting_mbox},
      {"Maildir", {"-m"}, "Maildir/", converting_maildir},
      {"Maildir that is there", {"-m"}, "existing", converting_maildir},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
    std::filesystem::create_directory(dir.file("existing"));
    std::vector<std::string> args = row.args;
    args.push_back("capture.log");
    args.push_back(row.box);
    const auto result = test::run_program(morlex, args, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_BYTES(test::success("capture.log", ".......", 7, true, row.form), result.out);
    const auto read = read_with_python(dir.file(row.box), dir.path());
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, example_messages());
    if (row.box.ends_with("/") || row.box == "existing") {
      EXPECT_EQ(files_in(dir.file(row.box) + "/new"), 7u);
      EXPECT_EQ(files_in(dir.file(row.box) + "/tmp"), 0u);
      EXPECT_EQ(files_in(dir.file(row.box) + "/cur"), 0u);
    }
  }
}

// "-" is an mbox on standard output, byte for byte the file's; the console texts go to standard
// error.
TEST(MorlexMail, MboxOnStandardOutput) {
  test::TempDir dir;
  test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
  ASSERT_EQ(test::run_program(morlex, {"-m", "capture.log", "file.mbox"}, dir.path()).status, 0);
  test::RunOptions options;
  options.output_file = dir.file("stdout.mbox");
  options.output_is_file_form = true;
  const auto result = test::run_program(morlex, {"-m", "capture.log", "-"}, dir.path(), options);
  EXPECT_EQ(result.status, 0);
  EXPECT_BYTES(test::read_file(dir.file("file.mbox")), test::read_file(dir.file("stdout.mbox")));
}

// Generated capture logs of every shape, and one of what a mail message must take care of (a
// "From " line, bytes that are no Shift-JIS character, a line of 2000 bytes, no Time: or Subj:
// line, a name with quotes), become messages that parse with no defect, one for each board
// message and mail that the PC-VAN log gets.
TEST(MorlexMail, GeneratedLogsOfEveryShapeParseWithoutDefect) {
  if (!have(python)) GTEST_SKIP() << python << " is missing (Debian package python3)";
  test::TempDir dir;
  const std::string edges =
      "Message #12345 from: ABC01234 \"Quoted\" name\r\n"
      "Subj: From the start\r\n"
      "From here\r\n"
      ">From there\r\n"
      "\x80\x85\x40\xff\r\n" +
      std::string(2000, 'x') +
      "\r\n"
      "0012: \r\n"
      "Private mail from:  to: \r\n"
      "Time: 99/02/29 25:00\r\n"
      "text\r\n";
  test::write_file(dir.file("edges.log"), edges);
  struct Shape {
    std::string kind, size;
  };
  std::vector<std::string> logs = {"edges.log"};
  for (const Shape& shape :
       {Shape{"capture", "2000000"}, Shape{"mails", "300000"}, Shape{"headlines", "100000"}}) {
    const std::string name = shape.kind + ".log";
    generate(shape.kind, shape.size, name, dir.path());
    logs.push_back(name);
  }
  for (const std::string& log : logs) {
    // The same count as the PC-VAN log's without the new-message lists.
    std::filesystem::remove(dir.file("pcvan.log"));
    const auto pcvan = test::run_program(morlex, {"-c", log, "pcvan.log"}, dir.path());
    for (const std::string box : {"out.mbox", "Maildir/"}) {
      SCOPED_TRACE(log + " to " + box);
      std::filesystem::remove_all(dir.file(box));
      const auto mailed = test::run_program(morlex, {"-m", log, box}, dir.path());
      ASSERT_EQ(mailed.status, 0) << mailed.err;
      const std::string count = count_of(mailed.out);
      ASSERT_FALSE(count.empty()) << mailed.out;
      EXPECT_EQ(count, count_of(pcvan.out));
      const auto read = read_with_python(dir.file(box), dir.path());
      EXPECT_EQ(read.status, 0) << read.err.substr(0, 2000);
      EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n') > 0, count != "0");
    }
  }
}

// -u: a run repeated on the same output writes nothing twice, and says how many it left out;
// what the output held stays byte for byte. Without -u, everything is written again.
TEST(MorlexMail, RepeatedRunLeavesOutWhatTheOutputHolds) {
  struct Row {
    std::string name, switches, output;
    int items;
    const common::JapaneseText& form;
  };
  const Row rows[] = {
      {"PC-VAN log", "-u", "pcvan.log", 9, converting},
      {"PC-VAN log, -cu", "-cu", "pcvan.log", 7, converting},
      {"mbox", "-mu", "out.mbox", 7, converting_mbox},
      {"mbox, -cmuv", "-cmuv", "out.mbox", 7, converting_mbox},
      {"Maildir", "-um", "Maildir/", 7, converting_maildir},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
    const auto first =
        test::run_program(morlex, {row.switches, "capture.log", row.output}, dir.path());
    EXPECT_EQ(first.status, 0);
    EXPECT_BYTES(unique_success("capture.log", row.items, 0, row.form), first.out);
    const bool maildir = row.output.ends_with("/");
    const std::string before = maildir ? "" : test::read_file(dir.file(row.output));
    const auto again =
        test::run_program(morlex, {row.switches, "capture.log", row.output}, dir.path());
    EXPECT_EQ(again.status, 0);
    EXPECT_BYTES(unique_success("capture.log", 0, row.items, row.form), again.out);
    if (maildir) {
      EXPECT_EQ(files_in(dir.file("Maildir/new")), 7u);
    } else {
      EXPECT_BYTES(before, test::read_file(dir.file(row.output)));
    }
  }
  // Without -u the second run writes every message again.
  test::TempDir dir;
  test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
  for (int run = 1; run <= 2; ++run) {
    const auto result = test::run_program(morlex, {"-m", "capture.log", "out.mbox"}, dir.path());
    EXPECT_BYTES(test::success("capture.log", ".......", 7, true, converting_mbox), result.out);
  }
  const std::string mbox = test::read_file(dir.file("out.mbox"));
  EXPECT_EQ(std::count(mbox.begin(), mbox.end(), '\n'),
            2 * std::count(mbox.begin(), mbox.begin() + static_cast<long>(mbox.size() / 2), '\n'));
}

// A file that is no mbox is refused as it is, and an mbox whose last message lacks its empty
// line gets one before the first new message.
TEST(MorlexMail, OutputThatIsNoMbox) {
  test::TempDir dir;
  test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
  const std::string pcvan_log = "#9999/9999\r\nnot a mailbox\r\n";
  test::write_file(dir.file("pcvan.log"), pcvan_log);
  const auto refused = test::run_program(morlex, {"-m", "capture.log", "pcvan.log"}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_BYTES(test::screen(), refused.out);
  EXPECT_BYTES(test::fatal("The output file is not an mbox: it does not begin with \"From \"."),
               refused.err);
  EXPECT_BYTES(pcvan_log, test::read_file(dir.file("pcvan.log")));

  const std::string old = "From a@x.invalid Thu Jan  1 00:00:00 1970\nSubject: old\n\nold";
  test::write_file(dir.file("old.mbox"), old);
  ASSERT_EQ(test::run_program(morlex, {"-m", "capture.log", "old.mbox"}, dir.path()).status, 0);
  const std::string mbox = test::read_file(dir.file("old.mbox"));
  EXPECT_EQ(mbox.substr(0, old.size() + 7), old + "\n\nFrom ");
}

// A write that fails (the file-size limit, as a full disk) keeps the whole messages before it,
// takes back the part of the one it cut, says why and ends with status 255; a Maildir is left
// with nothing in tmp/.
TEST(MorlexMail, FailedWriteKeepsWholeMessages) {
  if (test::windows_programs()) GTEST_SKIP() << "the file-size limit is a POSIX one";
  test::TempDir dir;
  test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
  ASSERT_EQ(test::run_program(morlex, {"-m", "capture.log", "whole.mbox"}, dir.path()).status, 0);
  const std::string whole = test::read_file(dir.file("whole.mbox"));
  for (const std::uint64_t limit : {100u, 1000u, 2500u}) {
    SCOPED_TRACE(limit);
    std::filesystem::remove(dir.file("cut.mbox"));
    const auto cut =
        test::run_program(morlex, {"-m", "capture.log", "cut.mbox"}, dir.path(), "C", limit);
    EXPECT_EQ(cut.status, 255);
    EXPECT_BYTES(
        test::fatal("Cannot write file !") + test::reason("morlex", "cut.mbox", "File too large"),
        cut.err);
    const std::string kept = test::read_file(dir.file("cut.mbox"));
    EXPECT_EQ(whole.substr(0, kept.size()), kept);
    EXPECT_TRUE(kept.empty() || whole.substr(kept.size(), 5) == "From ");
  }
  // Each message of the Maildir is a file of its own, larger than the limit.
  const auto maildir =
      test::run_program(morlex, {"-m", "capture.log", "Maildir/"}, dir.path(), "C", 200);
  EXPECT_EQ(maildir.status, 255);
  EXPECT_EQ(files_in(dir.file("Maildir/tmp")), 0u);
  EXPECT_EQ(files_in(dir.file("Maildir/new")), 0u);
}

// The switches in any order and case, combined or apart, and "/" forms where "/" starts them.
TEST(MorlexMail, SwitchForms) {
  test::TempDir dir;
  test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
  ASSERT_EQ(test::run_program(morlex, {"-m", "capture.log", "base.mbox"}, dir.path()).status, 0);
  const std::string base = test::read_file(dir.file("base.mbox"));
  std::vector<std::vector<std::string>> forms = {
      {"-M"}, {"-cm"}, {"-mc"}, {"-v", "-m"}, {"-c", "-M", "-v"}};
  if (test::windows_programs()) forms.push_back({"/m"});
  for (std::vector<std::string> args : forms) {
    SCOPED_TRACE(args[0]);
    std::filesystem::remove(dir.file("out.mbox"));
    args.push_back("capture.log");
    args.push_back("out.mbox");
    EXPECT_EQ(test::run_program(morlex, args, dir.path()).status, 0);
    EXPECT_BYTES(base, test::read_file(dir.file("out.mbox")));
  }
}

// mutt's screen, on a pseudo-terminal of 80 columns, as one text: the escape sequences and the
// other control bytes left out and, since curses moves over blanks instead of writing them, the
// blanks too.
std::string screen_text(std::string_view screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const char c = screen[i];
    if (c == '\x1b' && i + 1 < screen.size()) {
      const char next = screen[++i];
      if (next == '[') {
        // Parameters up to the final letter.
        while (i + 1 < screen.size() && !((screen[i + 1] >= 'A' && screen[i + 1] <= 'Z') ||
                                          (screen[i + 1] >= 'a' && screen[i + 1] <= 'z'))) {
          ++i;
        }
        ++i;
      } else if (next == '(' || next == ')') {
        ++i;  // the character set named
      }
      continue;
    }
    if (c >= 0 && c <= ' ') continue;
    text += c;
  }
  return text;
}

// Whether the text that a terminal shows (screen_text) holds each of `subjects`.
bool shows_all(const std::string& text, const std::vector<std::string>& subjects) {
  for (const std::string& subject : subjects) {
    if (text.find(screen_text(subject)) == std::string::npos) return false;
  }
  return true;
}

// Runs mutt on `box` read-only with a home and a muttrc of its own, on a pseudo-terminal, until
// its index shows each of `subjects` (for at most a minute); then types the keys that pipe every
// message decoded (its From, To, Subject and Date and its body) to the file `piped`, and quits.
// The keys are typed only once the index is drawn: curses leaves a screen undrawn while keys
// wait to be read, so keys pushed in the muttrc would leave the index as the machine's load
// happens to let it be. Answers what the terminal showed.
std::string run_mutt(const test::TempDir& dir, const std::string& box, const std::string& piped,
                     const std::vector<std::string>& subjects) {
  test::write_file(dir.file("muttrc"),
                   "set folder=" + dir.path() +
                       "\n"
                       "set spoolfile=" +
                       box +
                       "\n"
                       "set charset=utf-8\n"
                       "set sort=mailbox-order\n"
                       "set index_format=\"%4C %s\"\n"
                       "set help=no\n"
                       "set wait_key=no\n"
                       "set pipe_decode=yes\n"
                       "set pipe_split=yes\n"
                       "set move=no\n"
                       "set quit=yes\n"
                       "set beep=no\n"
                       "set record=\"\"\n"
                       "ignore *\n"
                       "unignore from: to: subject: date:\n"
                       "macro index Z \"<tag-pattern>~A<enter><tag-prefix><pipe-message>cat >> " +
                       piped + "<enter><exit>\"\n");
  int master = -1;
  int slave = -1;
  test::open_terminal(master, slave);
  test::StartOptions options;
  options.stdin_fd = slave;
  options.stdout_fd = slave;
  options.stderr_fd = slave;
  options.locale = "C.UTF-8";
  options.environment = {"HOME=" + dir.path(), "TERM=vt100"};
  options.of_this_system = true;
  const int pid = test::start_program(mutt, {"-n", "-R", "-F", dir.file("muttrc"), "-f", box},
                                      dir.path(), options);
  ::close(slave);
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ended = false;
  while (!ended && !shows_all(screen_text(shown), subjects) &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
  }
  EXPECT_EQ(::write(master, "Z", 1), 1);
  // Read until mutt ends and the terminal closes, for at most a minute; one that still runs
  // then is waiting for something, and is ended.
  test::read_until(master, shown, "\x01never shown\x01", 60);
  ::kill(pid, SIGKILL);
  ::close(master);
  const test::Ending ending = test::wait_program(pid);
  EXPECT_EQ(ending.status, 0) << test::hex(shown.substr(0, 2000));
  return shown;
}

// mutt, the Debian package, opens the mbox and the Maildir of the example session: its index
// shows the seven Japanese subjects (the mbox's in order), and what it decodes of each message's
// fields is what the capture log holds.
TEST(MorlexMail, MuttShowsTheJapaneseSubjects) {
  if (test::windows_programs()) GTEST_SKIP() << "mutt reads what the Linux programs write";
  if (!have(mutt)) GTEST_SKIP() << mutt << " is missing (Debian package mutt)";
  for (const std::string box : {"example.mbox", "Maildir/"}) {
    SCOPED_TRACE(box);
    test::TempDir dir;
    test::write_file(dir.file("capture.log"), test::read_file(EXAMPLES_DIR "/capture.log"));
    ASSERT_EQ(test::run_program(morlex, {"-m", "capture.log", box}, dir.path()).status, 0);
    const std::string shown = run_mutt(dir, dir.file(box), dir.file("piped.txt"), example_subjects);
    // An mbox's messages are in its order; a Maildir's in the order its directory lists them.
    const std::string text = screen_text(shown);
    const bool in_order = box.back() != '/';
    std::size_t at = 0;
    for (const std::string& subject : example_subjects) {
      const std::string wanted = screen_text(subject);
      const std::size_t found = text.find(wanted, in_order ? at : 0);
      EXPECT_NE(found, std::string::npos) << subject << " not in the index after " << at;
      if (found != std::string::npos) at = found + wanted.size();
    }
    const std::string piped = test::read_file(dir.file("piped.txt"));
    for (const std::string& subject : example_subjects) {
      EXPECT_NE(piped.find("Subject: " + subject + "\n"), std::string::npos) << subject;
    }
    EXPECT_NE(piped.find("From: 山田太郎 <ABC01234@zemra.invalid>\n"), std::string::npos);
    EXPECT_NE(piped.find("To: 山田太郎 <ABC01234@zemra.invalid>\n"), std::string::npos);
    EXPECT_NE(piped.find("Date: Thu, 20 Dec 1990 21:05:30 +0900\n"), std::string::npos);
    EXPECT_NE(piped.find("十二月二十九日から一月三日まで、ホストを休止します。\n"),
              std::string::npos);
  }
}

}  // namespace
