// Every Japanese text that morlex compares or writes, in code page 932 (and, for the console,
// in UTF-8 too). Source files stay UTF-8, so the bytes are spelled as escapes.
#pragma once

#include <string_view>

namespace morlex::texts {

using namespace std::string_view_literals;

// Host screens searched for in capture-log lines.
inline constexpr auto read_prompt =
    "\x89\xbd\x94\xd4\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x48"sv;  // 何番を読みますか？
inline constexpr auto telegram_done =
    "\x93\x64\x95\xf1\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb5\x82\xbd"sv;  // 電報を読みました
inline constexpr auto telegram_notice =
    "\x93\x64\x95\xf1\x82\xc5\x82\xb7\x81\x42\x94\xad\x90\x4d\x90\x6c\x82\xcd"sv;  // 電報です。発信人は
inline constexpr auto delete_prompt =
    "\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"sv;  // 削除しますか？
inline constexpr auto board_number_prompt =
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x83\x7b\x81\x5b\x83\x68\x94\xd4\x8d\x86\x82\xcd"
    "\x81\x48"sv;  // メッセージボード番号は？
inline constexpr auto new_message_heading =
    "\x90\x56\x82\xb5\x82\xa2\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57"sv;  // 新しいメッセージ
inline constexpr auto none_notice = "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"sv;  // ありません
inline constexpr auto no_unread = "\x96\xa2\x93\xc7\x82\xc8\x82\xb5"sv;            // 未読なし
inline constexpr auto skip = "\x83\x58\x83\x4c\x83\x62\x83\x76"sv;                 // スキップ

// PC-VAN log items.
inline constexpr auto full_width_space = "\x81\x40"sv;                            // 　
inline constexpr auto title_mark = "\x81\x9a\x83\x5e\x83\x43\x83\x67\x83\x8b"sv;  // ★タイトル
inline constexpr auto content_mark = "\x81\x9a\x93\xe0\x97\x65"sv;                // ★内容
inline constexpr auto sender_mark = "\x94\xad\x90\x4d\x8e\xd2\x81\x46"sv;         // 発信者：
inline constexpr auto receiver_mark = "\x8e\xf3\x90\x4d\x8e\xd2\x81\x46"sv;       // 受信者：
inline constexpr auto document_mark = "\x95\xb6\x8f\x91\x96\xbc\x81\x46"sv;       // 文書名：
inline constexpr auto down_triangle = "\x81\xa5"sv;                               // ▼
inline constexpr auto middle_dot = "\xa5"sv;                                      // ･

// Console texts, once per console encoding.
struct ConsoleTexts {
  std::string_view converting;  // " を PC-VAN 形式に変換中", after the capture log's path
  std::string_view converted;   // " 件を変換しました", after the count
};

inline constexpr ConsoleTexts shift_jis_console{
    "\x20\x82\xf0\x20"
    "PC-VAN"
    "\x20\x8c\x60\x8e\xae\x82\xc9\x95\xcf\x8a\xb7\x92\x86"sv,
    "\x20\x8c\x8f\x82\xf0\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd"sv,
};

inline constexpr ConsoleTexts utf8_console{
    "\x20\xe3\x82\x92\x20"
    "PC-VAN"
    "\x20\xe5\xbd\xa2\xe5\xbc\x8f\xe3\x81\xab\xe5\xa4\x89\xe6"
    "\x8f\x9b\xe4\xb8\xad"sv,
    "\x20\xe4\xbb\xb6\xe3\x82\x92\xe5\xa4\x89\xe6\x8f\x9b\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97"
    "\xe3\x81\x9f"sv,
};

}  // namespace morlex::texts
