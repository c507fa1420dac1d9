// A call that is handed on and made later: a function object and the way to call it, owning
// nothing. It takes the place of std::function where the caller's function object outlives
// every call (a lambda named in the driver, a test's lambda), so no copy of it is kept on the
// free store and no code to copy and destroy it is made for each kind of lambda.
#pragma once

#include <type_traits>
#include <utility>

namespace common {

template <typename Signature>
class FunctionRef;

template <typename Result, typename... Args>
class FunctionRef<Result(Args...)> {
 public:
  // Calls nothing; false as a condition.
  FunctionRef() = default;
  // Refers to `function`, which must outlive every call. Only a named function object can be
  // referred to: a temporary one would be gone before the call.
  template <typename F,
            typename = std::enable_if_t<!std::is_same_v<std::remove_cv_t<F>, FunctionRef>>>
  FunctionRef(F& function)  // NOLINT(google-explicit-constructor): as std::function converts
      : object_(const_cast<void*>(static_cast<const void*>(&function))), call_(&call<F>) {}
  template <typename F,
            typename = std::enable_if_t<!std::is_lvalue_reference_v<F> &&
                                        !std::is_same_v<std::remove_cv_t<F>, FunctionRef>>>
  FunctionRef(F&& function) = delete;

  explicit operator bool() const { return call_ != nullptr; }
  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  template <typename F>
  static Result call(void* object, Args... args) {
    return (*static_cast<F*>(object))(std::forward<Args>(args)...);
  }

  void* object_ = nullptr;
  Result (*call_)(void*, Args...) = nullptr;
};

}  // namespace common
