#pragma once

#include <filesystem>

#include "server/catalogue/catalogue_store.h"

namespace shelvex::host::catalogue::internal {

// Writes a complete catalogue (catalogue.db and words.db, see schema.h) into the new, empty folder
// `generation` from the files of a full upload in `files_folder`. library.xml must be there;
// loan.xml, reserve.xml, borrowers.xml, fines.xml and cat.txt are taken when present. Throws Error
// naming the file at fault; the caller removes the unfinished folder.
IngestReport BuildCatalogue(const std::filesystem::path& files_folder,
                            const std::filesystem::path& generation, const IngestOptions& options);

}  // namespace shelvex::host::catalogue::internal
