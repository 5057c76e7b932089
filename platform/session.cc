#include "session.h"

namespace dos {

// A private state until the session mapping takes its place.
SessionState& session() {
  static SessionState state{};
  return state;
}

}  // namespace dos
