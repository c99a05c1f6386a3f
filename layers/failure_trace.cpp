/*
 * Turns the exception being handled into a report. unwind rethrows it and follows each nested
 * exception that in_place added, keeping each wrapper's text as a place, until it reaches the
 * innermost failure. It keeps that failure's message and demangled type.
 */
#include "layers/failure_trace.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <cxxabi.h>

namespace kartavel::layers {
namespace {

// Demangles the in-flight exception's type through the Itanium ABI; a failed demangle falls back
// to the raw name, and no exception at all gives "?".
std::string current_exception_type() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "?";
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? readable.get() : type->name();
}

struct Unwound {
  std::string message;
  std::string type;
  std::vector<std::string> places;  // outermost first
};

void unwind(const std::exception_ptr& failure, Unwound& out) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    if (nested != nullptr && nested->nested_ptr() != nullptr) {
      out.places.emplace_back(e.what());
      unwind(nested->nested_ptr(), out);
      return;
    }
    out.message = e.what();
    out.type = current_exception_type();
  } catch (...) {
    out.message = "невідомий збій";
    out.type = current_exception_type();
  }
}

}  // namespace

std::string failure_report() {
  Unwound unwound;
  unwind(std::current_exception(), unwound);
  std::string report = unwound.message + "\nТрасування (від місця збою назовні):\n  виняток " + unwound.type;
  // Places were collected outermost first, so walking them in reverse lists them innermost first,
  // as the header line says.
  for (auto place = unwound.places.rbegin(); place != unwound.places.rend(); ++place)
    report += "\n  у: " + *place;
  return report;
}

}  // namespace kartavel::layers
