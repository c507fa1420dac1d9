#include "common/standard_streams.h"

#include <cstdlib>

#include "common/files.h"

namespace common {

namespace {

// An environment variable that is set and not empty.
bool set_and_not_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool is_dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace

namespace {

// A codeset's name by its letters and digits alone, in capitals, up to a modifier ("@euro"):
// "UTF-8", "utf8" and "Utf-8" are all "UTF8", "Shift_JIS" is "SHIFTJIS".
std::string codeset_letters(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset) {
    if (c == '@') break;
    if (c >= 'a' && c <= 'z') {
      letters += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      letters += c;
    }
  }
  return letters;
}

}  // namespace

bool is_shift_jis_codeset(std::string_view codeset) {
  const std::string letters = codeset_letters(codeset);
  return letters == "SHIFTJIS" || letters == "SJIS" || letters == "CP932" ||
         letters == "WINDOWS31J";
}

bool is_utf8_codeset(std::string_view codeset) { return codeset_letters(codeset) == "UTF8"; }

ConsoleSetup console_setup(const StreamFacts& facts, ByteSink& out, ByteSink& err,
                           bool output_is_standard_output) {
  const auto stream = [&](ByteSink& sink, const SystemStreams::Kind& kind) {
    const bool terminal = kind.terminal && !facts.dumb;
    return ConsoleStream{&sink, terminal, terminal && !facts.no_colour,
                         kind.shows_utf8 || !facts.shift_jis};
  };
  ConsoleSetup setup;
  setup.exe_names = facts.exe_names;
  setup.errors = stream(err, facts.err);
  if (output_is_standard_output) {
    setup.texts = setup.errors;
  } else {
    setup.texts = stream(out, facts.out);
    if (facts.messages_on_output) {
      setup.errors = setup.texts;
    } else {
      setup.apart = !facts.one_file;
    }
  }
  return setup;
}

StandardStreams::StandardStreams() {
  facts_.out = system_.kind(false);
  facts_.err = system_.kind(true);
  facts_.one_file = system_.one_file();
  facts_.messages_on_output = system_.messages_on_output();
  facts_.exe_names = program_names_end_in_exe();
  facts_.dumb = is_dumb_terminal();
  facts_.no_colour = set_and_not_empty("NO_COLOR");
  // The codeset is asked only where a stream shows what it is given as bytes of it.
  if (!facts_.out.shows_utf8 || !facts_.err.shows_utf8) {
    facts_.shift_jis = console_shows_shift_jis();
  }
  texts_utf8_ = facts_.out.shows_utf8 || !facts_.shift_jis;
}

// Standard error, when it carries the texts with their progress dots, gets the buffering that
// standard output would have had, or it would take one system call for every dot.
ConsoleSetup StandardStreams::setup(const std::string& outfile) {
  const bool on_errors =
      !outfile.empty() && (outfile == standard_output_name || names_standard_output(outfile));
  const ConsoleSetup setup =
      console_setup(facts_, system_.sink(false), system_.sink(true), on_errors);
  if (on_errors) system_.buffer(true);
  // On a terminal the banner and the converting line end without a line end, which a line
  // buffer would hold back while the run reads or waits; the dots come in a few writes a second.
  if (setup.texts.terminal) system_.hand_out_at_once(setup.texts.sink == &system_.sink(true));
  texts_utf8_ = setup.texts.utf8;
  return setup;
}

std::string StandardStreams::shown_path(const std::string& path) const {
  return common::shown_path(path, texts_utf8_);
}

}  // namespace common
