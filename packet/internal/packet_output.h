#pragma once

#include "packet/data_packet_writer.h"
#include "packet/internal/growing_buffer.h"
#include "packet/internal/xml_escape.h"

namespace shelvex::packet {

// What a DataPacketWriter writes into: the one buffer of the packet's bytes, and the escaper of its
// texts for the writer's code page.
struct DataPacketWriter::Output {
  explicit Output(const platform::CodePage& ansi) : escaper(ansi) {}

  internal::GrowingBuffer buffer;
  internal::XmlEscaper escaper;
};

}  // namespace shelvex::packet
