#pragma once
#include <QString>
#include <QWidget>

class TextLabel;

// A centred notice for a list with nothing to show: an icon, an optional title and a line of text.
class EmptyMessage : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    double iconPx = 42;
    double iconAlpha = 0.25;
    double titlePx = 15;
    double textPx = 12.5;
    double textAlpha = 0.5;
    // Room above the icon, where the message stands alone in a list's place.
    int topInset = 0;
  };

  EmptyMessage(char16_t icon, const QString& title, const QString& text, Look look, QWidget* parent = nullptr);

  char16_t icon() const { return m_icon; }
  QString title() const;
  QString text() const;

 private:
  char16_t m_icon;
  TextLabel* m_title;
  TextLabel* m_text;
};
