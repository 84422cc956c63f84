/*
 * Frees the packet block with free, matching the malloc/realloc it came from; moves leave the
 * source empty.
 */
#include "packet/packet_buffer.h"

#include <cstdlib>
#include <utility>

namespace shelvex::packet {

PacketBuffer::~PacketBuffer() { std::free(data_); }

PacketBuffer::PacketBuffer(PacketBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PacketBuffer& PacketBuffer::operator=(PacketBuffer&& other) noexcept {
  if (this != &other) {
    // The held block goes first so it does not leak; a self-move skips this.
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace shelvex::packet
