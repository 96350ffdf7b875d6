#pragma once

#include <QJsonObject>

// A list the back end hands out a page at a time (data, page, pages, total): the next page's items
// follow those shown, and its place and counts stand for the whole.
template <class Page>
void appendNextPage(Page& shown, const Page& next) {
  shown.data.append(next.data);
  // The rows each page left out, counted over the pages shown.
  if constexpr (requires { shown.data.leftOut; }) shown.data.leftOut += next.data.leftOut;
  shown.page = next.page;
  shown.pages = next.pages;
  shown.total = next.total;
}

// One page as the back end answers it ("data", "total", "page", "pages"): the rows by readRows, each
// count by readCount(json, key, fallback); asked is the page asked for, which an answer that does
// not say takes.
template <class Page, class ReadRows, class ReadCount>
[[nodiscard]] Page readPage(const QJsonObject& json, decltype(Page::page) asked, ReadRows readRows,
                            ReadCount readCount) {
  Page p;
  p.data = readRows(json.value(QLatin1String("data")));
  p.total = readCount(json, "total", 0);
  p.page = readCount(json, "page", asked);
  p.pages = readCount(json, "pages", 1);
  return p;
}
