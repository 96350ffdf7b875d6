#pragma once
#include <QAbstractButton>
#include <QLineEdit>
#include <QRectF>
#include <QWidget>
#include <functional>

class QVBoxLayout;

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


class Button;
class TextField;

// The sign-in screens' large field: 52 high on the surface, a leading icon that turns to the
// accent while focused, a faint hint.
TextField* makeAuthField(char16_t icon, const QString& hint, QWidget* parent);
// The accent-filled main action of a sign-in form, as wide as the form, with an optional arrow.
Button* makePrimaryButton(const QString& label, bool arrow, int height = AuthStyle::kButtonHeight,
                          QWidget* parent = nullptr);
// A text link in the accent colour.
Button* makeLink(const QString& text, QWidget* parent, double px = 13, int weight = QFont::DemiBold);

// The top of a form: its bold title and, under it, a prompt followed by a link. Gives the link.
Button* addFormHeading(QVBoxLayout* column, QWidget* form, const QString& title, const QString& prompt,
                           const QString& link);
// A field label, the field (its line edit named `name`) and the gap below it.
void addLabelledField(QVBoxLayout* column, QWidget* form, const QString& label, TextField* field,
                      const QString& name, int gapBelow = 18);

// The 6-character code box: centred monospace text of size 26 with a letter spacing of 8 and the
// hint "000000". digitsOnly keeps only the digits of what is typed or pasted; otherwise it keeps the
// first six characters that show.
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
  // A warning is a notice that something did not work as the user asked, not a success.
  enum class Kind { Notice, Error, Info, Warning };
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

// A small square check box and its text; a press anywhere on the row flips it. A short label sits
// on one line beside the box; a long one (a consent) wraps, with the box beside its first line.
class CheckRow : public Pressable {
  Q_OBJECT
 public:
  enum class Lines { One, Wrap };
  CheckRow(const QString& text, QWidget* parent = nullptr, Lines lines = Lines::One);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return m_lines == Lines::Wrap; }
  int heightForWidth(int w) const override;
  // The box alone: filled in the accent with a check mark when checked, else an outline that
  // turns to the accent under hover or focus.
  static void paintBox(QPainter& p, const QRectF& box, bool checked, bool highlighted, const AppColors& c);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRect wrappedTextRect(int width) const;
  Lines m_lines;
};

// An error under the button it answers: an exclamation mark in a circle and the text, centred, in
// the "down" colour, with 14 pixels above; hidden while empty. The text wraps only when it must.
class InlineError : public QWidget {
  Q_OBJECT
 public:
  explicit InlineError(QWidget* parent = nullptr);
  void setMessage(const QString& text);
  QString message() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRect textBox(int width) const;
  QString m_text;
};

class SocialButton;

// The foot of a sign-in form: the primary button with its arrow, running primary, "or continue
// with" and the Google button, named prefix + "Button" and prefix + "Google". The Google button's
// work is the screen's to connect.
struct FormActions {
  Button* primary;
  SocialButton* google;
};
FormActions addFormActions(QVBoxLayout* column, QWidget* form, const QString& label, const QString& prefix,
                           QObject* receiver, std::function<void()> primary);

// The code step of a verification: the code box, which verifies by itself once six characters are
// in, the "Verify" button and the inline error under it. edited runs on each change of the code,
// before that.
struct CodeEntry {
  CodeField* code;
  InlineError* error;
  Button* verify;
};
CodeEntry addCodeEntry(QVBoxLayout* column, QWidget* form, bool digitsOnly, QObject* receiver,
                       std::function<void()> edited, std::function<void()> verify);

// A page's scrolling form, the page showing through: the form at most maxWidth wide, centred
// across, with above and below as the shares of the spare height over and under it (0: none).
// Added to page; gives the form and its column, edge to edge and without spacing.
struct FormScroll {
  QWidget* form;
  QVBoxLayout* column;
};
FormScroll addFormScroll(QVBoxLayout* page, int maxWidth, int above, int below);
