// Read-back of the driver-level settings into the Settings, Parameter and
// Device tabs. Out-of-range driver values show the defaults.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>

#include <array>
#include <cstring>

#include <protocol/connection.h>

#include "frm_main.h"
#include "module1.h"
#include <kelapi/binding.h>
#include "rounding.h"
#include "text_file.h"

namespace panelora {

namespace {

// The buffers hold one byte more than the driver is told, so the text always ends with a zero.
constexpr int kVersionBuffer = 60;
constexpr BYTE kOtherDriverFileLength = 50;  // asks for the 64-bit driver file
// Used when the driver's value is out of range: 672 ms shows as bar step 84 (672 / 8).
constexpr int kDefaultRightClickMs = 672;
constexpr int kDefaultDoubleClick = 6;

// The text up to the first zero of a zero-filled buffer, blanks trimmed.
QString buffer_text(const std::array<char, kVersionBuffer + 1>& buffer) {
  // strnlen stops at 60 bytes, so the text never runs past the buffer.
  return QString::fromLatin1(trim_spaces(std::string_view(buffer.data(), strnlen(buffer.data(), kVersionBuffer))));
}

}  // namespace

// One connection serves the whole read-back; cmdInfo1 runs only after it has closed.
void Module1::readset() {
  frmMain& f = form_;
  {
    kelc::protocol::Connection connection(ctrlname);
    const int h = connection.handle();

    std::array<char, kVersionBuffer + 1> api_version{};
    kelapi::bound::GetAPIVersion(h, api_version.data(), kVersionBuffer);
    f.lblApiVersion->setText(buffer_text(api_version));

    std::array<char, kVersionBuffer + 1> driver_version{};
    // When the first call returns 0, the driver is asked again with the other file length, into
    // the same buffer.
    if (kelapi::bound::GetDriverVersion(h, driver_version.data(), kVersionBuffer) == 0)
      kelapi::bound::GetDriverVersion(h, driver_version.data(), kOtherDriverFileLength);
    f.lblDriverVersion->setText(buffer_text(driver_version));

    f.rptmode = kelapi::bound::GetReportMode(h);
    // A mode outside 1 to 3 selects the second option and writes mode 2 back to the driver.
    if (f.rptmode < 1 || f.rptmode > 3) {
      f.Option3[1]->setChecked(true);
      kelapi::bound::SetReportMode(h, 2);
    } else {
      // Modes 1 to 3 select options 0 to 2.
      f.Option3[f.rptmode - 1u]->setChecked(true);
    }

    // Bars take values inside their range; the driver's value decides only
    // when it is inside the accepted window.
    const int frequency = kelapi::bound::Get_BuzzerFreq();
    // Frequencies 99 to 12000 set the bar to hundreds, a half rounded to even: 250 gives 2, 350
    // gives 4. Others leave the bar where it was.
    if (frequency > 98 && frequency < 12001) f.VScroll1->setValue(divide_rounding_half_even(frequency, 100));
    const int duration = kelapi::bound::Get_BuzzerDuration();
    // Durations 5 to 150 set the bar in steps of 5.
    if (duration > 4 && duration < 151) f.VScroll2->setValue(divide_rounding_half_even(duration, 5));

    f.Check6->setChecked(kelapi::bound::Get_Manual_RightClick_Status() != 0);

    if (kelapi::bound::Get_Sound_Type() == 1) {
      f.Option4->setChecked(true);
      f.placeSoundOptions(true);
    } else {
      f.Option1->setChecked(true);
      f.placeSoundOptions(false);
    }

    int right_click = kelapi::bound::GetRightClickTime(h);
    // Times 400 to 1201 are taken as they are; any other value becomes 672.
    if (right_click < 400 || right_click > 1201) right_click = kDefaultRightClickMs;
    f.rightClickTime.bar->setValue(divide_rounding_half_even(right_click, 8));
    f.rightClickTime.value->setText(QString::number(right_click));  // the time itself, not the bar's step

    f.Check4->setChecked(kelapi::bound::GetRightClickEnabled(h) != 0);

    int speed = kelapi::bound::GetDoubleClickSpeed(h);
    // Speeds 1 to 10 and areas 1 to 6 are kept; anything else becomes 6. The speed label shows
    // speed times 100, so 6 shows as 600.
    if (speed < 1 || speed > 10) speed = kDefaultDoubleClick;
    int area = kelapi::bound::GetDoubleClickArea(h);
    if (area < 1 || area > 6) area = kDefaultDoubleClick;
    f.HScroll1->setValue(speed);
    f.doubleClickSpeed.value->setText(QString::number(speed * 100));
    f.HScroll2->setValue(area);
    f.doubleClickArea.value->setText(QString::number(area));

    f.Check5->setChecked(kelapi::bound::GetReportStatus(h) != 0);
    // The result is not used.
    kelapi::bound::GetDoubleClickEnabled(h);
    f.Check1->setChecked(kelapi::bound::GetUpSoundStatus(h) != 0);
    f.Check2->setChecked(kelapi::bound::GetDownSoundStatus(h) != 0);

    int rotation = kelapi::bound::GetRotation(h);
    // Values above 3 fall back to the first rotation option.
    if (rotation > 3) rotation = 0;
    f.Option2[static_cast<std::size_t>(rotation)]->setChecked(true);
    f.rotation = static_cast<std::uint8_t>(rotation);

    f.Check5->setChecked(kelapi::bound::GetReportStatus(h) != 0);
  }
  cmdInfo1();
}

}  // namespace panelora
