/*
 * Tests the global atom table: string atoms numbered from 0xC000, shared between spellings that
 * differ only in case and reference counted; integer atoms given as "#n" or as a small pointer
 * value; refused names; and one table seen by every process, including several children adding the
 * same name at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using AtomsTest = PlatformTest;

TEST_F(AtomsTest, StringAtomsAreReferenceCountedAndIgnoreCase) {
  const ATOM atom = GlobalAddAtomA("VELQORapp0");
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(GlobalAddAtomA("velqorAPP0"), atom);  // count 2
  EXPECT_EQ(GlobalFindAtomA("VELQORAPP0"), atom);
  EXPECT_NE(GlobalAddAtomA("Other"), atom);

  // Success returns 0 at each decrement; once the atom is gone, a further delete returns the atom
  // itself and sets ERROR_INVALID_HANDLE.
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomA("VELQORapp0"), atom);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomA("VELQORapp0"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GlobalDeleteAtom(atom), atom);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The freed number is taken again.
  EXPECT_EQ(GlobalAddAtomA("Third"), atom);
}

TEST_F(AtomsTest, IntegerAtomsAndBadNames) {
  EXPECT_EQ(GlobalAddAtomA("#123"), 123);
  EXPECT_EQ(GlobalFindAtomA("#123"), 123);
  // The pointer value 77 is read as an integer atom and comes back unchanged.
  EXPECT_EQ(GlobalAddAtomA(reinterpret_cast<LPCSTR>(uintptr_t{77})), 77);
  EXPECT_EQ(GlobalDeleteAtom(123), 0);

  const std::string too_long(256, 'a');
  // "#0" and "#49152" (0xC000, where string atoms begin) are outside the integer range; 256
  // characters is too long, while 255 is accepted below.
  for (const char* bad : {"", too_long.c_str(), "#0", "#49152"}) {
    SCOPED_TRACE(std::string(bad).substr(0, 8));
    EXPECT_EQ(GlobalAddAtomA(bad), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_NE(GlobalAddAtomA(std::string(255, 'a').c_str()), 0);
  EXPECT_NE(GlobalAddAtomA("#12a"), 0);  // not a number: an ordinary name
}

TEST_F(AtomsTest, OneTableForAllProcesses) {
  const ATOM guard = GlobalAddAtomA("VELQORapp0");
  ASSERT_NE(guard, 0);
  EXPECT_EQ(run_in_child([guard] {
              if (GlobalFindAtomA("velqorapp0") != guard) return 1;
              return GlobalAddAtomA("FromChild") != 0 ? 0 : 2;
            }),
            0);
  const ATOM from_child = GlobalFindAtomA("FromChild");
  EXPECT_NE(from_child, 0);
  EXPECT_NE(from_child, guard);

  // Processes adding one name at once all get one atom, counted once each.
  constexpr int kChildren = 5;
  StartGate gate;
  std::vector<int> children;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(start_child([&gate] {
      gate.wait_in_child();
      const ATOM atom = GlobalAddAtomA("Contested");
      // A child's exit status cannot carry a full atom, so it returns the offset from 0xC000, and
      // 255 marks a failed add.
      return atom >= 0xC000 ? atom - 0xC000 : 255;
    }));
  }
  gate.open();
  std::vector<int> results;
  for (int pid : children) results.push_back(wait_child(pid));
  const ATOM contested = GlobalFindAtomA("Contested");
  ASSERT_NE(contested, 0);
  for (int result : results) EXPECT_EQ(result, contested - 0xC000);
  // Five children each added the name once, so exactly five deletes are needed before it is gone.
  for (int i = 0; i < kChildren; ++i) {
    EXPECT_EQ(GlobalFindAtomA("Contested"), contested);
    EXPECT_EQ(GlobalDeleteAtom(contested), 0);
  }
  EXPECT_EQ(GlobalFindAtomA("Contested"), 0);
}

}  // namespace
}  // namespace kelc::test
