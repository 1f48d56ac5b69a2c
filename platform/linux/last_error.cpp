/*
 * Keeps the last error code per thread: each thread starts at zero and sees only the codes it set
 * itself.
 */
#include "platform/last_error.h"

namespace platform {
namespace {
thread_local std::uint32_t t_lastError = 0;
}  // namespace

std::uint32_t GetLastError() {
  return t_lastError;
}
void SetLastError(std::uint32_t code) {
  t_lastError = code;
}

}  // namespace platform
