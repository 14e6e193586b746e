// linear.exe CONTROLLER -5|-9: the 5- and 9-point linearity target screens.
#include "calibration_program.h"

int main(int argc, char* argv[]) {
  return outside::run_calibration_program(argc, argv, "linear", outside::linearity_arguments);
}
