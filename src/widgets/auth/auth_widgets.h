#pragma once
#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include "ui/pressable.h"
#include "ui/text_label.h"

class Spinner;

// The building blocks shared by the sign-in, sign-up, password reset and e-mail verification
// screens and the second-factor dialog.
namespace AuthStyle {
inline constexpr int kFieldHeight = 52;
inline constexpr int kButtonHeight = 52;
inline constexpr int kSocialHeight = 48;
inline constexpr int kFormMaxWidth = 440;
inline constexpr double kFieldRadius = 12;
inline constexpr double kButtonRadius = 12;
}  // namespace AuthStyle

// A field label: small, semibold, letter-spaced capitals in secondary ink.
TextLabel* makeFieldLabel(const QString& text, QWidget* parent);

// A one-line text box, 52 high, rounded, on the surface colour with a thin border (the accent
// while focused), a leading icon and a hint in faint ink; optionally a password with its eye.
class AuthTextField : public QWidget {
  Q_OBJECT
 public:
  AuthTextField(char16_t icon, const QString& hint, QWidget* parent = nullptr);
  QLineEdit* edit() const { return m_edit; }
  QString text() const { return m_edit->text(); }
  void setText(const QString& t) { m_edit->setText(t); }
  // Hidden text with an eye at the end: an open eye while hidden, a crossed-out eye while shown.
  void makePassword();
  bool isHidden() const { return m_edit->echoMode() == QLineEdit::Password; }
  QAbstractButton* eye() const { return m_eye; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  char16_t m_icon;
  QLineEdit* m_edit;
  QAbstractButton* m_eye = nullptr;
};

// The 6-character code box: centred monospace text of size 26 with a letter spacing of 8 and the
// hint "000000". digitsOnly refuses anything but digits (pasted text included).
class CodeField : public QLineEdit {
  Q_OBJECT
 public:
  CodeField(bool digitsOnly, QWidget* parent = nullptr);
  void setFill(bool background) { m_fillBackground = background; update(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool m_fillBackground = false;  // AppColors.background; else the surface colour
};

// A notice, error or info line: an icon and wrapping text in one colour on a faint fill of it,
// with a gap below it while it shows.
class AuthBanner : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Notice, Error, Info };
  AuthBanner(Kind kind, QWidget* parent = nullptr, int gapBelow = 16);
  // Empty hides the banner.
  void setMessage(const QString& text);
  QString message() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Kind m_kind;
  int m_gap;
  TextLabel* m_text;
};

// The filled accent button; while busy a white spinner replaces the label and it is disabled
// (the accent at 60 %).
class PrimaryButton : public QAbstractButton {
  Q_OBJECT
 public:
  PrimaryButton(const QString& label, bool arrow, int height = AuthStyle::kButtonHeight, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }
  void setRadius(double r) { m_radius = r; }
  void setLabelFont(const QFont& f) { m_font = f; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  bool m_arrow;
  bool m_busy = false;
  double m_radius = AuthStyle::kButtonRadius;
  QFont m_font;
  Spinner* m_spinner;
};

// A text link in the accent colour (or another colour function).
class LinkButton : public Pressable {
  Q_OBJECT
 public:
  LinkButton(const QString& text, QWidget* parent = nullptr, double px = 13, int weight = QFont::DemiBold);
  void setColorFn(TextLabel::ColorFn f) { m_color = std::move(f); update(); }
  void setLeadingIcon(char16_t icon) { m_icon = icon; updateGeometry(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TextLabel::ColorFn m_color;
  char16_t m_icon = 0;
};

// The Google button: "G" and "Google"; while busy a spinner and "Waiting…", and presses do nothing.
class SocialButton : public Pressable {
  Q_OBJECT
 public:
  explicit SocialButton(QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool m_busy = false;
  Spinner* m_spinner;
};

// A thin line, "or continue with", another thin line.
class OrSeparator : public QWidget {
 public:
  explicit OrSeparator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A small square check box and its text; a press anywhere on the row flips it.
class CheckRow : public Pressable {
  Q_OBJECT
 public:
  CheckRow(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// An error under a field: an exclamation mark in a circle and the text, centred, in the "down"
// colour, with 14 pixels below; hidden while empty.
class InlineError : public QWidget {
  Q_OBJECT
 public:
  explicit InlineError(QWidget* parent = nullptr);
  void setMessage(const QString& text);
  QString message() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* m_icon;
  TextLabel* m_text;
};
