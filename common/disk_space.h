// The free-space check both programs make before they convert.
#pragma once

#include <cstdint>
#include <optional>

namespace common {

// 1 when the file system of the output has fewer free bytes than the input file holds, else
// 0. Both figures are 64-bit; when either is unknown the check passes. An input exactly as
// large as the free space passes.
int lacks_disk_space(std::optional<std::uint64_t> input_size,
                     std::optional<std::uint64_t> free_bytes);

}  // namespace common
