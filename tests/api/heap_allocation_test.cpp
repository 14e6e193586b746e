// The library keeps its state static: on the channel, the one heap buffer
// is the transient request buffer of a write (length + 1 bytes). This test
// replaces the global allocation functions of the test program and records
// every allocation made from the library's own code.
#include <link.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api_test_support.h"

namespace {

// A half-open address range [begin, end). Left at zero it matches no caller, so note records
// nothing until find_library_code fills it.
struct CodeRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

CodeRange library_code;
std::atomic<bool> recording{false};
// The array is fixed because growing a container inside operator new would itself allocate.
// recorded_count keeps counting past 64, and readers clamp to the array size.
std::array<size_t, 64> recorded_sizes{};
std::atomic<size_t> recorded_count{0};

// Keeps only allocations whose call site lies in the library's executable segment, so the test's
// own allocations and those made inside the standard library drop out while recording is armed.
void note(size_t size, void* caller) {
  if (!recording.load(std::memory_order_relaxed)) return;
  const auto address = reinterpret_cast<uintptr_t>(caller);
  if (address < library_code.begin || address >= library_code.end) return;
  // fetch_add hands each concurrent allocation its own slot.
  const size_t slot = recorded_count.fetch_add(1);
  if (slot < recorded_sizes.size()) recorded_sizes[slot] = size;
}

// Size 0 asks malloc for one byte, so a zero-size new still yields a distinct non-null pointer. A
// null result throws, as plain operator new must.
void* allocate(size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// The library's executable segment, found by its file name.
CodeRange find_library_code() {
  CodeRange range;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // Returning 0 moves on to the next loaded object; returning 1 stops the walk at the
        // library. If the library had several executable load segments, the last one would win.
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "/libkelapi.so") == nullptr) return 0;
        auto* found = static_cast<CodeRange*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          found->begin = info->dlpi_addr + segment.p_vaddr;
          found->end = found->begin + segment.p_memsz;
        }
        return 1;
      },
      &range);
  return range;
}

}  // namespace

// Replacements for the whole program; they record the caller while armed.
void* operator new(size_t size) {
  // The return address is a point in the code that called new, which note tests against the
  // library's range.
  note(size, __builtin_return_address(0));
  return allocate(size);
}
void* operator new[](size_t size) {
  note(size, __builtin_return_address(0));
  return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  note(size, __builtin_return_address(0));
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  note(size, __builtin_return_address(0));
  return std::malloc(size == 0 ? 1 : size);
}
// Every form of new draws from malloc, so every delete hands the block to free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace kelapi::test {
namespace {

using HeapUse = LinkedMachineTest;

TEST_F(HeapUse, OnlyWritesAllocateTheirTransientBuffer) {
  library_code = find_library_code();
  ASSERT_LT(library_code.begin, library_code.end);
  std::array<char, 300> buffer{};
  const std::string long_frame = std::string("\x01UT\r") + std::string(251, 'x');
  int event = 0;

  // The count is zeroed before arming, so counts left from the other test do not carry over.
  recorded_count = 0;
  recording = true;
  WriteBuffer(usb, "\x01UT\r", 4);  // 5 bytes
  ReadLength(usb);
  ReadBuffer(usb, buffer.data(), 4);
  FlushReadBuffer(usb);
  IsPenUp(usb);
  DisableTouchReport(usb, 0);
  bound_set_up_event_handle()(reinterpret_cast<void*>(intptr_t{usb}), &event);
  GetReportMode(usb);
  SetReportMode(usb, 1);  // one exchange: 5 bytes
  CurrentCOMPort(rs232);
  GetDriverPort(rs232, buffer.data(), 8);
  ChangeCOMPort(rs232, 1, 0);
  CloseCOMPort(rs232);   // "MI": 5 bytes
  ReopenCOMPort(rs232);  // the report mode again: 5 bytes
  OpenController("USB_DEVICE0");
  CloseController(usb);
  GetDriverInterface(usb);
  GetDownEventStatus();
  WriteBuffer(usb, long_frame.data(), 255);  // 256 bytes
  recording = false;

  const std::vector<size_t> sizes(recorded_sizes.begin(),
                                  recorded_sizes.begin() + std::min(recorded_count.load(), recorded_sizes.size()));
  // Each buffer is the frame length plus one: four-byte frames give 5 and the 255-byte write gives
  // 256. Every other call here must allocate nothing.
  EXPECT_EQ(sizes, (std::vector<size_t>{5, 5, 5, 5, 256}));
}

TEST_F(HeapUse, SettingsExchangesAllocateOnlyTheirWrites) {
  library_code = find_library_code();
  ASSERT_LT(library_code.begin, library_code.end);
  const std::array<int, 2> base{100, 200};
  std::array<char, 60> text{};
  // The lookup happens before recording starts, so loading the library and finding the export
  // cannot add entries.
  const auto set_status = reinterpret_cast<KelapiSetManualRightClickStatus>(reinterpret_cast<void (*)()>(
      GetProcAddress(LoadLibraryA("kelapi"), KELAPI_SET_MANUAL_RIGHT_CLICK_STATUS_EXPORT)));
  ASSERT_NE(set_status, nullptr);

  recorded_count = 0;
  recording = true;
  SetRightClickTime(usb, 400);   // Z, GP02, SP02...., PL, MS
  GetDisplayNumber(usb);         // Z, GP9E
  SetTouchSensitivity(usb, 3);   // Z, GP9C, SP9C...., R
  SetRotation(usb, 1);
  GetRotation(usb);
  SetBasePoint(usb, base.data(), 8);
  CalCurrentPointReady(usb, nullptr);
  Get_Sound_Type();
  set_status(0);
  AskToSetMMFlag();
  QueryMultiMonitorSetOK();
  GetAPIVersion(usb, text.data(), 59);
  recording = false;

  const std::vector<size_t> sizes(recorded_sizes.begin(),
                                  recorded_sizes.begin() + std::min(recorded_count.load(), recorded_sizes.size()));
  // All eleven sizes come from the first three calls, each frame plus one: Z (3 bytes) gives 4,
  // GP02 (6) gives 7, the ten-byte SP frames give 11, PL and MS give 5, and R gives 4. From
  // SetRotation on, nothing allocates.
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 7, 11, 5, 5, 4, 7, 4, 7, 11, 4}));
}

}  // namespace
}  // namespace kelapi::test
