#include "update/manifest.hpp"

#include <curl/curl.h>

#include <memory>

#include "bridge/json.hpp"

namespace turnpost {

namespace {

Error not_set(std::string_view field) {
    return fail("the `" + std::string(field) + "` field was not set on the updater response");
}

Error wrong_type(std::string_view field, std::string_view expected) {
    return fail("invalid type for `" + std::string(field) + "`: expected " + std::string(expected));
}

Error bad_value(std::string_view field, std::string_view value) {
    return fail("invalid value for `" + std::string(field) + "`: " + std::string(value));
}

// A member that may be missing or null.
const Json* optional_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into the caller's JSON, so it is usable only while that object lives unchanged.
    return &*it;
}

bool is_absolute_url(const std::string& text) {
    // With no flags set, curl refuses text without a scheme, such as "/files/app.exe", and schemes
    // it does not support.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    return url && curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
}

// `url` and `signature` of the top level (no platform) or of one platform's member.
Result<ReleaseFile> read_file(const Json& object, const std::optional<std::string>& platform) {
    // Puts the full path of a member into type and value errors, for example
    // `platforms.linux.url`; at the top level it is just `url`.
    std::string prefix = platform ? "platforms." + *platform + "." : "";
    auto field = [&](const char* key) -> Result<std::string> {
        const Json* value = optional_member(object, key);
        if (!value) {
            if (!platform) return not_set(key);
            return fail("the `" + std::string(key) + "` field was not set for the platform `" + *platform + "`");
        }
        if (!value->is_string()) return wrong_type(prefix + key, "a string");
        return value->get<std::string>();
    };
    auto url = field("url");
    if (!url) return std::move(url).take_error();
    if (!is_absolute_url(*url)) return bad_value(prefix + "url", *url);
    auto signature = field("signature");
    if (!signature) return std::move(signature).take_error();
    return ReleaseFile{std::move(*url), std::move(*signature)};
}

// Reads exactly `n` decimal digits starting at `at`: in "2024-05", at 5 with n 2 gives 5. On
// failure `value` may be untouched or partly built, so callers use it only after true.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (at + n > s.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

bool is_rfc3339(std::string_view s) {
    int year, month, day, hour, minute, second;
    // The order matters: digits checks its own bounds, and the length test stands before the first
    // direct index. The shortest full form, "2024-05-01T12:30:00Z", has 20 characters.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return false;
    // 2024 and 2000 are leap years, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // Second 60 is allowed for leap seconds, without checking that the minute could have one.
    if (day < 1 || day > days || hour > 23 || minute > 59 || second > 60) return false;
    // Index 19 is the first character after the seconds; the length test above guarantees that it
    // exists.
    std::size_t i = 19;
    if (s[i] == '.') {
        std::size_t start = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return false;
    }
    // A fraction may have used up the rest of the text, but an offset is required.
    if (i == s.size()) return false;
    if (s[i] == 'Z' || s[i] == 'z') return i + 1 == s.size();
    int oh, om;
    // A numeric offset is exactly six characters, such as "+02:00", and must end the text. The
    // length is compared before s[i + 3] is read.
    return (s[i] == '+' || s[i] == '-') && i + 6 == s.size() && digits(s, i + 1, 2, oh) && s[i + 3] == ':' &&
           digits(s, i + 4, 2, om) && oh <= 23 && om <= 59;
}

Result<Manifest> read_manifest(std::string_view body) {
    Json json;
    try {
        json = Json::parse(body);
    } catch (const Json::exception& e) {
        // Any of the reader's failures (a syntax error, a number too large for a double), in the
        // reader's own words without its exception tag.
        std::string message = e.what();
        if (auto tag_end = message.find("] "); message.rfind("[json.exception.", 0) == 0 && tag_end != std::string::npos) {
            message.erase(0, tag_end + 2);
        }
        return fail("the release JSON could not be read: " + message);
    }
    if (!json.is_object()) return fail("invalid type: expected the release JSON to be an object");
    Manifest manifest;

    const Json* version = optional_member(json, "version");
    if (!version) return not_set("version");
    if (!version->is_string()) return wrong_type("version", "a string");
    std::string text = version->get<std::string>();
    auto parsed = parse_version(std::string_view(text).substr(std::min(text.find_first_not_of('v'), text.size())));
    if (!parsed) return bad_value("version", text);
    manifest.version = std::move(*parsed);

    if (const Json* notes = optional_member(json, "notes")) {
        if (!notes->is_string()) return wrong_type("notes", "a string or null");
        manifest.notes = notes->get<std::string>();
    }
    if (const Json* date = optional_member(json, "pub_date")) {
        if (!date->is_string()) return wrong_type("pub_date", "a string");
        if (!is_rfc3339(date->get<std::string>())) return bad_value("pub_date", date->get<std::string>());
    }

    if (const Json* platforms = optional_member(json, "platforms")) {
        if (!platforms->is_object()) return wrong_type("platforms", "an object");
        manifest.platforms.emplace();
        for (const auto& [key, member] : platforms->items()) {
            if (!member.is_object()) return wrong_type("platforms." + key, "an object");
            auto file = read_file(member, key);
            if (!file) return std::move(file).take_error();
            manifest.platforms->emplace_back(key, std::move(*file));
        }
    } else {
        auto file = read_file(json, std::nullopt);
        if (!file) return std::move(file).take_error();
        manifest.file = std::move(*file);
    }
    return manifest;
}

Result<ReleaseFile> release_for(const Manifest& manifest, const std::vector<std::string>& keys) {
    // Relies on read_manifest having set `file` whenever `platforms` is absent; a Manifest built
    // elsewhere must keep to that.
    if (!manifest.platforms) return *manifest.file;
    // The keys form the outer loop, so their order decides: with keys "a", "b" and a manifest
    // listing b before a, the file for "a" is returned.
    for (const auto& key : keys) {
        for (const auto& [name, file] : *manifest.platforms) {
            if (name == key) return file;
        }
    }
    std::string tried = "[";
    // A size above 1 means a key already follows the bracket, so a comma is due: ["a", "b"].
    for (const auto& key : keys) tried += (tried.size() > 1 ? ", \"" : "\"") + key + "\"";
    tried += "]";
    return fail("None of the fallback platforms `" + tried + "` were found in the response `platforms` object");
}

}  // namespace turnpost
