// The gateways' case table, driven through the stand-in host against the
// plug-in files: by a GoogleTest suite natively, and by a console runner on
// targets without GoogleTest (the 32-bit Windows build under wine).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "plugin.hpp"

namespace gateway_cases {

struct Plugins {
    const host::Plugin& halfpack;
    const host::Plugin& halfmul;
};

// Collects what failed in one case.
struct Expect {
    std::vector<std::string> failures;
    bool that(bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
        return ok;
    }
};

struct Case {
    std::string name;
    std::function<void(const Plugins&, Expect&)> run;
};

// How GoogleTest shows a case: by its name.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every case also checks that it leaves no array of the host behind.
std::vector<Case> cases();
void runCase(const Case& c, const Plugins& plugins, Expect& expect);

// One line per input of a fixed-seed table: n and hashes of the bit
// patterns of halfpack's and halfmul's results. Builds whose lines agree
// gave the same bits.
std::vector<std::string> resultTable(const Plugins& plugins);

}  // namespace gateway_cases
