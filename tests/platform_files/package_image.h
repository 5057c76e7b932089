// The machine image the build installs beside the PC's programs, as hvdos boots it.
#pragma once

#include <gtest/gtest.h>

#include "host/machine_image.h"

namespace dos {

inline const MachineImage& package_image() {
  static const MachineImage image = [] {
    auto loaded = load_machine_image(installed_machine_image());
    if (!loaded) ADD_FAILURE() << loaded.error();
    return loaded ? *loaded : MachineImage{};
  }();
  return image;
}

}  // namespace dos
