// The tests by which morlex recognises the host's screens in single capture-log lines. Each
// answers true or false and changes nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "common/fast/byte_scan.h"
#include "common/line.h"
#include "common/sjis.h"
#include "common/text_reader.h"
#include "morlex/texts.h"

namespace morlex {

// The host's texts in ASCII that the tests look for: at the start of a line, then anywhere in
// it.
inline constexpr std::string_view message_start_text = "Message";
inline constexpr std::string_view private_start_text = "Private";
inline constexpr std::string_view time_start_text = "Time:";
inline constexpr std::string_view subject_start_text = "Subj:";
inline constexpr std::string_view edit_start_text = "EDIT";
inline constexpr std::string_view channel_prompt_start = "*CH";
// The start of a pager line, and of the pager prompt.
inline constexpr std::string_view pager_line_start = "[RET]:";
inline constexpr std::string_view menu_return_text = "/ main menu";
inline constexpr std::string_view pager_prompt_text =
    "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >";
inline constexpr std::string_view binary_text = "Binary";
inline constexpr std::string_view rule_text =
    "============================================================";
static_assert(rule_text.size() == 60 && pager_prompt_text.starts_with(pager_line_start));

// Tests at the start of the line; the short ones are here in full, as they are asked of nearly
// every line.
inline bool is_message_start(std::string_view line) { return line.starts_with(message_start_text); }
inline bool is_private_start(std::string_view line) { return line.starts_with(private_start_text); }
inline bool is_time_line(std::string_view line) { return line.starts_with(time_start_text); }
inline bool is_subject_line(std::string_view line) { return line.starts_with(subject_start_text); }
inline bool is_edit_line(std::string_view line) { return line.starts_with(edit_start_text); }
inline bool is_pager_line(std::string_view line) { return line.starts_with(pager_line_start); }
// Four ASCII digits and ":".
inline constexpr std::size_t board_prompt_digits = 4;
inline bool is_board_prompt(std::string_view line) {
  const auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  return line.size() > board_prompt_digits && digit(0) && digit(1) && digit(2) && digit(3) &&
         line[board_prompt_digits] == ':';
}
bool is_headline_start(std::string_view line);  // a board prompt with "#" at byte 6
bool is_channel_prompt(std::string_view line);  // "*CH", one or two digits, "*", newline
bool is_blank_line(std::string_view line);      // the newline alone

// Tests for a text anywhere in the line, as plain bytes.
bool is_menu_return(std::string_view line);           // "/ main menu"
bool is_read_prompt(std::string_view line);           // 何番を読みますか？
bool is_pager_prompt(std::string_view line);          // the whole pager prompt
bool is_rule_line(std::string_view line);             // 60 "=" in a row
bool is_telegram_done(std::string_view line);         // 電報を読みました
bool is_telegram_notice_text(std::string_view line);  // 電報です。発信人は
bool is_delete_prompt(std::string_view line);         // 削除しますか？
bool is_binary_subject(std::string_view line);        // "Binary", of a Subj: line
bool is_board_number_prompt(std::string_view line);   // メッセージボード番号は？
bool is_new_message_heading(std::string_view line);   // 新しいメッセージ
bool is_none_notice(std::string_view line);           // ありません, of a heading
bool is_skip_notice(std::string_view line);           // any skip word, of a board prompt

// What a line is to the board message loop, and to the private mail loop: what the first of
// the loop's rules (board_rules, mail_rules) that the line passes makes of it.
enum class BoardLine { time, subject, message_end, edit, next_message, telegram_done, rule, text };
enum class MailLine {
  time,
  binary_subject,
  subject,
  delete_prompt,
  edit,
  telegram_done,
  rule,
  text
};

// Where a rule's text must stand in a line for the line to pass it.
enum class Stands : unsigned char {
  at_start,        // bytes 0 on are the text
  anywhere,        // the text, as plain bytes, from any byte of the line
  board_prompt,    // four ASCII digits and ":" (the text shows the form)
  channel_prompt,  // "*CH", one or two ASCII digits, "*" and the newline, nothing more
  rule,            // 60 "=" in a row, anywhere
};

// One rule of a body loop: a line passes it when the rule's text stands in it as `stands`
// says, and holds `also` anywhere too when that is given (a Subj: line naming "Binary"); the
// line then means `means` to the loop. `key_character` is, for a text looked for anywhere, the
// character of it (counted from 0) by whose two bytes the reader finds it: two bytes that
// seldom stand together in Japanese text, though each alone is common.
template <typename Meaning>
struct LineRule {
  std::string_view text;
  Stands stands;
  Meaning means;
  std::size_t key_character = 0;
  std::string_view also = {};
};

inline constexpr std::string_view board_prompt_form = "0000:";
static_assert(board_prompt_form.size() == board_prompt_digits + 1);

// The board message loop's rules, in the order a line meets them. A message ends at
// "/ main menu", a board prompt, the read prompt, the pager prompt or a channel prompt; a rule
// line may open a telegram frame; a line that passes none is text.
inline constexpr LineRule<BoardLine> board_rules[] = {
    {time_start_text, Stands::at_start, BoardLine::time},
    {subject_start_text, Stands::at_start, BoardLine::subject},
    {menu_return_text, Stands::anywhere, BoardLine::message_end, 0},  // "/ "
    {board_prompt_form, Stands::board_prompt, BoardLine::message_end},
    {texts::read_prompt.cp932, Stands::anywhere, BoardLine::message_end, 3},  // 読
    // Found by the pager line's "[RET]:", which it begins with (paged_mark).
    {pager_prompt_text, Stands::anywhere, BoardLine::message_end},
    {channel_prompt_start, Stands::channel_prompt, BoardLine::message_end},
    {edit_start_text, Stands::at_start, BoardLine::edit},
    {message_start_text, Stands::at_start, BoardLine::next_message},
    {texts::telegram_done.cp932, Stands::anywhere, BoardLine::telegram_done, 3},  // 読
    {rule_text, Stands::rule, BoardLine::rule},
};

// The private mail loop's rules, in their order: a mail ends at the delete prompt, and is not
// converted when its Subj: line names "Binary" or an EDIT line comes.
inline constexpr LineRule<MailLine> mail_rules[] = {
    {time_start_text, Stands::at_start, MailLine::time},
    {subject_start_text, Stands::at_start, MailLine::binary_subject, 0, binary_text},
    {subject_start_text, Stands::at_start, MailLine::subject},
    {texts::delete_prompt.cp932, Stands::anywhere, MailLine::delete_prompt, 1},  // 除
    {edit_start_text, Stands::at_start, MailLine::edit},
    {texts::telegram_done.cp932, Stands::anywhere, MailLine::telegram_done, 3},  // 読
    {rule_text, Stands::rule, MailLine::rule},
};

// A stored line that begins "[RET]:" marks the body as paged, so such a line must leave the
// runs of plain text too; its character 3, "T", and the "]" after it find it ("[" alone is the
// second byte of ー).
inline constexpr LineRule<BoardLine> paged_mark = {pager_line_start, Stands::at_start,
                                                   BoardLine::text, 3};

BoardLine classify_board_line(const common::Line& line);
MailLine classify_mail_line(const common::Line& line);

// Where the `n`-th character of `text` (counted from 0) begins, its characters walked from its
// start.
constexpr std::size_t character_place(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (; n > 0; --n) at += common::sjis::char_length(text, at);
  return at;
}

// Whether a line may hold a rule: 60 "=" in a row in a line of at most 80 bytes start at one
// of bytes 0 to 20, so they cover bytes 20 to 59.
inline bool may_be_rule_line(std::string_view line) {
  constexpr std::size_t last_start = common::max_line_bytes - rule_text.size();
  constexpr std::size_t first_end = rule_text.size() - 1;
  static_assert(last_start <= first_end);
  return line.size() >= rule_text.size() && line[last_start] == rule_text[0] &&
         line[first_end] == rule_text[0];
}

namespace detail {

// Whether a line passes rule I of `Rules`, the rule known when the test is made. The
// start-of-line tests look at no byte past their text, and a text looked for anywhere is plain
// bytes, with no regard to character boundaries.
template <const auto& Rules, std::size_t I>
inline bool passes(std::string_view line) {
  constexpr auto& rule = Rules[I];
  if constexpr (rule.stands == Stands::at_start) {
    if constexpr (rule.also.empty()) return line.starts_with(rule.text);
    return line.starts_with(rule.text) && line.find(rule.also) != std::string_view::npos;
  } else if constexpr (rule.stands == Stands::anywhere) {
    return line.find(rule.text) != std::string_view::npos;
  } else if constexpr (rule.stands == Stands::board_prompt) {
    return is_board_prompt(line);
  } else if constexpr (rule.stands == Stands::channel_prompt) {
    return is_channel_prompt(line);
  } else {
    static_assert(rule.stands == Stands::rule);
    return may_be_rule_line(line) && is_rule_line(line);
  }
}

// The meaning of the first of `Rules` that the line passes, in their order; `text` when it
// passes none.
template <const auto& Rules, typename Meaning, std::size_t... I>
inline Meaning first_rule_passed(std::string_view line, std::index_sequence<I...>) {
  Meaning meaning = Meaning::text;
  (void)((passes<Rules, I>(line) ? (meaning = Rules[I].means, true) : false) || ...);
  return meaning;
}

// The texts that keep a line out of the runs of plain text that the reader hands the body
// loops: every text that a rule of either loop looks for anywhere in a line, and the paged
// mark. One that holds another (the pager prompt holds "[RET]:") needs no key of its own, and
// one that both loops look for is one key. A rule, whose every byte would be a mark, is told
// by two bytes of the line instead (may_be_rule_line).
inline constexpr std::size_t max_candidates = std::size(board_rules) + std::size(mail_rules) + 1;
struct KeyCandidates {
  std::array<common::TextReader::KeyText, max_candidates> keys{};
  std::size_t size = 0;
};
template <typename Meaning>
constexpr void add_candidate(KeyCandidates& to, const LineRule<Meaning>& rule) {
  to.keys[to.size++] = {rule.text, character_place(rule.text, rule.key_character)};
}
template <std::size_t Board, std::size_t Mail>
constexpr KeyCandidates key_candidates(const LineRule<BoardLine> (&board)[Board],
                                       const LineRule<MailLine> (&mail)[Mail]) {
  static_assert(Board + Mail + 1 <= max_candidates);
  KeyCandidates all;
  for (const auto& rule : board) {
    if (rule.stands == Stands::anywhere) add_candidate(all, rule);
  }
  for (const auto& rule : mail) {
    if (rule.stands == Stands::anywhere) add_candidate(all, rule);
  }
  add_candidate(all, paged_mark);
  // A text that holds another gives its place to that one; each text is kept once.
  KeyCandidates kept;
  for (std::size_t i = 0; i < all.size; ++i) {
    common::TextReader::KeyText key = all.keys[i];
    for (std::size_t j = 0; j < all.size; ++j) {
      const std::string_view other = all.keys[j].text;
      if (other != key.text && key.text.find(other) != std::string_view::npos) key = all.keys[j];
    }
    bool known = false;
    for (std::size_t k = 0; k < kept.size; ++k) known = known || kept.keys[k].text == key.text;
    if (!known) kept.keys[kept.size++] = key;
  }
  return kept;
}
inline constexpr KeyCandidates body_keys = key_candidates(board_rules, mail_rules);

// Each anchor is two bytes of its text from the start of a character of it, and no key text
// holds a byte that the reader takes for a line's end or the file's.
constexpr bool is_sound_key(const common::TextReader::KeyText& key) {
  std::size_t at = 0;
  while (at < key.anchor) at += common::sjis::char_length(key.text, at);
  return at == key.anchor && key.anchor + 2 <= key.text.size() &&
         key.text.find_first_of("\r\n\x1a") == std::string_view::npos;
}
constexpr bool keys_are_sound(const KeyCandidates& keys) {
  for (std::size_t k = 0; k < keys.size; ++k) {
    if (!is_sound_key(keys.keys[k])) return false;
  }
  return true;
}
// How many different pairs of bytes the reader marks: texts that share an anchor (the two of
// 読) share its marks.
constexpr std::size_t distinct_anchors(const KeyCandidates& keys) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < keys.size; ++k) {
    const auto& key = keys.keys[k];
    bool seen = false;
    for (std::size_t j = 0; j < k; ++j) {
      const auto& other = keys.keys[j];
      seen = seen || other.text.substr(other.anchor, 2) == key.text.substr(key.anchor, 2);
    }
    if (!seen) ++count;
  }
  return count;
}

// With more anchors than the reader's maps have room for, the reader would take no run of plain
// text at all and every line would go the slow way: that fails to compile here instead.
template <std::size_t Anchors>
constexpr bool within_anchor_budget() {
  static_assert(Anchors <= common::byte_map::max_anchors,
                "the body loops' key texts need more anchors than the reader's bit maps mark "
                "(common::byte_map::max_anchors): the bit-map code (common/byte_map.h and the "
                "ways of making the maps) must get more anchors, or two key texts must share one");
  return true;
}

}  // namespace detail

inline constexpr std::span<const common::TextReader::KeyText> body_key_texts(
    detail::body_keys.keys.data(), detail::body_keys.size);
static_assert(body_key_texts.size() <= common::TextReader::max_key_texts,
              "more key texts than the reader takes (common::TextReader::max_key_texts)");
static_assert(detail::keys_are_sound(detail::body_keys),
              "a key text's anchor must be two bytes of it from the start of one of its "
              "characters, and no key text may hold a carriage return, a newline or a Ctrl-Z");
static_assert(detail::within_anchor_budget<detail::distinct_anchors(detail::body_keys)>());

namespace detail {

// The start-of-line tests of a loop that a run of plain text must rule out, told apart by a
// line's first byte: each has the bytes it looks for as a word (the first byte lowest, as
// byte_scan::load_word reads them), a mask of them and their count. A board prompt's four
// digits and ":" are looked at apart. A channel prompt is ruled out by its "*CH", as its test
// looks at the newline, which a run's text does not hold. A line's first byte names one test, so
// no two different texts of a loop may begin with one byte (start_texts_told_apart).
struct StartTest {
  std::uint64_t word = 0;
  std::uint64_t mask = 0;
  std::size_t size = 0;
};
constexpr StartTest start_test(std::string_view start) {
  StartTest test;
  for (std::size_t i = 0; i < start.size(); ++i) {
    test.word |= std::uint64_t{static_cast<unsigned char>(start[i])} << (8 * i);
  }
  test.mask = (std::uint64_t{1} << (8 * start.size())) - 1;
  test.size = start.size();
  return test;
}
inline constexpr std::size_t max_start_tests = 16;
struct StartTests {
  // By a line's first byte, the test it may begin: 0 none, else an index of `tests`.
  std::array<unsigned char, 256> kind{};
  std::array<StartTest, max_start_tests> tests{};
  unsigned char digit = 0;  // the kind of the board prompt's digits, 0 without one
  bool rule = false;        // whether the loop looks for a rule
};
// The first bytes that a rule tests a line's start for: its text's first byte, or for a board
// prompt each of the ten digits; none for the rules that look anywhere in a line.
struct FirstBytes {
  unsigned char first = 0;
  unsigned char last = 0;
  bool any = false;
};
template <typename Meaning>
constexpr FirstBytes first_bytes(const LineRule<Meaning>& rule) {
  switch (rule.stands) {
    case Stands::at_start:
    case Stands::channel_prompt: {
      const auto c = static_cast<unsigned char>(rule.text[0]);
      return {c, c, true};
    }
    case Stands::board_prompt:
      return {'0', '9', true};
    case Stands::rule:
    case Stands::anywhere:
      break;
  }
  return {};
}
// The first rule of `rules` that tests a line's start for a first byte that an earlier rule of
// another text tests for too; N when there is none. (The mail loop's two Subj: rules share
// their text, and so their test.)
template <std::size_t N, typename Meaning>
constexpr std::size_t first_byte_clash(const LineRule<Meaning> (&rules)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    const FirstBytes mine = first_bytes(rules[i]);
    for (std::size_t j = 0; j < i && mine.any; ++j) {
      const FirstBytes theirs = first_bytes(rules[j]);
      const bool shared = theirs.any && mine.first <= theirs.last && theirs.first <= mine.last;
      if (shared && (rules[i].stands != rules[j].stands || rules[i].text != rules[j].text)) {
        return i;
      }
    }
  }
  return N;
}
// The start-of-line tests find a line's test by its first byte: two rules of different texts
// that begin with one byte would leave one of them unasked. That fails to compile here, the
// clashing rule's place in its table shown as `Rule`.
template <std::size_t Rule, std::size_t Rules>
constexpr bool start_texts_told_apart() {
  static_assert(Rule == Rules,
                "this start-of-line rule (Rule, counted from 0) begins with the same byte as an "
                "earlier rule of the table with another text: the start-of-line tests tell the "
                "rules apart by a line's first byte, so the table must tell them apart, with "
                "texts of different first bytes");
  return true;
}

// Not constexpr: a table that calls it is no constant, and fails to compile.
inline void more_start_of_line_tests_than_a_loop_has_room_for() {}
template <std::size_t N, typename Meaning>
constexpr StartTests start_tests(const LineRule<Meaning> (&rules)[N]) {
  StartTests t;
  std::size_t count = 1;
  for (const auto& rule : rules) {
    const FirstBytes bytes = first_bytes(rule);
    if (!bytes.any) {
      t.rule = t.rule || rule.stands == Stands::rule;
      continue;
    }
    // A rule of the same text as an earlier one (first_byte_clash rules out any other) has its
    // test already.
    if (t.kind[bytes.first] != 0) continue;
    const auto kind = static_cast<unsigned char>(count);
    if (rule.stands == Stands::board_prompt) {
      // Matches nothing: the prompt is asked apart, by the kind of its digits.
      t.digit = kind;
      t.tests[count++] = StartTest{~std::uint64_t{0}, 0, 0};
    } else {
      t.tests[count++] = start_test(rule.text);
    }
    for (unsigned c = bytes.first; c <= bytes.last; ++c) t.kind[c] = kind;
  }
  if (count > max_start_tests) more_start_of_line_tests_than_a_loop_has_room_for();
  return t;
}
static_assert(start_texts_told_apart<first_byte_clash(board_rules), std::size(board_rules)>());
static_assert(start_texts_told_apart<first_byte_clash(mail_rules), std::size(mail_rules)>());
inline constexpr StartTests board_start_tests = start_tests(board_rules);
inline constexpr StartTests mail_start_tests = start_tests(mail_rules);

// Four bytes that are all "0" to "9" have the high half 3 in each byte, and so has each plus 6.
inline constexpr std::uint32_t high_halves = 0xf0f0f0f0u;
inline constexpr std::uint32_t digit_high_halves = 0x30303030u;
inline constexpr std::uint32_t six_in_each = 0x06060606u;
static_assert(board_prompt_digits == 4);

// Whether no start-of-line test of a loop, and no rule, can apply to the text. Nearly every
// line begins with a byte that begins no test, which one look in a table tells; for the others
// the test is asked from one word of the text's first bytes without a branch, as a branch on
// the first byte would often go the wrong way. The eight bytes from the start of the text must
// be readable, whatever its size, as they are in a Line and in the reader's buffer.
inline bool passes_no_start_test(std::string_view text, const StartTests& t) {
  if (text.empty()) return true;
  if (t.rule && may_be_rule_line(text)) return false;
  const unsigned char kind = t.kind[static_cast<unsigned char>(text[0])];
  if (kind == 0) return true;
  const std::size_t n = text.size();
  const std::uint64_t word = common::byte_scan::load_word(text.data());
  const StartTest& test = t.tests[kind];
  const bool start = (n >= test.size) & ((word & test.mask) == test.word);
  const auto digits = static_cast<std::uint32_t>(word);
  const bool all_digits = ((digits & high_halves) == digit_high_halves) &
                          (((digits + six_in_each) & high_halves) == digit_high_halves);
  const bool colon = ((word >> (8 * board_prompt_digits)) & 0xff) == ':';
  const bool board_prompt =
      (t.digit != 0) & (kind == t.digit) & (n > board_prompt_digits) & all_digits & colon;
  return !(start | board_prompt);
}

}  // namespace detail

// Whether a line whose text (at most 80 bytes, before its newline) holds none of
// body_key_texts is surely text to the private mail loop, or to the board message loop: no
// rule of it can apply. A line that may pass a rule answers false and meets
// classify_mail_line or classify_board_line. The start-of-line tests look at fixed texts that
// hold no newline, so they answer the same on the text alone; a channel prompt, whose test
// looks at the newline, is left to classify_board_line, and the texts looked for anywhere are
// key texts or the rule.
inline bool is_plain_mail_text(std::string_view text) {
  return detail::passes_no_start_test(text, detail::mail_start_tests);
}
inline bool is_plain_board_text(std::string_view text) {
  return detail::passes_no_start_test(text, detail::board_start_tests);
}

}  // namespace morlex
