// One library-side calibration or linearity run on a controller: the
// library is told which point is taken (SetCalPoint / SetLinearityPoint),
// the device manager captures the raw point of the next touch, the library
// collects it into its slot table (CalCurrentPointReady / GetLinearityData),
// and at the end writes the table into the controller (StoreCalibrationData).
// Holds the controller open for the run; nothing is stored unless store()
// is called after the last point.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "controller_display.h"
#include "target_layout.h"

namespace outside {

class CalibrationRun {
 public:
  enum class Phase {
    WaitingForTouch,  // the current target's point has not come yet
    WaitingForLift,   // taken; the finger must leave before the next target
    ReadyToStore,     // every point taken
    Stored,
    Failed,  // error() says why
    Cancelled,
  };

  // Opens the controller, finds its display and arms the first point; the
  // text says why when it cannot.
  static std::variant<std::unique_ptr<CalibrationRun>, std::string> open(const std::string& controller, RunKind kind);
  ~CalibrationRun();
  CalibrationRun(const CalibrationRun&) = delete;
  CalibrationRun& operator=(const CalibrationRun&) = delete;

  const std::string& controller() const { return controller_; }
  RunKind kind() const { return kind_; }
  const DisplayChoice& display() const { return display_; }
  Phase phase() const { return phase_; }
  bool finished() const { return phase_ == Phase::Stored || phase_ == Phase::Failed || phase_ == Phase::Cancelled; }
  const std::string& error() const { return error_; }

  int point_count() const { return outside::point_count(kind_); }
  int current_index() const { return index_; }  // 0-based; point_count() once all are taken
  int current_slot() const { return slot_of(kind_, index_); }

  // One look at the controller; moves on when the current point has come.
  Phase poll();
  // Writes the slot table into the controller; only once every point is taken.
  Phase store();
  // Ends the run without storing anything.
  void cancel();

 private:
  CalibrationRun(std::string controller, RunKind kind, int handle, DisplayChoice display);
  bool arm_current_point();
  void fail(std::string why);
  void close();

  std::string controller_;
  RunKind kind_;
  int handle_ = -1;
  DisplayChoice display_;
  Phase phase_ = Phase::WaitingForTouch;
  int index_ = 0;
  std::string error_;
};

}  // namespace outside
