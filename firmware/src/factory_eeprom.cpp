#include "fwemu/factory_eeprom.h"

#include <utility>

namespace fwemu {
namespace {

// The factory image. Calibration coordinates are on the 0..4095 scale the
// editor's analysis picture draws (0x0800 is the middle of the panel); the
// targets sit one eighth of the panel in from each edge.
//
//  word      address  value   meaning
//  0         (0x80)   0x0000  reserved, not addressable
//  1..18     81..92           calibration slots 0..8 (x, y):
//                              0 centre (0x0800, 0x0800)
//                              1 top middle   (0x0800, 0x0200)  2 top right    (0x0E00, 0x0200)
//                              3 right middle (0x0E00, 0x0800)  4 bottom right (0x0E00, 0x0E00)
//                              5 bottom middle(0x0800, 0x0E00)  6 bottom left  (0x0200, 0x0E00)
//                              7 left middle  (0x0200, 0x0800)  8 top left     (0x0200, 0x0200)
//  19..22    93..96   0x0000  reserved
//  23        97       sum     checksum of the factory image (words 1..63 but 23, bytes added)
//  24        98       0x0003  noise flag (bit 0) and acceleration flag (bit 1) on
//  25        99       0x1003  measure time 16 (6..100), in-focus 3 (1..25)
//  26        9A       0x7D40  right-click hold 0x7D * 8 ms = 1000 ms, double click 0x40
//  27        9B       0x0AFA  velocity minimum 10, out-focus 250 (100..255)
//  28        9C       0x0280  touch sensitivity 2 of 0..4, low byte 0x80
//  29        9D       0x0064  measure delay 100 (10..250)
//  30        9E       0x0021  no display assigned (high nibble 0), Velqor mode, sensor type 1
//  31        9F       0x3296  noise level 50, acceleration level 150 (both 20..250)
//  32..35    A0..A3   0x4040  scan corrections x, y
//  36..53    A4..B5           factory calibration points, the same as words 1..18
//  54..58    B6..BA   0x0000  reserved
//  59        BB       0x2484  YM 0x24, CS = (3 YM + 4 S1 + 2 S2 + 4 S3 + 2 S4) mod 256
//  60        BC       0x0001  serial number S1 S2
//  61        BD       0x2345  serial number S3 S4 (serial 0x00012345)
//  62        BE       0x0000  HID setting: NVT mode (low bit 0 clear)
//  63        BF       0x0000  reserved
constexpr std::array<std::pair<uint16_t, uint16_t>, 9> kCalibrationGrid{{
    {0x0800, 0x0800},
    {0x0800, 0x0200},
    {0x0E00, 0x0200},
    {0x0E00, 0x0800},
    {0x0E00, 0x0E00},
    {0x0800, 0x0E00},
    {0x0200, 0x0E00},
    {0x0200, 0x0800},
    {0x0200, 0x0200},
}};

constexpr uint16_t identification_check(uint8_t ym, uint8_t s1, uint8_t s2, uint8_t s3, uint8_t s4) {
  return static_cast<uint16_t>((3 * ym + 4 * s1 + 2 * s2 + 4 * s3 + 2 * s4) % 256);
}

constexpr uint16_t checksum_of(const EepromImage& image) {
  unsigned sum = 0;
  for (int i = 1; i < 64; ++i)
    if (i != eeprom_word_index::kChecksum) sum += (image[i] >> 8) + (image[i] & 0xFFu);
  return static_cast<uint16_t>(sum & 0xFFFFu);
}

constexpr EepromImage make_factory_image() {
  namespace w = eeprom_word_index;
  EepromImage image{};
  for (int slot = 0; slot < 9; ++slot) {
    image[w::kFirstCalibration + 2 * slot] = kCalibrationGrid[slot].first;
    image[w::kFirstCalibration + 2 * slot + 1] = kCalibrationGrid[slot].second;
    image[w::kFirstFactoryDf + 2 * slot] = kCalibrationGrid[slot].first;
    image[w::kFirstFactoryDf + 2 * slot + 1] = kCalibrationGrid[slot].second;
  }
  image[w::kOptionFlags] = 0x0003;
  image[w::kMeasureTime] = 0x1003;
  image[w::kClickTiming] = 0x7D40;
  image[w::kOutFocus] = 0x0AFA;
  image[w::kTouchLevel] = 0x0280;
  image[w::kMeasureDelay] = 0x0064;
  image[w::kSensorType] = 0x0021;
  image[w::kNoiseAcc] = 0x3296;
  for (int i = 32; i <= 35; ++i) image[i] = 0x4040;
  constexpr uint8_t ym = 0x24, s1 = 0x00, s2 = 0x01, s3 = 0x23, s4 = 0x45;
  image[w::kIdentification] = static_cast<uint16_t>(ym << 8 | identification_check(ym, s1, s2, s3, s4));
  image[w::kIdentification + 1] = static_cast<uint16_t>(s1 << 8 | s2);
  image[w::kIdentification + 2] = static_cast<uint16_t>(s3 << 8 | s4);
  image[w::kHidSetting] = 0x0000;
  image[w::kChecksum] = checksum_of(image);
  return image;
}

constexpr EepromImage kFactoryImage = make_factory_image();

}  // namespace

const EepromImage& factory_eeprom() { return kFactoryImage; }

uint16_t eeprom_checksum(const EepromImage& image) { return checksum_of(image); }

}  // namespace fwemu
