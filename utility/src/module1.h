// Module1: the state the whole utility shares (controller list, current
// controller, message catalogue, version text) and the module procedures
// that fill the window from the controller: getctrname, readfw, cmdInfo1,
// conMT, readset, rdfmt, loadico, loadmsgs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <qtkit/dialogs.h>

#include "message_catalogue.h"

namespace kelc::protocol {
class Channel;
}

namespace panelora {

class frmMain;

inline constexpr int kMaxControllers = 20;

// Model families as identification reports them.
enum ModelCode : std::int16_t { kModelOther = 0, kModelQXRB = 1, kModelQXLA = 2, kModelQXCA = 3 };

class Module1 {
 public:
  explicit Module1(frmMain& form);

  // ---- shared state ----
  std::array<std::string, kMaxControllers + 1> ctrls;  // 1..20
  std::uint8_t ctrlcount = 0;
  std::int16_t ctrlsel = 0;
  std::string ctrlname;
  std::int16_t modelcode = kModelOther;
  // Empty until read by this controller's identification: a byte not read
  // from the controller is never written back to it.
  std::string hi03;
  std::string hi05;
  MessageCatalogue msgs;
  std::string boxtitle;  // nothing assigns it: boxes without a catalogue title show it empty
  std::string vertext;

  // ---- procedures ----
  void loadmsgs();
  void getctrname();
  void readfw();
  void cmdInfo1();
  std::int16_t conMT();
  void readset();
  void rdfmt();
  void loadico();
  // The parameter backup: 35 parameter words and the touch settings into
  // the backup file beside the program.
  void rdeep();

  // The selected controller's name ("" when none is selected).
  const std::string& selectedController() const;

  // Message index as an OK box with the shared (empty) title, or with the
  // catalogue title given.
  qtkit::Answer showMessage(int index);
  qtkit::Answer showMessage(int index, int title_index);

  // The firmware version number: the firmware text without its first
  // character, leading digits, held in 16 bits; 0 when there is no text.
  std::int16_t firmwareVersion() const;

 private:
  bool probe(int index);
  void fillDeviceList();
  void showFamily(const std::string& model);
  void readAdvanceParameters(kelc::protocol::Channel& channel);

  frmMain& form_;
};

}  // namespace panelora
