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

namespace test {

// Code page 932 texts of the host.
inline const std::string read_prompt =
    "\x89\xbd\x94\xd4\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x48";  // 何番を読みますか？
inline const std::
    string
        telegram_notice = "\x93\x64\x95\xf1\x82\xc5\x82\xb7\x81\x42\x94\xad\x90\x4d\x90\x6c\x82"
                          "\xcd";  // 電報です。発信人は
inline const std::string telegram_done =
    "\x93\x64\x95\xf1\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb5\x82\xbd";  // 電報を読みました
inline const std::string delete_prompt =
    "\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";  // 削除しますか？
inline const std::string board_number_prompt =
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x83\x7b\x81\x5b\x83\x68\x94\xd4\x8d\x86\x82\xcd"
    "\x81\x48";  // メッセージボード番号は？
inline const std::string new_messages =
    "\x90\x56\x82\xb5\x82\xa2\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57";  // 新しいメッセージ
inline const std::string none = "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";  // ありません
inline const std::string down_triangle = "\x81\xa5";                         // ▼
inline const std::string rule(60, '=');

// Code page 932 texts of the PC-VAN log.
inline const std::string full_width_space = "\x81\x40";
inline const std::string title_mark = "\x81\x9a\x83\x5e\x83\x43\x83\x67\x83\x8b";  // ★タイトル
inline const std::string content_mark = "\x81\x9a\x93\xe0\x97\x65";                // ★内容
inline const std::string sender_mark = "\x94\xad\x90\x4d\x8e\xd2\x81\x46";         // 発信者：
inline const std::string receiver_mark = "\x8e\xf3\x90\x4d\x8e\xd2\x81\x46";       // 受信者：
inline const std::string document_mark = "\x95\xb6\x8f\x91\x96\xbc\x81\x46";       // 文書名：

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

inline Converted convert(std::string_view capture_log, bool with_headlines = true) {
  common::MemorySource source(capture_log);
  common::StringSink log;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  morlex::Conversion conversion(source, log, console, with_headlines);
  conversion.run();
  conversion.flush();
  return {log.bytes, console_sink.bytes, conversion.converted_count()};
}

}  // namespace test
