#include "common/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/memory_model.h"

namespace common {

namespace {

// The handler of the new operator takes no argument, so what it shows is kept here, for the
// newest OutOfMemoryEnd that lives.
constexpr std::size_t reserve_bytes = memory_model::out_of_memory_reserve_bytes;
OutOfMemoryEnd::Show show_message = nullptr;
void* show_context = nullptr;
void* reserve = nullptr;

void on_memory_exhausted() {
  // A second failure while the message is made ends the program as it would have without us.
  std::set_new_handler(nullptr);
  std::free(reserve);
  reserve = nullptr;
  if (show_message != nullptr) show_message(show_context);
  std::fflush(nullptr);
  std::exit(1);
}

}  // namespace

OutOfMemoryEnd::OutOfMemoryEnd(Show show, void* context)
    : previous_show_(show_message), previous_context_(show_context), previous_reserve_(reserve) {
  show_message = show;
  show_context = context;
  reserve = std::malloc(reserve_bytes);
  previous_handler_ = std::set_new_handler(on_memory_exhausted);
}

OutOfMemoryEnd::~OutOfMemoryEnd() {
  std::set_new_handler(previous_handler_);
  std::free(reserve);
  reserve = previous_reserve_;
  show_message = previous_show_;
  show_context = previous_context_;
}

}  // namespace common
