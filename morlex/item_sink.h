// Where the conversion's items go: a kind of output that writes each board message, private mail
// and new-message headline the sections have read, in its own form, to the output's writer. The
// PC-VAN log is one kind (pcvan_items()); the mailboxes of morlex/mailbox.h are another.
#pragma once

#include <string_view>

#include "common/system_facts.h"
#include "common/text_writer.h"
#include "morlex/records.h"

namespace morlex {

// The sections keep what the PC-VAN header cuts, whole, only for an item sink that shows it and
// where the system has mailboxes, whose messages do; elsewhere those fields stay empty, and the
// program holds no code for them.
inline constexpr bool keeps_whole_fields = common::system_facts::has_mailboxes;

// A board message as read: the fields of its PC-VAN header, and the fields that header cuts,
// whole.
struct BoardMessageFields {
  BoardHeader header;
  std::string_view number;       // the message number whole: "#12345", blanks after "#" left out
  std::string_view sender_name;  // the rest of the Message line after the sender's ID
  std::string_view subject;      // the text of the Subj: line
  std::string_view time;         // the time of the Time: line, its seconds included
};

// A private mail as read: the fields of its PC-VAN header and the text of its Subj: line.
struct PrivateMailFields {
  MailHeader header;
  std::string_view subject;
};

class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // Each writes one item to `writer` and answers true, or answers false when the item is left
  // out (it is already in the output: -u) and writes nothing. The body is emptied either way.
  virtual bool board_message(common::TextWriter& writer, const BoardMessageFields& fields,
                             ItemBody& body) = 0;
  virtual bool private_mail(common::TextWriter& writer, const PrivateMailFields& fields,
                            ItemBody& body) = 0;
  // A headline of a board's new-message list, with the headers made for that list.
  virtual bool headline(common::TextWriter& writer, const HeadlineHeaders& headers,
                        std::string_view title_line) = 0;
  // False when headlines are no items of this output: the new-message lists are then left out
  // and named by -v.
  virtual bool takes_headlines() const { return true; }
  // True when the items show the fields whole (keeps_whole_fields), which the sections then
  // keep; the PC-VAN log shows them as its header cuts them.
  virtual bool shows_whole_fields() const { return false; }
};

// The PC-VAN log's items, every one written: the header layouts of records.h and the body as
// stored.
class PcvanItems final : public ItemSink {
 public:
  bool board_message(common::TextWriter& writer, const BoardMessageFields& fields,
                     ItemBody& body) override {
    write_board_header(writer, fields.header);
    body.write_item_body(writer);
    return true;
  }
  bool private_mail(common::TextWriter& writer, const PrivateMailFields& fields,
                    ItemBody& body) override {
    write_mail_header(writer, fields.header);
    body.write_item_body(writer);
    return true;
  }
  bool headline(common::TextWriter& writer, const HeadlineHeaders& headers,
                std::string_view title_line) override {
    headers.write(writer, title_line);
    return true;
  }
};
// The one PcvanItems, which holds nothing.
inline constinit PcvanItems pcvan_items_object;
inline PcvanItems& pcvan_items() { return pcvan_items_object; }

// Calls `write` with the item sink `items`. When that is pcvan_items(), as it always is where
// the system has no mailboxes, the calls are made to it as a PcvanItems, which the compiler puts
// in line without a look-up: a call through the sink for each item cost the log of tiny mails a
// few hundredths of its time.
template <typename Write>
bool write_through(ItemSink& items, Write write) {
  if constexpr (keeps_whole_fields) {
    if (&items != &pcvan_items()) return write(items);
  }
  return write(pcvan_items());
}

}  // namespace morlex
