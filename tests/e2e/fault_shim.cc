// Makes a program's lock and cut calls fail as a test asks, loaded into it with LD_PRELOAD:
// FAULT_LOCK=ERRNO[,COUNT] fails the first COUNT calls that take a lock (fcntl with F_SETLK,
// F_SETLKW, F_OFD_SETLK or F_OFD_SETLKW and a lock that is not F_UNLCK) with ERRNO, every one
// when COUNT is missing; FAULT_FTRUNCATE=ERRNO[,COUNT] does the same with ftruncate. Every
// other call goes to the C library as it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

struct Fault {
  int error = 0;
  long left = -1;  // calls still to fail; -1 for every one
};

Fault parse(const char* variable) {
  Fault fault;
  const char* value = std::getenv(variable);
  if (value == nullptr) return fault;
  char* end = nullptr;
  fault.error = static_cast<int>(std::strtol(value, &end, 10));
  if (*end == ',') fault.left = std::strtol(end + 1, nullptr, 10);
  return fault;
}

// True when this call is to fail, with errno set.
bool strike(Fault& fault) {
  if (fault.error == 0 || fault.left == 0) return false;
  if (fault.left > 0) --fault.left;
  errno = fault.error;
  return true;
}

Fault lock_fault = parse("FAULT_LOCK");
Fault ftruncate_fault = parse("FAULT_FTRUNCATE");

bool takes_lock(int cmd, void* arg) {
  const bool lock_command = cmd == F_SETLK || cmd == F_SETLKW
#ifdef F_OFD_SETLK
                            || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW
#endif
      ;
  return lock_command && static_cast<struct flock*>(arg)->l_type != F_UNLCK;
}

template <typename Real>
Real next(const char* name) {
  return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// The argument of every command that the programs give is a pointer or an int, which the
// calling convention passes alike.
int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  using Fcntl = int (*)(int, int, ...);
  static const Fcntl real = next<Fcntl>("fcntl");
  if (takes_lock(cmd, arg) && strike(lock_fault)) return -1;
  return real(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  using Fcntl = int (*)(int, int, ...);
  static const Fcntl real = next<Fcntl>("fcntl64");
  if (takes_lock(cmd, arg) && strike(lock_fault)) return -1;
  return real(fd, cmd, arg);
}

int ftruncate(int fd, off_t length) {
  using Ftruncate = int (*)(int, off_t);
  static const Ftruncate real = next<Ftruncate>("ftruncate");
  if (strike(ftruncate_fault)) return -1;
  return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  using Ftruncate = int (*)(int, off64_t);
  static const Ftruncate real = next<Ftruncate>("ftruncate64");
  if (strike(ftruncate_fault)) return -1;
  return real(fd, length);
}

}  // extern "C"
