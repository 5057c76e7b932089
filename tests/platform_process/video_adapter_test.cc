#include "bios/video_adapter.h"

#include <gtest/gtest.h>

namespace bios {
namespace {

struct Probes {
  bool state_size, vga_access, ega_info;
};

Probes probe(Adapter card) {
  Registers r;
  r.ax = 0x1C00;
  r.cx = 0x0007;
  int10_on(card, r);
  Probes p{};
  p.state_size = r.al() == 0x1C;
  r = {};
  r.ax = 0x1200;
  r.bx = 0x0032;
  int10_on(card, r);
  p.vga_access = r.al() == 0x12;
  r = {};
  r.ax = 0x1200;
  r.bx = 0x0010;
  r.cx = 0xFFFF;
  int10_on(card, r);
  p.ega_info = r.cx != 0xFFFF;
  return p;
}

TEST(VideoAdapter, ProbesAnsweredPerCard) {
  struct Case {
    Adapter card;
    Probes expected;
  } cases[] = {
      {Adapter::mda, {false, false, false}},
      {Adapter::cga, {false, false, false}},
      {Adapter::ega, {false, false, true}},
      {Adapter::vga, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.card));
    Probes p = probe(c.card);
    EXPECT_EQ(p.state_size, c.expected.state_size);
    EXPECT_EQ(p.vga_access, c.expected.vga_access);
    EXPECT_EQ(p.ega_info, c.expected.ega_info);
  }
}

TEST(VideoAdapter, StatusPortShowsBothRetracesOnCga) {
  bool horizontal = false, vertical = false, drawing = false;
  for (uint32_t n = 0; n < 16; ++n) {
    uint8_t v = status_port_on(Adapter::cga, n);
    horizontal |= (v & 0x01) != 0;
    vertical |= (v & 0x08) != 0;
    drawing |= (v & 0x09) == 0;
  }
  EXPECT_TRUE(horizontal);
  EXPECT_TRUE(vertical);
  EXPECT_TRUE(drawing);  // a wait for the start of a retrace ends
}

TEST(VideoAdapter, ParsesTheSetting) {
  EXPECT_EQ(parse_adapter("CGA"), Adapter::cga);
  EXPECT_EQ(parse_adapter(" mda "), Adapter::mda);
  EXPECT_EQ(parse_adapter("vga"), Adapter::vga);
  EXPECT_FALSE(parse_adapter("hercules").has_value());
}

}  // namespace
}  // namespace bios
