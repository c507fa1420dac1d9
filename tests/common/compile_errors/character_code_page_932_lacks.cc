// Must not compile: code page 932 has no "😀".
#include "common/cp932.h"

inline constexpr auto text = common::cp932<"a 😀">;
