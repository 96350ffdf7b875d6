#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Every test executable runs all test classes registered with TAVLEN_TEST in its sources,
// offscreen, with animations switched off and a fresh temporary preferences file per class.
namespace TestRegistry {
using Factory = std::function<std::unique_ptr<QObject>()>;
int add(const char* name, Factory f);
}  // namespace TestRegistry

#define TAVLEN_TEST(Class)                                                      \
  static const int tavlen_test_registered_##Class = TestRegistry::add(          \
      #Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); })
