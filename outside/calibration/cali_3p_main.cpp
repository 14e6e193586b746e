// cali_3p.exe CONTROLLER: the 3-point calibration target screen.
#include "calibration_program.h"

int main(int argc, char* argv[]) {
  return outside::run_calibration_program(argc, argv, "cali_3p", outside::three_point_arguments);
}
