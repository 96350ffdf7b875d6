#pragma once

class QLayout;

// Empties a layout that is about to be filled afresh: its widgets are hidden at once and deleted
// later (one may be sending the signal that started the rebuild), nested layouts are emptied the
// same way and removed, spacers and stretches dropped.
void clearLayout(QLayout* layout);
