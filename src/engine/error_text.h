// The texts a failure is reported with, written once: a failed file write
// and a failure caught as an exception (the analysis steps' retry boxes).
#pragma once

#include <exception>
#include <string>

namespace korvalin {

// "Error writing output file NAME. (REASON)": the file as the caller named it
// and the system's reason (strerror text).
std::string WriteErrorText(const std::string& file, const std::string& reason);

// What an exception says (`what()`), or "Unknown error" for one that is no
// std::exception. Called inside a catch block with std::current_exception().
std::string ExceptionText(const std::exception_ptr& e);

}  // namespace korvalin
