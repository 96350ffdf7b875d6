#pragma once
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Every test executable runs all test classes registered with TAVLEN_TEST in its sources,
// offscreen, with animations switched off and a fresh temporary preferences file per class.
namespace TestRegistry {
using Factory = std::function<std::unique_ptr<QObject>()>;
int add(const char* name, Factory f);

// What a helper throws once it has failed the row (a call that did not finish): the row ends
// there, and the runner goes on with the next. Not a std::exception, so a test's own catch of
// the program's failures lets it through.
struct RowFailed {};

// Ends whatever a row throws at the row: Qt Test would end the whole process on it (and with it
// every row after), so a row that throws fails, with what it threw, and the next row runs.
void callGuarded(QMetaObject::Data::StaticMetacallFunction call, QObject* o, QMetaObject::Call c, int id, void** a);

// A test class whose slots Qt Test calls through callGuarded: the class's meta-object, with its
// calls passed through the guard.
template <class Class>
class Guarded : public Class {
 public:
  const QMetaObject* metaObject() const override {
    static const QMetaObject meta = [] {
      QMetaObject m = Class::staticMetaObject;
      m.d.static_metacall = [](QObject* o, QMetaObject::Call c, int id, void** a) {
        callGuarded(Class::staticMetaObject.d.static_metacall, o, c, id, a);
      };
      return m;
    }();
    return &meta;
  }
};
}  // namespace TestRegistry

#define TAVLEN_TEST(Class)                                                      \
  static const int tavlen_test_registered_##Class = TestRegistry::add(          \
      #Class, [] { return std::unique_ptr<QObject>(std::make_unique<TestRegistry::Guarded<Class>>()); })
