#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Opens an address in the user's default program: web addresses (http, https) and local files this
// program wrote itself. Anything else is refused and answers false. Nothing goes through a shell.
bool openUrl(const QUrl& url);

// Marks a file this program has just written as one that openUrl may open. The file must exist;
// it is remembered by its canonical path, so a link swapped in later does not match.
bool registerOwnFile(const QString& path);

// Tests: receives what would be opened instead of the desktop; an empty function returns to it.
void setOpenerForTests(std::function<bool(const QUrl&)> opener);
