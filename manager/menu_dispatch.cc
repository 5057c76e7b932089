#include "manager/menu_dispatch.h"

namespace hv {

int dispatch_key(KeyCode code, int items) {
  if (code >= '0' + items + 1) return 0;
  for (int k = items; k >= 1; --k) {
    if (code >= '0' + k) return k;
  }
  return 0;
}

}  // namespace hv
