// The morlex program: its command line, its files and its exit status.
#pragma once

#include <string>
#include <vector>

#include "common/byte_io.h"
#include "common/platform.h"
#include "common/standard_streams.h"
#include "morlex/console.h"
#include "morlex/records.h"

namespace morlex {

// Runs morlex with the command line `args` (the program's name first), showing its console
// texts on `streams`. Returns the exit status: 0 when the conversion ran to the end and for
// --help and --version, 1 for the usage text and most fatal messages, 255 when the PC-VAN log
// could not be written.
int run(const std::vector<std::string>& args, common::StandardStreams& streams);

// The part of run() after the files have been opened and checked: the converting line for
// `infile`, the conversion with its dots, the PC-VAN log closed, the closing lines. Ends as
// run() does and returns its exit status; a read error, a failed write or memory that cannot
// be had shows its fatal message after the dots, once the whole items finished before it are
// in the PC-VAN log. Tests hand it a capture log or memory that fails part way.
int run_opened(const std::string& infile, common::ByteSource& capture_log,
               common::AppendFile& pcvan_log, bool with_headlines, Console& console,
               LineAllocator& allocator = default_line_allocator());

}  // namespace morlex
