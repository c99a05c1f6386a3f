// Failures that carry the chain of places they passed on their way out.
// in_place() runs a step and, should it throw, wraps the failure in a nested
// exception naming that place; failure_report() turns the current exception
// into "message\ntrace" for the one catch-all at an operation's boundary.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kartavel::layers {

template <typename Step>
decltype(auto) in_place(const std::string& place, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (...) {
    std::throw_with_nested(std::runtime_error(place));
  }
}

// The innermost failure's message, a line feed, then the trace: the type of
// that failure and the places it passed, innermost first.
// REQUIRES: called inside a catch block.
std::string failure_report();

}  // namespace kartavel::layers
