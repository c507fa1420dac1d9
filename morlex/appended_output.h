// The file a run appends its items to, the PC-VAN log or an mbox: opened, checked and made in
// the same steps for both, with what reading it for -u needs done between the two.
#pragma once

#include <memory>
#include <string>

#include "common/fatal.h"
#include "common/platform.h"

namespace morlex {

// Opens the output at `path` (made later, by make_appended_output, when it is missing), and
// refuses it where it is the capture log, which would read back what is appended. `shown_out`
// is its path as the console shows it. Answers how the run ends instead, or nothing.
common::RunEnd open_appended_output(const std::string& path, const std::string& shown_out,
                                    const common::InputFile& capture_log,
                                    std::unique_ptr<common::AppendFile>& output);

// Checks that the output's file system has room for what the capture log may give, and makes
// the output where it was missing. A file made here is looked at again as made: another program
// may have put a link to the capture log in its place.
common::RunEnd make_appended_output(const std::string& shown_out,
                                    const common::InputFile& capture_log,
                                    common::AppendFile& output);

}  // namespace morlex
