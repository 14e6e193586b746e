// The calibration-data panel of the Tools tab: capture from the controller,
// the capture view (list and chart), the reference copy and its comparison,
// ".cal" files, and the range editor.
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <kelapi/binding.h>
#include <protocol/connection.h>
#include <protocol/exchange.h>
#include <protocol/frames.h>
#include <protocol/wait.h>
#include <qtkit/twips.h>

#include "frm_main.h"
#include "picture_box.h"
#include "text_file.h"

namespace panelora {

using kelc::protocol::Channel;
using kelc::protocol::Connection;
using kelc::protocol::buildcmd;
using kelc::protocol::waitms;

namespace {

constexpr const char* kCalibrationError = "Calibration Error";
constexpr const char* kReadingError = "Reading Error!!";
constexpr const char* kCalFilter = "(*.cal) |*.cal";
constexpr int kComparePoints = 84;
constexpr int kCompareMaximum = 300;
constexpr float kCompareUpperLimit = 250;
constexpr float kCompareLowerLimit = 50;
constexpr int kDivisions = 6;
constexpr double kSlotGap = 0.1;
constexpr std::array<double, 4> kLayout{-2, 23, 0, 24};

std::string two_digits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

// Every fifth point carries its number: 01, 06, 11, ...
std::string point_label(int point) { return point % 5 == 0 ? two_digits(point + 1) : std::string(); }

// A range box's number: the numeric prefix of the text, rounded to a whole
// number (an exact half to the even one) and kept inside 16 bits; 0 when
// the text starts with no number.
std::int16_t range_value(const QString& text) {
  const std::string digits = text.toStdString();
  std::size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t')) ++i;
  std::size_t end = i;
  if (end < digits.size() && (digits[end] == '-' || digits[end] == '+')) ++end;
  while (end < digits.size() && std::isdigit(static_cast<unsigned char>(digits[end]))) ++end;
  if (end < digits.size() && digits[end] == '.') {
    ++end;
    while (end < digits.size() && std::isdigit(static_cast<unsigned char>(digits[end]))) ++end;
  }
  double value = 0;
  try {
    value = std::stod(digits.substr(i, end - i));
  } catch (const std::exception&) {
    value = 0;  // no number at the start
  }
  value = std::nearbyint(value);
  return static_cast<std::int16_t>(std::clamp(value, double{std::numeric_limits<std::int16_t>::min()},
                                              double{std::numeric_limits<std::int16_t>::max()}));
}

// Clears the chart's tables, so no earlier drawing shows through.
void reset_chart(ChartLib& chart) {
  for (auto& point : chart.data) point.fill(0);
  for (std::string& label : chart.labels) label.clear();
  for (std::string& label : chart.secondLabels) label.clear();
  for (std::string& name : chart.seriesNames) name.clear();
  chart.axisTitle.clear();
  chart.heading.clear();
  chart.layout = kLayout;
}

}  // namespace

void frmMain::Command4_Click() {
  qtkit::Twips::of(*this).move(*Frame6, 120, 480);
  Frame6->show();
  capture();
}

void frmMain::Command16_Click() { capture(); }

void frmMain::capture() {
  // One capture at a time: a second click while the first waits would mix
  // the two exchanges on the controller.
  if (capturing_) return;
  capturing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{capturing_};

  {
    Connection connection(module1.ctrlname);
    Channel channel(connection.handle());
    channel.flush();
    channel.flush();
    buildcmd("CA");
    channel.write();
    waitms(500);
    channel.flush();
    buildcmd("QC");
    if (!acknowledges_exactly(channel.send(100, 3))) dialogs.message(kCalibrationError, module1.boxtitle, qtkit::Buttons::ok);
  }

  qtkit::Twips::of(*this).move(*Frame6, 120, 480);
  Frame6->show();
  bool shown = false;
  {
    Connection connection(module1.ctrlname);
    Channel channel(connection.handle());
    channel.flush();
    channel.flush();
    buildcmd("GC");
    channel.write();
    waitms(500);
    std::array<std::uint8_t, kCaptureBufferSize> buffer{};
    auto read = [&](std::size_t at, int size) {
      return std::clamp(kelapi::bound::ReadBuffer(connection.handle(), reinterpret_cast<char*>(buffer.data() + at), size),
                        0, size);
    };
    const int first = read(0, kCaptureFirstRead);
    // The rest of the reply follows the first read's bytes directly, so a
    // first read that came short never leaves a gap in the data.
    const int second = first >= static_cast<int>(kShortestCaptureReply)
                           ? read(static_cast<std::size_t>(first), kCaptureSecondRead)
                           : 0;
    const auto received = std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(first + second));
    shown = decode_capture_reply(received, calCapture) == CaptureReply::decoded;
    if (!shown) dialogs.message(kReadingError, module1.boxtitle, qtkit::Buttons::ok);
  }
  P1->surface().clear();
  P1->refresh();
  if (shown) showCapture();
}

void frmMain::showCapture() {
  PictureSurface& surface = P1->surface();
  surface.clear();
  surface.setDrawWidth(1);
  List1->clear();

  reset_chart(chart);
  const int total = std::clamp(calCapture.total(), 0, static_cast<int>(kCalibrationEntries));
  for (int v = 0; v < total; ++v) {
    const std::int16_t value = calCapture.values[static_cast<std::size_t>(v)];
    chart.data[static_cast<std::size_t>(v)][0] = value;
    List1->addItem(QString::fromLatin1(capture_list_line(v, value)));
    chart.labels[static_cast<std::size_t>(v)] = point_label(v);
  }
  chart.count = static_cast<std::int16_t>(total);
  chart.caption = "X = 1 to " + std::to_string(calCapture.xCount) + "         Y = " +
                  std::to_string(calCapture.xCount + 1) + " to " + std::to_string(total);
  chart.prepare(surface);
  chart.autoscale(0);
  chart.divisions = kDivisions;
  chart.maximum = axisMax;
  chart.minimum = axisMin;
  chart.slotGap = kSlotGap;
  chart.drawFrame(surface);
  chart.drawSeries(surface, 0, static_cast<float>(axisMax + 1), static_cast<float>(axisMin - 1));
  P1->refresh();

  Command13->setEnabled(true);
  Command10->setEnabled(true);
}

void frmMain::Command10_Click() {
  const int total = std::clamp(calCapture.total(), 0, static_cast<int>(kCalibrationEntries));
  std::copy_n(calCapture.values.begin(), total, calReference.begin());
  Command10->setEnabled(false);
  Command11->setEnabled(true);
}

// Always 84 points, whatever the counts: the points past them show what the
// two tables hold there.
void frmMain::Command11_Click() {
  PictureSurface& surface = P1->surface();
  surface.clear();
  surface.setDrawWidth(1);

  reset_chart(chart);
  for (int v = 0; v < kComparePoints; ++v) {
    chart.data[static_cast<std::size_t>(v)][0] = calCapture.values[static_cast<std::size_t>(v)];
    chart.data[static_cast<std::size_t>(v)][1] = calReference[static_cast<std::size_t>(v)];
    chart.labels[static_cast<std::size_t>(v)] = point_label(v);
  }
  chart.count = kComparePoints;
  chart.caption = "X = 1 to " + std::to_string(calCapture.xCount) + "  Y = " + std::to_string(calCapture.xCount + 1) +
                  " to " + std::to_string(calCapture.total());
  chart.prepare(surface);
  chart.autoscale(0);
  chart.divisions = kDivisions;
  chart.maximum = kCompareMaximum;
  chart.minimum = 0;
  chart.slotGap = kSlotGap;
  chart.drawFrame(surface);
  chart.drawSeries(surface, 1, kCompareUpperLimit, kCompareLowerLimit);
  P1->refresh();

  Command13->setEnabled(true);
  Command10->setEnabled(true);
}

void frmMain::Command12_Click() {
  const std::string name = dialogs.open_file(programFolder.string(), kCalFilter);
  if (name.size() > 1) {
    const CalFileRead read = read_cal_file(name, calCapture);
    if (read.capture) {
      calCapture = *read.capture;
      showCapture();
    } else {
      dialogs.message("\"" + name + "\" was not loaded: " + read.error, module1.boxtitle, qtkit::Buttons::ok);
    }
  }
  Command10->setEnabled(true);
}

void frmMain::Command13_Click() {
  std::string name = dialogs.save_file(programFolder.string(), kCalFilter);
  if (name.size() > 1) {
    // A name typed without an extension gets ".cal", so the Load dialog's
    // filter shows the file again.
    if (!std::filesystem::path(name).has_extension()) name += ".cal";
    if (const auto error = replace_file(name, cal_file_text(calCapture)))
      dialogs.message("\"" + name + "\" was not saved: " + *error, module1.boxtitle, qtkit::Buttons::ok);
  }
  Command13->setEnabled(false);
}

void frmMain::Command15_Click() { Frame6->hide(); }

void frmMain::P1_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers modifiers) {
  if (modifiers != Qt::ControlModifier) return;
  Frame4->show();
  Frame4->raise();
}

void frmMain::Command20_Click() {
  Frame4->hide();
  axisMax = range_value(Text2->text());
  axisMin = range_value(Text3->text());
  showCapture();
}

}  // namespace panelora
