// Points where a test build can make the process die on purpose, to check what the next run
// makes of a change that was cut off. Only builds configured with CORVANE_FAULT_POINTS have them;
// in every other build they are nothing.
#pragma once

#ifdef CORVANE_FAULT_POINTS
#include <csignal>
#include <cstdlib>
#include <cstring>
#endif

namespace platform {

// Kills the process without any clean-up when the environment variable CORVANE_FAULT_POINT names
// this point (test builds only). "NAME:stop" stops it there instead (SIGSTOP), holding whatever
// it holds, so that a test can start another process meanwhile and then let it go on or kill it.
// Several points are separated by commas.
inline void FaultPoint([[maybe_unused]] const char* name) {
#ifdef CORVANE_FAULT_POINTS
  const char* chosen = std::getenv("CORVANE_FAULT_POINT");
  const std::size_t length = std::strlen(name);
  for (const char* point = chosen; point != nullptr && *point != '\0';) {
    const char* end = std::strchr(point, ',');
    const std::size_t size =
        end != nullptr ? static_cast<std::size_t>(end - point) : std::strlen(point);
    if (size == length && std::strncmp(point, name, length) == 0) {
      std::raise(SIGKILL);
    }
    if (size == length + 5 && std::strncmp(point, name, length) == 0 &&
        std::strncmp(point + length, ":stop", 5) == 0) {
      std::raise(SIGSTOP);
    }
    point = end != nullptr ? end + 1 : nullptr;
  }
#endif
}

}  // namespace platform
