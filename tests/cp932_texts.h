// The Japanese texts that the tests feed morlex or expect from it, in code page 932, each
// spelled once here, by hand, apart from the program's own table.
#pragma once

#include <string>

namespace test {

// The host's screens.
// 何番を読みますか？
inline const std::string read_prompt =
    "\x89\xbd\x94\xd4\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x48";
// 電報です。発信人は
inline const std::string telegram_notice =
    "\x93\x64\x95\xf1\x82\xc5\x82\xb7\x81\x42\x94\xad\x90\x4d\x90\x6c\x82\xcd";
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
inline const std::string no_unread = "\x96\xa2\x93\xc7\x82\xc8\x82\xb5";     // 未読なし
inline const std::string skip = "\x83\x58\x83\x4c\x83\x62\x83\x76";          // スキップ
inline const std::string down_triangle = "\x81\xa5";                         // ▼

// The PC-VAN log.
inline const std::string full_width_space = "\x81\x40";                            // 　
inline const std::string title_mark = "\x81\x9a\x83\x5e\x83\x43\x83\x67\x83\x8b";  // ★タイトル
inline const std::string content_mark = "\x81\x9a\x93\xe0\x97\x65";                // ★内容
inline const std::string sender_mark = "\x94\xad\x90\x4d\x8e\xd2\x81\x46";         // 発信者：
inline const std::string receiver_mark = "\x8e\xf3\x90\x4d\x8e\xd2\x81\x46";       // 受信者：
inline const std::string document_mark = "\x95\xb6\x8f\x91\x96\xbc\x81\x46";       // 文書名：

// The console's texts in Shift-JIS: " を PC-VAN 形式に変換中" after the capture log's path, and
// " 件を変換しました" after the count.
inline const std::string converting_sjis =
    " \x82\xf0 PC-VAN \x8c\x60\x8e\xae\x82\xc9\x95\xcf\x8a\xb7\x92\x86";
inline const std::string converted_sjis =
    " \x8c\x8f\x82\xf0\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

// Characters by the kind of their second byte, for the cuts and boundaries of fields.
inline const std::string a_hiragana = "\x82\xa0";  // あ, second byte 0xA0
inline const std::string ta = "\x83\x5e";          // タ, second byte in 0x40-0x7E
inline const std::string small_a = "\x82\x9f";     // ぁ, second byte in 0x81-0x9F
inline const std::string mo = "\x82\xe0";          // も, second byte in 0xE0-0xFC
inline const std::string kana_a = "\xb1";          // ｱ, half-width katakana

}  // namespace test
