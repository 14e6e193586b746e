// The factory image must read as valid settings in every program that looks
// at a controller: the utility's bars and lists, the library's right-click
// time, the editor's checksum, identification check and HID rule.
#include "fwemu/factory_eeprom.h"

#include <gtest/gtest.h>

namespace fwemu {
namespace {

int high(int word) { return factory_eeprom()[word] >> 8; }
int low(int word) { return factory_eeprom()[word] & 0xFF; }

TEST(FactoryEeprom, SettingsLieInsideTheProgramsRanges) {
  struct Range {
    const char* what;
    int value, lo, hi;
  };
  for (const auto& r : std::vector<Range>{
           {"measure time", high(25), 6, 100},
           {"in-focus", low(25), 1, 25},
           {"out-focus", low(27), 100, 255},
           {"measure delay", low(29), 10, 250},
           {"touch sensitivity", high(28), 0, 4},
           {"noise level", high(31), 20, 250},
           {"acceleration level", low(31), 20, 250},
           {"right-click time ms", high(26) * 8, 400, 1201},
           {"display number", high(30) >> 4, 0, 9},
       }) {
    EXPECT_GE(r.value, r.lo) << r.what;
    EXPECT_LE(r.value, r.hi) << r.what;
  }
  EXPECT_EQ(low(28), 0x80) << "the utility writes sensitivity with low byte 0x80";
  EXPECT_EQ(factory_eeprom()[26], 0x7D40);
  EXPECT_EQ(factory_eeprom()[0], 0);
}

TEST(FactoryEeprom, CalibrationGridAndFactoryCopyAgree) {
  const auto& e = factory_eeprom();
  EXPECT_EQ(e[1], 0x0800);
  EXPECT_EQ(e[2], 0x0800) << "slot 0 is the centre";
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(e[1 + i], e[36 + i]) << "word " << 1 + i;
    EXPECT_LT(e[1 + i], 4096) << "word " << 1 + i;
  }
  // Even slots 2, 4, 6, 8 are the corners: both coordinates off-centre.
  for (int slot = 2; slot <= 8; slot += 2) {
    EXPECT_NE(e[1 + 2 * slot], 0x0800) << slot;
    EXPECT_NE(e[2 + 2 * slot], 0x0800) << slot;
  }
}

TEST(FactoryEeprom, EditorChecksAgree) {
  EXPECT_EQ(factory_eeprom()[23], eeprom_checksum(factory_eeprom()));
  const int ym = high(59), cs = low(59), s1 = high(60), s2 = low(60), s3 = high(61), s4 = low(61);
  EXPECT_EQ((3 * ym + 4 * s1 + 2 * s2 + 4 * s3 + 2 * s4) % 256, cs);
  EXPECT_EQ(low(62) & 1, 0) << "HID setting in NVT mode";
}

TEST(FactoryEeprom, ChecksumLeavesWord23Out) {
  EepromImage image{};
  image[23] = 0xFFFF;
  EXPECT_EQ(eeprom_checksum(image), 0);
  image[1] = 0x12AB;
  image[63] = 0xFFFF;
  EXPECT_EQ(eeprom_checksum(image), 0x12 + 0xAB + 0xFF + 0xFF);
}

}  // namespace
}  // namespace fwemu
