// Writes the benchmark's inputs: capture logs of any size, made of the host screens that morlex
// converts, and a reply file with the QUENTAR.CFG that names its board. The same size gives the
// same bytes on every machine, and a smaller file is the start of a larger one.
//
//   capture_gen capture BYTES FILE [PROSE]
//                                    a capture log of at least BYTES bytes, ending between visits
//   capture_gen mails BYTES FILE [PROSE]
//                                    the same of visits that read only private mails, each with
//                                    a body of one line
//   capture_gen headlines BYTES FILE the same of visits that show only new-message lists and
//                                    read none of their messages
//   capture_gen reply BYTES DIR      DIR/BENCH1.TXT of at least BYTES bytes and DIR/QUENTAR.CFG
//
// The capture log is written as visits to the host: the welcome screen and main menu, then for
// a few boards the board prompt with its new-message list (or a skip notice), the board messages
// of the list with paging, telegrams and over-long lines, then private mails with their delete
// prompts, and the goodbye. Most lines belong to board messages and mails. The two other shapes
// are the extremes of what a member's logs hold: a log of many short mails, where most of the
// work is the mail's header, and a log of lists alone, where every line is a headline item. On
// standard error it says how many PC-VAN log items a conversion should write, with and without
// headlines.
//
// With PROSE, a file of real Japanese text in code page 932, the text lines of the messages and
// mails are the lines of that file in their order (from its start again after its end), in
// place of lines made of the pieces below; everything around them is as without it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/capture_texts.h"
#include "morlex/texts.h"

namespace {

using namespace std::string_view_literals;

constexpr auto pager_prompt = "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >"sv;
constexpr auto pager_line = "[RET]:more  0:end >"sv;
constexpr std::string_view ascii_text[] = {
    "See you at the meeting. "sv,
    "The new modem runs at 2400 bps. "sv,
    "Please check the file area for the latest version. "sv,
    "Thanks for the reply! "sv,
    "I will bring the disks. "sv,
    "(^_^) "sv,
};

// Lines of a message shown before the host pages it.
constexpr int page_lines = 18;

// A fixed-seed xorshift generator, so every run writes the same file.
class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // A number from 0 to n - 1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool one_in(int n) { return below(n) == 0; }

 private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15u;
};

template <std::size_t N>
std::string_view pick(Random& random, const std::string_view (&table)[N]) {
  return table[random.below(static_cast<int>(N))];
}

// The lines of a file of real text, handed out in turn. Control bytes other than a tab are
// left out of them, as a terminal program would not show them: a Ctrl-Z among them would end
// the capture log there. A file of no lines gives empty lines.
class Prose {
 public:
  explicit Prose(const std::string& path);
  std::string_view next() {
    if (lines_.empty()) return {};
    const std::string_view line = lines_[next_];
    next_ = (next_ + 1) % lines_.size();
    return line;
  }
  std::size_t line_count() const { return lines_.size(); }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// What the visits of a capture log hold.
enum class Shape {
  mixed,      // boards with their lists and messages, then mails
  mails,      // mails only, each with one line of text
  headlines,  // new-message lists only
};

// Mails a visit of the mails shape reads, and boards a visit of the headlines shape shows.
constexpr int mails_a_visit = 40;
constexpr int lists_a_visit = 8;

struct Counts {
  std::uint64_t board_messages = 0;
  std::uint64_t mails = 0;
  std::uint64_t headlines = 0;
};

// Collects the lines of one visit; each line ends in CR LF.
class Capture {
 public:
  Capture(Random& random, Prose* prose, Shape shape = Shape::mixed)
      : random_(random), prose_(prose), shape_(shape) {}

  std::string& text() { return text_; }
  const Counts& counts() const { return counts_; }

  void write_visit();
  // Plain text lines, as a member writes them in a reply.
  void write_reply_text(int lines);

 private:
  void write_board();
  int write_headline_list(int board, const std::string& code, const std::string& prompt);
  void write_board_message(int board, int number, bool last);
  void write_private_mail(bool one_line);
  void write_body(int lines, bool may_page);
  void write_text_line();
  void write_telegram();

  // Appends the parts and the line's CR LF.
  template <typename... Parts>
  void line(const Parts&... parts) {
    (text_.append(parts), ...);
    text_.append("\r\n");
  }
  std::string text_line(int min_bytes, int max_bytes);
  std::string member_id() { return "ABC" + number(random_.below(100000), 5); }
  static std::string number(int value, int width);

  Random& random_;
  Prose* prose_;
  Shape shape_;
  std::string text_;
  Counts counts_;
  int next_message_ = 101;
};

void Capture::write_visit() {
  line(bench::texts::welcome);
  line("");
  line(bench::texts::main_menu);
  line("M");
  line("*CH1*");
  switch (shape_) {
    case Shape::mixed: {
      const int boards = 1 + random_.below(3);
      for (int i = 0; i < boards; ++i) write_board();
      const int mails = random_.below(3);
      for (int i = 0; i < mails; ++i) write_private_mail(false);
      break;
    }
    case Shape::mails:
      for (int i = 0; i < mails_a_visit; ++i) write_private_mail(true);
      break;
    case Shape::headlines:
      for (int i = 0; i < lists_a_visit; ++i) {
        const int board = random_.below(4);
        const std::string code = number(12 + board, 4);
        write_headline_list(board, code, code + ": #" + code + "  ");
      }
      break;
  }
  line(bench::texts::main_menu);
  line("G");
  line(bench::texts::goodbye);
  line("");
}

// A board prompt and what follows it: a skip notice, an empty list, or a list of headlines and
// the board messages it names, read one after another and ended by the next board prompt.
void Capture::write_board() {
  const int board = random_.below(4);
  const std::string code = number(12 + board, 4);
  const std::string_view name = bench::texts::boards[board];
  const std::string prompt = code + ": #" + code + "  ";
  switch (random_.below(8)) {
    case 0:
      line(prompt, name, " ", morlex::texts::down_triangle.cp932, " ",
           morlex::texts::no_unread.cp932);
      return;
    case 1:
      line(prompt, name, " Skipped.");
      return;
    case 2:
      line(prompt, name, " ", morlex::texts::down_triangle.cp932, bench::texts::new_arrivals, "0",
           bench::texts::count_unit);
      line("  ", morlex::texts::new_message_heading.cp932, bench::texts::heading_none_joint,
           morlex::texts::none_notice.cp932);
      line(code, ": ", morlex::texts::board_number_prompt.cp932);
      return;
    default:
      break;
  }
  const int first = next_message_;
  const int count = write_headline_list(board, code, prompt);
  for (int i = 0; i < count; ++i) write_board_message(board, first + i, i + 1 == count);
}

// A board prompt with a list of 2 to 21 headlines, paged after every 16, ended by the board's
// read prompt; answers how many it listed. In a log of lists alone the member reads none of
// them: the answer to the read prompt is 0.
int Capture::write_headline_list(int board, const std::string& code, const std::string& prompt) {
  const int count = 2 + random_.below(20);
  const std::string count_text = std::to_string(count);
  line(prompt, bench::texts::boards[board], " ", morlex::texts::down_triangle.cp932,
       bench::texts::new_arrivals, count_text, bench::texts::count_unit);
  line("  ", morlex::texts::new_message_heading.cp932, " (", count_text, bench::texts::count_unit,
       ")");
  const int first = next_message_;
  for (int i = 0; i < count; ++i) {
    if (i != 0 && i % 16 == 0) line(pager_line);
    line("  ", number(first + i, 4), " ", pick(random_, bench::texts::names), "   ",
         pick(random_, bench::texts::subjects));
    ++counts_.headlines;
  }
  line("");
  const bool reads = shape_ != Shape::headlines;
  line(code, ": ", morlex::texts::read_prompt.cp932, " ", reads ? std::to_string(first) : "0");
  next_message_ = first + count;
  if (next_message_ > 9000) next_message_ = 101;
  return count;
}

// One board message. The last one read from a board is ended by the board prompt, the pager
// prompt or a channel prompt; the others by the next message's first line. One in a hundred
// ends at an EDIT line and is dropped.
void Capture::write_board_message(int board, int number_shown, bool last) {
  line("Message #", number(number_shown, 4), " from: ", member_id(), " ",
       pick(random_, bench::texts::names));
  line("Time: 90/12/", number(1 + random_.below(28), 2), " ", std::to_string(random_.below(24)),
       ":", number(random_.below(60), 2), ":", number(random_.below(60), 2),
       " Board: ", bench::texts::boards[board]);
  line("Subj: ", pick(random_, bench::texts::subjects));
  line("");
  write_body(3 + random_.below(40), true);
  if (random_.one_in(100)) {
    line("EDIT 1:Add 2:Delete 3:Quit >");
  } else {
    ++counts_.board_messages;
  }
  if (!last) return;
  switch (random_.below(4)) {
    case 0:
      line(pager_prompt);
      break;
    case 1:
      line("*CH1*");
      break;
    default:
      line(number(12 + board, 4), ": ", morlex::texts::read_prompt.cp932, " 0");
      break;
  }
}

// One private mail, ended by the delete prompt: of 3 to 32 lines of text, or of one line. One in
// fifty carries a binary file and is dropped by its subject.
void Capture::write_private_mail(bool one_line) {
  line("P");
  line("Private mail from: ", member_id(), " ", pick(random_, bench::texts::names),
       " to: ", member_id(), " ", pick(random_, bench::texts::names));
  line("Time: 90/12/", number(1 + random_.below(28), 2), " ", std::to_string(random_.below(24)),
       ":", number(random_.below(60), 2), ":", number(random_.below(60), 2));
  if (random_.one_in(50)) {
    line("Subj: Binary file (LHA archive)");
  } else {
    line("Subj: ", pick(random_, bench::texts::subjects));
    ++counts_.mails;
  }
  line("");
  write_body(one_line ? 1 : 3 + random_.below(30), false);
  line(morlex::texts::delete_prompt.cp932, bench::texts::delete_answer);
  line("N");
}

// The text of a message or mail: Japanese and ASCII lines, some longer than 80 bytes, the
// host's pager line after every page of a board message, now and then a telegram that
// interrupts the text and, some lines later, the host's note that it was read.
void Capture::write_body(int lines, bool may_page) {
  const int telegram_at = random_.one_in(12) ? random_.below(lines) : -1;
  bool telegram_pending = false;
  for (int i = 0; i < lines; ++i) {
    if (may_page && i != 0 && i % page_lines == 0) line(pager_line);
    if (i == telegram_at) {
      write_telegram();
      telegram_pending = true;
    }
    if (telegram_pending && i == telegram_at + 2) {
      line(morlex::texts::telegram_done.cp932);
      telegram_pending = false;
    }
    write_text_line();
  }
}

void Capture::write_reply_text(int lines) {
  for (int i = 0; i < lines; ++i) write_text_line();
}

// A text line: now and then empty, now and then longer than 80 bytes; or the next line of the
// prose.
void Capture::write_text_line() {
  if (prose_ != nullptr) {
    line(prose_->next());
  } else if (random_.one_in(12)) {
    line("");
  } else if (random_.one_in(15)) {
    line(text_line(81, 150));
  } else {
    line(text_line(12, 56));
  }
}

void Capture::write_telegram() {
  const std::string rule(60, '=');
  line(rule);
  line(morlex::texts::telegram_notice.cp932, " ", member_id(), bench::texts::telegram_from);
  line(pick(random_, bench::texts::telegram_text));
  line(rule);
}

// A text line of min_bytes to about max_bytes, made of whole pieces of text, mostly Japanese.
std::string Capture::text_line(int min_bytes, int max_bytes) {
  const auto target = static_cast<std::size_t>(min_bytes + random_.below(max_bytes - min_bytes));
  std::string text;
  while (text.size() < target) {
    if (random_.one_in(3)) {
      text.append(pick(random_, ascii_text));
    } else {
      text.append(pick(random_, bench::texts::japanese_text));
    }
  }
  return text;
}

std::string Capture::number(int value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return digits;
}

[[noreturn]] void usage() {
  std::fputs(
      "usage: capture_gen capture|mails BYTES FILE [PROSE]\n"
      "       capture_gen headlines BYTES FILE\n"
      "       capture_gen reply BYTES DIR\n",
      stderr);
  std::exit(2);
}

std::uint64_t parse_bytes(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') usage();
  return value;
}

std::FILE* create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return file;
}

void put(std::FILE* file, std::string_view bytes, const std::string& path) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void finish(std::FILE* file, const std::string& path) {
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

Prose::Prose(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::string line;
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c == '\n') {
      lines_.push_back(line);
      line.clear();
    } else if (c >= 0x20 || c == '\t') {
      line += static_cast<char>(c);
    }
  }
  if (std::ferror(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
  if (!line.empty()) lines_.push_back(line);
}

int write_capture_log(Shape shape, std::uint64_t bytes, const std::string& path,
                      const char* prose_path) {
  std::FILE* file = create(path);
  Random random;
  std::unique_ptr<Prose> prose;
  if (prose_path != nullptr) prose = std::make_unique<Prose>(prose_path);
  Capture capture(random, prose.get(), shape);
  std::uint64_t written = 0;
  while (written < bytes) {
    capture.write_visit();
    put(file, capture.text(), path);
    written += capture.text().size();
    capture.text().clear();
  }
  finish(file, path);
  const Counts& counts = capture.counts();
  std::fprintf(
      stderr,
      "%s: %llu bytes; items: %llu with headlines, %llu without (%llu board messages, "
      "%llu mails, %llu headlines)\n",
      path.c_str(), static_cast<unsigned long long>(written),
      static_cast<unsigned long long>(counts.board_messages + counts.mails + counts.headlines),
      static_cast<unsigned long long>(counts.board_messages + counts.mails),
      static_cast<unsigned long long>(counts.board_messages),
      static_cast<unsigned long long>(counts.mails),
      static_cast<unsigned long long>(counts.headlines));
  return 0;
}

// A reply to a board message whose name BENCH1 fits the entry "BENCH?" of the settings file.
int write_reply_file(std::uint64_t bytes, const std::string& dir) {
  const std::string cfg_path = dir + "/QUENTAR.CFG";
  std::FILE* cfg = create(cfg_path);
  put(cfg,
      "; boards of ZEMRA-NET\r\n"
      "CHAT?\t12\tchat board\r\n"
      "PC\t13\r\n"
      "BENCH?\t07\tbenchmark replies\r\n",
      cfg_path);
  finish(cfg, cfg_path);

  const std::string path = dir + "/BENCH1.TXT";
  std::FILE* file = create(path);
  Random random;
  Capture capture(random, nullptr);
  std::string& text = capture.text();
  text.append("RE: 0101 ");
  text.append(bench::texts::subjects[0]);
  text.append("\r\n");
  std::uint64_t written = 0;
  while (written < bytes) {
    capture.write_reply_text(1000);
    put(file, text, path);
    written += text.size();
    text.clear();
  }
  finish(file, path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) usage();
  const std::string_view kind = argv[1];
  const std::uint64_t bytes = parse_bytes(argv[2]);
  const char* prose = argc == 5 ? argv[4] : nullptr;
  if (kind == "capture" && argc <= 5) return write_capture_log(Shape::mixed, bytes, argv[3], prose);
  if (kind == "mails" && argc <= 5) return write_capture_log(Shape::mails, bytes, argv[3], prose);
  if (kind == "headlines" && argc == 4) {
    return write_capture_log(Shape::headlines, bytes, argv[3], nullptr);
  }
  if (kind == "reply" && argc == 4) return write_reply_file(bytes, argv[3]);
  usage();
}
