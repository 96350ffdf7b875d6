#pragma once
#include <QString>

// Text from the server as the screen may draw it: explicit embeddings and overrides
// (U+202A–U+202E) and isolates left open or never opened are removed, and a text that could take
// part in reordering (right-to-left letters or marks, Arabic digits, the isolates it keeps) is
// wrapped as its own isolated run (FIRST STRONG ISOLATE … POP DIRECTIONAL ISOLATE). So Persian
// still reads right, and no text can move what stands beside it, nor hide or reorder the rest of
// its own line. A text that cannot reorder anything comes back as it was. Everything else (letters,
// zero-width joiners, emoji) is kept.
QString serverText(const QString& text);

// The same cleaning without the isolate, for a place that isolates the run itself.
QString withoutBidiControls(const QString& text);
