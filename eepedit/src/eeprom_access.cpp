// Reading and writing the controller's EEPROM words through the library
// (driver mode) or on COM1 (direct-serial mode), the activation and closing
// frames, and the checksum.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>


#include <kelapi/binding.h>
#include <protocol/frames.h>

#include "form1.h"
#include "list_lines.h"
#include "word_lines.h"

namespace romsmith {
namespace {

namespace protocol = kelc::protocol;

// Shown when open_controller returns a negative handle in the driver read, write-all and
// write-selected paths.
constexpr std::string_view kHandlerError = "NVT Handler Error! Please select the device again";
// In direct-serial mode the library's device with this name is opened only so it lets go of its
// COM port, and the editor then opens COM1 with these settings.
constexpr std::string_view kSerialSettings = "9600,n,8,1";
constexpr std::string_view kDirectSerialController = "RS232_DEVICE0";
constexpr int kDirectSerialPort = 1;

// Driver read wait per word, passed to channel().plain.
constexpr std::uint16_t kDriverReadWait = 160;
// Used both as the serial read wait and as the after-write pacing of serial writes.
constexpr std::uint16_t kSerialWait = 100;
// After-write pacing for both driver writes; only Write EEP also waits kBeforeWriteWait before
// each frame.
constexpr std::uint16_t kWordWriteWait = 350;
constexpr std::uint16_t kBeforeWriteWait = 10;

// Progress text on Label5, e.g. word 5 shows as "05".
QString two_digits(int word) { return QString::asprintf("%02d", word); }

}  // namespace

// ---- Read EEP ----------------------------------------------------------------

void Form1::Command2_Click() {
  // While Busy lives, a window activation does not send the activation frames into this read's
  // exchanges.
  Busy busy(*this);
  // Taken before anything is cleared, so a failed open or a broken read can put the old image,
  // list and labels back.
  const Snapshot before = snapshot();
  anaclr();
  // A read clears the written flag, so Command4 then asks no reset question.
  written_ = 0;
  // rsmode 1 takes the editor's own COM port instead of the library channel.
  if (m1_.rsmode == 1) {
    rswork(before);
    return;
  }
  read_driver(before);
}

void Form1::read_driver(const Snapshot& before) {
  // Everything the read cleared so far is restored before the message.
  if (m1_.open_controller() < 0) {
    restore(before);
    msg(kHandlerError);
    return;
  }
  Label1->show();
  Combo1->hide();
  cmdoff();

  // Wakes the controller; what it answers does not matter.
  Module1::buildcmd("UT");
  m1_.channel().send(100, 10);

  List1->clear();
  Label3->setText(QStringLiteral("On Controller"));
  // Words the read never reaches stay zero until finish_read restores the snapshot.
  image_.fill({});
  WordReader reader(WordReader::AttemptCount::per_word);
  Label5->show();
  // Each word is asked for with a GP frame for its address; the reply goes to WordReader.
  const bool complete = read_all_words(reader, [this](int word) {
    Module1::buildgp(Module1::word_address(word));
    return m1_.channel().plain(kDriverReadWait, 10);
  });

  Label5->hide();
  Command10->setEnabled(true);
  m1_.close_controller();
  if (reader.failed())
    Label10->setText(QStringLiteral("??"));
  else
    checksum();
  Label1->hide();
  Combo1->setVisible(Check1->isChecked());
  cmdon();
  finish_read(complete, before);
}

// The driver lets go of the controller's serial port, and the editor takes it.
bool Form1::take_serial_port() {
  // The library device is opened, told to close its COM port, then closed again, which leaves the
  // port free for comm1_.
  m1_.ctrname = std::string(kDirectSerialController);
  m1_.open_controller();
  kelapi::bound::CloseCOMPort(m1_.hctrl);
  m1_.close_controller();
  comm1_.set_settings(std::string(kSerialSettings));
  // An already-open port is used as it is, without resetting the port number.
  if (comm1_.port_open()) return true;
  comm1_.set_comm_port(kDirectSerialPort);
  if (comm1_.open()) return true;
  // E.g. "COM1 Open Error !!" followed by the port's last error text.
  msg("COM" + std::to_string(comm1_.comm_port()) + " Open Error !!\n" + comm1_.last_error());
  return false;
}

// Hands the serial port back to the driver when the editor had taken it.
void Form1::give_back_serial_port() {
  // Only a port the editor holds is handed back: it is closed, then the library reopens its own
  // through a fresh handle.
  if (!comm1_.port_open()) return;
  comm1_.close();
  const int handle = kelapi::bound::OpenController(std::string(kDirectSerialController).c_str());
  kelapi::bound::ReopenCOMPort(handle);
  kelapi::bound::CloseController(handle);
}

void Form1::rswork(const Snapshot& before) {
  // take_serial_port has already shown the error, so only the snapshot is put back.
  if (!take_serial_port()) {
    restore(before);
    return;
  }
  rsdo(before);
}

void Form1::rsdo(const Snapshot& before) {
  cmdoff();
  List1->clear();
  Label1->show();
  Combo1->hide();
  image_.fill({});
  WordReader reader(WordReader::AttemptCount::whole_read);
  Label5->show();
  const bool complete = read_all_words(reader, [this](int word) {
    Module1::buildgp(Module1::word_address(word));
    return serial_exchange(comm1_, kSerialWait);
  });

  if (reader.failed())
    Label10->setText(QStringLiteral("??"));
  else
    checksum();
  Label3->setText(QStringLiteral("OnBoard(RS)"));
  Label1->hide();
  Combo1->setVisible(Check1->isChecked());
  Label5->hide();
  Command10->setEnabled(true);
  cmdon();
  finish_read(complete, before);
}

bool Form1::read_all_words(WordReader& reader, const std::function<protocol::Reply(int word)>& exchange) {
  // Word i is shown on list row i - 1, so word 1 sits on row 0.
  for (int i = kFirstWord; i <= kLastWord; ++i) {
    Label5->setText(two_digits(i));
    const WordReader::Result result = reader.read([&] { return exchange(i); });
    if (result.word) {
      image_[i] = *result.word;
      put_line(i - 1, list_line(i, *result.word, names_[i]));
    } else {
      // A word given up on is zeroed and marked on its row; when the reader says the read ends,
      // later rows keep their cleared state.
      image_[i] = {};
      put_line(i - 1, given_up_line(i, names_[i]));
      if (result.end_read) return false;
    }
  }
  return true;
}

void Form1::finish_read(bool complete, const Snapshot& before) {
  if (!complete) {
    // A read that broke off is no image of the controller: a later write
    // would store its zeros. The editor keeps what it had.
    restore(before);
    msg("Error Reading!!!");
  } else if (panel_open()) {
    ana();
  }
  // The marker check runs after a complete read and after a broken one alike.
  if (marker_present()) unlock_by_marker();
}

Form1::Snapshot Form1::snapshot() const {
  Snapshot kept{image_, {}, Label3->text(), Label10->text()};
  for (int row = 0; row < List1->count(); ++row) kept.lines.push_back(List1->item(row)->text());
  return kept;
}

void Form1::restore(const Snapshot& before) {
  image_ = before.image;
  List1->clear();
  for (const QString& line : before.lines) List1->addItem(line);
  Label3->setText(before.source);
  Label10->setText(before.checksum);
}

// ---- Write EEP and Write Sel ------------------------------------------------------

void Form1::Command7_Click() {
  // The question comes before Busy, so a No leaves written_ unchanged.
  if (msg("Are you sure ??", qtkit::Buttons::yes_no) != qtkit::Answer::yes) return;
  Busy busy(*this);
  // Set before the write starts, so Command4 offers a reset even after a write that failed.
  written_ = 1;
  if (m1_.rsmode != 0) {
    rswrt(true);
    return;
  }
  write_all_driver();
}

void Form1::write_all_driver() {
  if (m1_.open_controller() < 0) {
    msg(kHandlerError);
    return;
  }
  Label1->show();
  Combo1->hide();
  cmdoff();
  Module1::buildcmd("UT");
  // The write path waits 300 for the wake-up frame, longer than the 100 of read and Write Sel.
  m1_.channel().send(300, 10);
  Label5->show();

  DriverLine line(m1_.hctrl);
  // Each word: wait 10, SP, wait 350, then a GP read-back compared with the image.
  write_words(line, {kBeforeWriteWait, kWordWriteWait, true}, every_word());

  Label5->hide();
  cmdon();
  m1_.close_controller();
  Label1->hide();
  Combo1->setVisible(Check1->isChecked());
}

void Form1::Command12_Click() {
  Busy busy(*this);
  if (m1_.rsmode != 0)
    rswrt(false);
  else
    wteep();
}

void Form1::wteep() {
  if (!write_sel_unlocked(names_)) return;
  if (m1_.open_controller() < 0) {
    msg(kHandlerError);
    return;
  }
  Label1->show();
  Combo1->hide();
  cmdoff();
  Module1::buildcmd("UT");
  m1_.channel().send(100, 10);

  DriverLine line(m1_.hctrl);
  // Write Sel on the driver skips the before-write wait but still reads each word back.
  write_words(line, {0, kWordWriteWait, true}, selected_words());

  cmdon();
  m1_.close_controller();
  // Here written_ is set only once the controller was opened; Command7 sets it before anything is
  // sent.
  written_ = 1;
  Label1->hide();
  Combo1->setVisible(Check1->isChecked());
}

void Form1::rswrt(bool all) {
  Label1->show();
  Combo1->hide();
  cmdoff();

  // With no rows selected nothing is sent and the port is not taken, but the controls are still
  // restored.
  const std::vector<int> words = all ? every_word() : selected_words();
  // Only a write that sends something takes the port from the driver; a
  // port it cannot take is reported there.
  if (!words.empty() && (comm1_.port_open() || take_serial_port())) {
    SerialLine line(comm1_);
    // Serial writes send no GP: the acknowledge alone confirms a word.
    write_words(line, {0, kSerialWait, false}, words);
  }

  cmdon();
  m1_.close_controller();
  Label1->hide();
  Combo1->setVisible(Check1->isChecked());
}

std::vector<int> Form1::every_word() {
  std::vector<int> words;
  for (int i = kFirstWord; i <= kLastWord; ++i) words.push_back(i);
  return words;
}

std::vector<int> Form1::selected_words() const {
  std::vector<int> words;
  for (int i = kFirstWord; i <= kLastWord; ++i) {
    // Row i - 1 holds word i; a missing row counts as not selected.
    const QListWidgetItem* line = List1->item(i - 1);
    if (line != nullptr && line->isSelected()) words.push_back(i);
  }
  return words;
}

// Writes the words, then, while some are not held as the image has them and
// the controller is still there, offers to write those again.
void Form1::write_words(WordLine& line, WritePacing pacing, std::vector<int> words) {
  EepromWriter writer(line, pacing, [this](int word) { Label5->setText(two_digits(word)); });
  // Each round writes only what is left. Example: words 1..63 with 05 differing and 09 unreadable;
  // a Yes writes just {5, 9}, and an answer other than Yes or a gone controller ends the loop.
  while (!words.empty()) {
    const WriteOutcome outcome = writer.write(image_, words);
    if (outcome.all_good()) return;
    if (outcome.gone_at) {
      msg(write_report(outcome));
      return;
    }
    if (msg(write_report(outcome), qtkit::Buttons::yes_no) != qtkit::Answer::yes) return;
    words = outcome.to_write_again();
  }
}

// ---- activation and closing -----------------------------------------------------------

void Form1::disablerpt() {
  // Busy keeps a second activation from starting these frames while they run.
  Busy busy(*this);
  m1_.open_controller();
  protocol::Channel channel = m1_.channel();
  Module1::buildcmd("MS");
  channel.write();
  Module1::waitms(300);
  Module1::buildcmd("MI");
  channel.write();
  Module1::waitms(300);
  // What arrives after the MI frame is read and not used.
  channel.read(10);
  m1_.close_controller();
}

void Form1::Command4_Click() {
  Busy busy(*this);
  // Set first, so activations during the reset question send no activation frames and closeEvent
  // does not send the closing frames again.
  exiting_ = true;
  // The port goes back to the library before the library channel is opened.
  give_back_serial_port();
  m1_.open_controller();
  protocol::Channel channel = m1_.channel();
  Module1::buildcmd("MS");
  channel.write();
  Module1::waitms(200);
  // The reset question is asked only after a write was started since the last read.
  if (written_ != 0 && msg("Reset the controller ?", qtkit::Buttons::yes_no) == qtkit::Answer::yes) {
    Module1::buildcmd("R");
    channel.write();
    Module1::waitms(200);
  }
  m1_.close_controller();
  close();
}

void Form1::send_closing_frames() {
  m1_.open_controller();
  Module1::buildcmd("MS");
  m1_.channel().write();
  Module1::waitms(200);
  m1_.close_controller();
}

void Form1::checksum() { Label10->setText(QString::fromStdString(checksum_text(image_))); }

void Form1::cmdoff() {
  // Read and write buttons are hidden; exit, Load and Save stay visible but disabled, which also
  // makes the event filter pass their presses through.
  for (QPushButton* button : {Command1, Command2, Command7, Command12}) button->hide();
  for (QPushButton* button : {Command4, Command5, Command6}) button->setEnabled(false);
}

void Form1::cmdon() {
  for (QPushButton* button : {Command1, Command2, Command7, Command12}) button->show();
  for (QPushButton* button : {Command4, Command5, Command6}) button->setEnabled(true);
}

}  // namespace romsmith
