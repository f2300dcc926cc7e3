/*
 * parse_version takes the text apart from the back, first the build part, then the pre-release,
 * then the three numbers, and gives up at the first part that breaks the rules. compare walks the
 * same parts from the front and stops at the first difference. Both identifier lists share one
 * comparison, which works on the digit strings themselves, so identifiers may be longer than 64
 * bits can hold. to_string puts the parts together again.
 */
#include "update/version.hpp"

#include <algorithm>
#include <charconv>

namespace turnpost {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Refuses the empty string, which is how "1.0.0-" and "1.0.0+a..b" fail: split hands over an empty
// part.
bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A numeric part: digits without a leading zero (0 itself apart) that fit 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars reports overflow through ec: 18446744073709551615 is the largest value read, and
    // one more is refused.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        // At the last part `at` is npos, and substr cuts the oversized length at the end of the
        // text. Empty parts are kept, and empty text gives one empty part, so the result is never
        // an empty list.
        parts.push_back(s.substr(start, at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        // An empty `out` marks the first identifier, which works because parsed identifiers are
        // never empty.
        if (!out.empty()) out += '.';
        out += p;
    }
    return out;
}

// Digit strings by value, without converting: longer (after leading zeros) is greater; equal
// values with more leading zeros sort after, so that distinct texts never compare equal.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
    // For all zeros find_first_not_of gives npos, which min turns into the size, leaving an empty
    // view that is shorter than any other value. "007" and "7" both become "7", and the original
    // lengths 3 and 1 then put "007" after.
    std::string_view av = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string_view bv = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (auto c = av.size() <=> bv.size(); c != 0) return c;
    if (auto c = av.compare(bv) <=> 0; c != 0) return c;
    return a.size() <=> b.size();
}

// Identifier lists: numeric identifiers by value and before alphanumeric ones, alphanumeric ones
// in ASCII order; a list that is a prefix of another is smaller.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        bool an = all_digits(a[i]);
        bool bn = all_digits(b[i]);
        // So "2" < "10" < "alpha": by value for two numbers, and a number before a word. Plain
        // text order would put "10" before "2".
        std::strong_ordering c = an && bn ? compare_digits(a[i], b[i])
                                 : an     ? std::strong_ordering::less
                                 : bn     ? std::strong_ordering::greater
                                          : a[i].compare(b[i]) <=> 0;
        if (c != 0) return c;
    }
    return a.size() <=> b.size();
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    Version v;
    // The '+' is looked for first because a build part may contain '-': "1.0.0+a-b" has no
    // pre-release.
    std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(id)) return std::nullopt;
            v.build.emplace_back(id);
        }
        text = text.substr(0, plus);
    }
    std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            // Leading zeros are refused in numeric pre-release identifiers but not in the build
            // part: "1.0.0-01" fails, "1.0.0+01" passes.
            if (!is_identifier(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]);
    auto minor = number(core[1]);
    auto patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major, v.minor = *minor, v.patch = *patch;
    return v;
}

std::string to_string(const Version& v) {
    std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre.empty()) out += "-" + join(v.pre);
    if (!v.build.empty()) out += "+" + join(v.build);
    return out;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A pre-release comes before its release.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Here both lists are empty or both are filled, so an empty list cannot wrongly count as the
    // smaller prefix.
    if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
    // An empty list is the smaller one here, so 1.0.0 < 1.0.0+1. Because the build part counts,
    // operator== holds only when every part is the same.
    return compare_identifiers(a.build, b.build);
}

}  // namespace turnpost
