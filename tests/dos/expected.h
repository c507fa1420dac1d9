// What the DOS programs must give, for the DOSBox tests: their screens, spelled out as the
// programs draw them, and the PC-VAN logs and scripts, which must be those that the Linux build
// appends on the same files (MORLEX_PATH and QUENTAR_PATH name its programs).
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "morlex/texts.h"
#include "tests/dos/capture_sections.h"
#include "tests/pcvan_log.h"
#include "tests/test_util.h"

namespace dos {

// Files of a run's directory: names and bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

// The screens, as the programs draw them.

// Row 1 after a cleared screen: 15 blanks on cyan, the title with 6 blanks either side on
// yellow, 16 blanks on cyan (80 columns), then the cursor to row 3.
inline const std::string title_bar =
    std::string(test::esc_clear) + std::string(test::esc_row1) + std::string(test::esc_cyan_bg) +
    std::string(15, ' ') + std::string(test::esc_yellow_bg) + std::string(6, ' ') +
    "ZEMRA to PC-VAN  ver.1.80 by Talvenor" + std::string(6, ' ') + std::string(test::esc_cyan_bg) +
    std::string(16, ' ') + std::string(test::esc_reset) + std::string(test::esc_row3);

inline const std::string morlex_usage = "\a    usage: MORLEX.EXE [-c|C] [infile] [outfile]" + crlf;

// A message in red after a bell, where the cursor stands.
inline std::string fatal(const std::string& message) {
  return "\a" + std::string(test::esc_red) + "    " + message + std::string(test::esc_reset) + crlf;
}

// The converting line in yellow, which the dots follow.
inline std::string converting(const std::string& infile) {
  return std::string(test::esc_yellow) + "    " + infile +
         std::string(morlex::texts::converting.cp932);
}

inline std::string converted(int count) {
  return "Ok" + crlf + "\a" + crlf + "    " + std::to_string(count) +
         std::string(morlex::texts::converted.cp932) + std::string(test::esc_reset) + crlf;
}

inline std::string morlex_success(const std::string& infile, int count) {
  return title_bar + converting(infile) + std::string(static_cast<std::size_t>(count), '.') +
         converted(count);
}

inline const std::string quentar_banner = " <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>";
inline const std::string quentar_usage = crlf + "\a" + quentar_banner + crlf + crlf +
                                         "      usage: QUENTAR.EXE [infile] [outfile]" + crlf;
inline const std::string quentar_converting =
    crlf + quentar_banner + crlf + crlf + "\tNow Converting...";
inline const std::string quentar_success = quentar_converting + "\aOk!!" + crlf;

// What the Linux build appends to `output` when it runs with `args` in a directory that holds
// `files`; the DOS program must append the same bytes.
inline std::string linux_output(const std::string& program, const std::vector<std::string>& args,
                                const Files& files, const std::string& output) {
  test::TempDir dir;
  for (const auto& [name, bytes] : files) test::write_file(dir.file(name), bytes);
  test::run_program(program, args, dir.path());
  return test::read_file(dir.file(output));
}

inline std::string linux_morlex(const std::vector<std::string>& args, const Files& files,
                                const std::string& output) {
  return linux_output(MORLEX_PATH, args, files, output);
}

// Where each item of a PC-VAN log begins, in order. A board item's line of its number, which
// begins with "#", is followed by its "★タイトル (" line; a mail item's by an empty line and its
// "発信者：" line.
inline std::vector<std::size_t> item_starts(const std::string& log) {
  std::vector<std::size_t> starts;
  for (const std::string& after :
       {crlf + test::title_mark + " (", crlf + crlf + test::sender_mark}) {
    for (std::size_t at = log.find(after); at != std::string::npos; at = log.find(after, at + 1)) {
      const std::size_t line = at == 0 ? std::string::npos : log.rfind(crlf, at - 1);
      const std::size_t start = line == std::string::npos ? 0 : line + 2;
      if (log[start] == '#') starts.push_back(start);
    }
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

// The number of items in a PC-VAN log.
inline int item_count(const std::string& log) { return static_cast<int>(item_starts(log).size()); }

inline std::string linux_quentar(const std::string& reply_name, const std::string& reply,
                                 const std::string& cfg) {
  return linux_output(QUENTAR_PATH, {reply_name, "out.txt"},
                      {{reply_name, reply}, {"QUENTAR.CFG", cfg}}, "out.txt");
}

}  // namespace dos
