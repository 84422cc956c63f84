#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/server/host_fixture.h"
#include "tests/support/raw_connection.h"

namespace shelvex::test_support {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMegabyte = 1 << 20;

// The process's peak resident memory so far (VmHWM), in bytes.
std::uint64_t PeakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  ADD_FAILURE() << "no VmHWM for process " << pid;
  return 0;
}

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The pieces of a ZIP archive holding one stored (uncompressed) entry `name` of `size` bytes that
// repeat `block`, written out field by field: the local header before the data, the central
// directory and end record after it.
struct StoredZip {
  std::string head;
  std::string tail;
};

StoredZip MakeStoredZip(const std::string& name, const std::string& block, std::uint64_t size) {
  uLong crc = crc32(0, nullptr, 0);
  for (std::uint64_t done = 0; done < size; done += block.size()) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()),
                static_cast<uInt>(std::min<std::uint64_t>(block.size(), size - done)));
  }
  auto common = [&](std::string& out) {
    PutLittleEndian(out, 20, 2);    // version needed
    PutLittleEndian(out, 0, 2);     // flags
    PutLittleEndian(out, 0, 2);     // method: stored
    PutLittleEndian(out, 0, 2);     // time
    PutLittleEndian(out, 0x21, 2);  // date: 1 January 1980
    PutLittleEndian(out, crc, 4);
    PutLittleEndian(out, size, 4);  // compressed size
    PutLittleEndian(out, size, 4);  // size
    PutLittleEndian(out, name.size(), 2);
    PutLittleEndian(out, 0, 2);  // extra field
  };
  StoredZip zip;
  PutLittleEndian(zip.head, 0x04034b50, 4);
  common(zip.head);
  zip.head += name;
  std::string central;
  PutLittleEndian(central, 0x02014b50, 4);
  PutLittleEndian(central, 20, 2);  // made by
  common(central);
  PutLittleEndian(central, 0, 2);  // comment
  PutLittleEndian(central, 0, 2);  // disk
  PutLittleEndian(central, 0, 2);  // internal attributes
  PutLittleEndian(central, 0, 4);  // external attributes
  PutLittleEndian(central, 0, 4);  // offset of the local header
  central += name;
  zip.tail = central;
  PutLittleEndian(zip.tail, 0x06054b50, 4);
  PutLittleEndian(zip.tail, 0, 2);  // this disk
  PutLittleEndian(zip.tail, 0, 2);  // disk of the central directory
  PutLittleEndian(zip.tail, 1, 2);  // entries on this disk
  PutLittleEndian(zip.tail, 1, 2);  // entries
  PutLittleEndian(zip.tail, central.size(), 4);
  PutLittleEndian(zip.tail, zip.head.size() + size, 4);
  PutLittleEndian(zip.tail, 0, 2);  // comment
  return zip;
}

class LargeUploadTest : public HostFixture {};

// The body goes to disk as it arrives and is unpacked from there: a 400 MB upload leaves the
// server's memory where it was.
TEST_F(LargeUploadTest, TheServersMemoryDoesNotGrowWithTheUpload) {
  Host({"add-account", "--root", Root(), "--user", "open"});
  HostProcess host({"--root", Root()});
  // One small upload first, so that the figure before includes everything a request sets up.
  ASSERT_EQ(Post(host, "/dar2ar.dll/?user=open", MakeZip({{"small.xml", "x"}})).body, "ok");
  std::uint64_t before = PeakMemory(host.pid());

  constexpr std::uint64_t kSize = 400 * kMegabyte;
  std::string block(64 * 1024, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 31) % 251);
  // Not a data packet: the server would build a catalogue from one, which is not what this
  // measures.
  StoredZip zip = MakeStoredZip("scans.bin", block, kSize);
  std::string part_head =
      "--B\r\nContent-Disposition: form-data; name=\"myfile\"; filename=\"xml.zip\"\r\n"
      "Content-Type: application/x-zip-compressed\r\n\r\n";
  std::string part_tail = "\r\n--B--\r\n";
  std::uint64_t length =
      part_head.size() + zip.head.size() + kSize + zip.tail.size() + part_tail.size();

  RawConnection upload(host.port());
  ASSERT_TRUE(
      upload.Send("POST /dar2ar.dll/?user=open HTTP/1.1\r\nHost: x\r\n"
                  "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                  std::to_string(length) + "\r\n\r\n" + part_head + zip.head));
  for (std::uint64_t sent = 0; sent < kSize; sent += block.size()) ASSERT_TRUE(upload.Send(block));
  ASSERT_TRUE(upload.Send(zip.tail + part_tail));
  std::string answer = upload.ReadUntilClosed(std::chrono::seconds(60));

  EXPECT_EQ(AnswerBody(answer), "ok") << answer;
  std::uint64_t after = PeakMemory(host.pid());
  RecordProperty("peak_memory_before_kb", std::to_string(before / 1024));
  RecordProperty("peak_memory_after_kb", std::to_string(after / 1024));
  EXPECT_LT(after, before + 16 * kMegabyte)
      << "peak memory " << before / kMegabyte << " MB before, " << after / kMegabyte << " MB after";
  fs::path stored = FilesOf("open") / "scans.bin";
  ASSERT_EQ(fs::file_size(stored), kSize);
  std::ifstream file(stored, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(kSize - block.size()));
  std::string last(block.size(), '\0');
  file.read(last.data(), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last, block);
}

}  // namespace
}  // namespace shelvex::test_support
