/*
 * Gives each test a fresh temporary working folder, an emulated machine that is brought up on
 * first need, and a window built on the scripted dialogs and that folder. The machine's frame log
 * is read by keeping the lines a controller received and turning their hex bytes into command
 * text. FaultWhenSeen polls that text on every event-loop pass and sends its fault once. Teardown
 * destroys the window first, then the machine, and removes the folder last.
 */
#include "panelora_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <kelapi/binding.h>
#include <protocol/connection.h>
#include <protocol/exchange.h>
#include <protocol/frames.h>

namespace panelora::test {

namespace fs = std::filesystem;

// Each key in usb_fields overwrites the same key of the first controller, so {"firmware":"V32109"}
// replaces only that controller's firmware. Erasing index 1 removes the second controller entry.
std::string description_with(const nlohmann::json& usb_fields, bool rs232) {
  nlohmann::json description = nlohmann::json::parse(kelc::test::linked_description());
  for (const auto& [key, value] : usb_fields.items()) description["controllers"][0][key] = value;
  if (!rs232) description["controllers"].erase(1);
  return description.dump();
}

PaneloraTest::PaneloraTest() {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the folder it created. A
  // failure throws, so no test runs without its own folder.
  std::string pattern = (fs::temp_directory_path() / "panelora-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a working folder");
  folder = pattern;
}

PaneloraTest::~PaneloraTest() {
  window_.reset();
  machine.reset();
  // Removal errors are collected and ignored, so teardown never throws.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void PaneloraTest::up(const std::string& description) { machine.emplace(description); }

frmMain& PaneloraTest::make_window() {
  // When up() was not called first, the default linked machine is used.
  if (!machine) up();
  window_ = std::make_unique<frmMain>(dialogs, folder);
  return *window_;
}

frmMain& PaneloraTest::start() {
  frmMain& window = make_window();
  // When the guard refuses, the window is returned without being shown or loaded.
  if (window.singleInstanceGuard()) {
    window.show();
    window.loadStep();
    QCoreApplication::processEvents();  // back in the event loop, as after the load step
  }
  return window;
}

namespace {

// Keeps only lines beginning with "<controller> rx " and strips that prefix, so "USB_DEVICE0 rx 01
// 55 54 0D" yields "01 55 54 0D".
std::vector<std::string> received_lines(const kelc::test::TestMachine& machine, std::string_view controller) {
  const std::string prefix = std::string(controller) + " rx ";
  std::vector<std::string> lines;
  for (const std::string& line : machine.frames(controller))
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
  return lines;
}

// Each space-separated token is read as hex, and every 0x01 and 0x0D byte is dropped wherever it
// appears. For example, "01 55 54 0D" keeps 0x55 and 0x54, giving "UT". A token that is not hex
// makes stoi throw.
std::string command_text(const std::string& hex) {
  std::istringstream in(hex);
  std::string text;
  for (std::string byte; in >> byte;) {
    const int value = std::stoi(byte, nullptr, 16);
    if (value != 0x01 && value != 0x0D) text.push_back(static_cast<char>(value));
  }
  return text;
}

}  // namespace

std::vector<std::string> PaneloraTest::received(std::string_view controller) const {
  // Dereferences machine, so up(), make_window() or start() must have run first.
  return received_lines(*machine, controller);
}

std::vector<std::string> commands_of(const kelc::test::TestMachine& machine, std::string_view controller) {
  std::vector<std::string> texts;
  for (const std::string& hex : received_lines(machine, controller)) texts.push_back(command_text(hex));
  return texts;
}

std::vector<std::string> PaneloraTest::commands(std::string_view controller) const {
  return commands_of(*machine, controller);
}

FaultWhenSeen::FaultWhenSeen(const kelc::test::TestMachine& machine, std::string controller, std::string command,
                             nlohmann::json fault)
    : machine_(machine), controller_(std::move(controller)), command_(std::move(command)), fault_(std::move(fault)) {
  // The request's cmd is always forced to "fault", whatever the caller passed.
  fault_["cmd"] = "fault";
  QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
  // An interval of 0 fires on every event-loop pass, so the check runs only while something spins
  // the loop.
  timer_.start(0);
}

void FaultWhenSeen::check() {
  const std::vector<std::string> seen = commands_of(machine_, controller_);
  // The whole log received so far is searched, so a command sent before construction also triggers
  // on the first pass. After firing, the check does nothing more.
  if (fired_ || std::find(seen.begin(), seen.end(), command_) == seen.end()) return;
  fired_ = true;
  timer_.stop();
  EXPECT_EQ(machine_.control(controller_, fault_)["ok"], true);
}

void PaneloraTest::clear_frames(std::string_view controller) const { machine->clear_frames(controller); }

void PaneloraTest::fault(std::string_view controller, std::string_view mode, int count) const {
  nlohmann::json request{{"cmd", "fault"}, {"mode", mode}};
  // A negative count leaves the count key out of the request.
  if (count >= 0) request["count"] = count;
  // A failed ASSERT here returns only from this helper, not from the calling test.
  ASSERT_EQ(machine->control(controller, request)["ok"], true) << mode;
}

void PaneloraTest::set_parameter(std::string_view controller, const char* address, int high, int low) const {
  ASSERT_GT(kelapi::bound::GetExistControllers(), 0);
  kelc::protocol::Connection connection(controller);
  ASSERT_TRUE(connection.is_open());
  kelc::protocol::Channel channel(connection.handle());
  // The set-parameter frame is built from the address and the two values, each passed through
  // hex2.
  kelc::protocol::buildsp(address, kelc::protocol::hex2(static_cast<unsigned>(high)),
                          kelc::protocol::hex2(static_cast<unsigned>(low)));
  ASSERT_TRUE(acknowledges(channel.plain(50, 10))) << address;
}

void PaneloraTest::write_file(std::string_view name, const std::vector<std::string>& lines) const {
  // Binary mode writes the CR LF endings exactly as given.
  std::ofstream out(folder / std::string(name), std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

void PaneloraTest::write_valid_backup() const {
  write_file("eepdef.eep", {"!!!__Don't_Modify_This_File_Please__!!"});
}

QRadioButton* PaneloraTest::option(const char* name, int index) const {
  // Members of a control array share one object name and are told apart by their "index" property.
  for (QRadioButton* button : window_->findChildren<QRadioButton*>(QString::fromLatin1(name)))
    if (button->property("index").toInt() == index) return button;
  // Records a non-fatal failure, so the caller gets nullptr and the test goes on.
  ADD_FAILURE() << name << "(" << index << ") not found";
  return nullptr;
}

void PaneloraTest::click(const char* name) const {
  auto* button = child<QAbstractButton>(name);
  // child() has already recorded the failure.
  if (button == nullptr) return;
  // Shown on its own tab first, as a person would click it.
  for (int i = 0; i < window_->tabMain->count(); ++i)
    if (window_->tabMain->widget(i)->isAncestorOf(button)) window_->tabMain->setCurrentIndex(i);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace panelora::test
