// What the built morlex prints and appends, spelled out for the fault and concurrency tests.
#pragma once

#include <string>

#include "tests/test_util.h"

namespace test {

inline std::string fatal(const std::string& message) {
  return "\a" + std::string(esc_red) + "    " + message + std::string(esc_reset) + "\n";
}

// The converting line for the capture log `infile`, " を PC-VAN 形式に変換中" in code page 932.
inline std::string converting(const std::string& infile) {
  return std::string(esc_yellow) + "    " + infile +
         " \x82\xf0 PC-VAN \x8c\x60\x8e\xae\x82\xc9\x95\xcf\x8a\xb7\x92\x86";
}

// k as four digits with leading zeros, for k from 0 to 9999.
inline std::string four_digits(int k) {
  std::string s = std::to_string(k);
  return std::string(4 - s.size(), '0') + s;
}

// The board item of a message with neither Time: nor Subj: line in a run that has read no
// Time: line: no board, no date or time, an empty title line. `count` is the line count as
// shown in its three columns.
inline std::string untimed_board_item(const std::string& number, const std::string& sender_id,
                                      const std::string& count, const std::string& body) {
  const std::string full_width_space = "\x81\x40";
  const std::string title_mark = "\x81\x9a\x83\x5e\x83\x43\x83\x67\x83\x8b";  // ★タイトル
  const std::string content_mark = "\x81\x9a\x93\xe0\x97\x65";                // ★内容
  std::string id = sender_id;
  if (id.size() < 8) id.append(8 - id.size(), ' ');
  return number + "/9999" + full_width_space + "\r\n" + title_mark + " (" + id + ")  " +
         std::string(8, ' ') + "  " + std::string(5, ' ') + "  (" + count + ")\r\n\r\n" +
         content_mark + "\r\n" + body;
}

}  // namespace test
