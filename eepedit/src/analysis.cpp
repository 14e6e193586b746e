// The analysis panel below the list: the calibration points drawn on P1, the
// settings words in words, and the identification words read live.
#include <QLabel>
#include <QLineEdit>

#include <cstdint>

#include "form1.h"
#include "picture_box.h"

namespace romsmith {
namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kLightRed(255, 128, 128);
// The value a word the live read gave up on stands for.
constexpr std::int16_t kGivenUp = -10;
constexpr int kFirstLiveWord = 59;

struct SensorFlags {
  QString report;
  QString mode;
  QString rts;
  int sensor_type;
};

// low(30): bit 6 the report at start, then the Velqor (32) or ELO (16) mode,
// RTS (8) and the sensor type in what is left. With 32 and 16 both set, 16
// stays behind and counts against 8.
SensorFlags decode_sensor_type(int m) {
  SensorFlags flags;
  if (m >= 64) {
    flags.report = QStringLiteral("[ Dis.report (start) ]");
    m -= 64;
  } else {
    flags.report = QStringLiteral("[ Ena.report (start) ]");
  }
  if (m >= 32) {
    flags.mode = QStringLiteral(" [ Velqor ]");
    m -= 32;
  } else if (m >= 16) {
    flags.mode = QStringLiteral(" [ ELO mode ]");
    m -= 16;
  } else {
    flags.mode = QStringLiteral(" [ MT mode ]");
  }
  if (m >= 8) {
    flags.rts = QStringLiteral(" [ RTS Enable ]");
    m -= 8;
  } else {
    flags.rts = QStringLiteral(" [ RTS Disable ]");
  }
  flags.sensor_type = m;
  return flags;
}

}  // namespace

void Form1::ana() {
  Busy busy(*this);
  set_form_height(kPanelHeight);
  // Earlier marks go, so the picture shows only the image as it is now.
  P1->cls();
  const float x_scale = static_cast<float>((P1->scale_width() - 230) / 4096);
  const float y_scale = static_cast<float>((P1->scale_height() - 100) / 4096);

  for (int i = 1; i <= 17; i += 2) {
    P1->set_fore_color(kBlue);
    const double x = static_cast<float>(image_[i].value()) * x_scale;
    const double y = static_cast<float>(image_[i + 1].value()) * y_scale;
    P1->circle({x, y}, 20, kBlue);
    P1->set_current({x + 100, y - 80});
    P1->print(QString::number(i / 2));
  }

  const auto& w = image_;
  Label9[0]->setText(QStringLiteral("MeasureTime:%1").arg(w[25].high));
  Label9[1]->setText(QStringLiteral("Infocus: %1").arg(w[25].low));
  Label9[2]->setText(QStringLiteral("TouchLevel: %1").arg(w[28].high * 100 + w[28].low));
  Label9[3]->setText(QStringLiteral("MeasureDelay: %1").arg(w[29].high * 255 + w[29].low));
  Label9[4]->setText(QStringLiteral("MultiDisplay: %1").arg(w[30].high));
  const SensorFlags flags = decode_sensor_type(w[30].low);
  Label9[5]->setText(flags.report);
  Label9[6]->setText(flags.mode);
  Label9[7]->setText(flags.rts);
  Label9[8]->setText(QStringLiteral("SensorType: %1").arg(flags.sensor_type));

  for (const int first : {19, 21}) {
    const double x = static_cast<float>(w[first].high * 255 + w[first].low) * x_scale;
    const double y = static_cast<float>(w[first + 1].high * 255 + w[first + 1].low) * y_scale;
    P1->circle({x, y}, 30, kRed);
  }

  if (Text3->text() != QLatin1String("kelc")) {
    for (int i = 9; i <= 11; ++i) Label9[i]->hide();
    return;
  }
  for (int i = 9; i <= 11; ++i) Label9[i]->show();
  QPalette colours = Label9[10]->palette();
  colours.setColor(QPalette::Window, Label9[9]->palette().color(QPalette::Window));
  Label9[10]->setPalette(colours);
  if (!chk()) {
    // No line to the controller: its values are unknown, not given up.
    Label9[9]->setText(QString::fromStdString("COM" + std::to_string(comm1_.comm_port()) + " Open Error !!"));
    Label9[10]->clear();
    Label9[11]->clear();
    return;
  }
  const auto [ym, cs, s1, s2, s3, s4] = live_;
  Label9[9]->setText(QStringLiteral("YM: %1").arg(static_cast<std::uint16_t>(ym), 0, 16).toUpper());
  Label9[10]->setText(QStringLiteral("CS: %1").arg(cs));
  // 64 bits: a first serial byte of 128 or more does not fit 32.
  const std::int64_t serial = std::int64_t{s1} * 16777216 + std::int64_t{s2} * 65536 + s3 * 256 + s4;
  Label9[11]->setText(QStringLiteral("SerNo: %1").arg(serial));
  const int check_value = 3 * ym + 4 * s1 + 2 * s2 + 4 * s3 + 2 * s4;
  if (check_value % 256 != cs) colours.setColor(QPalette::Window, kLightRed);
  Label9[10]->setPalette(colours);
}

void Form1::anaclr() {
  P1->cls();
  Label10->clear();
  for (QLabel* label : Label9) label->clear();
}

bool Form1::chk() {
  Busy busy(*this);
  const bool direct_serial = m1_.rsmode == 1;
  if (direct_serial && !comm1_.open()) return false;
  WordReader reader(direct_serial ? WordReader::AttemptCount::whole_read : WordReader::AttemptCount::per_word);
  if (!direct_serial) m1_.open_controller();
  for (int k = 0; k < 3; ++k) {
    const int word = kFirstLiveWord + k;
    const WordReader::Result result = reader.read([&] {
      Module1::buildgp(Module1::word_address(word));
      return direct_serial ? serial_exchange(comm1_, 100) : m1_.channel().plain(160, 10);
    });
    live_[2 * k] = result.word ? result.word->high : kGivenUp;
    live_[2 * k + 1] = result.word ? result.word->low : kGivenUp;
    if (result.end_read) break;
  }
  if (!direct_serial) m1_.close_controller();
  return true;
}

}  // namespace romsmith
