#include "common/disk_space.h"

namespace common {

int lacks_disk_space(std::optional<std::uint64_t> input_size,
                     std::optional<std::uint64_t> free_bytes) {
  if (!input_size || !free_bytes) return 0;
  return *free_bytes < *input_size ? 1 : 0;
}

}  // namespace common
