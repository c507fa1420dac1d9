// Every Japanese text that morlex compares or writes, spelt once as it reads. The capture log,
// the PC-VAN log and a Shift-JIS console take the code page 932 bytes (`.cp932`) that the
// compiler makes of each; a UTF-8 console takes a console text as it is spelt (`.utf8`).
#pragma once

#include <string_view>

#include "common/cp932.h"

namespace morlex::texts {

using common::Japanese;

// Host screens searched for in capture-log lines.
inline constexpr Japanese<"何番を読みますか？"> read_prompt;
inline constexpr Japanese<"電報を読みました"> telegram_done;
inline constexpr Japanese<"電報です。発信人は"> telegram_notice;
inline constexpr Japanese<"削除しますか？"> delete_prompt;
inline constexpr Japanese<"メッセージボード番号は？"> board_number_prompt;
inline constexpr Japanese<"新しいメッセージ"> new_message_heading;
inline constexpr Japanese<"ありません"> none_notice;
inline constexpr Japanese<"未読なし"> no_unread;
inline constexpr Japanese<"スキップ"> skip;
// Where a board prompt's board name ends: the full-width and the half-width mark.
inline constexpr Japanese<"▼"> down_triangle;
inline constexpr Japanese<"･"> middle_dot;

// PC-VAN log items.
inline constexpr Japanese<"　"> full_width_space;
inline constexpr Japanese<"★タイトル"> title_mark;
inline constexpr Japanese<"★内容"> content_mark;
inline constexpr Japanese<"発信者："> sender_mark;
inline constexpr Japanese<"受信者："> receiver_mark;
inline constexpr Japanese<"文書名："> document_mark;

// Console texts: after the capture log's path on the converting line, and after the count on
// the closing line.
inline constexpr Japanese<" を PC-VAN 形式に変換中"> converting;
inline constexpr Japanese<" 件を変換しました"> converted;
// After the count of the items left out as the output held them (-u).
inline constexpr Japanese<" 件は既に出力にあるため省きました"> left_out;

// The console texts in one console encoding.
struct ConsoleTexts {
  std::string_view converting;
  std::string_view converted;
  std::string_view left_out;
};
inline constexpr ConsoleTexts shift_jis_console{converting.cp932, converted.cp932, left_out.cp932};
inline constexpr ConsoleTexts utf8_console{converting.utf8, converted.utf8, left_out.utf8};

// Every text above, for the test that checks each against the system's converter.
inline constexpr common::JapaneseText all[] = {
    read_prompt,         telegram_done,    telegram_notice, delete_prompt, board_number_prompt,
    new_message_heading, none_notice,      no_unread,       skip,          down_triangle,
    middle_dot,          full_width_space, title_mark,      content_mark,  sender_mark,
    receiver_mark,       document_mark,    converting,      converted,     left_out,
};

}  // namespace morlex::texts
