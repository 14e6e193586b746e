/*
 * Builds the unlocked name table, with every index starting as "Reserved" before the named words
 * are filled in.
 */
#include "position_names.h"

namespace romsmith {

PositionNames unlocked_position_names() {
  PositionNames names;
  names.fill("Reserved");
  // Calibration points 0..8, X then Y, in words 1..18; factory ones in 36..53.
  for (int point = 0; point <= 8; ++point) {
    const std::string number = std::to_string(point);
    names[1 + 2 * point] = "Calibration #" + number + " X";
    names[2 + 2 * point] = "Calibration #" + number + " Y";
    names[36 + 2 * point] = "Factory DF #" + number + " X";
    names[37 + 2 * point] = "Factory DF #" + number + " Y";
  }
  names[24] = "PSTm/AccADNL On/Off";
  names[25] = "MeasureTime,Infocus";
  names[26] = "R_Click, D_Click";
  names[27] = "Vel_Min, Vel_Max";
  names[28] = "Touch Level";
  names[29] = "Measure Delay time";
  names[30] = "Sensor Type";
  names[31] = "ADNLevel/AccLevel";
  for (int corner = 0; corner <= 3; ++corner) {
    const std::string number = std::to_string(corner);
    names[32 + corner] = "SCx" + number + ",SCy" + number;
  }
  names[59] = "YDCS";
  names[60] = "High";
  names[61] = "Low";
  names[62] = "HID Setting";
  return names;
}

}  // namespace romsmith
