// The usbmon capture file, read back by tshark (skipped where tshark is missing).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/usbstack/usb_descriptors.h"
#include "sim/counter_source.h"
#include "tests/sim/bridge_fixture.h"

namespace tvb::sim::testing {
namespace {

constexpr const char* kTshark = "/usr/bin/tshark";

std::string RunCommand(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class CaptureTest : public BridgeTest {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("tvb_capture_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pcap");
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // A short session: descriptors, configuration, vendor requests, a failing request and
  // isochronous and bulk streaming.
  void RunSession() {
    ASSERT_TRUE(bridge_.StartCapture(path_.string()));
    std::vector<std::uint8_t> bytes;
    host_.GetDescriptor(usbstack::kDescriptorDevice, 0, 0, 18, bytes);
    host_.GetDescriptor(usbstack::kDescriptorConfiguration, 0, 0, 272, bytes);
    Configure();
    std::uint32_t value = 0;
    host_.ReadHost(0x00, value);
    host_.WriteHost(0x74, 0x68);
    std::vector<std::uint8_t> data = {0x01, 0x02};
    host_.Vendor(2, 0xC615, 0x0010, false, data);  // I2C write to 0x63: nobody answers
    std::uint8_t levels[4] = {0x01, 0, 0, 0};
    host_.Vendor(8, 0x0000, 0x0001, false, levels);
    SelectSetting(4, 3);
    bridge_.streams().AttachSource(
        0x82, std::make_unique<CounterSource>(std::vector<std::size_t>{3072, 100, 0}));
    bridge_.streams().AttachSource(0x84,
                                   std::make_unique<CounterSource>(std::vector<std::size_t>{700}));
    auto iso = host_.Isochronous(*host_.Pipe(0x82), 8);
    host_.Send(*iso);
    auto bulk = host_.Bulk(*host_.Pipe(0x84), 1024);
    host_.Send(*bulk);
    bridge_.StopCapture();
  }

  std::filesystem::path path_;
};

TEST_F(CaptureTest, FileStartsWithAUsbmonPcapHeader) {
  RunSession();
  std::ifstream file(path_, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_GE(bytes.size(), 24u + 16 + 64);
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                      bytes[at + 3] << 24);
  };
  EXPECT_EQ(u32(0), 0xA1B2C3D4u);
  EXPECT_EQ(u32(20), UsbmonPcapWriter::kLinkTypeUsbLinuxMmapped);
  // The first record: a control submission with the GET_DESCRIPTOR setup packet.
  EXPECT_EQ(u32(24 + 8), 64u);  // captured: the header only
  const std::size_t header = 24 + 16;
  EXPECT_EQ(bytes[header + 8], 'S');
  EXPECT_EQ(bytes[header + 9], 2);  // control
  EXPECT_EQ(bytes[header + 10], 0x80);
  EXPECT_EQ(bytes[header + 14], 0);  // setup present
  EXPECT_EQ(bytes[header + 40], 0x80);
  EXPECT_EQ(bytes[header + 41], 6);
}

// One record as tshark decodes it.
struct Decoded {
  std::string urb_type;  // 'S' or 'C'
  std::string transfer_type;
  std::string endpoint;
  std::string request;
  std::string value;
  std::string index;
  std::string status;
  std::string data_length;
  std::string malformed;
  std::string severity;
};

std::vector<Decoded> Decode(const std::string& file) {
  const std::string output =
      RunCommand(std::string(kTshark) + " -r " + file +
                 " -T fields -e usb.urb_type -e usb.transfer_type -e usb.endpoint_address"
                 " -e usb.setup.bRequest -e usb.setup.wValue -e usb.setup.wIndex -e usb.urb_status"
                 " -e usb.data_len -e _ws.malformed -e _ws.expert.severity 2>/dev/null");
  std::vector<Decoded> records;
  for (const std::string& line : SplitLines(output)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    fields.resize(10);
    records.push_back(Decoded{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                              fields[6], fields[7], fields[8], fields[9]});
  }
  return records;
}

// tshark prints some numbers in hex ("0x8819") and some in decimal ("2048").
unsigned long Number(const std::string& text) {
  return text.empty() ? 0 : std::stoul(text, nullptr, 0);
}

TEST_F(CaptureTest, TsharkDecodesEveryRequest) {
  if (!std::filesystem::exists(kTshark)) GTEST_SKIP() << "tshark is not installed";
  RunSession();
  const std::vector<Decoded> records = Decode(path_.string());
  // Every request is a submission followed by its completion.
  ASSERT_EQ(records.size(), 2u * 10);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].urb_type, i % 2 == 0 ? "'S'" : "'C'") << "record " << i;
    EXPECT_EQ(records[i].malformed, "") << "record " << i;
    EXPECT_EQ(records[i].severity, "") << "record " << i;
  }
  // The control requests in order: GET_DESCRIPTOR twice, SET_CONFIGURATION, the vendor
  // requests, SET_INTERFACE; vendor requests with their wValue and wIndex.
  struct Expected {
    unsigned long request;
    std::optional<unsigned long> value;
    std::optional<unsigned long> index;
  };
  const Expected expected[] = {
      {6, {}, {}},          {6, {}, {}},
      {9, {}, {}},          {13, 0x000F, 0x0000},  // host register 0x00 read
      {12, 0x000F, 0x0074},                        // host register 0x74 write
      {2, 0xC615, 0x0010},                         // I2C write on port 2
      {8, 0x0000, 0x0001},                         // GPIO write
      {11, {}, {}},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Decoded& submission = records[2 * i];
    EXPECT_EQ(submission.transfer_type, "0x02") << "request " << i;
    EXPECT_EQ(Number(submission.request), expected[i].request) << "request " << i;
    if (expected[i].value) {
      EXPECT_EQ(Number(submission.value), *expected[i].value) << "request " << i;
    }
    if (expected[i].index) {
      EXPECT_EQ(Number(submission.index), *expected[i].index) << "request " << i;
    }
  }
  // Completions: the descriptor and register data, the stall of the unanswered I2C write,
  // the streams' data.
  EXPECT_EQ(records[1].data_length, "18");
  EXPECT_EQ(Number(records[3].data_length), bridge_.descriptors().Configuration(0).size());
  EXPECT_EQ(records[7].data_length, "4");
  EXPECT_EQ(records[11].status, "-32");
  EXPECT_EQ(records[16].transfer_type, "0x00");  // isochronous
  EXPECT_EQ(records[16].endpoint, "0x82");
  EXPECT_EQ(records[19].transfer_type, "0x03");  // bulk
  EXPECT_EQ(records[19].data_length, "700");
}

}  // namespace
}  // namespace tvb::sim::testing
