#!/usr/bin/python3
"""Opens a page of `cncfs report` in headless Chromium, as a person would, and times it.

    report_page.py PAGE [--word WORD] [--dump]

prints one line of JSON:

    {"ready_ms": ..., "filter_ms": ..., "rows": ..., "shown": ..., "scroll_width": ...,
     "client_width": ..., "header_bottom": ..., "first_row_bottom": ..., "window_height": ...}

ready_ms: when the page set its mark "cncfs-rows-drawn" (its first rows in the document), from
the start of the navigation. filter_ms: the duration of the page's measure "cncfs-filter" after
WORD (default "data") is typed into the filter box #filter, from the input event to the filtered
rows drawn. rows: the rows the page decoded; shown: the rows the filter leaves showing.
scroll_width and client_width: of the document at first, before the filter; header_bottom and
first_row_bottom: where the page's header and its first row of the tree end, from the top of the
window, and window_height the window's height, all in CSS pixels.

With --dump the line also holds "decoded", every row as the page's script decoded it
(window.cncfsReport.rows()), and "drawn", the ids of the rows in the document.

The window is 1366 by 768 pixels. It needs Python's Selenium and ChromeDriver
(/usr/bin/chromedriver, or on the PATH) with Chromium; exit status 2 when they are missing, 1
when the page does not set its mark within a minute and a half.
"""
import argparse
import json
import os
import shutil
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("page")
    parser.add_argument("--word", default="data")
    parser.add_argument("--dump", action="store_true")
    args = parser.parse_args()
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
    except ImportError:
        print("report_page.py: Python's Selenium is not installed", file=sys.stderr)
        return 2
    driver_path = "/usr/bin/chromedriver"
    if not os.access(driver_path, os.X_OK):
        driver_path = shutil.which("chromedriver")
    if not driver_path:
        print("report_page.py: ChromeDriver is not installed", file=sys.stderr)
        return 2
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--window-size=1366,768"):
        options.add_argument(flag)
    browser = webdriver.Chrome(service=Service(driver_path), options=options)
    try:
        browser.set_page_load_timeout(90)
        browser.set_script_timeout(90)
        browser.get("file://" + os.path.abspath(args.page))
        deadline = time.time() + 90
        ready = None
        while ready is None and time.time() < deadline:
            ready = browser.execute_script(
                "var m = performance.getEntriesByName('cncfs-rows-drawn', 'mark');"
                "return m.length ? m[0].startTime : null;")
            if ready is None:
                time.sleep(0.05)
        if ready is None:
            print("report_page.py: the page set no mark 'cncfs-rows-drawn'", file=sys.stderr)
            return 1
        out = {"ready_ms": round(ready, 1)}
        widths = browser.execute_script(
            "var e = document.documentElement; return [e.scrollWidth, e.clientWidth];")
        out["scroll_width"], out["client_width"] = widths
        out["header_bottom"], out["first_row_bottom"], out["window_height"] = browser.execute_script(
            "var row = document.querySelector('#tree tbody tr[id]');"
            "return [document.querySelector('header').getBoundingClientRect().bottom,"
            " row ? row.getBoundingClientRect().bottom : null, window.innerHeight];")
        out["rows"] = browser.execute_script("return window.cncfsReport.rows().length;")
        if args.dump:
            out["decoded"] = browser.execute_script("return window.cncfsReport.rows();")
            out["drawn"] = browser.execute_script(
                "return Array.prototype.map.call("
                "document.querySelectorAll('#tree tbody tr[id]'), function (r) { return r.id; });")
        box = browser.find_element(By.ID, "filter")
        box.click()
        box.send_keys(args.word)
        filtered = None
        deadline = time.time() + 90
        while time.time() < deadline:
            filtered = browser.execute_script(
                "var m = performance.getEntriesByName('cncfs-filter', 'measure');"
                "return m.length >= arguments[0] ? m.map(function (e) { return e.duration; })"
                " : null;", len(args.word))
            if filtered is not None:
                break
            time.sleep(0.05)
        if filtered is None:
            print("report_page.py: the filter set no measure 'cncfs-filter'", file=sys.stderr)
            return 1
        # Every key typed filters; the slowest of them is the one that counts.
        out["filter_ms"] = round(max(filtered), 1)
        out["filter_each_ms"] = [round(d, 1) for d in filtered]
        out["shown"] = browser.execute_script("return window.cncfsReport.shown().length;")
        print(json.dumps(out))
        return 0
    finally:
        browser.quit()


if __name__ == "__main__":
    sys.exit(main())
