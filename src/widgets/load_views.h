#pragma once
#include <QMargins>
#include <QString>
#include <functional>
#include <optional>

class Button;
class QWidget;
class TextLabel;

// The stand-ins a loading view shows in place of its content: a centred spinner while it loads,
// and a failure's text with a "Retry" action.
namespace LoadViews {

// A spinner centred across the view, `top` pixels down.
QWidget* spinner(QWidget* parent, const QMargins& margins);

struct Failure {
  QWidget* view;
  TextLabel* text;  // the failure's text goes here (plain text, centred, wrapped)
  Button* retry;    // "Retry" with a refresh icon, in the accent
};
// An optional icon over the text and the Retry action; objects are named prefix + "Error" and
// prefix + "Retry".
Failure failure(QWidget* parent, std::optional<char16_t> icon, const QMargins& margins, const QString& prefix,
                std::function<void()> retry);

}  // namespace LoadViews
