/*
 * Wraps SQLite connections and prepared statements so that every failure becomes an Error carrying
 * the connection's label. A Database opens one file through a "file:" URI, either created for
 * building or as an immutable read-only file. Each Statement borrows a Database and reports its
 * errors through that Database's Fail. A statement is used by binding, calling Step until it
 * returns false, then Reset, which also clears the bindings. Text and Blob return views into
 * SQLite's own buffer, valid only until the next step, reset or finalize.
 */
#include "server/catalogue/internal/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "platform/error.h"

namespace shelvex::host::catalogue::internal {

// The path is made absolute first; for example "/a?b" becomes "file:/a%3Fb", since '?' is byte
// 0x3F, giving the hex digits 3 and F.
std::string FileUri(const std::filesystem::path& path, std::string_view parameters) {
  // Only the characters a URI gives a meaning to are escaped; the rest passes as it is.
  std::string uri = "file:";
  for (char c : std::filesystem::absolute(path).string()) {
    // The cast to unsigned char keeps bytes from 0x80 up out of the control range, so UTF-8 passes
    // unescaped; a tab (0x09) becomes "%09".
    if (c == '%' || c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  // This '?' starts the URI query, which is why a literal '?' in the path had to be escaped above.
  if (!parameters.empty()) uri.append("?").append(parameters);
  return uri;
}

Database::Database(const std::filesystem::path& path, Mode mode, std::string label)
    : label_(std::move(label)) {
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  std::string uri;
  if (mode == Mode::kCreate) {
    // Made here rather than by SQLite, so that it is the server's user's alone from the start: a
    // catalogue holds borrowers' data. An empty file is an empty database to SQLite.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // A failed open is not reported here; with SQLITE_OPEN_CREATE, sqlite3_open_v2 reports any
    // real failure to open the file.
    if (fd >= 0) ::close(fd);
    flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    uri = FileUri(path, {});
  } else {
    flags |= SQLITE_OPEN_READONLY;
    uri = FileUri(path, "immutable=1");
  }
  const int rc = sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can leave a handle even when it fails, so the message is read from it before
    // it is closed; sqlite3_errstr covers the case where no handle was made.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw Error(label_ + ": cannot open: " + message);
  }
  // Turns on extended result codes for every later call on this connection.
  sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() { sqlite3_close_v2(db_); }

// Reads the connection's latest error message, so it must be called before any other call on the
// connection replaces that message.
void Database::Fail(std::string_view what) const {
  throw Error(label_ + ": " + std::string(what) + ": " + sqlite3_errmsg(db_));
}

// sqlite3_exec runs every statement in `sql` and discards any rows; its message is allocated by
// SQLite and is freed only after it has been copied.
void Database::Exec(std::string_view sql) {
  char* message = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string cause = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw Error(label_ + ": " + cause);
  }
}

// The length is passed explicitly, so `sql` need not be null-terminated; an error quotes at most
// its first 60 characters.
Statement::Statement(Database& db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
    db.Fail("cannot prepare \"" + std::string(sql.substr(0, 60)) + "\"");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

Statement& Statement::BindText(int index, std::string_view text) {
  // With SQLITE_TRANSIENT SQLite copies the bytes before returning, so the caller's buffer may be
  // freed at once.
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindTextRef(int index, std::string_view text) {
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

Statement& Statement::BindBlobRef(int index, std::string_view bytes) {
  sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_STATIC);
  return *this;
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

// On error the SQL text is copied before the reset, and the statement is reset so that a caller
// who catches the Error can reuse it; Fail always throws, so the function never reaches its end.
bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const std::string sql = sqlite3_sql(stmt_);
  sqlite3_reset(stmt_);
  db_.Fail("\"" + sql.substr(0, 60) + "\"");
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

// Clearing the bindings sets every parameter back to NULL, so a reused statement never carries a
// value, or a reference to a caller's buffer, from its previous use.
void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool Statement::IsText(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_TEXT;
}

std::int64_t Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::Float(int column) const { return sqlite3_column_double(stmt_, column); }

std::string_view Statement::Text(int column) const {
  // The text is fetched before its length so that the byte count is that of the text form; a NULL
  // column gives an empty view, which only IsNull tells apart from empty text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text == nullptr ? std::string_view{}
                         : std::string_view(
                               text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Statement::Blob(int column) const {
  // A zero-length blob also comes back as a null pointer, so it too gives an empty view.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  return bytes == nullptr
             ? std::string_view{}
             : std::string_view(bytes,
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

}  // namespace shelvex::host::catalogue::internal
