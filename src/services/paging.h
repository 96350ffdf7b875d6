#pragma once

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
