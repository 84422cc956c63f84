#pragma once

#include <array>

namespace shelvex::engine {

// What the programs keep in the program folder (the engine's HomeDir), by name, and the names the
// upload service goes by: every program takes them from here.

// The options, in their one section.
inline constexpr char kOptionsFileName[] = "db_upl.ini";
inline constexpr char kOptionsSection[] = "Options";
// The manager's password files (password_files.h).
inline constexpr char kProgramPasswordFileName[] = "shelvexexe.p";
inline constexpr char kDataPasswordFileName[] = "lantern.p";
// The field lists that the web site shows and searches (field_list_files.h), in the order they
// are saved: the grid's columns, the selected item's fields on the main page and on the details
// page, and the keyword search fields.
inline constexpr std::array<const char*, 4> kFieldListFileNames = {"columns.txt", "details.txt",
                                                                   "det_pg.txt", "keyflds.txt"};
// The lock file that keeps runs of several processes apart.
inline constexpr char kRunLockFileName[] = "upload.lock";
// Where fetched reservations wait until they are in the reservation file.
inline constexpr char kKeptReservationsFileName[] = "reserve_kept.txt";
// The folder the cataloguing program's tables are in unless the options name another, and the one
// it takes the reservations of the web site from, in the file below.
inline constexpr char kDataFolderName[] = "data";
inline constexpr char kReservationsFileName[] = "new_res.txt";
// The working folder of a run: the exported tables, the archive, the fetched reservations.
inline constexpr char kXmlFolderName[] = "xml";

// The scripts beside the programs that install and remove the upload service.
inline constexpr char kInstallScriptName[] = "_inst.bat";
inline constexpr char kUninstallScriptName[] = "_uninst.bat";
// The upload service: the name the service manager and the journal know it by, its systemd unit,
// and the name users see.
inline constexpr char kServiceName[] = "Bookferry";
inline constexpr char kServiceUnitName[] = "Bookferry.service";
inline constexpr char kServiceDisplayName[] = "LanternMgr";

}  // namespace shelvex::engine
