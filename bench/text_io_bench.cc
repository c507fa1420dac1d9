// Reads a capture log through TextReader and writes every line through TextWriter, each line
// an item of its own, so the reader and writer can be timed and profiled without the
// converters. Prints the number of lines read.
//
//   text_io_bench CAPTURE-LOG OUTPUT
#include <cstdio>
#include <string>

#include "common/files.h"
#include "common/text_reader.h"
#include "common/text_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: text_io_bench CAPTURE-LOG OUTPUT\n", stderr);
    return 2;
  }
  const auto input = common::open_input(argv[1]);
  const auto output = common::open_append(argv[2]);
  if (!input || !output) {
    std::fputs("text_io_bench: cannot open the files\n", stderr);
    return 1;
  }
  common::TextReader reader(*input);
  common::TextWriter writer(*output);
  common::Line line;
  unsigned long long lines = 0;
  while (reader.read_line(line)) {
    writer.write(line.view());
    writer.end_item();
    ++lines;
  }
  writer.flush();
  if (reader.failed()) {
    std::fputs("text_io_bench: read error\n", stderr);
    return 1;
  }
  if (writer.failed() || !output->close()) {
    std::fputs("text_io_bench: write error\n", stderr);
    return 1;
  }
  std::printf("%llu\n", lines);
  return 0;
}
