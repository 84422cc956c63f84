#pragma once

#include <memory>

#include "server/catalogue/patron_records.h"

namespace shelvex::host::catalogue::internal {

class Database;

// The patron records of an opened catalogue.db (see schema.h), read through `db`, which must
// outlive them. A catalogue built before the role tables were linked to items and borrowers has
// none: every table counts as missing.
std::unique_ptr<PatronRecords> OpenPatronRecords(Database& db);

}  // namespace shelvex::host::catalogue::internal
