// The failure of a specification request. what() is a Ukrainian sentence
// that tells the user what to fix; generate() returns it after "error:".
#pragma once

#include <stdexcept>

namespace kartavel::spec {

struct SpecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kartavel::spec
