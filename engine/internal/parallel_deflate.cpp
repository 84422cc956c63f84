#include "engine/internal/parallel_deflate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/internal/stop_request.h"
#include "platform/error.h"
#include "platform/file_descriptor.h"

namespace shelvex::engine::internal {

namespace {

constexpr int kLevel = 6;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
// Large enough that the joins cost nothing measurable, small enough to keep two processors busy
// on the last file.
constexpr std::size_t kBlockBytes = 4u << 20;
constexpr std::size_t kDictionaryBytes = 32u << 10;

// A file open for reading, with its length and time stamp as they were when it was opened.
class InputFile final {
 public:
  explicit InputFile(std::filesystem::path path)
      : path_(std::move(path)), fd_(platform::FileDescriptor::Open(path_, O_RDONLY)) {
    if (!fd_.is_open()) throw OsError(path_.string(), "cannot be read", errno);
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) throw OsError(path_.string(), "cannot be read", errno);
    size_ = static_cast<std::size_t>(status.st_size);
    mtime_ = status.st_mtime;
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }

  std::size_t size() const { return size_; }
  std::int64_t mtime() const { return mtime_; }

  // Fills `length` bytes at `offset` into `buffer`; the whole range must be there.
  void ReadAt(std::size_t offset, std::size_t length, unsigned char* buffer) const {
    if (fd_.ReadAt(offset, reinterpret_cast<char*>(buffer), length, path_.string(),
                   "cannot be read") != length) {
      throw IoError(path_.string() + ": became shorter while it was being packed");
    }
  }

 private:
  std::filesystem::path path_;
  platform::FileDescriptor fd_;
  std::size_t size_ = 0;
  std::int64_t mtime_ = 0;
};

struct Block {
  const InputFile* file = nullptr;
  std::size_t offset = 0;
  std::size_t length = 0;
  bool last = false;
  std::string deflated;
  std::uint32_t crc = 0;
};

class Deflater final {
 public:
  Deflater() {
    if (deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      throw Error("deflate: cannot start zlib");
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Reads the block, with the bytes before it that prime the window, into the worker's buffer and
  // deflates it.
  void Compress(Block& block) {
    deflateReset(&stream_);
    const std::size_t dictionary = std::min(block.offset, kDictionaryBytes);
    input_.resize(dictionary + block.length);
    block.file->ReadAt(block.offset - dictionary, input_.size(), input_.data());
    const unsigned char* start = input_.data() + dictionary;
    if (dictionary > 0) {
      // The block starts where the one before ends: the bytes before it are the dictionary that
      // a single stream would have had in its window.
      deflateSetDictionary(&stream_, input_.data(), static_cast<uInt>(dictionary));
    }
    block.deflated.resize(deflateBound(&stream_, block.length) + 16);
    stream_.next_in = const_cast<unsigned char*>(start);
    stream_.avail_in = static_cast<uInt>(block.length);
    stream_.next_out = reinterpret_cast<unsigned char*>(block.deflated.data());
    stream_.avail_out = static_cast<uInt>(block.deflated.size());
    // Every block but the last ends on a byte boundary without the final-block bit, so the next
    // block's data can follow it directly.
    const int result = deflate(&stream_, block.last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((block.last && result != Z_STREAM_END) || (!block.last && result != Z_OK) ||
        stream_.avail_in != 0) {
      throw Error("deflate: zlib failed");
    }
    block.deflated.resize(block.deflated.size() - stream_.avail_out);
    block.crc = static_cast<std::uint32_t>(crc32(0, start, static_cast<uInt>(block.length)));
  }

 private:
  z_stream stream_{};
  std::vector<unsigned char> input_;
};

unsigned ThreadCount(unsigned wanted, std::size_t blocks) {
  if (wanted == 0) wanted = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  return static_cast<unsigned>(std::min<std::size_t>(wanted, std::max<std::size_t>(blocks, 1)));
}

}  // namespace

std::vector<DeflatedFile> DeflateFiles(const std::vector<std::filesystem::path>& files,
                                       unsigned threads, const std::atomic<bool>* stop,
                                       const DeflateProgress& progress) {
  std::vector<std::unique_ptr<InputFile>> inputs;
  std::vector<Block> blocks;
  for (const std::filesystem::path& path : files) {
    inputs.push_back(std::make_unique<InputFile>(path));
    const InputFile& file = *inputs.back();
    std::size_t offset = 0;
    do {
      Block block;
      block.file = &file;
      block.offset = offset;
      block.length = std::min(kBlockBytes, file.size() - offset);
      offset += block.length;
      block.last = offset == file.size();
      blocks.push_back(std::move(block));
    } while (offset < file.size());
  }

  // The biggest share of the work is the last file's blocks; the workers take blocks in order, so
  // they all stay busy until the end.
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  std::uint64_t total = 0;
  for (const auto& input : inputs) total += input->size();
  std::atomic<std::uint64_t> done{0};
  const std::thread::id caller = std::this_thread::get_id();
  if (progress) progress(0, total);
  auto work = [&] {
    try {
      Deflater deflater;
      for (std::size_t i; (i = next.fetch_add(1)) < blocks.size();) {
        if (stop != nullptr) ThrowIfStopped(*stop);
        deflater.Compress(blocks[i]);
        const std::uint64_t now_done = done += blocks[i].length;
        // Reports go out on the caller's thread only, as the engine promises its hosts.
        if (progress && std::this_thread::get_id() == caller) progress(now_done, total);
      }
    } catch (...) {
      const std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      next = blocks.size();
    }
  };
  std::vector<std::thread> workers;
  const unsigned count = ThreadCount(threads, blocks.size());
  for (unsigned i = 1; i < count; ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  if (progress) progress(total, total);

  std::vector<DeflatedFile> results(files.size());
  std::size_t block = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    DeflatedFile& result = results[i];
    result.size = inputs[i]->size();
    result.mtime = inputs[i]->mtime();
    result.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::size_t total = 0;
    for (std::size_t j = block; j < blocks.size() && blocks[j].file == inputs[i].get(); ++j) {
      total += blocks[j].deflated.size();
    }
    result.data.reserve(total);
    for (; block < blocks.size() && blocks[block].file == inputs[i].get(); ++block) {
      result.data += blocks[block].deflated;
      result.crc = static_cast<std::uint32_t>(
          crc32_combine(result.crc, blocks[block].crc, static_cast<z_off_t>(blocks[block].length)));
      std::string().swap(blocks[block].deflated);
    }
  }
  return results;
}

}  // namespace shelvex::engine::internal
