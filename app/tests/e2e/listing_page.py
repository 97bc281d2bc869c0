"""Opening a platform listing's own page in the real program: from the Online orders page's
"Platform listings" tab, the listing's card and its "Open listing page" button."""
import program as e2e


def open_online_orders(program):
    """The Online orders page, through the rail's link."""
    link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                          what="the Online orders link")
    link.click()
    program.find("heading", "Online orders")


def open_listing_page(program, platform_label, venue_name, tab="Overview"):
    """Opens the page of the listing whose card reads "<platform> <venue name>" (e.g. "Wolt",
    "Harbour") on the given page tab, and answers the page's region."""
    open_online_orders(program)
    program.click("tab", "Platform listings")
    card = program.find("group", f"{platform_label} {venue_name}", seconds=60)
    program.click("button", "Open listing page", card)
    page = program.find("region", f"{platform_label} · {venue_name}", seconds=30)
    if tab != "Overview":
        program.click("tab", tab, page)
    return page
