// Form1, the editor's one window: the 63-line list of the EEPROM image, the
// buttons that read, write, load, save, remember and compare it, the edit
// and password boxes, the device grid and the analysis panel below the list.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <qtkit/dialogs.h>

#include "eeprom_image.h"
#include "module1.h"
#include "position_names.h"
#include "serial_control.h"
#include "word_reader.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace romsmith {

class PictureBox;
class WordLine;
struct WritePacing;

inline constexpr int kMaxControllers = 10;

// Window heights in twips: the analysis panel shows only at the full height.
inline constexpr int kPanelHeight = 9255;
inline constexpr int kPanelOpenAbove = 9000;
inline constexpr int kCollapsedByCancel = 5500;
inline constexpr int kCollapsedByPicture = 5800;

class Form1 final : public QWidget {
 public:
  explicit Form1(qtkit::Dialogs& dialogs, QWidget* parent = nullptr);
  ~Form1() override;

  // Shows the window at once and runs the load step inside it.
  void start();
  // The load step: no direct-serial mode, no handle, then the controllers.
  void load();

  // What the window holds, for those that look at it from outside.
  const EepromImage& image() const { return image_; }
  const Module1& module() const { return m1_; }
  // YM, CS, S1..S4 as the last live read found them.
  const std::array<std::int16_t, 6>& live_words() const { return live_; }
  int form_height() const { return form_height_; }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What a read replaces, kept so a read that breaks off leaves it as it was.
  struct Snapshot {
    EepromImage image;
    std::vector<QString> lines;
    QString source;
    QString checksum;
  };

  // Counts a running operation for as long as it lives, so the activation
  // frames never cut into its exchanges.
  class Busy {
   public:
    explicit Busy(Form1& form) : count_(form.operations_running_) { ++count_; }
    ~Busy() { --count_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    int& count_;
  };

  // ---- layout ----
  void build_controls();
  void set_form_height(int twips);
  bool panel_open() const { return form_height_ > kPanelOpenAbove; }

  // Runs a handler from an event; a wait that ends with the program stops it.
  void run(const std::function<void()>& handler);
  qtkit::Answer msg(std::string_view text, qtkit::Buttons buttons = qtkit::Buttons::ok);
  static bool marker_present();

  // ---- EEPROM access ----
  void Command2_Click();
  void read_driver(const Snapshot& before);
  void rswork(const Snapshot& before);
  void rsdo(const Snapshot& before);
  bool read_all_words(WordReader& reader, const std::function<kelc::protocol::Reply(int word)>& exchange);
  void finish_read(bool complete, const Snapshot& before);
  void Command7_Click();
  void write_all_driver();
  void Command12_Click();
  void wteep();
  void rswrt(bool all);
  bool take_serial_port();
  void give_back_serial_port();
  static std::vector<int> every_word();
  std::vector<int> selected_words() const;
  void write_words(WordLine& line, WritePacing pacing, std::vector<int> words);
  void disablerpt();
  void Command4_Click();
  void send_closing_frames();
  void checksum();
  void cmdoff();
  void cmdon();
  Snapshot snapshot() const;
  void restore(const Snapshot& before);

  // ---- image files ----
  void Command5_MouseDown(Qt::KeyboardModifiers modifiers);
  void Command6_MouseDown(Qt::KeyboardModifiers modifiers);
  void binread();
  void eepread();
  void binsave();
  void eepsave();
  std::string program_folder() const;
  void after_load();

  // ---- window ----
  void showlist();
  void put_line(int row, const std::string& text);
  void List1_DblClick();
  void Command8_Click();
  void Command10_Click();
  void Command11_Click();
  void scroll_to_word(int word);
  bool Form_KeyDown(int key, Qt::KeyboardModifiers modifiers, const QWidget* target);
  void lock();
  void unlock_by_marker();
  void setitem();
  void Text3_Enter();
  void Check1_Click(bool ticked);
  void Command1_Click();
  void getctrname();
  void Grid1_Pick(int row, int column);

  // ---- analysis panel ----
  void ana();
  void anaclr();
  // false: the direct serial line cannot be opened.
  bool chk();

  qtkit::Dialogs& dialogs_;
  Module1 m1_;
  SerialControl comm1_;

  EepromImage image_{};
  EepromImage reference_{};
  PositionNames names_{};
  std::uint8_t written_ = 0;
  std::uint8_t decimal_view_ = 0;
  std::int16_t answered_ = 0;
  std::int16_t reference_taken_ = 0;
  std::array<std::string, kMaxControllers + 1> short_names_{};  // 1..10
  std::uint8_t controller_count_ = 0;
  QString picked_text_;
  std::array<std::int16_t, 6> live_{};

  int form_height_ = kCollapsedByCancel;
  int operations_running_ = 0;
  bool loaded_ = false;
  bool activation_pending_ = false;
  bool back_from_own_dialog_ = false;
  bool exiting_ = false;

  // ---- controls (owned by the window) ----
  QLabel* Label2 = nullptr;
  QListWidget* List1 = nullptr;
  QPushButton* Command1 = nullptr;
  QTableWidget* Grid1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command12 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command10 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command4 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label5 = nullptr;
  QCheckBox* Check1 = nullptr;
  QComboBox* Combo1 = nullptr;
  QGroupBox* Frame1 = nullptr;
  std::array<QLabel*, 3> Label7{};
  QLabel* Label6 = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command9 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLineEdit* Text3 = nullptr;
  PictureBox* P1 = nullptr;
  QGroupBox* Frame3 = nullptr;
  std::array<QLabel*, 12> Label9{};
  QPushButton* Command13 = nullptr;
};

}  // namespace romsmith
