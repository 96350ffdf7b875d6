#pragma once
#include <QWidget>

#include "services/news_service.h"
#include "ui/pressable.h"

struct AppColors;

// The sentiment of a headline: a dot and the service's word in the sentiment's colour, and a bolt
// when the impact is high.
class SentimentBadge : public QWidget {
  Q_OBJECT
 public:
  explicit SentimentBadge(NewsClassification classification, QWidget* parent = nullptr);

  QString text() const { return m_classification.sentiment; }
  bool showsBolt() const { return m_classification.isHighImpact(); }
  // Up for bullish, down for bearish, else the muted text colour.
  static QColor colorFor(const NewsClassification& c, const AppColors& colors);
  QColor color() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  NewsClassification m_classification;
  QString m_shown;  // the sentiment as drawn: cleaned once, measured and painted often
};

// One headline as a card. A tap opens its link at the publisher, for web addresses only.
class NewsTile : public Pressable {
  Q_OBJECT
 public:
  explicit NewsTile(NewsItem item, QWidget* parent = nullptr);

  const NewsItem& item() const { return m_item; }
  // Opens the link when it is an http or https address; answers whether it was handed on.
  bool openLink() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  NewsItem m_item;
};
