#!/usr/bin/python3
"""The web library in a real browser (headless Chromium through chromedriver).

A sample library is uploaded with the real client to shelvexhost on loopback; then a patron opens
the library, searches, pages, picks a category, opens an item and its details page; signs in, sees
their loans and fines, reserves an item, withdraws the reservation and signs out; and the librarian
switches the layout and the font size with an options-only upload. Every page must load without a
console error and without a serious or critical finding of axe-core. What to expect is read from
the uploaded dBase tables with dbfread, not from the server. Screenshots of the main page in both
layouts at desktop and phone width, signed in and out, and of the patron's pages are written to
--screenshots.
"""

import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from dbfread import DBF
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

BOOKS = 90
PAGE_SIZE = 20
HEADER = "Millbrook Library <Reading Room>"
FOOTER = "Open Tuesday & Thursday"
COLUMNS = ["TITLE", "AUTHOR", "YEAR", "CATEGORY"]
DETAILS = ["TITLE", "AUTHOR", "PUBLISHER", "ISBN"]
DETAILS_PAGE = ["TITLE", "AUTHOR", "CATEGORY", "PUBLISHER", "YEAR", "ISBN"]
KEYWORDS = ["TITLE", "AUTHOR"]
DESKTOP = (1280, 900)
PHONE = (390, 844)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def crlf_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


def write_options(home, layout, grid_font):
    (home / "db_upl.ini").write_bytes(crlf_lines([
        "[Options]", "ipadd=127.0.0.1", "user=lib1", "header=" + HEADER, "footer=" + FOOTER,
        "allowpatroninfo=Y", "acceptreservations=Y", "layout=%d" % layout,
        "grid_font=%d" % grid_font]))


def label(name):
    return name if name == "ISBN" else name.capitalize()


class Library:
    """The sample library, its program folder and the server it is uploaded to."""

    def __init__(self, args, work):
        import pathlib
        self.args = args
        self.home = pathlib.Path(work) / "home"
        self.root = pathlib.Path(work) / "root"
        self.covers = pathlib.Path(work) / "covers"
        for folder in (self.home, self.root, self.covers):
            folder.mkdir()
        run([args.make_sample, str(self.home / "data"), "--books", str(BOOKS)])
        self.books = list(DBF(str(self.home / "data" / "book.dbf"), encoding="cp1252"))
        self.tables = {name: list(DBF(str(self.home / "data" / (name + ".dbf")), encoding="cp1252"))
                       for name in ("bookz", "bookr", "patron", "fines")}
        write_options(self.home, 0, 1)
        for name, fields in (("columns.txt", COLUMNS), ("details.txt", DETAILS),
                             ("det_pg.txt", DETAILS_PAGE), ("keyflds.txt", KEYWORDS)):
            (self.home / name).write_bytes(crlf_lines(fields))
        # Covers for the first books; the others show the placeholder.
        for book in self.books[:6]:
            (self.covers / (book["ISBN"] + ".svg")).write_text(
                '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 180">'
                '<rect width="120" height="180" fill="#2e4a62"/></svg>')
        run([args.host, "add-account", "--root", str(self.root), "--user", "lib1"])
        # Patrons sign in with their card number and their telephone number.
        run([args.host, "set-account", "--root", str(self.root), "--user", "lib1", "--column",
             "check=PHONE"])
        self.server = subprocess.Popen(
            [args.host, "serve", "--root", str(self.root), "--listen", "127.0.0.1", "--port", "0",
             "--site-listen", "127.0.0.1", "--site-port", "0", "--cover-dir", str(self.covers),
             "--log", str(pathlib.Path(work) / "requests.log")],
            stdout=subprocess.PIPE, text=True)
        self.port = self.server.stdout.readline().rsplit(":", 1)[1].strip()
        self.site = "http://127.0.0.1:" + self.server.stdout.readline().rsplit(":", 1)[1].strip()

    def client(self, command):
        env = dict(os.environ, SHELVEX_SERVER_PORT=self.port)
        result = subprocess.run([self.args.client, command, "--home", str(self.home)], env=env,
                                capture_output=True, text=True)
        check(result.returncode == 0, "shelvex %s failed: %s%s" % (command, result.stdout,
                                                                   result.stderr))

    def url(self, path="/", **params):
        return self.site + path + "?" + urllib.parse.urlencode(dict(user="lib1", **params))

    def wait_for_page(self, marker):
        """Waits until the main page holds `marker` (the catalogue is built off the request)."""
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                with urllib.request.urlopen(self.url()) as reply:
                    if marker in reply.read().decode():
                        return
            except OSError:
                pass
            time.sleep(0.2)
        raise Failure("the site did not show %r within 30 s" % marker)

    def stop(self):
        self.server.terminate()
        self.server.wait(timeout=10)


def run(argv):
    result = subprocess.run(argv, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(argv), result.stderr))


def browser(work):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + os.path.join(work, "chromium")):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_window_size(*DESKTOP)
    return driver


class Patron:
    """The browser, checking each page it comes to."""

    def __init__(self, driver, axe_source):
        self.driver = driver
        self.axe = axe_source
        self.pages_checked = 0

    def arrived(self, what):
        """Checks the page now shown: no console errors, no serious accessibility faults."""
        errors = [entry["message"] for entry in self.driver.get_log("browser")
                  if entry["level"] in ("SEVERE", "ERROR")]
        check(not errors, "%s: console errors: %s" % (what, errors))
        self.driver.execute_script(self.axe)
        violations = self.driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "axe.run().then(r => done(r.violations.map(v => [v.id, v.impact, v.nodes.length])));")
        serious = [v for v in violations if v[1] in ("serious", "critical")]
        check(not serious, "%s: accessibility violations: %s" % (what, serious))
        self.pages_checked += 1

    def open(self, url, what):
        self.driver.get(url)
        self.arrived(what)

    def click(self, element, what):
        element.click()
        self.arrived(what)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def find_all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def texts(self, css):
        return [element.text for element in self.find_all(css)]

    def screenshot(self, folder, name, size):
        self.driver.set_window_size(*size)
        self.driver.execute_script("window.scrollTo(0, 0)")
        self.driver.save_screenshot(os.path.join(folder, name + ".png"))
        self.driver.set_window_size(*DESKTOP)


def words_of(text):
    return re.findall(r"\w+", text.lower())


def expected_hits(books, word):
    """How many books have a keyword field with a word that `word` begins."""
    return sum(1 for book in books
               if any(token.startswith(word.lower())
                      for field in KEYWORDS for token in words_of(str(book[field] or ""))))


def availability(library, book):
    """What an item's availability shows, from the loans and reservations tables."""
    dues = [loan["DUE_DATE"] for loan in library.tables["bookz"] if loan["BOOK_ID"] == book["ID"]]
    shown = ["On loan, due " + min(dues).isoformat() if dues else "Available"]
    if any(r["BOOK_ID"] == book["ID"] for r in library.tables["bookr"]):
        shown.append("Reserved")
    return shown


def shown_availability(element):
    return [span.text for span in element.find_elements(By.CSS_SELECTOR, ".availability span")]


def card_title_link(patron, index):
    return patron.find_all(".card-title a")[index]


def test_library(library, patron, screenshots):
    books = library.books
    patron.open(library.url(), "the main page")
    check(patron.driver.title.startswith("All items"), "title: %r" % patron.driver.title)
    check(patron.find(".library-name").text == HEADER, "header: %r" % patron.find(".library-name").text)
    check(patron.find(".site-footer").text == FOOTER, "footer")
    check(patron.texts(".card-title") == [b["TITLE"] for b in books[:PAGE_SIZE]],
          "the first page's cards are the first books: %s" % patron.texts(".card-title")[:3])
    first_card = patron.find(".card")
    check([dt.text for dt in first_card.find_elements(By.TAG_NAME, "dt")] ==
          [label(c) for c in COLUMNS[1:]], "card fields follow columns.txt")
    cards = patron.find_all(".card")
    check([shown_availability(c) for c in cards] == [availability(library, b)
                                                     for b in books[:PAGE_SIZE]],
          "each card's availability: %s" % [shown_availability(c) for c in cards[:3]])
    covers = [img.get_attribute("src") for img in patron.find_all(".card img")]
    check("/cover?" in covers[0] and covers[-1].endswith("/static/cover.svg"),
          "covers from the folder, else the placeholder: %s" % covers[:1])
    check(all(img.get_attribute("naturalWidth") != "0" for img in patron.find_all(".card img")),
          "every cover image loaded")

    patron.screenshot(screenshots, "cards-desktop", DESKTOP)
    patron.screenshot(screenshots, "cards-phone", PHONE)

    # The focus is visible where the keyboard puts it.
    ActionChains(patron.driver).send_keys(Keys.TAB).perform()
    focused = patron.driver.switch_to.active_element
    check(focused.value_of_css_property("outline-style") != "none", "the focus is visible")

    # Search: a word of the first title, typed into the box.
    word = words_of(books[0]["TITLE"])[1]
    box = patron.find("#q")
    box.send_keys(word)
    box.send_keys(Keys.ENTER)
    patron.arrived("the search results")
    hits = expected_hits(books, word)
    summary = patron.find(".summary").text
    check(summary == "%d items found for \u201c%s\u201d." % (hits, word), "summary: %r" % summary)
    check(all(word in t.lower() or word in a.lower() for t, a in zip(
        patron.texts(".card-title"), patron.texts(".card dd:first-of-type"))),
        "every hit holds the word")

    patron.open(library.url(q="zzqx"), "a search without hits")
    check(patron.find(".summary").text == "No items found for \u201czzqx\u201d.", "no hits")

    # Paging through the whole catalogue.
    patron.open(library.url(), "the main page again")
    patron.click(patron.find("a[rel=next]"), "the second page")
    check(patron.texts(".card-title") == [b["TITLE"] for b in books[PAGE_SIZE:2 * PAGE_SIZE]],
          "the second page's cards")
    check(patron.find(".pager-position").text.startswith("Page 2 of %d" % -(-BOOKS // PAGE_SIZE)),
          "pager: %r" % patron.find(".pager-position").text)

    # A category from the list.
    category = books[0]["CATEGORY"]
    in_category = [b["TITLE"] for b in books if b["CATEGORY"] == category]
    link = patron.driver.find_element(By.LINK_TEXT, category)
    patron.click(link, "a category")
    check(patron.find("h1").text == category, "category heading")
    check(patron.find(".summary").text == "%d items in this category." % len(in_category),
          "category count: %r" % patron.find(".summary").text)
    check(patron.texts(".card-title") == in_category[:PAGE_SIZE], "the category's items")

    # An item: chosen on the main page, then its details page.
    book = books[[b["CATEGORY"] for b in books].index(category)]
    patron.click(card_title_link(patron, 0), "a chosen item")
    selected = patron.find("#selected")
    check(selected.find_element(By.TAG_NAME, "h2").text == book["TITLE"], "the chosen item")
    check([dt.text for dt in selected.find_elements(By.TAG_NAME, "dt")] ==
          [label(f) for f in DETAILS], "the chosen item shows details.txt")
    check([dd.text for dd in selected.find_elements(By.TAG_NAME, "dd")] ==
          [str(book[f]) for f in DETAILS], "the chosen item's values")
    patron.screenshot(screenshots, "selected-phone", PHONE)
    patron.click(patron.driver.find_element(By.LINK_TEXT, "All details of this item"),
                 "the details page")
    patron.screenshot(screenshots, "details-desktop", DESKTOP)
    check(patron.find("h1").text == book["TITLE"], "details heading")
    check(patron.texts(".fields dt") == [label(f) for f in DETAILS_PAGE], "det_pg.txt fields")
    check(patron.texts(".fields dd") == [str(book[f]) for f in DETAILS_PAGE], "det_pg.txt values")
    patron.click(patron.driver.find_element(By.LINK_TEXT, "Back to the catalogue"), "back")

    # The librarian switches to one item a row in large print: an options-only upload.
    patron.open(library.url(), "the main page in cards")
    medium = patron.find(".cards").value_of_css_property("font-size")
    write_options(library.home, 1, 2)
    library.client("upload-options")
    library.wait_for_page('class="rows font-large"')
    patron.open(library.url(), "the main page in rows")
    check(not patron.find_all(".cards"), "no cards in the one-column grid")
    check(patron.texts("table.rows th[scope=col]")[1:] ==
          [label(c) for c in COLUMNS] + ["Availability"],
          "the table's columns follow columns.txt, then the availability")
    rows = patron.find_all("table.rows tbody tr")
    check(len(rows) == PAGE_SIZE, "one row per item")
    check([td.text for td in rows[0].find_elements(By.TAG_NAME, "td")][1:-1] ==
          [str(books[0][c]) for c in COLUMNS], "the first row's cells")
    check(shown_availability(rows[0]) == availability(library, books[0]),
          "the first row's availability")
    large = patron.find("table.rows").value_of_css_property("font-size")
    check(float(large[:-2]) > float(medium[:-2]), "larger print: %s after %s" % (large, medium))
    patron.screenshot(screenshots, "rows-desktop", DESKTOP)
    patron.screenshot(screenshots, "rows-phone", PHONE)
    patron.click(rows[0].find_element(By.TAG_NAME, "a"), "a chosen item in rows")
    check(patron.find("#selected h2").text == books[0]["TITLE"], "chosen from a row")


def test_patron(library, patron, screenshots):
    """A patron signs in, sees their loans and fines, reserves an item, withdraws it, signs out."""
    tables = library.tables
    today = datetime.date.today()
    by_id = {book["ID"]: book for book in library.books}

    def loans_of(member):
        return [loan for loan in tables["bookz"] if loan["MEMBER_ID"] == member["ID"]]

    def fines_of(member):
        return [fine for fine in tables["fines"] if fine["MEMBER_ID"] == member["ID"]]

    member = max(tables["patron"], key=lambda m: (len(loans_of(m)), len(fines_of(m))))
    patron.open(library.url(), "the main page, signed out")
    patron.click(patron.driver.find_element(By.LINK_TEXT, "Sign in"), "the sign-in form")
    patron.screenshot(screenshots, "sign-in-phone", PHONE)
    patron.find("#card").send_keys(str(member["ID"]))
    patron.find("#check").send_keys(member["PHONE"])
    patron.click(patron.find(".sign-in button"), "the patron's loans and fines")
    check(patron.find(".patron-card").text == "Card %d" % member["ID"],
          "signed in: %r" % patron.find(".patron-card").text)
    loans = [[td.text for td in row.find_elements(By.TAG_NAME, "td")]
             for row in patron.find_all(".loans tbody tr")]
    expected = [[by_id[loan["BOOK_ID"]]["TITLE"],
                 loan["DUE_DATE"].isoformat() + (" Overdue" if loan["DUE_DATE"] < today else "")]
                for loan in loans_of(member)]
    check(loans == expected, "the patron's loans: %s, not %s" % (loans, expected))
    fines = [[td.text for td in row.find_elements(By.TAG_NAME, "td")]
             for row in patron.find_all(".fines tbody tr")]
    expected = [["%.2f" % fine["AMOUNT"], fine["REASON"]] for fine in fines_of(member)]
    check(fines == expected, "the patron's fines: %s, not %s" % (fines, expected))
    if expected:
        total = "%.2f" % sum(fine["AMOUNT"] for fine in fines_of(member))
        check(patron.find(".fines-total strong").text == total, "the fines' total")
    patron.screenshot(screenshots, "loans-desktop", DESKTOP)
    patron.screenshot(screenshots, "loans-phone", PHONE)

    # A book nobody has borrowed or reserved, reserved from its details page.
    taken = {row["BOOK_ID"] for row in tables["bookz"] + tables["bookr"]}
    book = next(b for b in library.books[:PAGE_SIZE] if b["ID"] not in taken)
    patron.open(library.url("/details", item=book["ID"]), "a details page, signed in")
    patron.click(patron.driver.find_element(By.XPATH, "//button[text()='Reserve this item']"),
                 "the reservations after reserving")
    check(patron.find(".flash").text.startswith("You have reserved \u201c%s\u201d." % book["TITLE"]),
          "reserved: %r" % patron.find(".flash").text)
    states = {row.find_element(By.TAG_NAME, "a").text: row.find_elements(By.TAG_NAME, "td")[1].text
              for row in patron.find_all(".reservations tbody tr")}
    check(states.get(book["TITLE"]) == "Waiting for the library to fetch it",
          "the reservation waits: %s" % states)
    patron.screenshot(screenshots, "reservations-phone", PHONE)
    patron.open(library.url(), "the main page, signed in")
    row = patron.find_all("table.rows tbody tr")[library.books.index(book)]
    check(shown_availability(row) == ["Available", "Reserved"], "the reserved book's availability")
    patron.screenshot(screenshots, "rows-desktop-signed-in", DESKTOP)
    patron.screenshot(screenshots, "rows-phone-signed-in", PHONE)

    patron.open(library.url("/reservations"), "the reservations")
    patron.click(patron.find(".reservations button"), "the reservations after withdrawing")
    check(patron.find(".flash").text == "Your reservation of \u201c%s\u201d has been withdrawn."
          % book["TITLE"], "withdrawn: %r" % patron.find(".flash").text)
    patron.click(patron.find(".patron-bar button"), "the main page after signing out")
    check(patron.find_all(".patron-bar a")[0].text == "Sign in" and not patron.find_all(".patron-card"),
          "signed out")


def main():
    parser = argparse.ArgumentParser()
    for name in ("host", "client", "make-sample", "axe", "screenshots"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    if not os.path.exists(args.axe):
        print("site_browser_test: %s is missing; scripts/setup installs it (npm ci)" % args.axe)
        return 1
    with open(args.axe) as source:
        axe = source.read()
    os.makedirs(args.screenshots, exist_ok=True)
    temp_root = os.environ.get("SHELVEX_TEST_TMP") or None
    if temp_root:
        os.makedirs(temp_root, exist_ok=True)
    work = tempfile.mkdtemp(prefix="site-browser-", dir=temp_root)
    library = None
    driver = None
    try:
        library = Library(args, work)
        library.client("upload")
        library.wait_for_page("card-title")
        driver = browser(work)
        patron = Patron(driver, axe)
        test_library(library, patron, args.screenshots)
        test_patron(library, patron, args.screenshots)
        print("site_browser_test: %d pages checked; screenshots in %s" %
              (patron.pages_checked, args.screenshots))
        return 0
    except Failure as failure:
        print("site_browser_test: FAILED: %s" % failure)
        if driver is not None:
            driver.save_screenshot(os.path.join(args.screenshots, "failure.png"))
        return 1
    finally:
        if driver is not None:
            driver.quit()
        if library is not None:
            library.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
