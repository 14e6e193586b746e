// frmMain: the utility's one window, six tabs, and the window's own state.
// Controls carry their documented names as object names; a control array
// (Option2, Option3) shares one name and numbers its members in the
// "index" property. The module procedures (Module1) fill and read the
// controls directly, as the window's own code does.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <qtkit/dialogs.h>
#include <qtkit/qt_wait_pump.h>

#include "calibration_data.h"
#include "chart_lib.h"
#include "module1.h"
#include "program_start.h"
#include "running_copy.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace panelora {

class PictureBox;

inline constexpr const char* kInstanceName = "VELQORapp0";
inline constexpr const char* kMarkerFileName = "mkmk.mk";

// A horizontal or vertical bar with its caption, end captions and the label
// that shows its value.
struct ScrollBarRow {
  QLabel* caption = nullptr;
  QLabel* low_end = nullptr;
  QLabel* high_end = nullptr;
  QScrollBar* bar = nullptr;
  QLabel* value = nullptr;
};

class frmMain : public QWidget {
  Q_OBJECT

 public:
  // folder: the working folder where the loose files are looked up.
  frmMain(qtkit::Dialogs& dialogs, std::filesystem::path folder, QWidget* parent = nullptr);
  ~frmMain() override;

  // ---- life of the window ----
  // Step 1 of the load step, before the window is shown: false when another
  // copy runs and no marker file allows a second one (the program ends).
  bool singleInstanceGuard();
  // The rest of the load step, run once the window shows. Its waits let the
  // window handle events.
  void loadStep();
  void Form_Activate();
  void Timer1_Timer();
  // Exit button, Ctrl+E and closing the window: the same steps, once.
  void exitSequence();
  void cmdExit_Click();
  bool ended() const { return ended_; }
  int exitCode() const { return exit_code_; }

  // ---- device list and firmware actions ----
  void grdDevices_Click(int row);  // row of ctrls, 1-based
  void lstSensitivity_Click();
  void cmdDefaults_Click();
  void cmdReset_Click();
  void cmdAdvConfirm_Click();

  // ---- calibration launchers and the calibration-data panel ----
  void cmd2pts_Click();
  void cmd5pts_Click();
  void cmd9pts_Click();
  void Command4_Click();   // "Diagnostic"
  void Command16_Click();  // "Capture"
  void Command10_Click();  // "Memory"
  void Command11_Click();  // "Compare"
  void Command12_Click();  // "Load"
  void Command13_Click();  // "Save"
  void Command15_Click();  // "Cancel"
  void Command20_Click();  // "Update and exit"
  void P1_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  // The capture view of the data in calCapture.
  void showCapture();

  // ---- Tools tab: drawing test, backup and restore ----
  void Command1_Click();   // "Draw"
  void Command7_Click();   // "Parameter BackUp"
  void Command19_Click();  // "Parameter Restore"
  void Command5_Click();   // "Release Comport and Exit"

  // ---- Settings tab ----
  void Check1_Click();
  void Check2_Click();
  void Check3_Click();
  void Check4_Click();
  void Check5_Click();
  void Check6_Click();
  void Option2_Click(int index);
  void Option3_Click(int index);
  void soundMode_Click();  // Option1 "Audio" and Option4 "Buzzer"
  void Command9_Click();   // "Set"
  void Command17_Click();  // "Hide Cursor"
  void Command18_Click();  // "OK" of the cursor help panel

  // ---- Parameter tab ----
  void Command6_Click();  // "Confirm"

  // ---- keyboard ----
  // Alt + the shortcut letter of a tab enables that tab's guarded controls;
  // Alt+X disables them again; Ctrl+E exits. True when the key was used.
  bool Form_KeyDown(int key, Qt::KeyboardModifiers modifiers);

  // ---- window state ----
  ATOM instatom = 0;
  std::uint8_t nodevice = 0;
  std::int16_t armed = 0;
  std::uint8_t rptmode = 0;
  std::uint8_t rotation = 0;  // index of the rotation option
  std::uint8_t fixpending = 0;
  std::array<std::string, 6> shortcutLetters;
  std::uint8_t shortcutSwitch = 0;
  std::uint8_t loaded = 0;
  // The start-up timer fired while the load step was still running: the
  // window arms when it ends, so the load step's own selections send nothing.
  bool armWhenLoaded = false;
  std::uint8_t busy = 0;
  std::int16_t axisMax = 500;
  std::int16_t axisMin = 0;
  int lastResult = 0;  // result of the last setting export, not shown

  CalCapture calCapture;
  CalReference calReference{};
  ChartLib chart;

  Module1 module1;
  qtkit::Dialogs& dialogs;
  const std::filesystem::path folder;
  // The utility's own folder: the free-drawing program, the backup files and
  // the start of the file dialogs. The working folder unless set.
  std::filesystem::path programFolder;
  StartedPrograms startedPrograms;
  // This copy's window in the machine's window table, from the guard on.
  std::unique_ptr<RunningCopy> runningCopy;

  // ---- form ----
  QTabWidget* tabMain = nullptr;
  QPushButton* cmdExit = nullptr;
  QLabel* lblLoading = nullptr;
  QTimer* Timer1 = nullptr;
  QString designCaption;

  // General
  QLabel* picGeneral = nullptr;
  QLabel* picLoading = nullptr;
  QLabel* lblFamily = nullptr;
  QLabel* lblTitle = nullptr;

  // Settings
  QGroupBox* Frame1 = nullptr;  // "Touch Mode"
  std::array<QRadioButton*, 3> Option3{};
  QGroupBox* Frame2 = nullptr;  // "Right Click Mode"
  QCheckBox* Check4 = nullptr;
  QCheckBox* Check6 = nullptr;
  QLabel* lblRotation = nullptr;
  std::array<QRadioButton*, 4> Option2{};
  QCheckBox* Check5 = nullptr;
  QCheckBox* Check1 = nullptr;
  QCheckBox* Check2 = nullptr;
  QPushButton* Command17 = nullptr;
  QGroupBox* Frame3 = nullptr;  // "Sound Mode"
  QRadioButton* Option4 = nullptr;
  QRadioButton* Option1 = nullptr;
  QFrame* Frame5 = nullptr;  // the buzzer frame
  ScrollBarRow frequency;    // VScroll1
  ScrollBarRow duration;     // VScroll2
  QScrollBar* VScroll1 = nullptr;
  QScrollBar* VScroll2 = nullptr;
  QPushButton* Command9 = nullptr;
  QFrame* Frame13 = nullptr;  // cursor help pop-up
  QPlainTextEdit* Text4 = nullptr;
  QLabel* Image4 = nullptr;
  QPushButton* Command18 = nullptr;
  QCheckBox* Check3 = nullptr;

  // Parameter
  QGroupBox* Frame7 = nullptr;  // "Touch Sensitivity"
  QListWidget* lstSensitivity = nullptr;
  ScrollBarRow doubleClickSpeed;  // HScroll1
  ScrollBarRow doubleClickArea;   // HScroll2
  ScrollBarRow rightClickTime;    // HScrRightClickTime
  QScrollBar* HScroll1 = nullptr;
  QScrollBar* HScroll2 = nullptr;
  QScrollBar* HScrRightClickTime = nullptr;
  QPushButton* Command6 = nullptr;

  // Tools
  QPushButton* Command1 = nullptr;  // "Draw"
  QPushButton* cmdReset = nullptr;
  QPushButton* cmdDefaults = nullptr;
  std::array<QLabel*, 3> designExplanations{};  // "Make a  free drawing", ...
  std::array<QLabel*, 3> explanations{};        // the ones the format file names
  QPushButton* Command7 = nullptr;   // "Parameter BackUp"
  QPushButton* Command19 = nullptr;  // "Parameter Restore"
  QPushButton* Command4 = nullptr;   // "Diagnostic"
  QFrame* Frame6 = nullptr;          // calibration chart panel
  PictureBox* P1 = nullptr;
  QPushButton* Command16 = nullptr;  // "Capture"
  QPushButton* Command10 = nullptr;  // "Memory"
  QPushButton* Command11 = nullptr;  // "Compare"
  QPushButton* Command12 = nullptr;  // "Load"
  QPushButton* Command13 = nullptr;  // "Save"
  QPushButton* Command15 = nullptr;  // "Cancel"
  QFrame* Frame4 = nullptr;          // range editor
  QLineEdit* Text2 = nullptr;
  QLineEdit* Text3 = nullptr;
  QListWidget* List1 = nullptr;
  QPushButton* Command20 = nullptr;

  // Device
  QLabel* lblActive = nullptr;
  QLineEdit* txtDevice = nullptr;
  QTableWidget* grdDevices = nullptr;
  QLabel* lblFirmwareCaption = nullptr;
  QLabel* lblFirmware = nullptr;
  QPushButton* cmd2pts = nullptr;
  QPushButton* cmd5pts = nullptr;
  QPushButton* cmd9pts = nullptr;
  QPushButton* Command5 = nullptr;  // "Release Comport and Exit"
  QLabel* lblDriverVersionCaption = nullptr;
  QLabel* lblDriverVersion = nullptr;
  QLabel* lblApiVersionCaption = nullptr;
  QLabel* lblApiVersion = nullptr;

  // Advance
  ScrollBarRow measTime;    // HScra1
  ScrollBarRow measDelay;   // HScra2
  ScrollBarRow inFocus;     // HScrInfocus
  ScrollBarRow outFocus;    // HScrOutfocus
  ScrollBarRow accLevel;    // HScroll3
  ScrollBarRow noiseLevel;  // HScroll4
  QScrollBar* HScra1 = nullptr;
  QScrollBar* HScra2 = nullptr;
  QScrollBar* HScrInfocus = nullptr;
  QScrollBar* HScrOutfocus = nullptr;
  QScrollBar* HScroll3 = nullptr;
  QScrollBar* HScroll4 = nullptr;
  QCheckBox* chkAccFlag = nullptr;    // bit 1 of parameter 98
  QCheckBox* chkNoiseFlag = nullptr;  // bit 0 of parameter 98
  QPushButton* cmdAdvConfirm = nullptr;

  // Tools-tab layouts by model family.
  void layoutToolsForFamily1();
  void layoutToolsUnidentified();
  // The sound-mode options side by side (buzzer) or stacked (audio).
  void placeSoundOptions(bool buzzer);

 signals:
  void programEnded(int exit_code);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWindow();
  void buildGeneralTab(QWidget& page);
  void buildSettingsTab(QWidget& page);
  void buildParameterTab(QWidget& page);
  void buildToolsTab(QWidget& page);
  void buildDeviceTab(QWidget& page);
  void buildAdvanceTab(QWidget& page);
  ScrollBarRow addBarRow(QWidget& page, const char* bar_name, const QString& caption, const QString& low,
                         const QString& high, int minimum, int maximum, int page_step, int value,
                         int shown_factor);
  void connectHandlers();
  void tabMain_Click(int index);
  void endProgram(int exit_code);
  void capture();
  void startCalibration(const char* file_name, const std::string& command_line, const char* missing_message);
  // Opens a connection to the current controller, calls the setting export
  // with its handle and keeps the result.
  template <typename Call>
  void setOnController(Call&& call);
  // The controls one Alt-key shortcut enables (tab order).
  std::vector<QWidget*> shortcutGroup(int tab) const;

  // Runs a handler that may wait; stops quietly when the program ends inside.
  template <typename Handler>
  void guarded(Handler&& handler) {
    if (ended_) return;
    try {
      handler();
    } catch (const qtkit::ProgramEnded&) {
      // The program ended while this handler waited; nothing more to do.
    }
  }

  bool ended_ = false;
  bool exiting_ = false;
  bool capturing_ = false;
  int exit_code_ = 0;
};

}  // namespace panelora
