// What the DOS build reads from plain text, kept apart from the DOS calls so that the other
// builds' tests can check it: the arguments of the command tail, the drive a path names, and
// the directory it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/sjis.h"

namespace dos {

// Splits the command tail, as DOS passes it at PSP:80h (its bytes in `tail`, `length` of them,
// ended early by a carriage return), into arguments: the runs of bytes between blanks and tabs.
// Each argument is ended by a zero written over the blank or tab after it, or at
// tail[length]; `tail` has room for length + 1 bytes. Up to `room` arguments go to `args` in
// order; answers how many there were.
inline std::size_t split_command_tail(char* tail, std::size_t length, char** args,
                                      std::size_t room) {
  for (std::size_t i = 0; i < length; ++i) {
    if (tail[i] == '\r') {
      length = i;
      break;
    }
  }
  tail[length] = '\0';
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < length) {
    while (i < length && blank(tail[i])) tail[i++] = '\0';
    if (i == length) break;
    if (count < room) args[count] = tail + i;
    ++count;
    while (i < length && !blank(tail[i])) ++i;
  }
  return count < room ? count : room;
}

// The drive of a path for the free-space call (AH=36h): 1 for A, 2 for B and so on when it
// begins, after any blanks, with a letter and a colon; 0, the current drive, otherwise.
inline std::uint8_t drive_of(std::string_view path) {
  std::size_t i = 0;
  while (i < path.size() && path[i] == ' ') ++i;
  if (i + 1 >= path.size() || path[i + 1] != ':') return 0;
  char letter = path[i];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  return static_cast<std::uint8_t>(letter - 'A' + 1);
}

// The search (INT 21h AH=4Eh) for every entry of the directory that `path` puts its file in:
// the path up to its last "\" or "/" (DOS takes either between directories) or up to the
// colon of a drive letter at its start, then "*.*". The path is walked by whole Shift-JIS
// characters, as a trail byte can be 0x5C, the byte of "\".
inline std::string directory_search(std::string_view path) {
  std::size_t end = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  for (std::size_t i = 0; i < path.size(); i += common::sjis::char_length(path, i)) {
    if (path[i] == '\\' || path[i] == '/') end = i + 1;
  }
  return std::string(path.substr(0, end)) + "*.*";
}

}  // namespace dos
