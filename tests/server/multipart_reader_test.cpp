/*
 * Checks MultipartReader and BoundaryOf. MultipartReader takes a multipart body in pieces of any
 * size and passes the bytes of the part named myfile to a callback. BoundaryOf takes the boundary
 * out of a Content-Type value. Each hand-written body in kCases is fed in every piece size, from
 * one byte up to the whole body, so every split point of every delimiter and header line gets
 * tried. The data, flags and filename that come out are then compared with what the case expects.
 */
#include "server/endpoint/multipart_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace shelvex::host {
namespace {

using namespace std::string_literals;

// What one read of a body ended with: the bytes the callback got, and the reader's state after the
// last piece.
struct Received {
  std::string data;
  bool complete = false;
  bool found = false;
  std::string filename;
  std::string content_type;
  bool failed = false;
};

// Feeds `body` in slices of `piece` bytes, and substr clips the last slice: a 10-byte body read in
// pieces of 4 goes in as 4, 4 and 2.
Received Read(std::string_view body, std::size_t piece) {
  Received received;
  MultipartReader reader("XyZ", "myfile",
                         [&](std::string_view bytes) { received.data.append(bytes); });
  for (std::size_t at = 0; at < body.size(); at += piece) reader.Feed(body.substr(at, piece));
  received.complete = reader.complete();
  received.found = reader.found_part();
  received.filename = reader.filename();
  received.content_type = reader.content_type();
  // Only whether error() holds something is kept; its text is not compared.
  received.failed = reader.error().has_value();
  return received;
}

struct Case {
  const char* name;
  std::string body;
  std::optional<std::string> data;  // checked when set
  bool complete;
  bool found;
  const char* filename;
  bool failed = false;  // unreadable, rather than only cut short
};

// Bodies written out by hand, the boundary "XyZ". Each is read in pieces of every size from one
// byte up, so that a delimiter split anywhere is found.
const Case kCases[] = {
    {"TheClientsBody",
     "--XyZ\r\nContent-Disposition: form-data; name=\"myfile\"; "
     "filename=\"C:\\Program Files\\a;b\\xml.zip\"\r\nContent-Type: "
     "application/x-zip-compressed\r\n\r\nPK\x03\x04\r\n\0data\r\n--XyZ--\r\n"s,
     "PK\x03\x04\r\n\0data"s, true, true, "C:\\Program Files\\a;b\\xml.zip"},
    {"DataThatAlmostHoldsTheDelimiter",
     "--XyZ\r\nContent-Disposition: form-data; name=myfile\r\n\r\n"
     "\r\n--Xy\r\n--XyA\r\r\n-\r\n--\r\n--XyZ--",
     "\r\n--Xy\r\n--XyA\r\r\n-\r\n--", true, true, ""},
    {"PreambleOtherPartsAndEpilogue",
     "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nnot this"
     "\r\n--XyZ \t\r\ncontent-disposition: FORM-DATA; NAME=\"myfile\"\r\n\r\nwanted"
     "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"myfile\"\r\n\r\nsecond copy"
     "\r\n--XyZ--\r\nepilogue\r\n--XyZ\r\n",
     "wanted", true, true, ""},
    {"AnEmptyPart",
     "--XyZ\r\nContent-Disposition: form-data; name=\"myfile\"; filename=\"\"\r\n\r\n\r\n--XyZ--",
     "", true, true, ""},
    {"NoPartOfThatName",
     "--XyZ\r\nContent-Disposition: form-data; name=\"myfile2\"\r\n\r\nx\r\n--XyZ--\r\n", "", true,
     false, ""},
    {"CutShort", "--XyZ\r\nContent-Disposition: form-data; name=\"myfile\"\r\n\r\npartial data",
     std::nullopt, false, true, ""},
    {"TextAfterADelimiter",
     "--XyZ junk\r\nContent-Disposition: form-data; name=\"myfile\"\r\n\r\nx\r\n--XyZ--",
     std::nullopt, false, false, "", true},
    {"EndlessPartHeaders",
     "--XyZ\r\nContent-Disposition: form-data; name=\"myfile\"\r\nX-Pad: " +
         std::string(9000, 'p') + "\r\n\r\nx\r\n--XyZ--",
     std::nullopt, false, true, "", true},
};

// For every case and every piece size, the same data, flags and filename must come out, so a
// result that depends on where a piece breaks shows up here.
TEST(MultipartReader, ReadsThePartWhereverThePiecesBreak) {
  for (const Case& c : kCases) {
    for (std::size_t piece = 1; piece <= c.body.size(); ++piece) {
      Received got = Read(c.body, piece);
      // The trace names the case and the piece size, so a failure tells which split broke.
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      ASSERT_EQ(got.complete, c.complete);
      ASSERT_EQ(got.found, c.found);
      ASSERT_EQ(got.failed, c.failed);
      // The cut-short and unreadable cases leave data unset, so only their flags and filename are
      // checked.
      if (c.data) {
        ASSERT_EQ(got.data, *c.data);
      }
      ASSERT_EQ(got.filename, c.filename);
      // Only the first case's part carries a Content-Type header, so only that case is checked for
      // one.
      if (std::string(c.name) == "TheClientsBody") {
        ASSERT_EQ(got.content_type, "application/x-zip-compressed");
      }
    }
  }
}

// By the cases, a boundary comes out only for multipart/form-data. The type may be in any letter
// case, and other parameters may come before the boundary. Quotes are taken off a quoted boundary.
// Another multipart kind, a missing boundary or an empty one gives nullopt.
TEST(MultipartReader, FindsTheBoundaryInTheContentType) {
  struct BoundaryCase {
    const char* content_type;
    std::optional<std::string> boundary;
  } cases[] = {
      {"multipart/form-data; boundary=--------031424140509123", "--------031424140509123"},
      {"Multipart/Form-Data;boundary=\"a b;c\"", "a b;c"},
      {"multipart/form-data; charset=utf-8; boundary=abc", "abc"},
      {"multipart/mixed; boundary=abc", std::nullopt},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"", std::nullopt},
  };
  for (const BoundaryCase& c : cases)
    EXPECT_EQ(BoundaryOf(c.content_type), c.boundary) << c.content_type;
}

}  // namespace
}  // namespace shelvex::host
