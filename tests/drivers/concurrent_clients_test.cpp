// Several clients at once, each exchanging frames with its own controller:
// every reply reaches the client whose frame asked for it.
#include <gtest/gtest.h>

#include <thread>

#include "daemon_process.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

// Controller i has model QXRB720 followed by i, so each thread knows the reply its own device owes
// it. Each thread writes only good[i], so the counts need no lock.
TEST(ConcurrentClients, EachGetsItsOwnReplies) {
  constexpr int kClients = 4;
  constexpr int kExchanges = 100;
  nlohmann::json controllers = nlohmann::json::array();
  for (int i = 0; i < kClients; ++i)
    controllers.push_back({{"name", "USB_DEVICE" + std::to_string(i)}, {"model", "QXRB720" + std::to_string(i)}});
  TestRoot root(machine(controllers));
  DaemonProcess daemon(root, "usb");

  std::vector<int> good(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([i, &good] {
      ManagerClient client;
      const auto dev = static_cast<uint8_t>(i);
      const std::string model = "\x01QXRB720" + std::to_string(i) + "\r";
      for (int n = 0; n < kExchanges; ++n) {
        // A UT frame is answered with 0x01, the model and a carriage return.
        if (client.exchange(dev, frame("UT")) == model) ++good[static_cast<size_t>(i)];
        // The literal is split in two because "\x010" would be read as one hex escape, swallowing
        // the '0'.
        if (client.exchange(dev, frame("SP010" + std::to_string(i) + "00")) == "\x01" "0\r") ++good[static_cast<size_t>(i)];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Two matching replies for each of the 100 rounds gives 200 per client.
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(good[static_cast<size_t>(i)], 2 * kExchanges) << "client " << i;
}

}  // namespace
}  // namespace drivers_test
