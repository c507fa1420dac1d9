/*
 * Chooses where the items of a run go, an mbox, a Maildir or the PC-VAN log, and builds the one
 * object that holds that output together with the item sink writing to it. open_mail_run gathers
 * the run's state in a Shared, fills its set of identities from what the output already holds when
 * -u is given, and moves it into a MaildirRun or an AppendRun. The item sinks then add each new
 * identity to that same set, so a repeat within the run is dropped like one from an earlier run.
 * `run` is set just before a successful return and left alone otherwise.
 */
#include "morlex/mail_run.h"

#include <optional>

#include "common/files.h"
#include "morlex/appended_output.h"
#include "morlex/mailbox.h"
#include "morlex/messages.h"
#include "morlex/seen_items.h"
#include "morlex/utf8_text.h"

namespace morlex {

namespace {

// What every run of -m or -u holds: the table to UTF-8, the time of the run, what -u knows.
struct Shared {
  // Null without -m, so code that runs without it must not dereference this.
  std::unique_ptr<Utf8Text> utf8;
  // Holds keys of Message-IDs with -m, of PC-VAN headers without. A reader that fills it must form
  // a key just as the item sinks do, or repeats go unnoticed.
  SeenItems seen;
  bool unique = false;
};

// An mbox or the PC-VAN log, appended to as the PC-VAN log is.
class AppendRun final : public MailRun {
 public:
  AppendRun(std::unique_ptr<common::AppendFile> file, Shared shared, bool mail,
            std::int64_t run_time, std::string first)
      : file_(std::move(file)), shared_(std::move(shared)) {
    // The address is that of the member, since the parameter has been moved from and ends with the
    // constructor. Null makes MailItems let repeats through.
    SeenItems* const seen = shared_.unique ? &shared_.seen : nullptr;
    if (mail) {
      mail_.emplace(*shared_.utf8, true, run_time, seen);
      // Goes out ahead of the first message that is not a repeat; when all are repeats, the mbox
      // gets no stray empty line.
      mail_->put_first(std::move(first));
    } else {
      unseen_.emplace(shared_.seen);
    }
  }
  common::ByteSink& sink() override { return *file_; }
  ItemOutput output() override {
    if (mail_) return {*mail_, false, OutputForm::mbox};
    return {*unseen_, false};
  }
  bool close() override { return file_->close(); }
  void on_long_wait(common::FunctionRef<void()> waiting) override { file_->on_long_wait(waiting); }
  const common::AppendFile* appended() const override { return file_.get(); }

 private:
  std::unique_ptr<common::AppendFile> file_;
  Shared shared_;
  std::optional<MailItems> mail_;
  std::optional<UnseenPcvanItems> unseen_;
};

// items_ is built from shared_ and points into it, so it must stay declared after it. close() has
// nothing left to do, as the sink closes each message's file within its write.
class MaildirRun final : public MailRun {
 public:
  MaildirRun(std::string directory, Shared shared, std::int64_t run_time)
      : sink_(std::move(directory)),
        shared_(std::move(shared)),
        items_(*shared_.utf8, false, run_time, shared_.unique ? &shared_.seen : nullptr) {}
  common::ByteSink& sink() override { return sink_; }
  ItemOutput output() override { return {items_, true, OutputForm::maildir}; }
  bool close() override { return true; }
  std::string failed_path() const override { return sink_.failed_path(); }
  std::string why() const override { return sink_.why(); }

 private:
  MaildirSink sink_;
  Shared shared_;
  MailItems items_;
};

bool is_separator(char c) {
  return c == '/' || (!common::slash_separates_directories() && c == '\\');
}

// Reads what the file at `path` holds, when it is there and can seek, with `read`; false when a
// read failed.
template <typename Read>
bool read_existing(const std::string& path, Read read) {
  const auto file = common::open_input(path);
  // A missing output is no failure: the first run starts with nothing seen.
  if (!file || !file->can_seek()) return true;
  return read(*file);
}

}  // namespace

common::RunEnd open_mail_run(const common::CommandLine& command, const std::string& shown_out,
                             const common::InputFile& capture_log, std::unique_ptr<MailRun>& run) {
  const bool mail = command.has('m');
  Shared shared;
  shared.unique = command.has('u');
  if (mail) {
    const auto decoder = common::open_cp932_decoder();
    if (!decoder) return common::RunEnd::of({no_utf8});
    shared.utf8 = std::make_unique<Utf8Text>(*decoder);
  }
  // Taken once, so all messages without a usable date get the same time in their "From " lines.
  const std::int64_t run_time = common::wall_clock().seconds;
  const std::string& out = command.outfile;

  // `out` must not be empty, as back() needs a last character. With -m, "box/" becomes a Maildir
  // even when it does not exist yet, while "box" does so if it is a directory already.
  const bool maildir = mail && out != common::standard_output_name &&
                       (is_separator(out.back()) || common::is_directory(out));
  if (maildir) {
    // "box//" becomes "box", but a lone "/" stays.
    std::string directory = out;
    while (directory.size() > 1 && is_separator(directory.back())) directory.pop_back();
    std::string failed_path, why;
    if (!make_maildir(directory, failed_path, why)) return common::RunEnd::usage(failed_path, why);
    if (shared.unique) {
      // tmp/ is left out: a message stands there while it is being written and moves to new/ once
      // complete.
      for (const char* sub : {"/cur", "/new"}) {
        const std::string dir = directory + sub;
        bool read_failed = false;
        const auto read_one = [&](std::string_view name) {
          const std::string path = dir + "/" + std::string(name);
          // After one failure the remaining names are passed over without opening their files.
          read_failed = read_failed || !read_existing(path, [&](common::InputFile& file) {
                          return read_message_id(file, shared.seen);
                        });
        };
        common::list_directory(dir, read_one);
        // Going on would risk delivering again a message whose ID could not be read.
        if (read_failed) return common::RunEnd::of({cannot_read, 0, shown_out, ""});
      }
    }
    run = std::make_unique<MaildirRun>(std::move(directory), std::move(shared), run_time);
    return {};
  }

  // An mbox must begin with a "From " line; what it holds is read for -u, and a first message
  // after one that does not end with an empty line gets one before it.
  std::unique_ptr<common::AppendFile> file;
  const common::RunEnd opened = open_appended_output(out, shown_out, capture_log, file);
  if (!opened.done()) return opened;
  std::string first;
  if (out != common::standard_output_name) {
    bool not_mbox = false;
    const bool read = read_existing(out, [&](common::InputFile& existing) {
      // One read may give fewer bytes than asked, so it repeats until `count` or a read of 0,
      // which can mean the end or an error; hence the test of failed() afterwards.
      const auto read_up_to = [&](char* to, std::size_t count) {
        std::size_t n = 0;
        while (n < count) {
          const std::size_t got = existing.read(to + n, count - n);
          if (got == 0) break;
          n += got;
        }
        return n;
      };
      char start[5];
      const std::size_t n = read_up_to(start, sizeof start);
      if (existing.failed()) return false;
      // An empty file passes, but one holding just "Fro" (n = 3) is refused.
      not_mbox = mail && n != 0 && std::string_view(start, n) != "From ";
      if (not_mbox) return true;
      const std::uint64_t size = existing.size().value_or(0);
      if (mail && size != 0) {
        char end[2] = {0, 0};
        existing.seek(size >= 2 ? size - 2 : 0);
        const std::size_t got = read_up_to(end, size >= 2 ? 2 : 1);
        const std::string_view last(end, got);
        // An end of "t\n" gives "\n" and one of "xt" gives "\n\n", so an empty line stands before
        // the next "From ". Later messages need none, as each is written with an empty line after
        // it.
        first = last.ends_with("\n\n") ? "" : last.ends_with('\n') ? "\n" : "\n\n";
      }
      if (!shared.unique) return !existing.failed();
      // The tests above moved the position, and the identities must be read from the first byte.
      existing.seek(0);
      return mail ? read_mbox_ids(existing, shared.seen) : read_pcvan_items(existing, shared.seen);
    });
    if (!read) return common::RunEnd::of({cannot_read, 0, shown_out, ""});
    if (not_mbox) return common::RunEnd::of({not_an_mbox});
  }
  const common::RunEnd made = make_appended_output(shown_out, capture_log, *file);
  if (!made.done()) return made;
  run = std::make_unique<AppendRun>(std::move(file), std::move(shared), mail, run_time,
                                    std::move(first));
  return {};
}

}  // namespace morlex
