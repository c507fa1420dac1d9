// The Japanese texts that both programs write: "〓", which stands for what a UTF-8 input could
// not give in code page 932, and the closing lines that count how often it stood in.
#pragma once

#include "common/cp932.h"

namespace common::texts {

// "〓" in the PC-VAN log and the command script for a character that code page 932 cannot
// hold, or for bytes that were no UTF-8 character at all.
inline constexpr Japanese<"〓"> geta;

// The closing lines, after their counts.
inline constexpr Japanese<" 文字は Shift-JIS にないため〓にしました"> unmappable_replaced;
inline constexpr Japanese<" 箇所は UTF-8 として読めないため〓にしました"> invalid_replaced;

// Every text above, for the test that checks each against the system's converter.
inline constexpr JapaneseText all[] = {geta, unmappable_replaced, invalid_replaced};

}  // namespace common::texts
