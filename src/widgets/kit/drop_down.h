#pragma once
#include <QComboBox>

// The one drop-down: drawn like the form's text fields, its list opening below it (never over
// it) on the surface colour with the current choice marked. Entries are plain text ("&" is a
// character, not a mnemonic), drawn shaped: a wallet's Persian name joins.
class DropDown : public QComboBox {
 public:
  explicit DropDown(const QStringList& entries, int height = 46, QWidget* parent = nullptr);

  // The entry's text from `from` on is an address after a name ("Main · 0x742d…"): drawn as held,
  // the name before it shaped. -1: none.
  void setAddressFrom(int index, int from);
  int addressFrom(int index) const;

  QSize sizeHint() const override { return {200, m_height}; }
  QSize minimumSizeHint() const override { return {120, m_height}; }
  // Selects the entry and marks it in the list (bold, the accent colour).
  void markCurrent(int index);
  // An icon drawn before the current entry's text (0: none), as a sort or filter button shows one.
  void setLeadingIcon(char16_t glyph);
  // The list draws a check mark before the current entry only (each entry keeps the mark's room).
  void setCheckMarks(bool on);
  bool checkMarks() const { return m_checks; }
  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent*) override;
  // A wheel turned over it while it has no focus scrolls what holds it: passing over a form must
  // not rewrite a choice.
  void wheelEvent(QWheelEvent* e) override;
  // Turned off while focused, it keeps the focus waiting nearby (as every kit control does) before
  // Qt would hand it on and scroll what holds it.
  bool focusNextPrevChild(bool next) override;

 private:
  int m_height;
  char16_t m_icon = 0;
  bool m_checks = false;
};
