// What the converter tests share: running a conversion on a capture log held in memory, and
// the PC-VAN log items spelled out from their fields, which each test gives already padded as
// worked out for its case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "morlex/console.h"
#include "morlex/conversion.h"
#include "morlex/records.h"
#include "morlex/texts.h"
#include "tests/fakes.h"

namespace test {

inline const std::string rule(60, '=');

// morlex's marks of the PC-VAN log, in code page 932.
inline const std::string full_width_space(morlex::texts::full_width_space.cp932);
inline const std::string title_mark(morlex::texts::title_mark.cp932);
inline const std::string content_mark(morlex::texts::content_mark.cp932);
inline const std::string sender_mark(morlex::texts::sender_mark.cp932);
inline const std::string receiver_mark(morlex::texts::receiver_mark.cp932);
inline const std::string document_mark(morlex::texts::document_mark.cp932);

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

inline std::string board_item(const std::string& number, const std::string& label,
                              const std::string& id, const std::string& date,
                              const std::string& time, const std::string& count,
                              const std::string& title, const std::string& body) {
  return number + "/9999" + full_width_space + label + "\r\n" + title_mark + " (" + id + ")  " +
         date + "  " + time + "  (" + count + ")\r\n" + title + "\r\n" + content_mark + "\r\n" +
         body;
}

inline std::string headline_item(const std::string& board, const std::string& headline) {
  return "#9999/9999" + full_width_space + board + "\r\n" + title_mark +
         " (        )  01/01/01  00:00  (  0)\r\n" + headline + "\r\n" + content_mark + "\r\n";
}

inline std::string mail_item(const std::string& sender_id, const std::string& sender_name,
                             const std::string& receiver_id, const std::string& receiver_name,
                             const std::string& date, const std::string& time,
                             const std::string& title, const std::string& body) {
  return "#00000001" + spaces(9) + date + spaces(4) + time + "\r\n\r\n" + sender_mark + sender_id +
         "  " + sender_name + "\r\n" + receiver_mark + receiver_id + "  " + receiver_name +
         "\r\n\r\n" + document_mark + title + "\r\n\r\n" + body;
}

struct Converted {
  std::string pcvan_log;
  std::string console;
  std::int64_t count = 0;
};

// Converts the capture log, read `chunk` bytes at a time.
inline Converted convert(std::string_view capture_log, bool with_headlines = true,
                         std::size_t chunk = SIZE_MAX) {
  FailingSource source(capture_log, FailingSource::never, chunk);
  common::StringSink log;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  morlex::Conversion conversion(source, log, console, with_headlines);
  conversion.run();
  conversion.flush();
  return {log.bytes, console_sink.bytes, conversion.converted_count()};
}

}  // namespace test
