// The failure of a specification request. what() is a Ukrainian sentence
// that tells the user what to fix; generate() returns it after "error:".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kartavel::spec {

struct SpecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a request makes, in the two forms its failure messages want:
// "забракло пам'яті для створення документа", "не вдалося створити документ".
struct Product {
  std::string_view genitive;    // "документа"
  std::string_view accusative;  // "документ"
};

// The exception being handled, as the Ukrainian message a request answers
// after "error:": a SpecError's or a DocxError's own sentence, else one
// that names what could not be made. May throw std::bad_alloc.
// REQUIRES: called inside a catch block.
std::string failure_message(const Product& product);

}  // namespace kartavel::spec
