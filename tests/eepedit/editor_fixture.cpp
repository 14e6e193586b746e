/*
 * Builds the editor test fixture and the helpers that make EEPROM word lists, images and machine
 * descriptions. SetUp starts an emulated machine from description(), moves into a working folder
 * under the machine's root, and routes every editor wait through an optional test hook and then
 * the Qt event pump. It then shows and loads the window and records what that load sent and
 * showed, so each test sees only its own frames and dialogs. Tests drive widgets by object name
 * through control() and read back frames and EEPROM contents from the machine. TearDown undoes
 * this in reverse order.
 */
#include "editor_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <iterator>
#include <sstream>

#include <kelc/host.h>
#include <nlohmann/json.hpp>
#include <protocol/wait.h>
#include <qtkit/qt_wait_pump.h>

#include "image_files.h"

namespace romsmith::test {

namespace fs = std::filesystem;

// Word i is (i * 0x0101 + 0x0310) masked to 16 bits, so word 25 is 0x1919 + 0x0310 = 0x1C29; words
// 1 and 5 are then replaced.
std::vector<int> sample_words() {
  std::vector<int> words;
  for (int i = 1; i <= 63; ++i) words.push_back((i * 0x0101 + 0x0310) & 0xFFFF);
  words[1 - 1] = 0x0A1F;  // hex letters, which a lower-case reply spoils
  words[5 - 1] = 0x12AB;
  return words;
}

// Entry 0 stays zero, extra words past 63 are ignored, and a short list leaves the later entries
// zero; each entry is high byte then low byte, so 0x12AB becomes {0x12, 0xAB}.
EepromImage image_of(const std::vector<int>& words) {
  EepromImage image{};
  for (int i = 1; i <= 63 && i - 1 < static_cast<int>(words.size()); ++i)
    image[i] = {static_cast<std::uint8_t>(words[i - 1] >> 8), static_cast<std::uint8_t>(words[i - 1] & 0xFF)};
  return image;
}

// Only the eeprom of the first controller in the linked description is replaced; the RS232 one
// keeps its own.
std::string linked_machine(const std::vector<int>& usb_words) {
  nlohmann::json description = nlohmann::json::parse(kelc::test::linked_description());
  description["controllers"][0]["eeprom"] = usb_words;
  return description.dump();
}

void EditorTest::SetUp() {
  machine = std::make_unique<kelc::test::TestMachine>(description());
  folder_ = machine->root() / "work";
  fs::create_directories(folder_);
  previous_folder_ = fs::current_path();
  fs::current_path(folder_);
  // The hook runs before each pump step, which lets a test change the controller in the middle of
  // an editor operation.
  kelc::protocol::install_wait_pump([this](std::uint64_t deadline) {
    if (wait_hook_) wait_hook_();
    qtkit::qt_wait_pump(deadline);
  });
  // Called with the machine up and the folder current, but before the window exists.
  before_load();

  form = std::make_unique<Form1>(dialogs);
  form->show();
  QCoreApplication::processEvents();
  form->load();
  QCoreApplication::processEvents();
  // The load's frames and messages are kept here and then cleared, so a test's own received() and
  // dialogs start empty.
  for (const char* controller : {"USB_DEVICE0", "RS232_DEVICE0"}) frames_at_load[controller] = received(controller);
  messages_at_load = dialogs.texts();
  dialogs.clear();
  clear_frames();
}

// The window is destroyed first, while the machine is still up. The default Qt pump then replaces
// the one whose lambda captured this fixture, before the fixture goes away.
void EditorTest::TearDown() {
  form.reset();
  qtkit::install_qt_wait_pump();
  fs::current_path(previous_folder_);
  machine.reset();
}

QString EditorTest::text_of(const char* label) const { return control<QLabel>(label)->text(); }

// Label9 is a group of labels told apart by their "Index" property; a missing index records a test
// failure and yields null.
QLabel* EditorTest::label9(int index) const {
  for (QLabel* label : form->findChildren<QLabel*>(QStringLiteral("Label9")))
    if (label->property("Index").toInt() == index) return label;
  ADD_FAILURE() << "no Label9 element " << index;
  return nullptr;
}

std::vector<std::string> EditorTest::lines() const {
  std::vector<std::string> all;
  const auto* list = control<QListWidget>("List1");
  for (int row = 0; row < list->count(); ++row) all.push_back(list->item(row)->text().toStdString());
  return all;
}

void EditorTest::click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

void EditorTest::press(const char* button, Qt::KeyboardModifiers modifiers) {
  QTest::mousePress(control<QPushButton>(button), Qt::LeftButton, modifiers);
}

void EditorTest::key(Qt::Key key, Qt::KeyboardModifiers modifiers, const char* target) {
  QTest::keyClick(control<QWidget>(target), key, modifiers);
}

void EditorTest::type_into(const char* field, const QString& text) {
  auto* edit = control<QLineEdit>(field);
  edit->clear();
  QTest::keyClicks(edit, text);
}

void EditorTest::unlock() {
  key(Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(control<QGroupBox>("Frame2")->isVisible());
  type_into("Text3", QStringLiteral("kelc"));
  QTest::keyClick(control<QLineEdit>("Text3"), Qt::Key_Return);
}

// Word numbers are 1-based, so word w is row w - 1; an empty list just clears the selection.
void EditorTest::select_words(const std::vector<int>& words) {
  auto* list = control<QListWidget>("List1");
  list->clearSelection();
  for (const int word : words) list->item(word - 1)->setSelected(true);
}

// The item is scrolled into view first so its rectangle lies inside the viewport; a single click
// selects it before the double click.
void EditorTest::double_click_word(int word) {
  auto* list = control<QListWidget>("List1");
  QListWidgetItem* item = list->item(word - 1);
  list->scrollToItem(item);
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The path is queued for the scripted file dialog, which the Load press then consumes.
void EditorTest::load_bin(const fs::path& path) {
  dialogs.file_names.push_back(path.string());
  press("Command5");
}

// Only lines of the form "<controller> rx <hex bytes>" count. The 0x01 and 0x0D bytes are dropped
// and the rest are kept as characters, giving the command text. std::stoi throws on a token that
// is not hex.
std::vector<std::string> EditorTest::received(std::string_view controller) const {
  const std::string prefix = std::string(controller) + " rx ";
  std::vector<std::string> frames;
  for (const std::string& line : machine->frames(controller)) {
    if (!line.starts_with(prefix)) continue;
    std::istringstream hex(line.substr(prefix.size()));
    std::string text;
    for (std::string byte; hex >> byte;) {
      const int value = std::stoi(byte, nullptr, 16);
      if (value != 0x01 && value != 0x0D) text.push_back(static_cast<char>(value));
    }
    frames.push_back(text);
  }
  return frames;
}

// Words come back as the emulator reports them, index 0 included.
std::vector<int> EditorTest::controller_eeprom(std::string_view controller) const {
  return machine->control(controller, {{"cmd", "eeprom"}})["words"].get<std::vector<int>>();
}

void EditorTest::fault(std::string_view controller, const char* mode, int count) {
  ASSERT_EQ(machine->control(controller, {{"cmd", "fault"}, {"mode", mode}, {"count", count}})["ok"], true);
}

void EditorTest::clear_frames() {
  machine->clear_frames("USB_DEVICE0");
  machine->clear_frames("RS232_DEVICE0");
}

// Binary mode keeps the bytes exactly as given, with no newline translation.
void EditorTest::write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> EditorTest::read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void EditorTest::write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string EditorTest::read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace romsmith::test
