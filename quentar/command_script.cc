#include "quentar/command_script.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/fast/byte_map.h"
#include "common/fatal.h"
#include "common/line.h"
#include "common/sjis.h"
#include "common/text_reader.h"
#include "quentar/line_tests.h"
#include "quentar/messages.h"

namespace quentar {

namespace {

// The most pieces that one run of plain lines takes: more than a buffer of the reader holds.
constexpr std::size_t max_run_pieces = std::size_t{1} << 20;

// The longest message number a reply command takes.
constexpr std::size_t reply_number_digits = 5;

// The host ends a message at a line that reads exactly this.
constexpr std::string_view end_of_message = "//";

enum class ReplyKind { new_post, reply, mail };

// One composition of a script. Tracks the reply file's line number of what reply_line_ holds,
// and whether the script text written so far ends with a whole line. Without a writer it
// keeps nothing and only makes the checks that can refuse the reply file.
class ScriptComposer {
 public:
  ScriptComposer(common::ByteSource& reply_file, std::string_view board_code,
                 common::TextWriter* script)
      : reader_(reply_file), board_code_(board_code), script_(script) {}

  // Both stop at the first refusal, failed read or failed write; stop() then says what it was,
  // a failed write aside, which the writer keeps.
  void compose();
  // Reads line 1 (and a mail's lines 2 and 3) and writes the header command.
  bool compose_header();
  const std::optional<common::Fatal>& stop() const { return stop_; }

 private:
  // False for a refusal, with its message kept.
  bool refuse(common::Fatal fatal) {
    stop_ = fatal;
    return false;
  }
  // The script can go on: no refusal or failed read yet, and no failed write.
  bool going() const { return !stop_ && (script_ == nullptr || !script_->failed()); }
  bool read_line();
  bool write_header(ReplyKind kind);
  bool write_board_command(char letter, std::string_view carried);
  bool write_mail_title();
  std::string_view title_of(std::string_view line);
  bool write_text(std::string_view text);
  bool write_piece(const common::Line& piece);
  bool write_plain_lines();
  bool end_script_line();

  common::TextReader reader_;
  std::string_view board_code_;
  common::TextWriter* script_;
  common::Line reply_line_;
  long line_number_ = 0;
  bool next_read_starts_line_ = true;
  bool at_script_line_start_ = true;
  std::optional<common::Fatal> stop_;
};

// True, false, or none when the reply file could not be read.
std::optional<bool> may_be_refused_after_its_header(common::ByteSource& reply_file);
ReplyKind classify(std::string_view line_1);
std::string_view reply_number(std::string_view title);

}  // namespace

namespace {

// The message for a failed write of the script.
std::optional<common::Fatal> write_failure(const common::TextWriter& script) {
  switch (script.failure()) {
    case common::Failure::none:
      return std::nullopt;
    case common::Failure::write_part_left:
      return common::Fatal{cannot_cut_back};
    case common::Failure::out_of_memory:
      return common::Fatal{out_of_memory};
    case common::Failure::read:
    case common::Failure::write:
      break;
  }
  return common::Fatal{cannot_write};
}

}  // namespace

std::optional<common::Fatal> append_command_script(common::ByteSource& reply_file,
                                                   std::optional<std::uint64_t> reply_size,
                                                   std::string_view board_code,
                                                   common::ByteSink& script_file,
                                                   std::uint64_t largest_in_one_write) {
  common::TextWriter script(script_file);
  if (reply_size && *reply_size <= largest_in_one_write) {
    // The script is about as long as the reply file: room for it and a little more is made
    // at once, so the one item is not copied as it grows.
    if (reply_size && *reply_size < SIZE_MAX / 2) {
      script.make_room(static_cast<std::size_t>(*reply_size + *reply_size / 16 + 4096));
    }
    if (auto stop = write_command_script(reply_file, board_code, script)) return stop;
    script.flush();
    return write_failure(script);
  }
  // Every refusal is found before the first byte goes out, and in the order that composing
  // the script whole meets it: first those of the header (an empty file, a bad reply number, a
  // ";", a control character, a mail title "//"), then a line "//" or a control character
  // further on. Only a reply file that may hold one is read through as text for it; the quick
  // look stops where such a line may be.
  //
  // The header is read first, on its own: a read error met later must not come before its
  // refusal, and a source that failed stays failed, so it could not be read after the failure.
  const common::Fatal cannot_read_it{cannot_read};
  {
    ScriptComposer header(reply_file, board_code, nullptr);
    if (!header.compose_header()) return header.stop();
  }
  reply_file.seek(0);
  const std::optional<bool> may_be_refused = may_be_refused_after_its_header(reply_file);
  if (!may_be_refused) return cannot_read_it;
  if (*may_be_refused) {
    reply_file.seek(0);
    ScriptComposer whole(reply_file, board_code, nullptr);
    whole.compose();
    if (whole.stop()) return whole.stop();
  }
  reply_file.seek(0);
  script.write_item_in_groups();
  if (const auto stop = write_command_script(reply_file, board_code, script)) {
    // A read error, or a refusal of a reply file that changed since the first reading: what
    // went out is taken back (a failed write has taken back its part already).
    script.take_back_item();
    if (script.failed()) return write_failure(script);
    return stop;
  }
  script.flush();
  return write_failure(script);
}

std::optional<common::Fatal> write_command_script(common::ByteSource& reply_file,
                                                  std::string_view board_code,
                                                  common::TextWriter& script) {
  ScriptComposer composer(reply_file, board_code, &script);
  composer.compose();
  return composer.stop();
}

namespace {

void ScriptComposer::compose() {
  if (!compose_header()) return;
  for (;;) {
    if (!write_plain_lines()) return;
    if (!read_line()) break;
    if (!write_piece(reply_line_)) return;
  }
  if (!going()) return;
  // A last line without a newline gets one, so "//" stands on a line of its own.
  if (!end_script_line() || !write_text("//\ns\n")) return;
  if (script_ != nullptr) script_->end_item();
}

bool ScriptComposer::compose_header() {
  if (!read_line()) return going() && refuse({empty_file});
  return write_header(classify(reply_line_.view()));
}

// Reads the next piece of the reply file into reply_line_; false at the end, with
// reply_line_ and its line number as they were, and for a failed read, which is kept.
bool ScriptComposer::read_line() {
  if (!reader_.read_line(reply_line_)) {
    if (reader_.failed() && !stop_) stop_ = common::Fatal{cannot_read};
    return false;
  }
  if (next_read_starts_line_) ++line_number_;
  next_read_starts_line_ = reply_line_.has_newline();
  return true;
}

// A command on the board: "e", its letter (w a new post, r a reply), the board code, ";", what
// it carries, and ";y" to confirm.
bool ScriptComposer::write_board_command(char letter, std::string_view carried) {
  std::string command = "e";
  command += letter;
  command += board_code_;
  command += ';';
  command += carried;
  command += ";y\n";
  return write_text(command);
}

// Writes the header command for line 1, which reply_line_ holds. Nothing in a command is
// escaped, so a ";" in the text it carries would end a field early, and a control character
// would be typed as a key: both are refused. A reply's title is not written, so neither is
// looked for in it.
bool ScriptComposer::write_header(ReplyKind kind) {
  const std::string_view line_1 = common::without_newline(reply_line_.view());
  switch (kind) {
    case ReplyKind::new_post: {
      if (line_1.find(';') != std::string_view::npos) return refuse({title_splits_command});
      if (!is_typed_text(line_1)) return refuse({control_character, line_number_});
      const std::string_view title = title_of(line_1);
      return write_board_command('w', title) && write_text(line_1.substr(title.size()));
    }
    case ReplyKind::reply: {
      const std::string_view number = reply_number(line_1);
      if (number.empty() || number.size() > reply_number_digits) {
        return refuse({bad_reply_number});
      }
      return write_board_command('r', number);
    }
    case ReplyKind::mail: {
      if (line_1.find(';') != std::string_view::npos) return refuse({line_1_splits_command});
      if (!is_typed_text(line_1)) return refuse({control_character, line_number_});
      std::string command = "em";
      command += line_1;
      command += ";;\n";
      if (!write_text(command)) return false;
      reply_line_.size = line_1.size();
      return write_mail_title();
    }
  }
  return false;
}

// A mail's line 2 is passed over and line 3 is its title, answered by "y" on the next line,
// so the title always ends with a newline. When the file ends first, the line read last
// stands there instead (line 1 less its newline for a file of one line).
bool ScriptComposer::write_mail_title() {
  if (!read_line() && !going()) return false;
  if (!read_line() && !going()) return false;
  const std::string_view line = common::without_newline(reply_line_.view());
  if (line == end_of_message) return refuse({line_ends_message, line_number_});
  if (!is_typed_text(line)) return refuse({control_character, line_number_});
  std::string title(title_of(line));
  const std::size_t carried = title.size();
  title += "\ny\n";
  return write_text(title) && write_text(line.substr(carried));
}

// A title is a line of the reply file up to 80 bytes, one read's worth; a longer line goes on
// in the body. When the 80 bytes end in the first byte of a double-byte character, the title
// ends before it, and the character begins the body whole: cut in two, its first byte would
// stand before the ";" or the line end that follows the title, and a host that reads Shift-JIS
// could take the two together.
std::string_view ScriptComposer::title_of(std::string_view line) {
  if (line.size() < common::max_line_bytes) return line;
  return line.substr(0, common::sjis::whole_characters(line));
}

bool ScriptComposer::write_text(std::string_view text) {
  if (text.empty()) return true;
  if (script_ != nullptr) script_->write(text);
  at_script_line_start_ = !text.empty() && text.back() == '\n';
  return going();
}

// Writes one piece of the reply file as read. A piece that begins a script line and is "//"
// would make a line "//": pieces without a newline are 80 bytes long, or the file's last,
// which gets its newline from end_script_line(). A control character anywhere would be typed
// into the host's editor as a key.
bool ScriptComposer::write_piece(const common::Line& piece) {
  if (at_script_line_start_ && common::without_newline(piece.view()) == end_of_message) {
    return refuse({line_ends_message, line_number_});
  }
  if (!is_typed_text(piece.view())) return refuse({control_character, line_number_});
  if (piece.empty()) return true;
  if (script_ != nullptr) script_->write_line(piece);
  at_script_line_start_ = piece.has_newline();
  return going();
}

// The lines that lie whole in the reader's buffer and none of whose pieces is "//" go into the
// script as they stand in the reply file, in one copy: a read of each would deliver them, and
// write_piece write them, unchanged. The line number follows every line begun among them. The
// run is looked at whole for a control character, which refuses the reply file at its line.
bool ScriptComposer::write_plain_lines() {
  const common::TextReader::CrlfRun run = reader_.take_crlf_run(
      max_run_pieces, [](std::string_view text) { return text != end_of_message; });
  if (run.pieces == 0) return true;
  if (!is_typed_text(run.bytes)) {
    long line = line_number_ + (next_read_starts_line_ ? 1 : 0);
    for (const char c : run.bytes) {
      if (common::byte_map::is_control_byte(static_cast<unsigned char>(c))) break;
      if (c == '\n') ++line;
    }
    return refuse({control_character, line});
  }
  // The last piece taken ends a line, or is a piece of 80 bytes of a line that goes on.
  const bool ends_line = run.bytes.back() == '\n';
  line_number_ +=
      static_cast<long>(run.lines) + (next_read_starts_line_ ? 1 : 0) - (ends_line ? 1 : 0);
  next_read_starts_line_ = ends_line;
  at_script_line_start_ = ends_line;
  if (script_ != nullptr) script_->write_file_form(run.bytes);
  return going();
}

bool ScriptComposer::end_script_line() { return at_script_line_start_ || write_text("\n"); }

// True when the reply file, up to its first Ctrl-Z, holds a control character (is_typed_text),
// or a "/", then after any carriage returns another "/", then after any carriage returns a
// newline, a Ctrl-Z or the end of the file: the bytes that every line "//" of a script comes
// from. A "/" at the end of a read counts too, so the answer errs only towards true, and
// reading stops there. A quick look at the raw bytes, far cheaper than reading the file as
// text. None when a read fails.
std::optional<bool> may_be_refused_after_its_header(common::ByteSource& reply_file) {
  constexpr std::size_t block_bytes = common::memory_model::script_group_bytes;
  const auto block = std::make_unique_for_overwrite<char[]>(block_bytes);
  const auto skip_carriage_returns = [](const char* p, const char* end) {
    while (p != end && *p == '\r') ++p;
    return p;
  };
  while (const std::size_t n = reply_file.read(block.get(), block_bytes)) {
    const auto* const ctrl_z = static_cast<const char*>(std::memchr(block.get(), '\x1a', n));
    const char* const end = ctrl_z != nullptr ? ctrl_z : block.get() + n;
    if (!is_typed_text(
            std::string_view(block.get(), static_cast<std::size_t>(end - block.get())))) {
      return true;
    }
    for (const char* p = block.get();
         (p = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p))));
         ++p) {
      const char* q = skip_carriage_returns(p + 1, end);
      if (q != end && *q != '/') continue;
      if (q != end) q = skip_carriage_returns(q + 1, end);
      if (q == end || *q == '\n') return true;
    }
    if (ctrl_z != nullptr) return false;
  }
  if (reply_file.failed()) return std::nullopt;
  return false;
}

// Reply first: a reply title such as "Re:12" would pass the mail test too.
ReplyKind classify(std::string_view line_1) {
  if (is_reply_title(line_1)) return ReplyKind::reply;
  if (is_short_letterless_line(line_1)) return ReplyKind::mail;
  return ReplyKind::new_post;
}

// The first run of ASCII digits in a reply title: the number of the message answered.
std::string_view reply_number(std::string_view title) {
  const std::size_t start = title.find_first_of("0123456789");
  if (start == std::string_view::npos) return {};
  const std::size_t end = title.find_first_not_of("0123456789", start);
  return title.substr(start, end == std::string_view::npos ? end : end - start);
}

}  // namespace

}  // namespace quentar
