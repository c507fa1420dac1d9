// The host's screens that morlex looks for, as the capture log holds them (code page 932), for
// the tests to build capture logs of: the texts of morlex's own table, as std::string so that
// they join with the other bytes of a line.
#pragma once

#include <string>

#include "common/texts.h"
#include "morlex/texts.h"

namespace test::host {

inline const std::string read_prompt(morlex::texts::read_prompt.cp932);
inline const std::string telegram_notice(morlex::texts::telegram_notice.cp932);
inline const std::string telegram_done(morlex::texts::telegram_done.cp932);
inline const std::string delete_prompt(morlex::texts::delete_prompt.cp932);
inline const std::string board_number_prompt(morlex::texts::board_number_prompt.cp932);
inline const std::string new_message_heading(morlex::texts::new_message_heading.cp932);
inline const std::string none_notice(morlex::texts::none_notice.cp932);
inline const std::string no_unread(morlex::texts::no_unread.cp932);
inline const std::string skip(morlex::texts::skip.cp932);
inline const std::string down_triangle(morlex::texts::down_triangle.cp932);
// 〓, which stands for what code page 932 cannot hold.
inline const std::string geta(common::texts::geta.cp932);

}  // namespace test::host
