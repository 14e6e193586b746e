#include "calibration_run.h"

#include <kelapi/binding.h>

#include <string>
#include <utility>

namespace outside {

CalibrationRun::CalibrationRun(std::string controller, RunKind kind, int handle, DisplayChoice display)
    : controller_(std::move(controller)), kind_(kind), handle_(handle), display_(std::move(display)) {}

CalibrationRun::~CalibrationRun() { close(); }

std::variant<std::unique_ptr<CalibrationRun>, std::string> CalibrationRun::open(const std::string& controller,
                                                                              RunKind kind) {
  // The library opens only controllers it has listed.
  kelapi::bound::GetExistControllers();
  const int handle = kelapi::bound::OpenController(controller.c_str());
  if (handle < 0) return "controller " + controller + " cannot be opened: it is not attached";
  const auto display = display_of_controller(handle);
  if (!display) {
    kelapi::bound::CloseController(handle);
    return "the Touch API library lists no display to show the targets on";
  }
  std::unique_ptr<CalibrationRun> run(new CalibrationRun(controller, kind, handle, *display));
  // The controller must report touches for the manager to capture them; a
  // controller left quiet ("MI") by an earlier exchange is woken by its mode.
  const int mode = kelapi::bound::GetReportMode(handle);
  if (mode >= 1 && mode <= 3) kelapi::bound::SetReportMode(handle, static_cast<BYTE>(mode));
  if (!run->arm_current_point()) return "the device manager refused to capture calibration points of " + controller;
  return run;
}

bool CalibrationRun::arm_current_point() {
  const auto index = static_cast<BYTE>(index_);
  const auto type = static_cast<BYTE>(point_count());
  if (kind_ == RunKind::ThreePoint) return kelapi::bound::SetCalPoint(handle_, index, 0, type) == 1;
  return kelapi::bound::SetLinearityPoint(handle_, index, 0, type) == 1;
}

CalibrationRun::Phase CalibrationRun::poll() {
  if (phase_ == Phase::WaitingForTouch) {
    int point[2] = {0, 0};
    const bool taken = kind_ == RunKind::ThreePoint ? kelapi::bound::CalCurrentPointReady(handle_, point) == 1
                                                    : kelapi::bound::GetLinearityData(handle_, point) == 1;
    if (!taken) return phase_;
    phase_ = Phase::WaitingForLift;
  }
  if (phase_ == Phase::WaitingForLift) {
    // A finger still resting on the panel would otherwise be taken for the
    // next target as well.
    if (kelapi::bound::IsPenUp(handle_) != 1) return phase_;
    ++index_;
    if (index_ == point_count()) {
      phase_ = Phase::ReadyToStore;
    } else if (arm_current_point()) {
      phase_ = Phase::WaitingForTouch;
    } else {
      fail("the device manager refused to capture point " + std::to_string(index_ + 1));
    }
  }
  return phase_;
}

CalibrationRun::Phase CalibrationRun::store() {
  if (phase_ != Phase::ReadyToStore) return phase_;
  if (kelapi::bound::StoreCalibrationData(handle_) == 1) {
    phase_ = Phase::Stored;
    close();
  } else {
    // The library writes nothing when the controller will not go quiet.
    fail("the controller did not answer: nothing was stored");
  }
  return phase_;
}

void CalibrationRun::cancel() {
  if (finished()) return;
  phase_ = Phase::Cancelled;
  close();
}

void CalibrationRun::fail(std::string why) {
  phase_ = Phase::Failed;
  error_ = std::move(why);
  close();
}

void CalibrationRun::close() {
  if (handle_ < 0) return;
  kelapi::bound::CloseController(handle_);
  handle_ = -1;
}

}  // namespace outside
