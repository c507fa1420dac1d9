// Runs MORLEX.EXE and QUENTAR.EXE in DOSBox and checks each run's screen (everything the
// program wrote to standard output, escape sequences and Shift-JIS texts as a DOS program
// writes them, with CR LF line ends), its exit status, and the PC-VAN log or command script
// byte for byte. The PC-VAN logs and scripts must be those that the Linux build appends on the
// same files; the screens are spelled out here.
//
// Every run of every test goes to DOSBox at once, before the first test (DosRuns below): a
// start of DOSBox costs about a second, so the runs are shared out among a few DOSBox processes
// that run side by side, many runs to each. DOS_PROGRAM_DIR names the directory that holds the
// two programs; without it every test is skipped. tests/dos/run.sh builds and runs it all.
//
// Left out, as no DOS run can pose them:
// - paths of POSIX systems (/dev/full, /proc, /dev/stdout) and file names longer than 8.3 or
//   not in ASCII: DOS has none of them;
// - pipes, for the capture log, the output or the console: DOS redirects to files only, and
//   cannot redirect standard error, where the other builds put their messages;
// - other runs appending at the same time: DOS runs one program at a time;
// - locales: the DOS console is always Shift-JIS;
// - the file-size limit of `ulimit -f`: the floppy disk's full disk below poses the same
//   failed write.
// Ctrl-C and Ctrl-Break, critical errors and the failures of single DOS calls (a read that
// fails, a write that writes less) are made at the DOS call by FAULT.EXE, in
// faults_e2e_test.cc: DOSBox raises none of them itself.
//
// --help and --version answer as on the other builds, with status 0 and no screen; any other
// argument that begins with "-" or "/" is a switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "morlex/texts.h"
#include "tests/dos/capture_sections.h"
#include "tests/dos/dosbox.h"
#include "tests/dos/expected.h"
#include "tests/pcvan_log.h"
#include "tests/test_util.h"

namespace {

using dos::board_message;
using dos::converted;
using dos::converting;
using dos::crlf;
using dos::fatal;
using dos::Files;
using dos::headline_list;
using dos::item_count;
using dos::linux_morlex;
using dos::linux_output;
using dos::linux_quentar;
using dos::morlex_success;
using dos::morlex_usage;
using dos::plain_text;
using dos::private_mail;
using dos::quentar_banner;
using dos::quentar_converting;
using dos::quentar_success;
using dos::quentar_usage;
using dos::title_bar;

// The inputs.
std::string source_file(const std::string& path) { return test::read_file(path); }
const std::string examples = EXAMPLES_DIR;

// One run and what it must give.
struct Case {
  std::string name;
  dos::Run run;
  std::string screen;
  int status = 0;
  // Files of the run's directory afterwards, byte for byte.
  Files expect_files;
  // Files the run must not have made.
  std::vector<std::string> absent;
  // When set, checks the outcome instead of `screen` (a screen whose dots depend on the write
  // that failed) and anything else the row needs.
  std::function<void(const dos::Outcome&)> check;
};

using Cases = std::vector<Case>;

std::map<std::string, Cases>& groups() {
  static std::map<std::string, Cases> all;
  return all;
}
std::map<std::string, std::vector<dos::Outcome>>& outcomes() {
  static std::map<std::string, std::vector<dos::Outcome>> all;
  return all;
}

const char* program_dir() {
  const char* dir = std::getenv("DOS_PROGRAM_DIR");
  return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

void check_group(const std::string& group) {
  if (program_dir() == nullptr) GTEST_SKIP() << "DOS_PROGRAM_DIR names no directory";
  const Cases& cases = groups().at(group);
  const auto& results = outcomes().at(group);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const dos::Outcome& outcome = results[i];
    SCOPED_TRACE(c.name + ": " + c.run.command + " (in " + outcome.dir + ")");
    EXPECT_FALSE(outcome.timed_out) << "DOSBox was stopped at its time limit";
    EXPECT_EQ(outcome.status, c.status) << "-1: the run left no status";
    if (c.check) {
      c.check(outcome);
    } else {
      EXPECT_BYTES(c.screen, outcome.screen);
    }
    for (const auto& [name, bytes] : c.expect_files) {
      EXPECT_TRUE(dos::Session::has_file(outcome, name)) << name;
      EXPECT_BYTES(bytes, dos::Session::file(outcome, name)) << name;
    }
    for (const std::string& name : c.absent)
      EXPECT_FALSE(dos::Session::has_file(outcome, name)) << name;
  }
}

// ---------------------------------------------------------------------------------------------
// morlex

const std::string earlier_item = test::board_item("#0001", "Chat", "ABC01234", "90/12/20", "21:05",
                                                  "  0", "an item of an earlier run", "");

Cases morlex_conversions() {
  const std::string capture = source_file(examples + "/capture.log");
  const std::string session = source_file(std::string(FIXTURES_DIR) + "/session.log");
  const std::string examples_all =
      linux_morlex({"capture.log", "out.log"}, {{"capture.log", capture}}, "out.log");
  const std::string examples_c =
      linux_morlex({"-c", "capture.log", "out.log"}, {{"capture.log", capture}}, "out.log");
  Cases cases;
  // The examples' session holds nine items, two of them headlines.
  cases.push_back(
      {"the examples, after an earlier run's item",
       {"MORLEX CAPTURE.LOG PCVAN.LOG", {{"CAPTURE.LOG", capture}, {"PCVAN.LOG", earlier_item}}},
       morlex_success("CAPTURE.LOG", 9),
       0,
       {{"PCVAN.LOG", earlier_item + examples_all}, {"CAPTURE.LOG", capture}}});
  for (const std::string sw : {"-c", "/c", "-C", "/C", "-cx"}) {
    cases.push_back({"the examples without headlines, " + sw,
                     {"MORLEX " + sw + " CAPTURE.LOG PCVAN.LOG", {{"CAPTURE.LOG", capture}}},
                     morlex_success("CAPTURE.LOG", 7),
                     0,
                     {{"PCVAN.LOG", examples_c}}});
  }
  // The command tail as DOS passes it, blanks and all; a third path is ignored.
  cases.push_back(
      {"blanks between the arguments",
       {"MORLEX    /c   CAPTURE.LOG     PCVAN.LOG   MORE.LOG  ", {{"CAPTURE.LOG", capture}}},
       morlex_success("CAPTURE.LOG", 7),
       0,
       {{"PCVAN.LOG", examples_c}},
       {"MORE.LOG"}});
  // Two headlines, three board messages, one mail (the other is a binary file).
  cases.push_back({"the session fixture",
                   {"MORLEX SESSION.LOG PCVAN.LOG", {{"SESSION.LOG", session}}},
                   morlex_success("SESSION.LOG", 6),
                   0,
                   {{"PCVAN.LOG", linux_morlex({"session.log", "out.log"},
                                               {{"session.log", session}}, "out.log")}}});
  cases.push_back({"the session fixture without headlines",
                   {"MORLEX -c SESSION.LOG PCVAN.LOG", {{"SESSION.LOG", session}}},
                   morlex_success("SESSION.LOG", 4),
                   0,
                   {{"PCVAN.LOG", linux_morlex({"-c", "session.log", "out.log"},
                                               {{"session.log", session}}, "out.log")}}});
  // A Ctrl-Z ends the capture log: the session after it is not read.
  cases.push_back({"a Ctrl-Z ends the capture log",
                   {"MORLEX CTRLZ.LOG PCVAN.LOG", {{"CTRLZ.LOG", capture + "\x1a" + session}}},
                   morlex_success("CTRLZ.LOG", 9),
                   0,
                   {{"PCVAN.LOG", examples_all}}});
  cases.push_back({"an empty capture log",
                   {"MORLEX EMPTY.LOG PCVAN.LOG", {{"EMPTY.LOG", ""}}},
                   morlex_success("EMPTY.LOG", 0),
                   0,
                   {{"PCVAN.LOG", ""}}});
  // "-" as the output is standard output: the PC-VAN log goes there, and the screen to standard
  // error, which DOS keeps on the console; no file "-" is made.
  cases.push_back({"- as the output",
                   {"MORLEX CAPTURE.LOG -", {{"CAPTURE.LOG", capture}}},
                   examples_all,
                   0,
                   {{"CAPTURE.LOG", capture}},
                   {"-"}});
  // Paths with a directory and a drive.
  cases.push_back(
      {"paths with a drive and directories",
       {"MORLEX SUB\\..\\SUB\\CAPTURE.LOG C:SUB\\PCVAN.LOG", {{"SUB/CAPTURE.LOG", capture}}},
       morlex_success("SUB\\..\\SUB\\CAPTURE.LOG", 9),
       0,
       {{"SUB/PCVAN.LOG", examples_all}}});
  return cases;
}

// Bodies of more than 2000 lines: an item holds the first 2000, the rest of the text is read as
// ordinary lines. Stored lines take their far memory 100 lines at a time, as much for short
// lines as for full ones, so these bodies need as much as any of 2000 lines: morlex must convert
// them with at most 256 KB of conventional memory free when it starts, as MEM reports it. That
// is too little for two bodies' lines, so the second converts only if the first one's lines
// were given back.
Cases morlex_long_bodies() {
  const std::string log = board_message("0001", 2100) + private_mail(2100);
  const std::string expected =
      linux_morlex({"long.log", "out.log"}, {{"long.log", log}}, "out.log");
  dos::Run run{"MORLEX LONG.LOG PCVAN.LOG", {{"LONG.LOG", log}}};
  run.free_kib_at_start = 256;
  Case c{"a board message and a mail of 2100 lines each",
         run,
         morlex_success("LONG.LOG", 2),
         0,
         {{"PCVAN.LOG", expected}}};
  c.check = [expected](const dos::Outcome& outcome) {
    EXPECT_LE(dos::Session::free_kib_reported(outcome), 256u);
    EXPECT_BYTES(morlex_success("LONG.LOG", 2), outcome.screen);
    // Each item holds the first 2000 lines of its text and none after them.
    EXPECT_NE(expected.find("story line 2000\r\n"), std::string::npos);
    EXPECT_EQ(expected.find("story line 2001\r\n"), std::string::npos);
    EXPECT_NE(expected.find("mail line 2000\r\n"), std::string::npos);
    EXPECT_EQ(expected.find("mail line 2001\r\n"), std::string::npos);
  };
  return {c};
}

// DOS has too little memory left for the lines of a long board message: the message before it
// stays in the PC-VAN log, the long one is lost.
Cases morlex_out_of_memory() {
  const std::string first = board_message("0001", 3);
  const std::string log = first + board_message("0002", 2100);
  dos::Run run{"MORLEX OOM.LOG PCVAN.LOG", {{"OOM.LOG", log}}};
  run.free_kib_after_load = 64;
  return {
      {"2100 stored lines in 64 KiB",
       run,
       title_bar + converting("OOM.LOG") + "." + fatal("Sorry. Out of Memory."),
       1,
       {{"PCVAN.LOG", linux_morlex({"first.log", "out.log"}, {{"first.log", first}}, "out.log")}}}};
}

Cases morlex_command_line() {
  const std::string capture = source_file(examples + "/capture.log");
  Cases cases;
  // No run may create a file, whatever it was taken for.
  const std::vector<std::string> made = {"OUT.LOG", "-C", "-c"};
  for (const std::string tail :
       {"", " IN.LOG", " -x IN.LOG OUT.LOG", " - IN.LOG OUT.LOG", " /x IN.LOG OUT.LOG",
        " -c IN.LOG", " /C", " IN.LOG -c", " IN.LOG /c", " IN.LOG -C OUT.LOG", " -c IN.LOG /C",
        " /C -c OUT.LOG"}) {
    cases.push_back({"usage for \"" + tail + "\"",
                     {"MORLEX" + tail, {{"IN.LOG", capture}}},
                     title_bar + morlex_usage,
                     1,
                     {{"IN.LOG", capture}},
                     made});
  }
  // The PC-VAN log cannot be opened (no such directory, no drive B:): the usage text, not a
  // message. The capture log itself, by any name, would be read while it grows: the usage
  // text, the line that says so, and the file as it was.
  for (const std::string out : {"NODIR\\OUT.LOG", "B:\\OUT.LOG", "IN.LOG", "in.log", ".\\IN.LOG"}) {
    const bool same = out.find("OUT") == std::string::npos;
    cases.push_back(
        {"usage for the PC-VAN log " + out,
         {"MORLEX IN.LOG " + out, {{"IN.LOG", capture}}},
         title_bar + morlex_usage +
             (same ? "morlex: " + out + ": The same file as the capture log" + crlf : ""),
         1,
         {{"IN.LOG", capture}},
         {"OUT.LOG"}});
  }
  // This build has no mailboxes: -m and -u, in any form, end the run before any output is made.
  for (const std::string switches : {"-m", "/u", "-cmuv", "/M"}) {
    cases.push_back({"no mailboxes for " + switches,
                     {"MORLEX " + switches + " IN.LOG OUT.LOG", {{"IN.LOG", capture}}},
                     title_bar + fatal("-m and -u are not in the MS-DOS programs."),
                     1,
                     {{"IN.LOG", capture}},
                     {"OUT.LOG"}});
  }
  cases.push_back({"a capture log that is not there",
                   {"MORLEX MISSING.LOG OUT.LOG", {}},
                   title_bar + fatal("Cannot open file !"),
                   1,
                   {},
                   {"OUT.LOG", "MISSING.LOG"}});
  return cases;
}

// The PC-VAN log on a floppy disk whose free space is made small by a file that fills the
// rest: FILL.DAT of `clusters` clusters.
dos::Run on_floppy(const std::string& command, Files files, unsigned long fill_clusters,
                   const std::vector<std::string>& floppy_files) {
  // One byte short of the clusters: DOSBox gives a file that ends right at the end of a
  // cluster one cluster more.
  files.push_back({"FILL.DAT", std::string(fill_clusters * 512 - (fill_clusters > 0), 'f')});
  dos::Run run{command, std::move(files)};
  run.floppy = true;
  run.floppy_files = floppy_files;
  run.floppy_files.push_back("FILL.DAT");
  return run;
}

// A write to the floppy disk that failed part way. What the file held before is still there,
// and after it stand the first bytes of what the Linux build appends, fewer than all of them;
// the screen goes on from `head` (after no more dots than whole items reached the file, where
// `dots`) with "Cannot write file !".
// `whole` tells whether what was added ends where an item (or the script) would begin.
//
// DOSBox's disk images do not cut a file at a write of no bytes, which is how DOS cuts the
// part of an item that reached it: the program must see that the file kept it and say so
// under the message (`cut_note`), in the same red.
void check_failed_write(const dos::Outcome& outcome, const std::string& name,
                        const std::string& before, const std::string& all, const std::string& head,
                        bool dots, const std::function<bool(const std::string&)>& whole,
                        const std::string& cut_note) {
  const std::string file = dos::Session::file(outcome, name);
  ASSERT_GE(file.size(), before.size());
  EXPECT_BYTES(before, file.substr(0, before.size()));
  const std::string added = file.substr(before.size());
  EXPECT_LT(added.size(), all.size());
  EXPECT_BYTES(all.substr(0, added.size()), added);

  const std::string& screen = outcome.screen;
  ASSERT_GE(screen.size(), head.size());
  EXPECT_BYTES(head, screen.substr(0, head.size()));
  std::size_t at = head.size();
  if (dots) {
    const std::size_t end = screen.find_first_not_of('.', at);
    ASSERT_NE(end, std::string::npos);
    // The DOS console is a terminal's: a dot shows only once its item is in the file, and the
    // dots of a group whose write failed are not shown, so the dots never count more items
    // than reached the file.
    EXPECT_LE(static_cast<int>(end - at), item_count(added));
    at = end;
  }
  const std::string message = "Cannot write file !";
  EXPECT_BYTES(fatal(whole(added) ? message : message + crlf + "    " + cut_note),
               screen.substr(at));
}

// 300 of the floppy disk's 313 clusters filled leave 13 of 512 bytes.
constexpr unsigned long fill_clusters = 300;
constexpr std::size_t little_room = (313 - fill_clusters) * 512;

Cases morlex_disk_full() {
  Cases cases;
  // The missing PC-VAN log is made only once the free-space check has passed: a refused run
  // leaves none.
  cases.push_back(
      {"a capture log one byte larger than the free space",
       on_floppy("MORLEX BIG.LOG A:\\PCVAN.LOG", {{"BIG.LOG", plain_text(little_room + 1)}},
                 fill_clusters, {"PCVAN.LOG"}),
       title_bar + fatal("Sorry. Diskfull."),
       1,
       {},
       {"PCVAN.LOG"}});
  cases.push_back({"a capture log as large as the free space",
                   on_floppy("MORLEX BIG.LOG A:\\PCVAN.LOG", {{"BIG.LOG", plain_text(little_room)}},
                             fill_clusters, {"PCVAN.LOG"}),
                   morlex_success("BIG.LOG", 0),
                   0,
                   {{"PCVAN.LOG", ""}}});

  // Headlines make items three times as long as their lines: a capture log of about 90 KB
  // passes the free-space check of the empty floppy disk, but its items do not fit.
  std::string heads;
  while (heads.size() < 90000) heads += headline_list(100);
  const std::string all = linux_morlex({"heads.log", "out.log"}, {{"heads.log", heads}}, "out.log");
  Case c{"items that do not fit the disk",
         on_floppy("MORLEX HEADS.LOG A:\\PCVAN.LOG",
                   {{"HEADS.LOG", heads}, {"PCVAN.LOG", earlier_item}}, 0, {"PCVAN.LOG"}),
         "", 255};
  c.check = [all](const dos::Outcome& outcome) {
    check_failed_write(
        outcome, "PCVAN.LOG", earlier_item, all, title_bar + converting("HEADS.LOG"), true,
        [&all](const std::string& added) {
          return all.compare(added.size(), 10, "#9999/9999") == 0;
        },
        "The part-written item could not be cut off.");
  };
  cases.push_back(c);
  return cases;
}

// The sizes of capture_gen's logs and reply files. DOSBox runs the programs at about 150 KB a
// second here, so by default they stop at 4 MiB, which takes half a minute; a DOS disk holds
// files of up to 2 GiB, and DOS_GENERATED_SIZES (sizes in bytes, separated by blanks) asks for
// any others.
std::vector<std::string> generated_sizes() {
  const char* sizes = std::getenv("DOS_GENERATED_SIZES");
  std::istringstream in(sizes != nullptr ? sizes : "65536 1048576 4194304");
  std::vector<std::string> all;
  for (std::string size; in >> size;) all.push_back(size);
  return all;
}

Cases morlex_generated_logs() {
  Cases cases;
  for (const std::string& size : generated_sizes()) {
    test::TempDir dir;
    const std::string path = dir.file("gen.log");
    const std::string command = std::string(CAPTURE_GEN_PATH) + " capture " + size + " " + path;
    if (std::system(command.c_str()) != 0) throw std::runtime_error(command + " failed");
    const std::string log = test::read_file(path);
    for (const std::string sw : {"", "-c "}) {
      const std::vector<std::string> args =
          sw.empty() ? std::vector<std::string>{"gen.log", "out.log"}
                     : std::vector<std::string>{"-c", "gen.log", "out.log"};
      const std::string expected = linux_morlex(args, {{"gen.log", log}}, "out.log");
      cases.push_back({"capture_gen's log of " + size + " bytes " + sw,
                       {"MORLEX " + sw + "GEN.LOG PCVAN.LOG", {{"GEN.LOG", log}}},
                       morlex_success("GEN.LOG", item_count(expected)),
                       0,
                       {{"PCVAN.LOG", expected}}});
    }
  }
  return cases;
}

// ---------------------------------------------------------------------------------------------
// quentar

const std::string settings =
    "; boards" + crlf + "FREE?\t01\tchat" + crlf + "PC\t12" + crlf + "MAIL\t01" + crlf;
const std::string earlier_script = "em10234;;" + crlf + "an earlier run's script" + crlf;

Cases quentar_conversions() {
  Cases cases;
  const std::string cfg = source_file(examples + "/QUENTAR.CFG");
  // A reply, a new post and a mail, each after an earlier script.
  for (const std::string reply : {"FREE001.TXT", "PC01.TXT", "MAIL01.TXT"}) {
    const std::string text = source_file(examples + "/" + reply);
    cases.push_back(
        {"the example " + reply,
         {"QUENTAR " + reply + " SCRIPT.TXT",
          {{reply, text}, {"QUENTAR.CFG", cfg}, {"SCRIPT.TXT", earlier_script}}},
         quentar_success,
         0,
         {{"SCRIPT.TXT", earlier_script + linux_quentar(reply, text, cfg)}, {reply, text}}});
  }
  // capture_gen's reply file, whose QUENTAR.CFG names its board.
  for (const std::string& size : generated_sizes()) {
    test::TempDir dir;
    const std::string command = std::string(CAPTURE_GEN_PATH) + " reply " + size + " " + dir.path();
    if (std::system(command.c_str()) != 0) throw std::runtime_error(command + " failed");
    const std::string reply = test::read_file(dir.file("BENCH1.TXT"));
    const std::string gen_cfg = test::read_file(dir.file("QUENTAR.CFG"));
    cases.push_back(
        {"capture_gen's reply file of " + size + " bytes",
         {"QUENTAR BENCH1.TXT SCRIPT.TXT", {{"BENCH1.TXT", reply}, {"QUENTAR.CFG", gen_cfg}}},
         quentar_success,
         0,
         {{"SCRIPT.TXT", linux_quentar("BENCH1.TXT", reply, gen_cfg)}}});
  }
  return cases;
}

Cases quentar_refusals() {
  const std::string post = "Hello" + crlf + "body" + crlf;
  Cases cases;
  const std::vector<std::string> made = {"SCRIPT.TXT", "-c", "-C", "-V"};
  // quentar's one switch is -v, which "/v" is too; a script file that is a switch in the wrong
  // place gives the usage text, as one path alone does.
  for (const std::string tail :
       {"", " FREE1.TXT", " FREE1.TXT SCRIPT.TXT EXTRA", " FREE1.TXT -c", " -C SCRIPT.TXT",
        " FREE1.TXT /v", " FREE1.TXT -V", " /v SCRIPT.TXT"}) {
    cases.push_back({"usage for \"" + tail + "\"",
                     {"QUENTAR" + tail, {{"FREE1.TXT", post}, {"QUENTAR.CFG", settings}}},
                     quentar_usage,
                     1,
                     {},
                     made});
  }
  // The reply file or the settings file itself, by any name: the usage text and the line that
  // says so.
  for (const std::string out : {"NODIR\\SCRIPT.TXT", "FREE1.TXT", "free1.txt", "QUENTAR.CFG"}) {
    const std::string why = out == "QUENTAR.CFG"   ? "settings file"
                            : out.starts_with("N") ? ""
                                                   : "reply file";
    cases.push_back(
        {"usage for the script file " + out,
         {"QUENTAR FREE1.TXT " + out, {{"FREE1.TXT", post}, {"QUENTAR.CFG", settings}}},
         quentar_usage +
             (why.empty() ? "" : "quentar: " + out + ": The same file as the " + why + crlf),
         1,
         {{"FREE1.TXT", post}, {"QUENTAR.CFG", settings}},
         {"SCRIPT.TXT"}});
  }
  cases.push_back({"a reply file that is not there",
                   {"QUENTAR FREE9.TXT SCRIPT.TXT", {{"QUENTAR.CFG", settings}}},
                   fatal("Cannot open file !"),
                   1,
                   {},
                   {"SCRIPT.TXT"}});
  // Any other first argument that begins with "/" is the reply file's path: here C:\C.
  cases.push_back({"/c as the reply file",
                   {"QUENTAR /c SCRIPT.TXT", {{"FREE1.TXT", post}, {"QUENTAR.CFG", settings}}},
                   fatal("Cannot open file !"),
                   1,
                   {},
                   {"SCRIPT.TXT"}});
  cases.push_back(
      {"no QUENTAR.CFG",
       {"QUENTAR FREE1.TXT SCRIPT.TXT", {{"FREE1.TXT", post}, {"SCRIPT.TXT", earlier_script}}},
       fatal("Cannot open QUENTAR.CFG."),
       1,
       {{"SCRIPT.TXT", earlier_script}}});
  // The missing script file is made only once the reply file's board is found.
  cases.push_back(
      {"a reply file that QUENTAR.CFG does not name",
       {"QUENTAR OTHER1.TXT SCRIPT.TXT", {{"OTHER1.TXT", post}, {"QUENTAR.CFG", settings}}},
       fatal("Not defined in QUENTAR.CFG."),
       1,
       {},
       {"SCRIPT.TXT"}});
  // Reply files the host would misread: nothing is appended. They are found while the reply
  // file is read, after "Now Converting...", on whose line the message follows.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "Empty file !"},
      {"Re: thanks" + crlf + "body" + crlf, "Bad reply number in the title."},
      {"Re: 123456" + crlf + "body" + crlf, "Bad reply number in the title."},
      {"Hello; again" + crlf + "body" + crlf, "The title holds \";\" and would split the command."},
      {"12;34" + crlf + crlf + "Title" + crlf + "body" + crlf,
       "Line 1 holds \";\" and would split the command."},
      {"Hello" + crlf + "body" + crlf + "//" + crlf + "more" + crlf,
       "Line 3 is \"//\" and would end the message."},
  };
  for (const auto& [reply, message] : refused) {
    cases.push_back(
        {"refused: " + message,
         {"QUENTAR FREE2.TXT SCRIPT.TXT",
          {{"FREE2.TXT", reply}, {"QUENTAR.CFG", settings}, {"SCRIPT.TXT", earlier_script}}},
         quentar_converting + fatal(message),
         1,
         {{"SCRIPT.TXT", earlier_script}}});
  }
  return cases;
}

// A new post as large as `size` bytes: its script is 14 bytes longer ("ew01;" and ";y" about
// the title, "//" and "s" after the body, with their line ends).
std::string post_of_size(std::size_t size) {
  const std::string title = "Big post" + crlf;
  return title + plain_text(size - title.size());
}

Cases quentar_disk_full() {
  Cases cases;
  // Refused by the free-space check: no script file is made.
  cases.push_back(
      {"a reply file one byte larger than the free space",
       on_floppy("QUENTAR FREE3.TXT A:\\SCRIPT.TXT",
                 {{"FREE3.TXT", post_of_size(little_room + 1)}, {"QUENTAR.CFG", settings}},
                 fill_clusters, {"SCRIPT.TXT"}),
       fatal("Sorry. Diskfull."),
       1,
       {},
       {"SCRIPT.TXT"}});
  // The reply file fits the room that the earlier script leaves, its script does not. The
  // earlier script fills all but the last byte of its cluster, so the file has no room to
  // grow into there.
  const std::string earlier = earlier_script + std::string(509 - earlier_script.size(), '-') + crlf;
  const std::string reply = post_of_size(little_room - 512);
  const std::string script = linux_quentar("FREE3.TXT", reply, settings);
  Case c{"a script that does not fit the disk",
         on_floppy("QUENTAR FREE3.TXT A:\\SCRIPT.TXT",
                   {{"FREE3.TXT", reply}, {"QUENTAR.CFG", settings}, {"SCRIPT.TXT", earlier}},
                   fill_clusters, {"SCRIPT.TXT"}),
         "", 255};
  c.check = [script, earlier](const dos::Outcome& outcome) {
    check_failed_write(
        outcome, "SCRIPT.TXT", earlier, script, quentar_converting, false,
        [](const std::string& added) { return added.empty(); },
        "The part-written script could not be cut off.");
  };
  cases.push_back(c);
  return cases;
}

// ---------------------------------------------------------------------------------------------
// --help and --version

const std::string version = PACKAGE_VERSION;

// On standard output as the console writes it, each line ending in CR LF: the usage line with
// the names of the DOS programs, then a line for each switch and argument and the exit
// statuses. No screen is drawn and no bell rings.
Cases help_and_version() {
  const std::string morlex_help =
      "    usage: MORLEX.EXE [-c|C] [infile] [outfile]" + crlf +
      "    -c, -C    leave the new-message lists out (/c and /C too)" + crlf +
      "    -v        name each item left out, with its line, on standard error (/v too)" + crlf +
      "    infile    the capture log to convert" + crlf +
      "    outfile   the PC-VAN log the items are appended to; - for standard output" + crlf +
      "    --help    this text; --version: the program's version" + crlf +
      "    Exit status: 0 converted, 1 the usage text or a message, 255 the PC-VAN log" + crlf +
      "    could not be written; ended by Ctrl-C, a hang-up or SIGTERM, whole" + crlf +
      "    items stay." + crlf + "    See morlex(1)." + crlf;
  const std::string quentar_help =
      crlf + quentar_banner + crlf + crlf + "      usage: QUENTAR.EXE [infile] [outfile]" + crlf +
      "      -v        say on standard error which line of the reply file was refused" + crlf +
      "      infile    the reply file; its name chooses the board in QUENTAR.CFG" + crlf +
      "      outfile   the file the command script is appended to; - for standard output" + crlf +
      "      --help    this text; --version: the program's version" + crlf +
      "      Exit status: 0 appended, 1 the usage text or a message, 255 the script" + crlf +
      "      could not be written; ended by Ctrl-C, a hang-up or SIGTERM, nothing of" + crlf +
      "      the script stays." + crlf + "      See quentar(1)." + crlf;
  return {
      {"MORLEX --help", {"MORLEX --help", {}}, morlex_help, 0},
      {"MORLEX --version", {"MORLEX --version", {}}, "morlex " + version + crlf, 0},
      {"QUENTAR --help", {"QUENTAR --help", {}}, quentar_help, 0},
      {"QUENTAR --version",
       {"QUENTAR --version", {}},
       "quentar " + version + " (Zarnotek QUENTAR ver.0.10)" + crlf,
       0},
  };
}

// ---------------------------------------------------------------------------------------------
// The console's variables

// NO_COLOR, set and not empty, leaves out the colours and nothing else; TERM=dumb every escape
// sequence and bell, and the move to row 3 becomes one line end (row 1 needs none). DOS's SET
// gives the variable's name in capitals and keeps its value as typed.
Cases console_variables() {
  const std::string capture = source_file(examples + "/capture.log");
  const std::string cfg = source_file(examples + "/QUENTAR.CFG");
  const std::string reply = source_file(examples + "/FREE001.TXT");
  const std::string title =
      std::string(21, ' ') + "ZEMRA to PC-VAN  ver.1.80 by Talvenor" + std::string(22, ' ');
  const std::string converting_plain =
      "    CAPTURE.LOG" + std::string(morlex::texts::converting.cp932) + "........." + "Ok" + crlf;
  const std::string count_line = "    9" + std::string(morlex::texts::converted.cp932) + crlf;
  const Files log_files = {{"CAPTURE.LOG", capture}};
  const Files reply_files = {{"FREE001.TXT", reply}, {"QUENTAR.CFG", cfg}};
  Cases cases;
  const auto add = [&cases](std::string variable, std::string value, std::string command,
                            const Files& files, std::string screen, int status) {
    dos::Run run{command, files};
    run.environment = {{variable, value}};
    cases.push_back({variable + "=" + value + ": " + command, run, std::move(screen), status});
  };
  add("NO_COLOR", "1", "MORLEX CAPTURE.LOG PCVAN.LOG", log_files,
      std::string(test::esc_clear) + std::string(test::esc_row1) + title +
          std::string(test::esc_row3) + converting_plain + "\a" + crlf + count_line,
      0);
  add("NO_COLOR", "1", "MORLEX MISSING.LOG PCVAN.LOG", {},
      std::string(test::esc_clear) + std::string(test::esc_row1) + title +
          std::string(test::esc_row3) + "\a    Cannot open file !" + crlf,
      1);
  add("NO_COLOR", "1", "QUENTAR FREE009.TXT SCRIPT.TXT", reply_files,
      "\a    Cannot open file !" + crlf, 1);
  add("TERM", "dumb", "MORLEX CAPTURE.LOG PCVAN.LOG", log_files,
      title + crlf + converting_plain + crlf + count_line, 0);
  add("TERM", "dumb", "MORLEX MISSING.LOG PCVAN.LOG", {},
      title + crlf + "    Cannot open file !" + crlf, 1);
  add("TERM", "dumb", "QUENTAR FREE001.TXT SCRIPT.TXT", reply_files,
      crlf + quentar_banner + crlf + crlf + "\tNow Converting...Ok!!" + crlf, 0);
  return cases;
}

// ---------------------------------------------------------------------------------------------
// Paths

// The spellings of a directory that DOS takes: "\" or "/" between directories, a drive letter
// with or without a directory after it, "." and "..", the run's directory named from the root,
// lower case. Each names SUB, a directory of the run's directory, or a directory that is not
// there (NODIR, or a drive that is not there). Both programs must take each spelling as the
// directory it names, for the output and the input alike: a file in a directory that is there
// is read or made there; an output in one that is not gives the usage text and makes nothing,
// an input there "Cannot open file !". A path that begins with "/" is a path where it cannot be
// a switch; in morlex's first place it is one (a letter that is not morlex's: the usage text).
struct Spelling {
  std::string prefix;
  bool there;
};

const std::vector<Spelling> directory_spellings = {
    {"SUB\\", true},
    {"SUB/", true},
    {"sub\\", true},
    {"C:SUB\\", true},
    {"C:SUB/", true},
    {".\\SUB\\", true},
    {"./SUB/", true},
    {"SUB\\..\\SUB\\", true},
    {"SUB/../SUB/", true},
    {"C:\\{dir}\\SUB\\", true},
    {"C:/{dir}/SUB/", true},
    {"\\{dir}\\SUB\\", true},
    {"..\\{dir}\\SUB\\", true},
    {"../{dir}/SUB/", true},
    {"/{dir}/SUB/", true},
    {"NODIR\\", false},
    {"NODIR/", false},
    {"C:NODIR\\", false},
    {"C:NODIR/", false},
    {".\\NODIR\\", false},
    {"./NODIR/", false},
    {"..\\NODIR\\", false},
    {"../NODIR/", false},
    {"SUB\\NODIR\\", false},
    {"SUB/NODIR/", false},
    {"C:\\{dir}\\NODIR\\", false},
    {"C:/{dir}/NODIR/", false},
    {"\\{dir}\\NODIR\\", false},
    {"/{dir}/NODIR/", false},
    {"B:\\", false},
    {"B:", false},
};

// `text` with each "{dir}" made the name of the run's directory, as the batch file typed it.
std::string with_run_dir(const std::string& text, const dos::Outcome& outcome) {
  return dos::with_dir_name(text, outcome.dir.substr(outcome.dir.find_last_of('/') + 1));
}

Cases path_spellings() {
  const std::string capture = source_file(examples + "/capture.log");
  const std::string pcvan_log =
      linux_morlex({"capture.log", "out.log"}, {{"capture.log", capture}}, "out.log");
  const std::string cfg = source_file(examples + "/QUENTAR.CFG");
  const std::string reply = source_file(examples + "/FREE001.TXT");
  const std::string script = linux_quentar("FREE001.TXT", reply, cfg);
  // SUB is there, and holds only this note.
  const std::pair<std::string, std::string> sub = {"SUB/NOTE.TXT", "note"};
  Cases cases;
  for (const Spelling& d : directory_spellings) {
    const std::string& p = d.prefix;
    // The output in the directory: made there, or the usage text and no file anywhere.
    cases.push_back({"morlex's PC-VAN log " + p + "PCVAN.LOG",
                     {"MORLEX CAPTURE.LOG " + p + "PCVAN.LOG", {{"CAPTURE.LOG", capture}, sub}},
                     d.there ? morlex_success("CAPTURE.LOG", 9) : title_bar + morlex_usage,
                     d.there ? 0 : 1,
                     d.there ? Files{{"SUB/PCVAN.LOG", pcvan_log}} : Files{},
                     d.there ? std::vector<std::string>{"PCVAN.LOG"}
                             : std::vector<std::string>{"PCVAN.LOG", "SUB/PCVAN.LOG", "NODIR"}});
    cases.push_back({"quentar's script " + p + "SCRIPT.TXT",
                     {"QUENTAR FREE001.TXT " + p + "SCRIPT.TXT",
                      {{"FREE001.TXT", reply}, {"QUENTAR.CFG", cfg}, sub}},
                     d.there ? quentar_success : quentar_usage,
                     d.there ? 0 : 1,
                     d.there ? Files{{"SUB/SCRIPT.TXT", script}} : Files{},
                     d.there ? std::vector<std::string>{"SCRIPT.TXT"}
                             : std::vector<std::string>{"SCRIPT.TXT", "SUB/SCRIPT.TXT", "NODIR"}});
    // The input in the directory: read from there, its path shown as typed; or the message.
    Case log{"morlex's capture log " + p + "CAPTURE.LOG",
             {"MORLEX " + p + "CAPTURE.LOG PCVAN.LOG", {{"SUB/CAPTURE.LOG", capture}}},
             "",
             d.there ? 0 : 1,
             d.there ? Files{{"PCVAN.LOG", pcvan_log}} : Files{},
             d.there ? std::vector<std::string>{} : std::vector<std::string>{"PCVAN.LOG"}};
    const bool a_switch = p[0] == '/';
    if (a_switch) {
      log.status = 1;
      log.expect_files = {};
      log.absent = {"PCVAN.LOG"};
    }
    log.check = [p, there = d.there, a_switch](const dos::Outcome& outcome) {
      EXPECT_BYTES(a_switch ? title_bar + morlex_usage
                   : there  ? morlex_success(with_run_dir(p, outcome) + "CAPTURE.LOG", 9)
                            : title_bar + fatal("Cannot open file !"),
                   outcome.screen);
    };
    cases.push_back(log);
    cases.push_back(
        {"quentar's reply file " + p + "FREE001.TXT",
         {"QUENTAR " + p + "FREE001.TXT SCRIPT.TXT",
          {{"SUB/FREE001.TXT", reply}, {"QUENTAR.CFG", cfg}}},
         d.there ? quentar_success : fatal("Cannot open file !"),
         d.there ? 0 : 1,
         d.there ? Files{{"SCRIPT.TXT", script}} : Files{},
         d.there ? std::vector<std::string>{} : std::vector<std::string>{"SCRIPT.TXT"}});
    // The output that is the input by another spelling: the usage text, the line that says so
    // under it (with the path as typed), the file as it was.
    if (d.there) {
      Case same_log{
          "morlex's capture log SUB\\CAPTURE.LOG as the PC-VAN log " + p + "CAPTURE.LOG",
          {"MORLEX SUB\\CAPTURE.LOG " + p + "CAPTURE.LOG", {{"SUB/CAPTURE.LOG", capture}}},
          "",
          1,
          {{"SUB/CAPTURE.LOG", capture}}};
      same_log.check = [p](const dos::Outcome& outcome) {
        EXPECT_BYTES(title_bar + morlex_usage + "morlex: " + with_run_dir(p, outcome) +
                         "CAPTURE.LOG: The same file as the capture log" + crlf,
                     outcome.screen);
      };
      cases.push_back(same_log);
      Case same_reply{"quentar's reply file SUB\\FREE001.TXT as the script " + p + "FREE001.TXT",
                      {"QUENTAR SUB\\FREE001.TXT " + p + "FREE001.TXT",
                       {{"SUB/FREE001.TXT", reply}, {"QUENTAR.CFG", cfg}}},
                      "",
                      1,
                      {{"SUB/FREE001.TXT", reply}}};
      same_reply.check = [p](const dos::Outcome& outcome) {
        EXPECT_BYTES(quentar_usage + "quentar: " + with_run_dir(p, outcome) +
                         "FREE001.TXT: The same file as the reply file" + crlf,
                     outcome.screen);
      };
      cases.push_back(same_reply);
    }
  }
  return cases;
}

// ---------------------------------------------------------------------------------------------
// The package

const char* program_dir();

// The files of the DOS package, unpacked, by name.
std::map<std::string, std::string> package_files() {
  const std::string zip =
      std::string(program_dir()) + "/morlex-quentar-" + PACKAGE_VERSION + "-dos.zip";
  test::TempDir dir;
  const std::string command =
      "cd '" + dir.path() + "' && '" + CMAKE_COMMAND + "' -E tar xf '" + zip + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error(command + " failed");
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = test::read_file(entry.path().string());
  return files;
}

// `bytes` of code page 932 in UTF-8, as iconv converts them; "" when they are no code page 932.
std::string utf8_of_cp932(const std::string& bytes) {
  return test::iconv_convert("UTF-8", "CP932", bytes).value_or("");
}

// The day's batch file of the package, run as the README says on the examples' session: the
// capture log is converted and kept as CAPTURE.OLD. The line that starts the reader names a
// command that is not there, which DOS reports and goes on from. A batch file that a batch
// file calls writes its screen on the console, not into SCREEN.TXT.
Cases package_batch() {
  const std::string capture = source_file(examples + "/capture.log");
  Files files;
  for (const auto& [name, bytes] : package_files()) files.push_back({name, bytes});
  files.push_back({"CAPTURE.LOG", capture});
  Case c{"DOSDAY.BAT on the examples' session",
         {"call DOSDAY", files},
         "",
         0,
         {{"PCVAN.LOG",
           linux_morlex({"capture.log", "out.log"}, {{"capture.log", capture}}, "out.log")},
          {"CAPTURE.OLD", capture}},
         {"CAPTURE.LOG"}};
  c.check = [](const dos::Outcome&) {};
  return {c};
}

// ---------------------------------------------------------------------------------------------

// Builds every group's cases and runs them all in DOSBox before the first test.
class DosRuns : public ::testing::Environment {
 public:
  void SetUp() override {
    if (program_dir() == nullptr) return;
    auto& g = groups();
    g["morlex conversions"] = morlex_conversions();
    g["morlex long bodies"] = morlex_long_bodies();
    g["morlex out of memory"] = morlex_out_of_memory();
    g["morlex command line"] = morlex_command_line();
    g["morlex disk full"] = morlex_disk_full();
    g["morlex generated logs"] = morlex_generated_logs();
    g["quentar conversions"] = quentar_conversions();
    g["quentar refusals"] = quentar_refusals();
    g["quentar disk full"] = quentar_disk_full();
    g["help and version"] = help_and_version();
    g["path spellings"] = path_spellings();
    g["console variables"] = console_variables();
    g["package"] = package_batch();

    std::vector<dos::Run> runs;
    for (const auto& [name, cases] : g)
      for (const Case& c : cases) runs.push_back(c.run);
    const char* processes = std::getenv("DOS_PROCESSES");
    const char* timeout = std::getenv("DOS_TIMEOUT");
    session_ = std::make_unique<dos::Session>(program_dir());
    const auto results =
        session_->run_all(runs, processes ? static_cast<unsigned>(std::atoi(processes)) : 6,
                          timeout ? static_cast<unsigned>(std::atoi(timeout)) : 180);
    std::size_t next = 0;
    for (const auto& [name, cases] : g) {
      auto& mine = outcomes()[name];
      for (std::size_t i = 0; i < cases.size(); ++i) mine.push_back(results[next++]);
    }
  }
  void TearDown() override { session_.reset(); }

 private:
  std::unique_ptr<dos::Session> session_;
};

[[maybe_unused]] const auto* const dos_runs = ::testing::AddGlobalTestEnvironment(new DosRuns);

TEST(DosMorlex, ConvertsAsTheLinuxBuild) { check_group("morlex conversions"); }
TEST(DosMorlex, BodiesOfMoreThan2000Lines) { check_group("morlex long bodies"); }
TEST(DosMorlex, OutOfMemoryKeepsTheItemsBefore) { check_group("morlex out of memory"); }
TEST(DosMorlex, UsageAndMissingCaptureLog) { check_group("morlex command line"); }
TEST(DosMorlex, DiskFull) { check_group("morlex disk full"); }
TEST(DosMorlex, GeneratedLogs) { check_group("morlex generated logs"); }
TEST(DosQuentar, ConvertsAsTheLinuxBuild) { check_group("quentar conversions"); }
TEST(DosQuentar, UsageFatalMessagesAndRefusals) { check_group("quentar refusals"); }
TEST(DosQuentar, DiskFull) { check_group("quentar disk full"); }
TEST(DosPrograms, HelpAndVersion) { check_group("help and version"); }
TEST(DosPrograms, EveryPathSpellingNamesItsDirectory) { check_group("path spellings"); }
TEST(DosPrograms, NoColorAndDumbTerminal) { check_group("console variables"); }

// The package holds the two programs as the build made them, the day's batch file and the
// sample settings file as examples/ has them, and the three texts, each name an 8.3 name in
// capitals.
TEST(DosPackage, HoldsTheProgramsTheExamplesAndTheTexts) {
  if (program_dir() == nullptr) GTEST_SKIP() << "DOS_PROGRAM_DIR names no directory";
  const auto files = package_files();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"DOSDAY.BAT", "ENGLISH.TXT", "LICENSE.TXT", "MORLEX.EXE",
                                      "QUENTAR.CFG", "QUENTAR.EXE", "README.TXT"}));
  const std::string dir = program_dir();
  for (const char* exe : {"MORLEX.EXE", "QUENTAR.EXE"}) {
    SCOPED_TRACE(exe);
    EXPECT_TRUE(files.at(exe) == test::read_file(dir + "/" + exe));
  }
  for (const char* example : {"DOSDAY.BAT", "QUENTAR.CFG"}) {
    SCOPED_TRACE(example);
    EXPECT_BYTES(source_file(examples + "/" + example), files.at(example));
  }
}

// Each text is code page 932 with CR LF line ends and no line wider than an 80-column screen
// leaves room for: README.TXT is the tree's Japanese text, LICENSE.TXT the licence, ENGLISH.TXT
// ASCII and begins with its title.
TEST(DosPackage, TextsAreShiftJisWithCrLfLineEnds) {
  if (program_dir() == nullptr) GTEST_SKIP() << "DOS_PROGRAM_DIR names no directory";
  const auto files = package_files();
  const auto lf_form = [](std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  for (const char* name : {"README.TXT", "ENGLISH.TXT", "LICENSE.TXT"}) {
    SCOPED_TRACE(name);
    const std::string& text = files.at(name);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), crlf);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line feed without CR at " << i;
        EXPECT_LE(i - start, 80u) << "a line of " << i - 1 - start << " bytes at " << start;
        start = i + 1;
      } else if (text[i] == '\r') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a CR alone at " << i;
      }
    }
    EXPECT_NE(utf8_of_cp932(text), "");
  }
  EXPECT_EQ(lf_form(utf8_of_cp932(files.at("README.TXT"))),
            test::read_file(std::string(PROJECT_SOURCE_DIR) + "/common/dos/package/README-ja.txt"));
  EXPECT_EQ(lf_form(utf8_of_cp932(files.at("LICENSE.TXT"))),
            test::read_file(std::string(PROJECT_SOURCE_DIR) + "/LICENSE"));
  const std::string& english = files.at("ENGLISH.TXT");
  EXPECT_TRUE(std::all_of(english.begin(), english.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(english.rfind("MORLEX.EXE and QUENTAR.EXE on MS-DOS\r\n", 0), 0u);
}

TEST(DosPackage, DayBatchFileConvertsAndKeepsTheCaptureLog) { check_group("package"); }

}  // namespace
