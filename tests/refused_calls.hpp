// The calls that halfpack and halfmul refuse, from tests/data/refused_calls.txt
// (compiled in), which the Octave suite reads too: each call's function,
// output count and inputs, and the identifier and whole message of its
// refusal.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "plugin.hpp"

namespace refused_calls {

struct Call {
    std::string text;      // the call as the table writes it, with its kind in place
    std::string function;  // halfpack or halfmul
    int outputs;
    std::vector<std::string> inputs;  // one expression each
    std::string id;
    std::string message;
};

// A line or an input the table's format does not allow.
struct BadTable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The calls of `table` that apply to a build whose sizes are `bits` wide.
std::vector<Call> parse(const std::string& table, int bits);

// The compiled-in table's calls for this build.
const std::vector<Call>& calls();

// The value an input expression stands for, made in the stand-in host.
host::Array make(const std::string& expression);

}  // namespace refused_calls
