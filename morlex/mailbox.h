// The mailboxes that morlex -m writes: one mail message (mail_message.h) for each board message
// and private mail, appended to an mbox in its mboxrd form, or delivered to a Maildir, and the
// items of the PC-VAN log or of a mailbox that -u leaves out because the output holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/platform.h"
#include "morlex/item_sink.h"
#include "morlex/seen_items.h"
#include "morlex/utf8_text.h"

namespace morlex {

// A mail message for each board message and private mail; new-message headlines are none.
class MailItems final : public ItemSink {
 public:
  // `mbox`: each message comes after a "From " line, dated as the message or, undated, at
  // `run_time` (seconds since 1970 UTC), and is followed by an empty line. With `seen`, a
  // message whose Message-ID it holds is left out, and each one written is added to it.
  MailItems(const Utf8Text& utf8, bool mbox, std::int64_t run_time, SeenItems* seen)
      : utf8_(utf8), mbox_(mbox), run_time_(run_time), seen_(seen) {}

  bool board_message(common::TextWriter& writer, const BoardMessageFields& fields,
                     ItemBody& body) override;
  bool private_mail(common::TextWriter& writer, const PrivateMailFields& fields,
                    ItemBody& body) override;
  bool headline(common::TextWriter&, const HeadlineHeaders&, std::string_view) override {
    return false;
  }
  bool takes_headlines() const override { return false; }
  bool shows_whole_fields() const override { return true; }
  // Bytes that go before the first message written: the line ends that an mbox whose last
  // message lacks its empty line needs first.
  void put_first(std::string bytes) { first_ = std::move(bytes); }

 private:
  // The text in UTF-8, in text_.
  std::string_view utf8(std::string_view text);
  // Starts the message in message_, up to the From: field, or answers false, with `body`
  // emptied, when `seen_` holds its Message-ID.
  bool start(const ItemKey& key, std::string_view date, std::string_view time,
             std::string_view sender_id, std::string_view sender_name, ItemBody& body);
  // Adds the fields after To: and the empty line, and writes the message with `body`.
  void finish(common::TextWriter& writer, std::string_view subject, ItemBody& body);

  // The last From: or To: field made, which the next message often has again (the same board,
  // the same sender), and what it was made of.
  class LastField {
   public:
    template <typename Make>
    const std::string& line(std::string_view a, std::string_view b, Make make) {
      if (!made_ || a != a_ || b != b_) {
        a_ = a;
        b_ = b;
        line_.clear();
        make(line_);
        made_ = true;
      }
      return line_;
    }

   private:
    bool made_ = false;
    std::string a_, b_, line_;
  };

  const Utf8Text& utf8_;
  bool mbox_;
  std::int64_t run_time_;
  SeenItems* seen_;
  std::string first_;
  std::string message_;
  std::string text_;
  std::string date_;
  std::string id_;
  std::string sender_;
  std::string receiver_;
  LastField from_;
  LastField to_;
};

// The PC-VAN log's items as pcvan_items() writes them, less those whose header lines `seen`
// holds; each one written is added to it.
class UnseenPcvanItems final : public ItemSink {
 public:
  explicit UnseenPcvanItems(SeenItems& seen) : seen_(seen) {}
  bool board_message(common::TextWriter& writer, const BoardMessageFields& fields,
                     ItemBody& body) override;
  bool private_mail(common::TextWriter& writer, const PrivateMailFields& fields,
                    ItemBody& body) override;
  bool headline(common::TextWriter& writer, const HeadlineHeaders& headers,
                std::string_view title_line) override;

 private:
  // True, with the header written, when `seen_` did not hold it.
  bool write_header(common::TextWriter& writer, std::string_view header);
  // The item with that header and `body`, when `seen_` did not hold it; else its body emptied.
  bool write_item(common::TextWriter& writer, std::string_view header, ItemBody& body);

  SeenItems& seen_;
};

// A Maildir as a sink of whole messages, one to each write: the message goes into a new file in
// tmp/ under a name no other delivery has, which then moves into new/, so new/ holds it whole or
// not at all. A write that fails leaves nothing of its message in tmp/. The ending signals wait
// from begin_write() to end_write().
class MaildirSink final : public common::ByteSink {
 public:
  // `directory` holds cur/, new/ and tmp/ (make_maildir); its path ends in no separator.
  explicit MaildirSink(std::string directory);
  void begin_write() override;
  void end_write() override;
  std::size_t write(std::string_view message) override;
  // Nothing of a message stays when its write fails.
  bool take_back(std::uint64_t count) override {
    (void)count;
    return true;
  }
  // Why the last delivery failed: the path and the system's reason.
  const std::string& failed_path() const { return failed_path_; }
  const std::string& why() const { return why_; }

 private:
  std::string unique_name();

  std::string directory_;
  std::string host_;
  std::uint64_t process_ = 0;
  std::uint64_t deliveries_ = 0;
  std::string failed_path_;
  std::string why_;
};

// A Maildir at `directory` (its path without the separator at its end), made with cur/, new/ and
// tmp/ where they are missing. False with `why` and `failed_path` when one cannot be made.
bool make_maildir(const std::string& directory, std::string& failed_path, std::string& why);

}  // namespace morlex
