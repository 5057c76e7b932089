// Basic types of the DOS services: error codes, results, attributes, times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace dos {

// DOS error codes, numbered as INT 21h reports them.
enum class Error : uint16_t {
  none = 0,
  invalid_function = 1,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  insufficient_memory = 8,
  invalid_environment = 10,
  invalid_format = 11,
  invalid_access = 12,
  invalid_data = 13,
  invalid_drive = 15,
  current_directory = 16,
  not_same_device = 17,
  no_more_files = 18,
  write_protect = 19,
  not_ready = 21,
  write_fault = 29,
  read_fault = 30,
  general_failure = 31,
  sharing_violation = 32,
  file_exists = 80,
  cannot_make = 82,
  fail_on_int24 = 83,
};

// The DOS message text for an error ("File not found"), for programs that print one:
// the DOS rules' error_message (dosrules/errors.h) for its code.
const char* error_text(Error e);

// The outcome of an operation that can fail: its value, or the error it met; never
// both, never neither. The error is a DOS error code (Error) or, for an operation
// that reports to a user, a message (Result<T, std::string>). Result<void> is success
// or the error alone. No exceptions cross the platform's boundary.
//
//   Result<Handle> h = dos::open("C:\\AUTOEXEC.BAT", Access::read);
//   if (!h) return h.error();
//   Result<void, std::string> install() { ... return "cannot write " + name; ... return {}; }
//
// A failure always holds an error: one built from Error::none holds general_failure,
// one built from an empty message holds "failed".
template <class E>
E failure_of(E error) {
  if constexpr (std::is_same_v<E, Error>) {
    return error == Error::none ? Error::general_failure : error;
  } else if constexpr (std::is_same_v<E, std::string>) {
    return error.empty() ? std::string("failed") : std::move(error);
  } else {
    return error;
  }
}

template <class T = void, class E = Error>
class Result {
  static_assert(!std::is_same_v<T, E>, "a value and an error of one type cannot be told apart");

 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(E error) : v_(std::in_place_index<1>, failure_of(std::move(error))) {}  // NOLINT
  // A message result from a literal: return "cannot read the image";
  Result(const char* message)  // NOLINT
      requires std::is_same_v<E, std::string> : Result(std::string(message)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  // The error; E{} (Error::none, "") when there is none.
  E error() const { return ok() ? E{} : std::get<1>(v_); }
  T value_or(T other) const { return ok() ? value() : other; }

 private:
  std::variant<T, E> v_;
};

template <class E>
class Result<void, E> {
 public:
  Result() = default;                                        // success
  Result(E error) : error_(failure_of(std::move(error))) {}  // NOLINT: implicit on purpose
  Result(const char* message)                                // NOLINT
      requires std::is_same_v<E, std::string> : Result(std::string(message)) {}
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  E error() const { return error_.value_or(E{}); }

 private:
  std::optional<E> error_;
};

// File attribute bits.
namespace attr {
inline constexpr uint8_t read_only = 0x01;
inline constexpr uint8_t hidden = 0x02;
inline constexpr uint8_t system = 0x04;
inline constexpr uint8_t volume_label = 0x08;
inline constexpr uint8_t directory = 0x10;
inline constexpr uint8_t archive = 0x20;
}  // namespace attr

// A DOS file time: local time, two-second steps, years 1980 to 2107.
struct DateTime {
  uint16_t year = 1980;  // 1980..2107
  uint8_t month = 1;     // 1..12
  uint8_t day = 1;       // 1..31
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;  // even
  // The packed forms of the directory entry and of INT 21h/57h (dosrules/time.h).
  uint16_t dos_date() const;
  uint16_t dos_time() const;
  static DateTime from_dos(uint16_t date, uint16_t time);
  // The DOS time of a host moment (nanoseconds since 1970-01-01 00:00 UTC) in the local
  // time zone: down to two seconds; before 1980 as 1980-01-01 00:00:00, after 2107 as
  // 2107-12-31 23:59:58. Every service and program converts through these two.
  static DateTime from_utc_ns(int64_t utc_ns);
  // The moment this DOS time names in the local time zone (in the hour that a change
  // to winter time repeats, the first of the two).
  int64_t to_utc_ns() const;
  bool operator==(const DateTime&) const = default;
  auto operator<=>(const DateTime&) const = default;
};

// Drive numbers: 0 = A:, 1 = B:, 2 = C:.
inline constexpr int drive_a = 0;
inline constexpr int drive_b = 1;
inline constexpr int drive_c = 2;
inline char drive_letter(int drive) {
  return static_cast<char>('A' + drive);
}

}  // namespace dos
