// Every Japanese text that capture_gen writes besides the host prompts that morlex looks for
// (those come from morlex/texts.h), in code page 932, made by the compiler from their spelling.
#pragma once

#include <string_view>

#include "common/cp932.h"

namespace bench::texts {

using namespace std::string_view_literals;

// Host screens.
inline constexpr auto welcome = common::cp932<"ZEMRA-NET へようこそ">;

inline constexpr auto main_menu =
    common::cp932<"/ main menu  M:メッセージ  P:プライベートメール  G:終了">;

// After the board name and its ▼.
inline constexpr auto new_arrivals = common::cp932<" 新着 ">;

inline constexpr auto count_unit = common::cp932<"件">;

// Between the new-message heading and its "none" notice.
inline constexpr auto heading_none_joint = common::cp932<"は">;

// After 削除しますか？.
inline constexpr auto delete_answer = " (Y/N) "sv;

// After the sender of a telegram.
inline constexpr auto telegram_from = common::cp932<" さんです。">;

inline constexpr auto goodbye = common::cp932<"ご利用ありがとうございました。">;

// Board names, member names and subjects.
inline constexpr std::string_view boards[] = {
    common::cp932<"雑談ボード">,
    common::cp932<"パソコン相談">,
    common::cp932<"趣味の部屋">,
    common::cp932<"お知らせ">,
};

inline constexpr std::string_view names[] = {
    common::cp932<"山田太郎">, common::cp932<"佐藤花子">, common::cp932<"鈴木一郎">,
    common::cp932<"高橋美咲">, common::cp932<"田中健二">, common::cp932<"伊藤由美">,
};

inline constexpr std::string_view subjects[] = {
    common::cp932<"週末の集まりについて">,
    common::cp932<"モデムの設定">,
    common::cp932<"Re: 例会の場所">,
    common::cp932<"新しいソフトの紹介">,
    common::cp932<"質問です">,
    common::cp932<"Re: Re: 通信速度">,
    common::cp932<"ﾃｽﾄ送信">,
};

// Pieces of message text; a line is made of several.
inline constexpr std::string_view japanese_text[] = {
    common::cp932<"週末の集まりについてお知らせします。">,
    common::cp932<"参加できる方は返事をください。">,
    common::cp932<"駅前の喫茶店で午後二時から集まります。">,
    common::cp932<"先日の資料は会議室の棚に置いてあります。">,
    common::cp932<"新しいパソコンを買いました。">,
    common::cp932<"モデムの設定がうまくいきません。">,
    common::cp932<"通信ソフトのログ機能は便利ですね。">,
    common::cp932<"来月の例会の場所はまだ決まっていません。">,
    common::cp932<"ありがとうございました。">,
    common::cp932<"よろしくお願いします。">,
    common::cp932<"それでは、また。">,
    common::cp932<"ｶﾀｶﾅの半角も使えます。">,
    common::cp932<"　">,
};

inline constexpr std::string_view telegram_text[] = {
    common::cp932<"今夜チャットに来られますか？">,
    common::cp932<"資料を受け取りました。">,
};

}  // namespace bench::texts
