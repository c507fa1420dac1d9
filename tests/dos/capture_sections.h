// The parts of a capture log that the DOS tests put together, in code page 932 with CR LF
// line ends, as a terminal program records them.
#pragma once

#include <string>

#include "tests/host_screens.h"

namespace dos {

inline const std::string crlf = "\r\n";

// Lines of plain text (no line that the programs take for anything) up to exactly `size` bytes.
inline std::string plain_text(std::size_t size) {
  const std::string line = "plain text of the session, nothing for the reader" + crlf;
  std::string text;
  while (text.size() + line.size() <= size) text += line;
  text.append(size - text.size(), 'x');
  return text;
}

// A board message of `lines` text lines, and the read prompt after it.
inline std::string board_message(const std::string& number, int lines) {
  std::string text = "Message #" + number + " from: ABC01234 Taro" + crlf +
                     "Time: 90/12/20 21:05:30 Board: Chat" + crlf + "Subj: Long story" + crlf;
  for (int i = 1; i <= lines; ++i) text += "story line " + std::to_string(i) + crlf;
  return text + "0012: " + test::host::read_prompt + " +" + crlf;
}

// A private mail of `lines` text lines and the delete prompt after it.
inline std::string private_mail(int lines) {
  std::string text = "Private mail from: DEF05678 Hanako to: ABC01234 Taro" + crlf +
                     "Time: 90/12/21 13:20:05" + crlf + "Subj: Long mail" + crlf;
  for (int i = 1; i <= lines; ++i) text += "mail line " + std::to_string(i) + crlf;
  return text + test::host::delete_prompt + " (Y/N) N" + crlf;
}

// A board prompt, a new-message list of `count` headlines, and the read prompt that ends it
// (a board prompt that would open another list would be taken as the end of this one).
inline std::string headline_list(int count) {
  std::string text = "0012: #0012  Chat " + test::host::down_triangle + " new" + crlf + "  " +
                     test::host::new_message_heading + " (" + std::to_string(count) + ")" + crlf;
  for (int i = 0; i < count; ++i)
    text += "  " + std::to_string(1000 + i % 9000) + " ABC01234  Weekend meeting" + crlf;
  return text + crlf + "0012: " + test::host::read_prompt + " 0" + crlf;
}

}  // namespace dos
