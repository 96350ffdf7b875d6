#pragma once
#include <QObject>
#include <utility>

// Application-wide values that screens listen to. Listeners connect with a context object so the
// connection dies with the listener.
class NotifierBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Tells listeners without changing the value: for values without a meaningful equality.
  void notify() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();
};

template <class T>
class ValueNotifier : public NotifierBase {
 public:
  explicit ValueNotifier(T initial = T{}, QObject* parent = nullptr)
      : NotifierBase(parent), m_value(std::move(initial)) {}

  const T& value() const { return m_value; }
  operator const T&() const { return m_value; }

  // Listeners hear only real changes.
  void setValue(T v) {
    if (v == m_value) return;
    m_value = std::move(v);
    Q_EMIT changed();
  }

  template <class F>
  QMetaObject::Connection listen(const QObject* context, F&& f) {
    return QObject::connect(this, &NotifierBase::changed, context, std::forward<F>(f));
  }

 private:
  T m_value;
};
