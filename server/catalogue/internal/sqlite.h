#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace shelvex::host::catalogue::internal {

// One SQLite connection. Failures throw Error "<label>: <what>: <SQLite's message>".
class Database final {
 public:
  enum class Mode { kCreate, kReadOnlyImmutable };
  // kCreate opens (creating) a file to build; kReadOnlyImmutable opens a finished catalogue file
  // that is never written again, so SQLite takes no locks and looks for no journal.
  Database(const std::filesystem::path& path, Mode mode, std::string label);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  const std::string& label() const { return label_; }

  void Exec(std::string_view sql);
  [[noreturn]] void Fail(std::string_view what) const;

 private:
  sqlite3* db_ = nullptr;
  std::string label_;
};

// A prepared statement, reset for reuse by Reset() or by the next Bind after a finished Step.
class Statement final {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Bind by 1-based index.
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, double value);
  Statement& BindText(int index, std::string_view text);
  Statement& BindBlob(int index, std::string_view bytes);
  Statement& BindNull(int index);
  // Without a copy: `text` must stay valid until the statement is stepped and reset.
  Statement& BindTextRef(int index, std::string_view text);
  Statement& BindBlobRef(int index, std::string_view bytes);

  // True while a row is available; false when done.
  bool Step();
  // Step() for a statement that returns no rows, then Reset().
  void Run();
  void Reset();

  bool IsNull(int column) const;
  bool IsText(int column) const;
  std::int64_t Integer(int column) const;
  double Float(int column) const;
  std::string_view Text(int column) const;
  std::string_view Blob(int column) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A URI "file:" address for `path`, with the query `parameters` ("immutable=1").
std::string FileUri(const std::filesystem::path& path, std::string_view parameters);

}  // namespace shelvex::host::catalogue::internal
