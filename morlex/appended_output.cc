/*
 * Opens the file a run appends to and settles, in two calls, whether the run may go on. The first
 * call fills the caller's pointer and the second works on the object behind it, so the second
 * needs a first call that answered nothing. Both finish with the same comparison against the
 * capture log.
 */
#include "morlex/appended_output.h"

#include "common/disk_space.h"
#include "common/files.h"
#include "morlex/messages.h"

namespace morlex {

namespace {

common::RunEnd refused_if_capture_log(const std::string& shown_out,
                                      const common::InputFile& capture_log,
                                      const common::AppendFile& output) {
  if (!common::same_file(capture_log, output)) return {};
  return common::RunEnd::usage(shown_out, std::string(same_as_capture_log));
}

}  // namespace

common::RunEnd open_appended_output(const std::string& path, const std::string& shown_out,
                                    const common::InputFile& capture_log,
                                    std::unique_ptr<common::AppendFile>& output) {
  common::OpenFailure failure;
  output = common::open_append(path, &failure, common::Creation::when_checked);
  if (!output && failure.in_use) {
    return common::RunEnd::of({cannot_open, 0, shown_out, common::reason_of(failure)});
  }
  if (!output) return common::RunEnd::usage(shown_out, common::reason_of(failure));
  // A refusal here leaves `output` set, so the caller has to go by the answer, not by the pointer.
  return refused_if_capture_log(shown_out, capture_log, *output);
}

common::RunEnd make_appended_output(const std::string& shown_out,
                                    const common::InputFile& capture_log,
                                    common::AppendFile& output) {
  // Comes before create(), so a run that ends with disk_full has not made a missing output.
  if (common::lacks_disk_space(capture_log.size(), output.free_bytes())) {
    return common::RunEnd::of({disk_full});
  }
  common::OpenFailure failure;
  if (!output.create(&failure)) return common::RunEnd::usage(shown_out, common::reason_of(failure));
  return refused_if_capture_log(shown_out, capture_log, output);
}

}  // namespace morlex
