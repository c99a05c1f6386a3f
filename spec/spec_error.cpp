/*
 * Turns the exception being handled into the Ukrainian sentence a failed request answers, by
 * rethrowing it so the catch order picks the message.
 */
#include "spec/spec_error.h"

#include <new>

#include "docx/document.h"

namespace kartavel::spec {

std::string failure_message(const Product& product) {
  try {
    // SpecError and DocxError come before std::exception, so their own sentences are returned
    // unchanged.
    throw;
  } catch (const SpecError& e) {
    return e.what();
  } catch (const docx::DocxError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "забракло пам'яті для створення " + std::string(product.genitive);
  } catch (const std::exception& e) {
    return "не вдалося створити " + std::string(product.accusative) + ": " + e.what();
  } catch (...) {
    return "не вдалося створити " + std::string(product.accusative) + ": невідома помилка";
  }
}

}  // namespace kartavel::spec
