#pragma once
#include <QString>

// Server text is cleaned once, where its record is read (JsonRead::shown): explicit embeddings and
// overrides (U+202A–U+202E) and isolates left open or never opened are removed. Marks (U+200E,
// U+200F), paired isolates, letters, zero-width joiners and emoji are kept. Cleaning twice changes
// nothing more.
QString withoutBidiControls(const QString& text);

// A server's or user's text as it stands beside other text in a line, a label or a painted run:
// a text that could take part in reordering (right-to-left letters or marks, Arabic digits, the
// isolates it keeps) is wrapped as its own isolated run (FIRST STRONG ISOLATE … POP DIRECTIONAL
// ISOLATE), so Persian still reads right and no text can move what stands beside it. A text that
// cannot reorder anything comes back as it was. An isolate holds only balanced text, so whatever
// control is still in the text (a key the server is sent back as it holds it: a symbol, a network,
// a user name) is dropped first as withoutBidiControls does.
QString isolatedRun(const QString& text);
