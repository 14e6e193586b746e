// "Confirm" of the Parameter tab: the right-click time, then the double
// click speed and area, each tried up to ten times.
#include <QLabel>
#include <QScrollBar>

#include <protocol/connection.h>
#include <protocol/wait.h>

#include "busy_scope.h"
#include "frm_main.h"
#include <kelapi/binding.h>
#include "text_file.h"

namespace panelora {

namespace {

constexpr int kAttempts = 10;
constexpr std::uint16_t kAttemptGapMs = 200;

// Calls until the call succeeds, at most ten times, waiting after each
// attempt. Returns the last result.
template <typename Call>
int until_done(Call&& call) {
  int result = 0;
  for (int attempt = 1; attempt <= kAttempts && result == 0; ++attempt) {
    result = call();
    kelc::protocol::waitms(kAttemptGapMs);
  }
  return result;
}

}  // namespace

void frmMain::Command6_Click() {
  if (busy != 0) return;
  const BusyScope working(busy);
  int last = 0;
  {
    const kelc::protocol::Connection connection(module1.ctrlname);
    const int h = connection.handle();
    const int time = static_cast<int>(leading_number(rightClickTime.value->text().toStdString()));
    const auto speed = static_cast<BYTE>(HScroll1->value());  // 1..10
    const auto area = static_cast<BYTE>(HScroll2->value());   // 1..6
    last = until_done([&] { return kelapi::bound::SetRightClickTime(h, time); });
    if (last != 0) last = until_done([&] { return kelapi::bound::SetDoubleClickSpeed(h, speed); });
    if (last != 0) last = until_done([&] { return kelapi::bound::SetDoubleClickArea(h, area); });
  }
  lastResult = last;
  module1.showMessage(last != 0 ? 6 : 7);
  fixpending = 1;
}

}  // namespace panelora
