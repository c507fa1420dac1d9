// The output of a run with -m or -u: the mbox, the Maildir or the PC-VAN log that the items go
// to, what of it is already there, and the item sink that writes to it. Built where the system
// has mailboxes (common/system_facts.h); the driver asks for it only there.
#pragma once

#include <memory>
#include <string>

#include "common/byte_io.h"
#include "common/command_line.h"
#include "common/fatal.h"
#include "common/function_ref.h"
#include "common/platform.h"
#include "morlex/conversion.h"

namespace morlex {

class MailRun {
 public:
  virtual ~MailRun() = default;
  // Where the items go and how.
  virtual common::ByteSink& sink() = 0;
  virtual ItemOutput output() = 0;
  // The output closed after the conversion; false when that failed.
  virtual bool close() = 0;
  // Called once when a write has waited a second for another run's lock (AppendFile), where the
  // output has one.
  virtual void on_long_wait(common::FunctionRef<void()> waiting) { (void)waiting; }
  // The reason that a failed write of a Maildir message names, with its path; empty elsewhere.
  virtual std::string failed_path() const { return {}; }
  virtual std::string why() const { return {}; }
  // The mbox or PC-VAN log appended to, whose failed write says why it failed (its lock that
  // could not be had, the system's reason); null for a Maildir.
  virtual const common::AppendFile* appended() const { return nullptr; }
};

// Opens the output that `command` names (-m: an mbox, or a Maildir where the path ends in a
// directory separator or names a directory; else the PC-VAN log) and, with -u, reads what it
// holds. `shown_out` is the output's path as the console shows it, `capture_log` the capture
// log, which the output must not be. Answers the run in `run`, or how the run ends instead.
// What the output holds is read only where it is a file that can seek: a pipe, or a terminal
// named as a file, is never read.
common::RunEnd open_mail_run(const common::CommandLine& command, const std::string& shown_out,
                             const common::InputFile& capture_log, std::unique_ptr<MailRun>& run);

}  // namespace morlex
