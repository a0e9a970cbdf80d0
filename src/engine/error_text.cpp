/*
 * Builds failure texts, from a file name and reason or from a captured exception.
 */
#include "engine/error_text.h"

namespace korvalin {

std::string WriteErrorText(const std::string& file, const std::string& reason) {
  return "Error writing output file " + file + ". (" + reason + ")";
}

std::string ExceptionText(const std::exception_ptr& e) {
  try {
    // Rethrowing exposes the exception's type; `e` must not be null.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace korvalin
