// Runs MORLEX.EXE and QUENTAR.EXE in DOSBox under FAULT.EXE (tests/dos/faults/fault.cc), which
// makes one of their DOS calls meet what DOS would give on a faulty or full disk or a Ctrl-C, at
// every call point of a few runs. For each run, a first run under FAULT counts the calls of each
// DOS function; then the run is made again once for each call of each function and each way
// that call can go wrong:
// - Ctrl-C (INT 23h) at any call;
// - a failure (the carry and an error code) of each call that can fail;
// - a critical error (INT 24h, as DOS raises it) at each call that reaches a disk;
// - a write of the output that writes nothing, as on a full disk, or half of its bytes, at that
//   write alone and at every write from it on.
// Whatever the call, the run must end as the README says a run ends: converted (status 0, the
// whole output appended, the screen of a run that converts), the usage text (status 1, the
// output as it was), one of the messages of the README with its status (255 for "Cannot write
// file !", else 1), or, for Ctrl-C, ended with status 1 and no message; never "converted" with
// less. The output then holds what it held before and after it only whole items (quentar: its
// whole script or nothing), never the part of one. The screen shows no more dots than whole
// items were appended. A critical error is answered with Fail, never Abort, Retry or Ignore.
// No run may hang: each DOSBox is stopped at its time limit, and a run it did not finish fails.
//
// DOS_PROGRAM_DIR names the directory that holds MORLEX.EXE, QUENTAR.EXE and FAULT.EXE;
// without it every test is skipped. tests/dos/run.sh builds and runs it all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dos/capture_sections.h"
#include "tests/dos/dosbox.h"
#include "tests/dos/expected.h"
#include "tests/pcvan_log.h"
#include "tests/test_util.h"

namespace {

using dos::crlf;
using dos::Files;

// One run of a program, and what it gives when nothing goes wrong.
struct Scenario {
  std::string name;
  std::string program;  // "MORLEX" or "QUENTAR"
  std::string tail;     // its command tail
  Files files;
  std::string output;                 // the output file's name
  std::optional<std::string> before;  // what it held before the run; none when missing
  std::string appended;               // what a run that converts appends
  // The lengths of `appended` that end on a whole item (0 and all of it among them).
  std::vector<std::size_t> whole;
  std::string screen;  // of a run that converts
  std::string usage;   // the usage text's screen
  std::string infile;  // morlex's converting line names it: the dots follow it
  // The messages that a failed DOS call may end the run with: those of the README that say a
  // file could not be opened, read or written, or memory ran out.
  std::vector<std::string> messages;
};

// How a run with a faulty call must end, by what the call is and what it meets.
enum class Expect {
  any_end,       // converted, the usage text or a message
  interrupted,   // Ctrl-C: status 1, no message (quentar: or converted, once the script is in)
  cannot_write,  // "Cannot write file !", status 255
  cannot_read,   // "Cannot read file !", status 1
  converted,     // the call's failure was made good (a write of half the bytes, once)
};

// One call point of a scenario and what it meets.
struct Point {
  std::string function;  // as FAULT takes it: two hex digits, "f" for calls on files only
  unsigned long n;
  std::string kind;
  Expect expect;
};

struct Reported {
  std::map<std::string, std::pair<unsigned long, unsigned long>> calls;  // all, on files
  unsigned long faults = 0;
  unsigned long early_breaks = 0;
  std::string answer;
  bool read = false;
};

Reported read_report(const std::string& text) {
  Reported r;
  std::istringstream in(text);
  for (std::string key; in >> key;) {
    if (key == "calls") {
      std::string function;
      unsigned long all = 0, files = 0;
      in >> function >> all >> files;
      r.calls[function] = {all, files};
    } else if (key == "faults") {
      in >> r.faults;
    } else if (key == "early-breaks") {
      in >> r.early_breaks;
    } else if (key == "answer") {
      in >> r.answer;
    } else if (key == "status") {
      r.read = true;
    }
  }
  return r;
}

// The faults each DOS function that the programs call can meet, beside Ctrl-C, which any call
// can: the error code of its failure (none for a call that cannot fail), whether it touches a
// disk and so can meet a critical error (with the code DOS gives for it), and whether it takes a
// handle, so that only the calls on the program's own files are made to fail.
struct Function {
  const char* number;
  const char* fail;      // "" when the call cannot fail
  const char* critical;  // "" when it reaches no disk
  bool handle;
};

const Function functions[] = {
    {"36", "fail:FFFF", "", false},          // free space: AX = FFFFh
    {"3D", "fail:5", "critical:2", false},   // open: access denied; drive not ready
    {"3E", "fail:6", "critical:A", true},    // close: invalid handle; write fault
    {"3F", "fail:1E", "critical:B", true},   // read: read fault
    {"40", "fail:1D", "critical:0", true},   // write: write fault; write-protected
    {"42", "fail:19", "", true},             // seek: seek error
    {"44", "fail:1", "", true},              // device information: invalid function
    {"45", "fail:4", "", true},              // a second handle: too many open files
    {"48", "fail:8", "", false},             // far memory: not enough
    {"4A", "fail:8", "", false},             // the program's memory: not enough
    {"4E", "fail:1F", "critical:2", false},  // the directory search: general failure
    {"5B", "fail:5", "critical:0", false},   // create: access denied; write-protected
    {"60", "fail:3", "", false},             // the full name: path not found
};

// Every call point of a scenario whose counting run reported `calls`.
std::vector<Point> call_points(const Reported& counted) {
  std::vector<Point> points;
  for (const auto& [function, counts] : counted.calls) {
    for (unsigned long n = 1; n <= counts.first; ++n)
      points.push_back({function, n, "break", Expect::interrupted});
  }
  for (const Function& f : functions) {
    const auto found = counted.calls.find(f.number);
    if (found == counted.calls.end()) continue;
    const unsigned long count = f.handle ? found->second.second : found->second.first;
    const std::string name = std::string(f.number) + (f.handle ? "f" : "");
    const std::string number = f.number;
    for (unsigned long n = 1; n <= count; ++n) {
      const Expect failed = number == "40"   ? Expect::cannot_write
                            : number == "3F" ? Expect::cannot_read
                                             : Expect::any_end;
      if (*f.fail != '\0') points.push_back({name, n, f.fail, failed});
      if (*f.critical != '\0') points.push_back({name, n, f.critical, failed});
      if (number == "40") {
        points.push_back({name, n, "full", Expect::cannot_write});
        points.push_back({name, n, "full+", Expect::cannot_write});
        points.push_back({name, n, "short", Expect::converted});
        points.push_back({name, n, "short+", Expect::cannot_write});
      }
    }
  }
  return points;
}

dos::Run run_of(const Scenario& s, const Point& p) {
  Files files = s.files;
  if (s.before) files.push_back({s.output, *s.before});
  return {"FAULT " + p.function + " " + std::to_string(p.n) + " " + p.kind + " C:\\BIN\\" +
              s.program + ".EXE " + s.tail,
          files};
}

// ---------------------------------------------------------------------------------------------
// The scenarios

const std::string examples = EXAMPLES_DIR;

const std::string earlier_item = test::board_item("#0001", "Chat", "ABC01234", "90/12/20", "21:05",
                                                  "  0", "an item of an earlier run", "");
const std::string earlier_script = "em10234;;" + crlf + "an earlier run's script" + crlf;

const std::vector<std::string> morlex_messages = {"Cannot open file !", "Cannot read file !",
                                                  "Cannot write file !", "Sorry. Out of Memory.",
                                                  "Sorry. Diskfull."};
const std::vector<std::string> quentar_messages = {
    "Cannot open file !",  "Cannot open QUENTAR.CFG.", "Cannot read file !",
    "Cannot write file !", "Sorry. Out of Memory.",    "Sorry. Diskfull."};

Scenario morlex_scenario(std::string name, const std::string& log,
                         std::optional<std::string> before) {
  Scenario s;
  s.name = std::move(name);
  s.program = "MORLEX";
  s.tail = "CAPTURE.LOG PCVAN.LOG";
  s.files = {{"CAPTURE.LOG", log}};
  s.output = "PCVAN.LOG";
  s.before = std::move(before);
  s.appended = dos::linux_morlex({"capture.log", "out.log"}, {{"capture.log", log}}, "out.log");
  s.whole = dos::item_starts(s.appended);
  if (s.whole.empty() || s.whole.front() != 0) s.whole.insert(s.whole.begin(), 0);
  s.whole.push_back(s.appended.size());
  s.screen = dos::morlex_success("CAPTURE.LOG", dos::item_count(s.appended));
  s.usage = dos::title_bar + dos::morlex_usage;
  s.infile = "CAPTURE.LOG";
  s.messages = morlex_messages;
  return s;
}

Scenario quentar_scenario(std::string name, const std::string& reply_name, const std::string& reply,
                          std::optional<std::string> before) {
  const std::string cfg = test::read_file(examples + "/QUENTAR.CFG");
  Scenario s;
  s.name = std::move(name);
  s.program = "QUENTAR";
  s.tail = reply_name + " SCRIPT.TXT";
  s.files = {{reply_name, reply}, {"QUENTAR.CFG", cfg}};
  s.output = "SCRIPT.TXT";
  s.before = std::move(before);
  s.appended = dos::linux_quentar(reply_name, reply, cfg);
  s.whole = {0, s.appended.size()};
  s.screen = dos::quentar_success;
  s.usage = dos::quentar_usage;
  s.messages = quentar_messages;
  return s;
}

// The examples' session with a board message after it whose text is more than a group of the
// writer (2 KiB), so that it goes out in several writes within one write of whole items.
std::vector<Scenario> scenarios() {
  const std::string capture = test::read_file(examples + "/capture.log");
  const std::string long_post = "Long post" + crlf + dos::plain_text(10000);
  return {
      morlex_scenario("morlex, into a PC-VAN log that holds an item",
                      capture + dos::board_message("0201", 200), earlier_item),
      morlex_scenario("morlex, into a PC-VAN log that is not there", capture, std::nullopt),
      quentar_scenario("quentar, the example reply into a script file that holds a script",
                       "FREE001.TXT", test::read_file(examples + "/FREE001.TXT"), earlier_script),
      quentar_scenario("quentar, a post of 10 KB, written in groups, into a script file that "
                       "is not there",
                       "FREE002.TXT", long_post, std::nullopt),
  };
}

// ---------------------------------------------------------------------------------------------
// The checks

std::size_t dots_after(const std::string& screen, const std::string& head) {
  if (screen.compare(0, head.size(), head) != 0) return 0;
  std::size_t n = 0;
  while (head.size() + n < screen.size() && screen[head.size() + n] == '.') ++n;
  return n;
}

void check_run(const Scenario& s, const Point& p, const dos::Outcome& outcome) {
  SCOPED_TRACE(s.program + " " + s.tail + " with " + p.function + " #" + std::to_string(p.n) + " " +
               p.kind + " (in " + outcome.dir + ")");
  ASSERT_FALSE(outcome.timed_out) << "DOSBox was stopped at its time limit";
  ASSERT_NE(outcome.status, -1) << "the run left no status";
  const Reported r = read_report(dos::Session::file(outcome, "FAULT.TXT"));
  ASSERT_TRUE(r.read) << "FAULT.TXT is missing or incomplete";
  EXPECT_TRUE(r.answer == "none" || r.answer == "03")
      << "INT 24h was answered " << r.answer << ", not Fail (03)";
  if (p.kind.starts_with("critical") && r.faults != 0) {
    EXPECT_EQ(r.answer, "03");
  }

  // The output: what it held, then whole items.
  const bool there = dos::Session::has_file(outcome, s.output);
  const std::string file = dos::Session::file(outcome, s.output);
  const std::string before = s.before.value_or("");
  if (s.before) {
    ASSERT_TRUE(there) << s.output << " is gone";
  }
  ASSERT_GE(file.size(), before.size());
  EXPECT_BYTES(before, file.substr(0, before.size()));
  const std::string added = file.substr(before.size());
  bool whole = false;
  std::size_t items = 0;
  for (std::size_t i = 0; i < s.whole.size(); ++i) {
    if (s.whole[i] != added.size()) continue;
    whole = s.appended.compare(0, added.size(), added) == 0;
    items = i;
  }
  EXPECT_TRUE(whole) << "appended " << added.size() << " bytes, not whole items:\n"
                     << test::hex(added);

  // The screen and the status.
  const std::string& screen = outcome.screen;
  const bool converted = outcome.status == 0 && screen == s.screen && added == s.appended;
  const bool usage =
      outcome.status == 1 && screen == s.usage && there == s.before.has_value() && added.empty();
  std::string message;
  for (const std::string& m : s.messages) {
    const std::string shown = dos::fatal(m);
    if (screen.size() >= shown.size() &&
        screen.compare(screen.size() - shown.size(), shown.size(), shown) == 0 &&
        s.screen.compare(0, screen.size() - shown.size(), screen, 0,
                         screen.size() - shown.size()) == 0) {
      message = m;
    }
  }
  const int message_status = message == "Cannot write file !" ? 255 : 1;
  const bool ended_by_message = !message.empty() && outcome.status == message_status;
  const bool interrupted = outcome.status == 1 && s.screen.compare(0, screen.size(), screen) == 0;
  // The dots count items that are in the file.
  if (!s.infile.empty()) {
    EXPECT_LE(dots_after(screen, dos::title_bar + dos::converting(s.infile)), items)
        << "more dots than whole items appended";
  }

  const Expect expect = r.faults == 0 ? Expect::converted : p.expect;
  switch (expect) {
    case Expect::any_end:
      EXPECT_TRUE(converted || usage || ended_by_message)
          << "status " << outcome.status << ", screen:\n"
          << test::hex(screen);
      break;
    case Expect::interrupted:
      EXPECT_TRUE(interrupted || (s.program == "QUENTAR" && converted))
          << "status " << outcome.status << ", screen:\n"
          << test::hex(screen);
      if (s.program == "QUENTAR" && !converted) {
        EXPECT_TRUE(added.empty());
      }
      break;
    case Expect::cannot_write:
      EXPECT_TRUE(ended_by_message && message == "Cannot write file !")
          << "status " << outcome.status << ", screen:\n"
          << test::hex(screen);
      break;
    case Expect::cannot_read:
      EXPECT_TRUE(ended_by_message && message == "Cannot read file !")
          << "status " << outcome.status << ", screen:\n"
          << test::hex(screen);
      break;
    case Expect::converted:
      EXPECT_TRUE(converted) << "status " << outcome.status << ", screen:\n" << test::hex(screen);
      break;
  }
}

// ---------------------------------------------------------------------------------------------

const char* program_dir() {
  const char* dir = std::getenv("DOS_PROGRAM_DIR");
  return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

struct Tried {
  Scenario scenario;
  std::vector<Point> points;
  std::vector<dos::Outcome> outcomes;
};

std::vector<Tried>& tried() {
  static std::vector<Tried> all;
  return all;
}

// Counts each scenario's calls, then runs it at each of its call points, all before the first
// test.
class FaultRuns : public ::testing::Environment {
 public:
  void SetUp() override {
    if (program_dir() == nullptr) return;
    const char* processes = std::getenv("DOS_PROCESSES");
    const char* timeout = std::getenv("DOS_TIMEOUT");
    const unsigned p = processes ? static_cast<unsigned>(std::atoi(processes)) : 6;
    const unsigned t = timeout ? static_cast<unsigned>(std::atoi(timeout)) : 180;
    session_ = std::make_unique<dos::Session>(program_dir());

    std::vector<dos::Run> counting;
    for (Scenario& s : scenarios()) {
      tried().push_back({s, {}, {}});
      counting.push_back(run_of(s, {"00", 0, "break", Expect::converted}));
    }
    const auto counted = session_->run_all(counting, p, t);
    std::vector<dos::Run> runs;
    for (std::size_t i = 0; i < tried().size(); ++i) {
      Tried& one = tried()[i];
      const Reported r = read_report(dos::Session::file(counted[i], "FAULT.TXT"));
      if (!r.read || counted[i].status != 0)
        throw std::runtime_error("the counting run failed: " + one.scenario.name);
      one.points = call_points(r);
      std::cout << one.scenario.name << ": " << one.points.size() << " call points:";
      for (const auto& [function, counts] : r.calls)
        std::cout << " " << function << "h " << counts.first << " (" << counts.second
                  << " on files)";
      std::cout << "\n";
      for (const Point& point : one.points) runs.push_back(run_of(one.scenario, point));
    }
    const auto outcomes = session_->run_all(runs, p, t);
    std::size_t next = 0;
    for (Tried& one : tried()) {
      // A call that a run made fewer times than the counting run (the screen is kept up to date
      // by the clock, so the calls of a run vary a little) met nothing: the run must convert.
      unsigned long met = 0, early = 0;
      for (std::size_t k = 0; k < one.points.size(); ++k) {
        one.outcomes.push_back(outcomes[next++]);
        const Reported r = read_report(dos::Session::file(one.outcomes.back(), "FAULT.TXT"));
        met += r.faults != 0;
        early += r.early_breaks != 0;
      }
      std::cout << one.scenario.name << ": " << met << " of " << one.points.size()
                << " call points met their fault; " << early
                << " breaks came before the program's handler was set and were not made\n";
    }
  }
  void TearDown() override { session_.reset(); }

 private:
  std::unique_ptr<dos::Session> session_;
};

[[maybe_unused]] const auto* const fault_runs = ::testing::AddGlobalTestEnvironment(new FaultRuns);

void check_scenario(std::size_t index) {
  if (program_dir() == nullptr) GTEST_SKIP() << "DOS_PROGRAM_DIR names no directory";
  const Tried& one = tried().at(index);
  SCOPED_TRACE(one.scenario.name);
  ASSERT_FALSE(one.points.empty());
  for (std::size_t k = 0; k < one.points.size(); ++k)
    check_run(one.scenario, one.points[k], one.outcomes[k]);
}

TEST(DosFaults, MorlexIntoAPcvanLogThatHoldsAnItem) { check_scenario(0); }
TEST(DosFaults, MorlexIntoAPcvanLogThatIsNotThere) { check_scenario(1); }
TEST(DosFaults, QuentarIntoAScriptFileThatHoldsAScript) { check_scenario(2); }
TEST(DosFaults, QuentarALongPostIntoAScriptFileThatIsNotThere) { check_scenario(3); }

}  // namespace
