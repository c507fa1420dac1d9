// Measures, in DOSBox, the least free conventional memory in which MORLEX.EXE and QUENTAR.EXE
// convert: for each run below, the least figure that MEM reports before the program starts (LOADFIX
// taking the rest) at which the run ends with status 0, found by halving the range. These are the
// figures of the README's section on MS-DOS. A program that DOS could not load leaves the status
// of the command before it, so a run counts only when it also appended to its output file. Not a
// test: tests/dos/memory.sh builds and runs it.
// Usage: dos_memory_figures DIR, where DIR holds MORLEX.EXE and QUENTAR.EXE.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/dos/capture_sections.h"
#include "tests/dos/dosbox.h"
#include "tests/test_util.h"

namespace {

struct Figure {
  const char* what;
  const char* output;
  dos::Run run;
  unsigned fails = 32;    // the largest figure asked for at which the run failed
  unsigned passes = 640;  // the least figure asked for at which it converted
  unsigned reported_fails = 0;
  unsigned reported_passes = 0;
};

std::string example(const char* name) {
  return test::read_file(std::string(EXAMPLES_DIR) + "/" + name);
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dos_memory_figures DIR\n");
    return 2;
  }
  std::vector<Figure> figures = {
      {"QUENTAR.EXE, the example reply FREE001.TXT",
       "SCRIPT.TXT",
       {"QUENTAR FREE001.TXT SCRIPT.TXT",
        {{"FREE001.TXT", example("FREE001.TXT")}, {"QUENTAR.CFG", example("QUENTAR.CFG")}}}},
      {"MORLEX.EXE, the example session capture.log",
       "PCVAN.LOG",
       {"MORLEX CAPTURE.LOG PCVAN.LOG", {{"CAPTURE.LOG", example("capture.log")}}}},
      {"MORLEX.EXE, a board message and a mail of 2000 lines",
       "PCVAN.LOG",
       {"MORLEX LONG.LOG PCVAN.LOG",
        {{"LONG.LOG", dos::board_message("0001", 2000) + dos::private_mail(2000)}}}},
  };
  dos::Session session(argv[1]);
  for (;;) {
    std::vector<dos::Run> runs;
    std::vector<Figure*> asked;
    for (Figure& f : figures) {
      if (f.passes - f.fails <= 1) continue;
      f.run.free_kib_at_start = (f.fails + f.passes) / 2;
      runs.push_back(f.run);
      asked.push_back(&f);
    }
    if (runs.empty()) break;
    const std::vector<dos::Outcome> outcomes = session.run_all(runs, 6, 300);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      Figure& f = *asked[i];
      const unsigned reported = dos::Session::free_kib_reported(outcomes[i]);
      if (outcomes[i].status == 0 && !dos::Session::file(outcomes[i], f.output).empty()) {
        f.passes = f.run.free_kib_at_start;
        f.reported_passes = reported;
      } else {
        f.fails = f.run.free_kib_at_start;
        f.reported_fails = reported;
      }
    }
  }
  for (const Figure& f : figures) {
    std::printf("%s: converts with %u KB free, not with %u KB (as MEM reports)\n", f.what,
                f.reported_passes, f.reported_fails);
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "dos_memory_figures: %s\n", e.what());
  return 1;
}
