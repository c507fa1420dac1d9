// The items of a PC-VAN log as the tests expect them, laid out from their fields in file form
// (CR LF line ends, marks in code page 932). A field is given as the item shows it: each test
// pads it as it worked out for its case, so that a layout written here does not hide a width.
#pragma once

#include <string>

#include "morlex/texts.h"

namespace test {

// The marks of the PC-VAN log, from morlex's table.
inline const std::string full_width_space(morlex::texts::full_width_space.cp932);
inline const std::string title_mark(morlex::texts::title_mark.cp932);
inline const std::string content_mark(morlex::texts::content_mark.cp932);
inline const std::string sender_mark(morlex::texts::sender_mark.cp932);
inline const std::string receiver_mark(morlex::texts::receiver_mark.cp932);
inline const std::string document_mark(morlex::texts::document_mark.cp932);

// A board item: the number and "/9999", the full-width space and the board label; ★タイトル,
// " (", the sender's ID (8 columns at least), ")  ", the date (8), two spaces, the time (5),
// "  (", the line count (3) and ")"; the title line; ★内容; then the body, its lines as they
// stand in the file.
inline std::string board_item(const std::string& number, const std::string& label,
                              const std::string& id, const std::string& date,
                              const std::string& time, const std::string& count,
                              const std::string& title, const std::string& body) {
  return number + "/9999" + full_width_space + label + "\r\n" + title_mark + " (" + id + ")  " +
         date + "  " + time + "  (" + count + ")\r\n" + title + "\r\n" + content_mark + "\r\n" +
         body;
}

// The board item of a headline of a new-message list: number #9999, a sender's ID of seven
// spaces (eight columns), 01/01/01, 00:00 and a count of 0, the headline as its title and no
// body.
inline std::string headline_item(const std::string& board, const std::string& headline) {
  return board_item("#9999", board, "        ", "01/01/01", "00:00", "  0", headline, "");
}

// A mail item: #00000001, nine spaces, the date, four spaces, the time and an empty line;
// 発信者： with the sender's ID (8 columns at least), two spaces and name; 受信者： with the
// receiver's, and an empty line; 文書名： with the title line, and an empty line; then the body.
inline std::string mail_item(const std::string& sender_id, const std::string& sender_name,
                             const std::string& receiver_id, const std::string& receiver_name,
                             const std::string& date, const std::string& time,
                             const std::string& title, const std::string& body) {
  return "#00000001" + std::string(9, ' ') + date + std::string(4, ' ') + time + "\r\n\r\n" +
         sender_mark + sender_id + "  " + sender_name + "\r\n" + receiver_mark + receiver_id +
         "  " + receiver_name + "\r\n\r\n" + document_mark + title + "\r\n\r\n" + body;
}

}  // namespace test
