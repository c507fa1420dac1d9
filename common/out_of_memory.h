// The last resort for memory that runs out where no caller can answer it (a growing string or
// vector: a console text, the settings table, the bytes a pipe's reader keeps). The stored
// lines and the items held for the output answer it themselves, with the whole items kept;
// here the program shows its out-of-memory message and ends with status 1 instead of aborting.
#pragma once

namespace common {

// While this lives, memory that runs out calls `show(context)` and ends the program with exit
// status 1. A reserve set aside when it was made is given back first, so the message can be
// made and shown. One may be made while another lives (a program's main has one before its
// console exists, its run one that shows the message on the console): the newest answers, and
// the one before it, with its reserve, answers again once it ends.
class OutOfMemoryEnd {
 public:
  using Show = void (*)(void* context);
  OutOfMemoryEnd(Show show, void* context);
  ~OutOfMemoryEnd();
  OutOfMemoryEnd(const OutOfMemoryEnd&) = delete;
  OutOfMemoryEnd& operator=(const OutOfMemoryEnd&) = delete;

 private:
  Show previous_show_;
  void* previous_context_;
  void* previous_reserve_;
  void (*previous_handler_)();
};

}  // namespace common
