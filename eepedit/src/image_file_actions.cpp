// Load and Save: ".bin" on a plain press, ".eep" with Ctrl alone held.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "form1.h"
#include "image_files.h"

namespace romsmith {
namespace {

// Each filter has the form "description |pattern" and goes to the dialogs as the file-type filter.
constexpr std::string_view kBinFilter = "(*.bin) |*.bin";
constexpr std::string_view kEepFilter = "(*.eep) |*.eep";

// A name shorter than 2 characters counts as no choice.
bool chosen(const std::string& name) { return name.size() >= 2; }

// True only when Ctrl is the single one held among Ctrl, Shift and Alt. Ctrl+Shift gives false and
// takes the plain .bin path, and other modifiers are not looked at.
bool ctrl_alone(Qt::KeyboardModifiers modifiers) {
  return (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
}

}  // namespace

std::string Form1::program_folder() const {
  return QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();
}

// Busy lasts for the whole handler. after_load runs after either read, even when the dialog was
// cancelled.
void Form1::Command5_MouseDown(Qt::KeyboardModifiers modifiers) {
  Busy busy(*this);
  if (ctrl_alone(modifiers))
    eepread();
  else
    binread();
  after_load();
}

void Form1::Command6_MouseDown(Qt::KeyboardModifiers modifiers) {
  Busy busy(*this);
  if (ctrl_alone(modifiers))
    eepsave();
  else
    binsave();
}

// The analysis is cleared before the dialog opens. The image is replaced only when the read
// succeeds, so a failed or cancelled load keeps the previous words. The checksum is recomputed in
// every case.
void Form1::binread() {
  anaclr();
  const std::string name = dialogs_.open_file(program_folder(), kBinFilter);
  if (chosen(name)) {
    const LoadedImage loaded = read_bin_file(name);
    if (loaded.ok()) {
      for (int i = 0; i < kFileWords; ++i) image_[i] = loaded.image[i];
      showlist();
      Label3->setText(QString::fromStdString(file_name_only(name)));
      Command10->setEnabled(true);
    } else {
      msg("Load Error !! " + file_name_only(name) + "\n" + loaded.error);
    }
  }
  checksum();
  if (panel_open()) ana();
}

void Form1::eepread() {
  anaclr();
  const std::string name = dialogs_.open_file(program_folder(), kEepFilter);
  if (chosen(name)) {
    const LoadedImage loaded = read_eep_file(name);
    if (loaded.ok()) {
      for (int i = 0; i < kFileWords; ++i) image_[i] = loaded.image[i];
      showlist();
      Label3->setText(QString::fromStdString(file_name_only(name)));
      Command10->setEnabled(true);
    } else {
      msg("Load Error !! " + file_name_only(name) + "\n" + loaded.error);
    }
  }
  checksum();
  // Unlike binread, an .eep load sets written_ back to 0.
  written_ = 0;
  if (panel_open()) ana();
}

void Form1::after_load() {
  if (marker_present()) unlock_by_marker();
}

void Form1::binsave() {
  const std::string name = dialogs_.save_file(program_folder(), kBinFilter);
  if (!chosen(name)) return;
  std::string error;
  // Appends the ".bin" extension to the chosen name before writing. The save function fills in the
  // error text used in the message.
  if (!save_bin_file(with_extension(name, ".bin"), image_, error)) msg("Save Error !!\n" + error);
}

void Form1::eepsave() {
  const std::string name = dialogs_.save_file(program_folder(), kEepFilter);
  if (!chosen(name)) return;
  std::string error;
  if (!save_eep_file(with_extension(name, ".eep"), image_, error)) msg("Save Error !!\n" + error);
}

}  // namespace romsmith
