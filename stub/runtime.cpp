// The little of the C++ runtime the stub needs, without the exception
// machinery that the library's own versions would drag in.
#include <windows.h>

#include <bits/functexcept.h>
#include <string>

// Instantiated here, without exceptions, so the library's prebuilt copy (and
// the unwinder it pulls in) stays out of the link.
template class std::__cxx11::basic_string<char>;

namespace {
[[noreturn]] void Fail() { ExitProcess(3); }
}  // namespace

// The allocation operators are the first stage's (stub/boot.cpp).

extern "C" void __cxa_pure_virtual() { Fail(); }

namespace std {
void __throw_bad_alloc() { Fail(); }
void __throw_bad_array_new_length() { Fail(); }
void __throw_length_error(const char*) { Fail(); }
void __throw_logic_error(const char*) { Fail(); }
void __throw_out_of_range(const char*) { Fail(); }
void __throw_out_of_range_fmt(const char*, ...) { Fail(); }
void __throw_invalid_argument(const char*) { Fail(); }
void __throw_bad_function_call() { Fail(); }
}  // namespace std
