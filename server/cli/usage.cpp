/*
 * Supplies the program's help text, which one function returns whole as a single constant string.
 * The text covers each command and its options, the public web library and its patron features,
 * and the switches that make the server misbehave for tests. It also covers which addresses may
 * use an account, the requests the endpoint answers and their reply formats, the layout of an
 * account's folder and the exit status. Nothing here parses or checks options: every value,
 * default and limit in the text is plain prose.
 */
#include "server/cli/commands.h"

namespace shelvex::host {

// Returns a pointer to a string literal, which has static storage duration. The text lives for the
// whole program, is never copied or freed here and must not be written through, and each call
// returns the same text. It starts directly with the program name, with no leading blank line. It
// ends with one newline after the exit-status section, so printing it as it is leaves output on a
// fresh line.
const char* UsageText() {
  // A raw string literal: quotes, backslashes, tildes and line breaks reach the output exactly as
  // typed. So do the leading blanks that line up the option descriptions, so an edit must keep
  // those columns by hand. The literal ends at the first right parenthesis followed by a double
  // quote, so added text holding that pair needs a delimiter, as in R"x( ... )x". The defaults and
  // limits written here, such as the ports, 512 megabytes or 20 items a page, are fixed words that
  // follow no constant, so a changed default needs the matching edit here.
  return R"(shelvexhost: the hosting web server for Lantern Manager.

It keeps library accounts in a folder and answers Lantern Manager's requests under /dar2ar.dll (the
endpoint): archive uploads, start, stop, status, password changes and reservation downloads. A second
listener serves each library's public web library: its catalogue, searchable and browsable, as the
librarian set it up in the manager (http://ADDRESS:733/?user=NAME).

USAGE
  shelvexhost [serve] --root DIR [options]         run the server
  shelvexhost add-account --root DIR --user NAME [--password PW] [--offline] [--message TEXT]
                          [--allow-from CIDR,...]
  shelvexhost set-account --root DIR --user NAME [--password PW | --no-password]
                          [--online | --offline] [--message TEXT]
                          [--allow-from CIDR,... | --no-allow-from]
                          [--code-page NAME] [--isbn-field COLUMN] [--column ROLE=COLUMN ...]
  shelvexhost add-reservation --root DIR --user NAME (--line TEXT ... | --lines-from FILE ...)
  shelvexhost show-account --root DIR --user NAME
  shelvexhost add-demo --root DIR [--books N] [--replace]
  shelvexhost --help

SERVE OPTIONS
  --root DIR           the account folder (created when missing)
  --listen ADDR        the endpoint's address (default 127.0.0.1: only programs on this computer reach it;
                       0.0.0.0 or :: for every interface, when the libraries' computers are elsewhere)
  --port N             the endpoint's port (default 731, or SHELVEX_SERVER_PORT when set; 0 picks a free one)
  --site-listen ADDR   the public site's address (default 0.0.0.0)
  --site-port N        the public site's port (default 733; 0 picks a free one)
                       Ports below 1024 need root or CAP_NET_BIND_SERVICE. A port that another program
                       (or another shelvexhost) listens on is refused: the server does not start.
  --log FILE           append one line per request to FILE (default: standard error); the values of the
                       password parameters p0 and p1 are shown as ***
  --keep-requests DIR  keep each upload taken from an allowed sender as DIR/NNNN-USER.zip
                       (NNNN-USER-opt.zip for options only)
  --max-upload-mb N    largest archive taken, and the most its files may hold once extracted (default 512)
  --header-timeout S   the head of a request must arrive within S seconds (default 10); also how long
                       an idle connection to the site stays open
  --min-rate KB        a request body must arrive at this many KB a second on average, after a grace of
                       the header timeout (default 4; 0: no minimum); a body that pauses for 60 seconds
                       ends its connection anyway
  --cover-dir DIR      cover images for every library, named by ISBN: 9780140449136.jpg (also .jpeg, .png,
                       .gif, .webp, .svg); a library's own folder DIR/accounts/NAME/covers/ is looked in first
  --cover-url URL      where other covers are, an http: or https: address holding {isbn}, for example
                       'https://covers.example.org/{isbn}.jpg'; pages then may show images from that site
  --site-https         the site is reached through HTTPS (a reverse proxy in front of it): patrons'
                       cookies are marked Secure
  --trusted-proxy CIDR,...  the reverse proxies in front of the site: from them X-Forwarded-For names
                       the patron's address (for the sign-in limits) and X-Forwarded-Proto https marks
                       cookies Secure
  --patron-idle-minutes N   a patron's session left alone N minutes ends (default 20)
  When ready it prints "listening on ADDR:PORT" (the endpoint) and "site listening on ADDR:PORT" on
  standard output. SIGTERM or SIGINT stops it. Uploads are written to the account's folder as they
  arrive, so the server's memory does not grow with their size; slow clients hold only their own
  connection.

THE WEB LIBRARY (the site's port)
  GET /?user=NAME            the library's catalogue: keyword search (all the words, best matches first),
                             categories, the grid of items as the manager's field lists and display options
                             say, the chosen item (&item=KEY), pages of 20 items (&page=N, up to 500)
  GET /details?user=NAME&item=KEY   an item's details page
  After a full upload the server builds the library's catalogue (an SQLite database with a keyword index)
  from the uploaded files on a thread of its own; the site shows the previous catalogue until the new one
  is complete. An options-only upload changes the display settings and field lists (and rebuilds the
  keyword index when the keyword fields changed). A catalogue that cannot be built stays as it was; the
  log says why. Text of the uploaded tables is read in the account's code page (set-account --code-page,
  default windows-1252). A library that is off line (cmd=stop) answers every page with a "not on line"
  page (HTTP 503), an unknown library gets a 404 page. Each page of an on-line library counts a hit; page
  hits are saved to the account every 2 seconds and the status reply counts those not saved yet.
  Covers: the ISBN of an item is taken from the column that set-account --isbn-field names, else from
  the column named ISBN (any case); blanks and hyphens are dropped. An item without an ISBN or an image
  gets a neutral placeholder. The display options "Display Book Covers in the Grid", "Display Selected
  Item Book Cover" and "Display Large Book Cover" switch the covers of the grid, the chosen item and the
  details page. The uploaded files themselves are never served.

PATRONS (the site's port; offered as the library's display options say)
  With "Allow Patron Information" (allowpatroninfo=Y) patrons sign in (/sign-in) with their card number
  and a second value, the borrowers column that set-account --column check=COLUMN names (no sign-in
  without it), compared ignoring case and blanks, and see their loans with due dates (/loans, overdue
  ones marked) and their fines with the total. With "Accept Reservations" (acceptreservations=Y) a
  signed-in patron reserves an item (at most once; 20 waiting a card, 10,000 in the list) and withdraws
  a reservation the library has not fetched (/reservations): each adds or removes the line
  "ITEM;CARD;M/D/YYYY" in the waiting list that cmd=reservations hands out. Each item shows "Available",
  "On loan" (with its due date) or "Reserved". With an option N its pages and buttons are gone and their
  addresses answer 404. Five wrong sign-ins with one card, or twenty from one address, refuse further
  attempts for 15 minutes, with the same message as a wrong value. Sessions are random tokens in a cookie
  (HttpOnly, SameSite=Strict), kept in memory; every form carries a token of its session. Card numbers
  and second values travel only in form bodies, never in addresses or the log.
  The roles of the tables' columns are found by a rule on their names (ignoring case), and set-account
  --column ROLE=COLUMN names another column (ROLE= goes back to the rule; a rebuild follows):
    item          the library table's primary key column, else its first column
    card          the borrowers table's primary key column, else its first column
    check         the second value of a sign-in: only what the account names
    loan.item, reserve.item   the column named as the item column, else the first whose name holds
                  BOOK, ITEM or COPY, else the first column
    loan.card, reserve.card, fines.card   the column named as the card column, else the first whose
                  name holds MEMBER, BORROWER, PATRON, CARD, READER or USER, else the first other column
    loan.due      the first date column whose name holds DUE or RETURN, else the last date column
    fines.amount  the first number column whose name holds AMOUNT, FINE, FEE, SUM, TOTAL, CHARGE or
                  OWED, else the first decimal column

MISBEHAVIOUR FOR TESTS
  --reply TEXT         answer TEXT (byte for byte) instead of "ok" to upload, start, stop and pwd requests;
                       those requests then change nothing
  --status-code N      answer every request with HTTP status N (200-599) and change nothing
  --not-archive        answer the reservations request with an HTML error page instead of a ZIP archive
  --hang SECONDS       hold every request back this long before it is answered (with --status-code too);
                       SIGTERM still stops the server at once

WHO MAY USE AN ACCOUNT
  An account may name the networks its library's computers use (--allow-from 192.168.1.0/24,2001:db8::/48;
  an address alone is a network of one). Uploads, start, stop, pwd and reservations from elsewhere are
  refused with an error text and change nothing; status is answered to anyone. An account that names
  no networks takes these commands from any address that reaches the endpoint, but uploads only when
  it has a data password: an account without one takes uploads from the networks it names, or from
  loopback alone. Loopback (127.0.0.1 and ::1: this computer) is always allowed.

REQUESTS (the user name U and the other values arrive percent-encoded where needed)
  POST /dar2ar.dll/?user=U[&opt=Y]   multipart/form-data, the ZIP archive in the part "myfile".
      The archive must be encrypted with the account's data password, or not at all when the account has none.
      Entries are stored under their bare names (folders in the archive are dropped); an entry with an absolute
      name or ".." refuses the upload. A full upload replaces all the account's files; with opt=Y only the
      *.ini, *.txt and *.lab files are replaced and the XML data files are kept. Answer "ok", or a text
      beginning "ERROR: " (HTTP 200) that says why nothing changed.
  GET /dar2ar.dll/cmd?user=U&cmd=start | cmd=stop      puts the site on or off line; "ok"
  GET /dar2ar.dll/cmd?user=U&cmd=status
      "U~Yes;HITS;DATA_FILES;SETTINGS_FILES;LAST_UPLOAD;LAST_OPTIONS_UPLOAD;MESSAGE": Yes or No for on line,
      the requests of this month, how many XML files and settings files the account holds, the times of the
      last full and options-only uploads ("3/14/2024 2:05:09 PM", or "Never"), and the account's message.
  GET /dar2ar.dll/cmd?user=U&cmd=pwd&p0=OLD&p1=NEW
      sets the data password to NEW (empty: no password) when OLD is the current one; "ok", else an error text.
  GET /dar2ar.dll/cmd?user=U&cmd=reservations
      a ZIP archive holding reserve.txt: the waiting reservations, one per line, CR LF, encrypted with the data
      password when the account has one. They are then marked delivered, so the next request gets an empty
      reserve.txt until new ones are added.
  Every request naming an account counts one hit, unless it is refused for coming from outside the
  account's networks, and so does every page of its web library; hits start again from 0 each month.

ACCOUNTS
  DIR/accounts/NAME/account.ini (the account), files/ (the uploaded files), reservations.txt (waiting),
  delivered.txt (handed out), incoming-XXXXXX/ (an upload while it arrives and is unpacked), catalogue/
  (the catalogue the site shows) with catalogue.stamp (the upload it was built from), snapshot-XXXXXX/
  (the files a catalogue is being built from), covers/ (the library's own cover images). Every file
  is replaced through a temporary file and a rename; administration commands may run while the server runs. User names are printable ASCII without "~" and ";".
  Passwords, messages and --line texts given as UTF-8 are stored in the manager's code page (windows-1252, or
  SHELVEX_ANSI_CODEPAGE); text that is not UTF-8 is stored byte for byte. --lines-from files are taken byte for
  byte. New accounts are on line unless --offline is given.
  --code-page NAME names the code page of the library's uploaded text (an ICU converter name such as
  windows-1250); changing it builds the catalogue again at once. --isbn-field COLUMN names the column
  holding the ISBNs of the cover images ("" goes back to a column named ISBN).
  add-demo makes the demonstration library, the account Oakhill (the manager's "Web Library Demo"): a
  catalogue of 3,000 made-up books (--books N) in twelve categories with field lists and cover images,
  written as a full upload leaves them and built into its catalogue; --replace makes it anew.

EXIT STATUS
  0 success; 1 failure (the message on standard error); 2 wrong usage.
)";
}

}  // namespace shelvex::host
