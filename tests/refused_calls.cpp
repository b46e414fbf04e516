/*
 * Reads the table of refused calls into Call records and turns their input expressions into host
 * arrays. parse first sorts the table's lines into kinds and call rows, then passes each row that
 * applies to the build, once per kind where it names KIND, to call. That splits off the inputs and
 * runs each through Parser, so a malformed expression throws BadTable while the table is read,
 * before an array is made. Call keeps inputs as strings; make parses one again into a Value, a
 * plain description, and create builds the array from it.
 */
#include "refused_calls.hpp"

#include <cctype>
#include <cstring>
#include <map>

#include "packed.hpp"

namespace refused_calls {

// A const at namespace scope is local to its source file unless declared extern. parse receives
// this as a std::string, so the table must end in a zero byte.
extern const char kTable[];  // refused_calls.txt, compiled in by CMake

namespace {

// What an input expression stands for, before the host makes it.
struct Value {
    // The defaults describe a real 1x1 double, so a plain number only has to set fill.
    enum Kind { kNumeric, kSparse, kObject } kind = kNumeric;
    mxClassID cls = mxDOUBLE_CLASS;
    bool complex = false;
    std::vector<mwSize> dims{1, 1};
    double fill = 0;        // every element of a double array
    std::string className;  // of an object
};

// Inputs of more elements than this are made with no elements behind
// them: a refused call reads none, and a 32-bit host has no room for some.
const mwSize kLargest = mwSize(1) << 20;

// A recursive-descent parser: expression reads one input and calls itself through arguments for
// nested ones. pos_ is the next unread character, and every failure throws BadTable.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    Value whole() {
        Value v = expression();
        space();
        // Anything but spaces after the expression is an error: "ones(2) x" fails at column 9.
        if (pos_ != text_.size()) fail("unexpected text");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw BadTable("input \"" + text_ + "\": " + why + " at column " +
                       std::to_string(pos_ + 1));
    }

    void space() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }

    // Skips spaces even when it returns false, but consumes c only on a match, so callers can try
    // one character after another.
    bool next(char c) {
        space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!next(c)) fail(std::string("expected '") + c + "'");
    }

    // Dots count as part of a name so that containers.Map is read whole. The cast is needed
    // because isalnum is undefined for negative char values.
    std::string name() {
        space();
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                text_[pos_] == '.'))
            ++pos_;
        if (pos_ == start) fail("expected a name");
        return text_.substr(start, pos_ - start);
    }

    std::vector<Value> arguments() {
        std::vector<Value> args;
        expect('(');
        if (next(')')) return args;
        do args.push_back(expression());
        while (next(','));
        expect(')');
        return args;
    }

    static bool isCount(const Value& v) {
        // Comparing fill with its whole part rejects 2.5, as mwSize(2.5) is 2.
        return v.kind == Value::kNumeric && v.cls == mxDOUBLE_CLASS && !v.complex &&
               v.dims == std::vector<mwSize>{1, 1} && v.fill >= 0 && v.fill == mwSize(v.fill);
    }

    std::vector<mwSize> dimensions(const std::vector<Value>& args, std::size_t most) {
        if (args.empty() || args.size() > most) fail("wrong number of sizes");
        std::vector<mwSize> dims;
        for (const Value& a : args) {
            if (!isCount(a)) fail("a size must be a count");
            dims.push_back(mwSize(a.fill));
        }
        // A single size means a square: ones(3) is 3x3.
        if (dims.size() == 1) dims.push_back(dims[0]);
        return dims;
    }

    Value one(const std::vector<Value>& args, const char* what) {
        if (args.size() != 1 || args[0].kind != Value::kNumeric) fail(std::string(what) +
                                                                      " takes one array");
        return args[0];
    }

    Value expression() {
        space();
        if (pos_ >= text_.size()) fail("expected an input");
        const char c = text_[pos_];
        Value v;
        if (next('[')) {
            expect(']');
            v.dims = {0, 0};
            return v;
        }
        // c was only looked at, so pos_ is still on the opening quote. For 'abc' at position 0,
        // end is 4 and the size is 1x3; the characters themselves are not kept.
        if (c == '\'') {
            const std::size_t end = text_.find('\'', pos_ + 1);
            if (end == std::string::npos) fail("unterminated text");
            v.cls = mxCHAR_CLASS;
            v.dims = {1, end - pos_ - 1};
            pos_ = end + 1;
            return v;
        }
        if (next('@')) {
            name();
            v.kind = Value::kObject;
            v.className = "function_handle";
            return v;
        }
        // Must come before name(), which accepts digits too. stod takes the longest number it can,
        // such as 1e5, and used tells how far to move on. A leading minus sign is not accepted.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t used = 0;
            v.fill = std::stod(text_.substr(pos_), &used);
            pos_ += used;
            return v;
        }
        static const std::map<std::string, mxClassID> classes = {
            {"single", mxSINGLE_CLASS}, {"int8", mxINT8_CLASS},     {"uint8", mxUINT8_CLASS},
            {"int16", mxINT16_CLASS},   {"uint16", mxUINT16_CLASS}, {"int32", mxINT32_CLASS},
            {"uint32", mxUINT32_CLASS}, {"int64", mxINT64_CLASS},   {"uint64", mxUINT64_CLASS},
            {"logical", mxLOGICAL_CLASS}, {"char", mxCHAR_CLASS}};
        const std::string fn = name();
        const std::vector<Value> args = arguments();
        if (fn == "ones" || fn == "zeros") {
            v.dims = dimensions(args, 3);
            v.fill = fn == "ones";
        } else if (classes.count(fn)) {
            // A conversion keeps the size and complexity of its argument and changes only the
            // class.
            v = one(args, fn.c_str());
            v.cls = classes.at(fn);
        } else if (fn == "complex") {
            if (args.size() != 2) fail("complex takes a real and an imaginary part");
            // The size comes from the first argument alone; the second is parsed but not used.
            v = one({args[0]}, "complex");
            v.complex = true;
        } else if (fn == "sparse") {
            v = one(args, "sparse");
            if ((v.cls != mxDOUBLE_CLASS && v.cls != mxLOGICAL_CLASS) || v.dims.size() != 2)
                fail("sparse takes a 2-D double or logical array");
            v.kind = Value::kSparse;
        } else if (fn == "cell") {
            v.cls = mxCELL_CLASS;
            v.dims = dimensions(args, 2);
        } else if (fn == "struct") {
            // The arguments were parsed above but are otherwise ignored: a struct is 1x1 whatever
            // it is given.
            v.cls = mxSTRUCT_CLASS;
        } else if (fn == "inline" || fn == "containers.Map") {
            v.kind = Value::kObject;
            v.className = fn;
        } else {
            fail("unknown function " + fn);
        }
        return v;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
};

host::Array create(const Value& v) {
    const mxComplexity complexity = v.complex ? mxCOMPLEX : mxREAL;
    if (v.kind == Value::kObject) return host::Array(hostCreateObject(v.className.c_str()));
    if (v.kind == Value::kSparse) {
        const mwSize m = v.dims[0], n = v.dims[1];
        // m * n is the room reserved for nonzeros; fill is not written to a sparse array.
        return host::Array(v.cls == mxLOGICAL_CLASS ? mxCreateSparseLogicalMatrix(m, n, m * n)
                                                    : mxCreateSparse(m, n, m * n, complexity));
    }
    mwSize count = 1;
    for (mwSize d : v.dims) count *= d;
    const bool realDouble = v.cls == mxDOUBLE_CLASS && !v.complex;
    // ones(1024) has exactly 2^20 elements and is filled; ones(2000) has 4,000,000 and gets no
    // elements.
    if (realDouble && count > kLargest && v.dims.size() == 2)
        return host::Array(hostCreateUnbackedMatrix(v.dims[0], v.dims[1]));
    host::Array a(mxCreateNumericArray(v.dims.size(), v.dims.data(), v.cls, complexity));
    // mxGetPr addresses doubles, so other classes must not be filled through it; the 5 of int8(5)
    // is dropped.
    if (realDouble)
        for (mwSize k = 0; k < count; ++k) mxGetPr(a.get())[k] = v.fill;
    return a;
}

// Only a bar with a space on both sides separates, so n separators give n + 1 fields, some
// possibly empty.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0, bar;
    while ((bar = line.find(" | ", start)) != std::string::npos) {
        out.push_back(line.substr(start, bar - start));
        start = bar + 3;
    }
    out.push_back(line.substr(start));
    return out;
}

// The search resumes after the inserted text, so a replacement that contains what is not replaced
// again. what must not be empty, or the loop would not end.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Splits "f(a, g(b, c))" into f and {"a", "g(b, c)"}; every input parses.
Call call(const std::string& text, const std::string& id, const std::string& message) {
    Call c{text, "", 1, {}, id, message};
    std::string rest = text;
    const std::string two = "[a, b] = ";
    if (rest.compare(0, two.size(), two) == 0) {
        c.outputs = 2;
        rest = rest.substr(two.size());
    }
    const std::size_t open = rest.find('(');
    // Testing open first also ensures that rest is not empty when back() is called.
    if (open == std::string::npos || rest.back() != ')')
        throw BadTable("call \"" + text + "\": not name(inputs)");
    c.function = rest.substr(0, open);
    if (c.function != "halfpack" && c.function != "halfmul")
        throw BadTable("call \"" + text + "\": no such function");
    if (id.compare(0, c.function.size() + 1, c.function + ":") != 0)
        throw BadTable("call \"" + text + "\": identifier " + id + " is not its function's");
    const std::string inside = rest.substr(open + 1, rest.size() - open - 2);
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t k = 0; k <= inside.size(); ++k) {
        // A comma is imagined after the last character to close the last input. In "a, g(b, c)"
        // the comma inside g is met at depth 1 and does not split; quoted commas and parentheses
        // are skipped too.
        const char ch = k < inside.size() ? inside[k] : ',';
        if (ch == '\'') quoted = !quoted;
        if (quoted) continue;
        depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
        if (ch == ',' && depth == 0) {
            std::string input = inside.substr(start, k - start);
            input.erase(0, input.find_first_not_of(' '));
            // Only "f()" may have an empty input, which gives no inputs at all. In "f(1,)" or "f(,
            // 1)" the empty piece goes to Parser, which throws.
            if (!input.empty() || k < inside.size() || !c.inputs.empty()) {
                Parser(input).whole();
                c.inputs.push_back(input);
            }
            start = k + 1;
        }
    }
    return c;
}

}  // namespace

std::vector<Call> parse(const std::string& table, int bits) {
    // Both lists are filled before any call is made, so a kind may stand below the rows that use
    // it.
    std::vector<std::pair<std::string, std::string>> kinds;
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    for (int number = 1; start < table.size(); ++number) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        std::string line = table.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = fields(line);
        if (f.size() == 3 && f[0] == "kind") {
            Parser(f[1]).whole();
            kinds.emplace_back(f[1], f[2]);
        } else if (f.size() == 4 && (f[0] == "any" || f[0] == "32-bit" || f[0] == "64-bit")) {
            rows.push_back(f);
        } else {
            throw BadTable("line " + std::to_string(number) + " is neither a call nor a kind: " +
                           line);
        }
    }
    std::vector<Call> calls;
    const std::string mine = std::to_string(bits) + "-bit";
    for (const std::vector<std::string>& r : rows) {
        // Rows for the other width are dropped here, before their inputs are parsed.
        if (r[0] != "any" && r[0] != mine) continue;
        if (r[1].find("KIND") == std::string::npos) {
            calls.push_back(call(r[1], r[2], r[3]));
            continue;
        }
        if (kinds.empty()) throw BadTable("no kinds for " + r[1]);
        // The kind's expression goes into the call and its wording into the message; the
        // identifier is left as it stands.
        for (const auto& k : kinds)
            calls.push_back(call(replaced(r[1], "KIND", k.first), r[2],
                                 replaced(r[3], "KIND", k.second)));
    }
    return calls;
}

const std::vector<Call>& calls() {
    // Parsed once, on first use. If parse throws, the next use tries again. A Dim of 4 bytes
    // selects the "32-bit" rows.
    static const std::vector<Call> all = parse(kTable, 8 * sizeof(halfmex::Dim));
    return all;
}

host::Array make(const std::string& expression) { return create(Parser(expression).whole()); }

}  // namespace refused_calls
