// Must not compile: 0xFF begins no UTF-8 character.
#include "common/cp932.h"

inline constexpr auto text = common::cp932<"a \xff">;
