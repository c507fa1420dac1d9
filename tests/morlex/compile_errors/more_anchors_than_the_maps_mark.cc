// Must not compile: six texts looked for anywhere in a line and the paged mark need seven
// anchors, one more than the reader's bit maps mark.
#include "morlex/line_tests.h"

namespace {

using morlex::BoardLine;
using morlex::LineRule;
using morlex::MailLine;
using morlex::Stands;

constexpr LineRule<BoardLine> board[] = {
    {"alpha", Stands::anywhere, BoardLine::message_end},
    {"bravo", Stands::anywhere, BoardLine::message_end},
    {"charlie", Stands::anywhere, BoardLine::message_end},
};
constexpr LineRule<MailLine> mail[] = {
    {"delta", Stands::anywhere, MailLine::delete_prompt},
    {"echo", Stands::anywhere, MailLine::delete_prompt},
    {"foxtrot", Stands::anywhere, MailLine::delete_prompt},
};
static_assert(morlex::detail::within_anchor_budget<
              morlex::detail::distinct_anchors(morlex::detail::key_candidates(board, mail))>());

}  // namespace
