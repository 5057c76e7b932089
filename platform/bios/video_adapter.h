// Inside the platform: the video adapters, as pure functions of the card.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/bios.h"

namespace bios {

// "mda", "cga", "ega", "vga" (any case).
std::optional<Adapter> parse_adapter(std::string_view text);
// INT 10h as `card` answers it (bios::int10 uses the chosen adapter).
void int10_on(Adapter card, Registers& r);
// The value of port 3DAh at the `read_number`th read on `card`.
uint8_t status_port_on(Adapter card, uint32_t read_number);

}  // namespace bios
