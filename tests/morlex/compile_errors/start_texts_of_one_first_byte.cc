// Must not compile: "Tail" begins with the "T" of "Time:", so the start-of-line tests could not
// tell a line of one from a line of the other by its first byte.
#include <iterator>

#include "morlex/line_tests.h"

namespace {

using morlex::BoardLine;
using morlex::LineRule;
using morlex::Stands;

constexpr LineRule<BoardLine> rules[] = {
    {"Time:", Stands::at_start, BoardLine::time},
    {"Subj:", Stands::at_start, BoardLine::subject},
    {"Tail", Stands::at_start, BoardLine::message_end},
};
static_assert(morlex::detail::start_texts_told_apart<morlex::detail::first_byte_clash(rules),
                                                     std::size(rules)>());

}  // namespace
