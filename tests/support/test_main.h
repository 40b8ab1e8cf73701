#pragma once
// Test registry: every test class registers itself with VELDRIN_TEST(Class);
// the shared main runs them all (or only those named in VELDRIN_TEST_ONLY,
// a comma-separated list of class names).
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace veldrin::test {

struct Registration {
    const char *name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<Registration> &registry();

struct Registrar {
    Registrar(const char *name, std::function<std::unique_ptr<QObject>()> make)
    {
        registry().push_back({name, std::move(make)});
    }
};

} // namespace veldrin::test

#define VELDRIN_TEST(Class)                                                                   \
    static ::veldrin::test::Registrar veldrin_test_registrar_##Class(                         \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });
