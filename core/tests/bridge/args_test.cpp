/*
 * Checks how a command's arguments are read from its payload, a JSON value or raw bytes. A reader
 * is built with the command's name and the payload; its typed getters return the value or throw a
 * Refusal whose text says what was wrong. A helper parses the JSON, runs a callback on the reader
 * and hands back the refusal text, so in these tests an empty string means that the read was
 * accepted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/args.hpp"

namespace turnpost {
namespace {

std::variant<Json, Bytes> parse(const std::string& text) { return Json::parse(text); }

// Reads with `read` and returns "" on success, else the refusal text.
std::string refusal(const std::string& args, const std::function<void(const ArgReader&)>& read) {
    // Parsing stands outside the try, and only Refusal is caught, so a slip in a test's JSON fails
    // the test and is not taken for a refusal.
    auto payload = parse(args);
    ArgReader reader("cmd", payload);
    try {
        read(reader);
        return "";
    } catch (const Refusal& r) {
        return r.text;
    }
}

struct IntCase {
    const char* args;
    bool accepted;
    std::uint64_t value;
};

TEST(ArgReader, UnsignedSixteenBitAcceptsOnlyPlainIntegersInRange) {
    // The JSON parser picks the number kind from the spelling: 27015.0 and 2.7e4 become floating
    // point and are refused though they are whole and in range. 18446744073709551616 is 2^64, one
    // more than 64 bits hold, so it becomes floating point too. 65535 is the last value that fits.
    const IntCase cases[] = {
        {R"({"port":0})", true, 0},
        {R"({"port":27015})", true, 27015},
        {R"({"port":65535})", true, 65535},
        {R"({"port":65536})", false, 0},
        {R"({"port":-1})", false, 0},
        {R"({"port":27015.0})", false, 0},
        {R"({"port":27015.5})", false, 0},
        {R"({"port":2.7e4})", false, 0},
        {R"({"port":"27015"})", false, 0},
        {R"({"port":true})", false, 0},
        {R"({"port":null})", false, 0},
        {R"({"port":[1]})", false, 0},
        {R"({})", false, 0},
        {R"({"port":18446744073709551616})", false, 0},
    };
    for (const auto& c : cases) {
        std::uint16_t got = 0;
        std::string text = refusal(c.args, [&](const ArgReader& a) { got = a.u16("port"); });
        EXPECT_EQ(text.empty(), c.accepted) << c.args << " -> " << text;
        if (c.accepted) {
            EXPECT_EQ(got, c.value) << c.args;
        } else {
            EXPECT_NE(text.find("port"), std::string::npos) << text;
            EXPECT_NE(text.find("cmd"), std::string::npos) << text;
        }
    }
}

TEST(ArgReader, IntegersBuiltAsSignedValuesReadTheSame) {
    // Json built from C++ int literals holds signed integers, where parsing stores 27015 as
    // unsigned. The reader must take both kinds and go by the value, so -3 is still refused.
    std::variant<Json, Bytes> payload = Json{{"port", 27015}, {"neg", -3}};
    ArgReader reader("cmd", payload);
    EXPECT_EQ(reader.u16("port"), 27015);
    EXPECT_THROW(reader.u16("neg"), Refusal);
}

TEST(ArgReader, UnsignedThirtyTwoBitBound) {
    std::uint32_t got = 0;
    // 2^32 - 1 is the last value accepted; the next one must be refused, not wrapped to 0.
    EXPECT_EQ(refusal(R"({"sierra":4294967295})", [&](const ArgReader& a) { got = a.u32("sierra"); }), "");
    EXPECT_EQ(got, 4294967295u);
    EXPECT_NE(refusal(R"({"sierra":4294967296})", [&](const ArgReader& a) { got = a.u32("sierra"); }), "");
}

TEST(ArgReader, RefusalTextsSayWhatWasWrong) {
    // The texts are compared whole. A missing key has a text of its own, while a null counts as a
    // value of the wrong kind.
    auto read_port = [](const ArgReader& a) { a.u16("port"); };
    EXPECT_EQ(refusal(R"({"port":27015.5})", read_port),
              "Command cmd: argument port must be an integer from 0 to 65535, but got the number 27015.5");
    EXPECT_EQ(refusal(R"({"port":true})", read_port),
              "Command cmd: argument port must be an integer from 0 to 65535, but got the boolean true");
    EXPECT_EQ(refusal(R"({})", read_port), "Command cmd: argument port is missing");
    EXPECT_EQ(refusal(R"({"gameDir":null})", [](const ArgReader& a) { a.string("gameDir"); }),
              "Command cmd: argument gameDir must be a string, but got null");
}

TEST(ArgReader, StringsAcceptAnyTextAndRefuseEverythingElse) {
    std::string got = "unchanged";
    EXPECT_EQ(refusal(R"({"s":""})", [&](const ArgReader& a) { got = a.string("s"); }), "");
    EXPECT_EQ(got, "");
    for (const char* bad : {R"({"s":null})", R"({"s":1})", R"({"s":{}})", R"({"s":false})", R"({})"}) {
        EXPECT_NE(refusal(bad, [](const ArgReader& a) { a.string("s"); }), "") << bad;
    }
}

TEST(ArgReader, OptionalValuesTreatMissingAndNullAsAbsent) {
    // Both start with a value, so the first checks show that the read replaced it with nothing.
    std::optional<bool> b = true;
    std::optional<std::string> s = "x";
    EXPECT_EQ(refusal(R"({})", [&](const ArgReader& a) { b = a.opt_bool("hbr"); s = a.opt_string("token"); }), "");
    EXPECT_FALSE(b);
    EXPECT_FALSE(s);
    EXPECT_EQ(refusal(R"({"hbr":null,"token":null})",
                      [&](const ArgReader& a) { b = a.opt_bool("hbr"); s = a.opt_string("token"); }),
              "");
    EXPECT_FALSE(b);
    EXPECT_FALSE(s);
    EXPECT_EQ(refusal(R"({"hbr":true,"token":"t"})",
                      [&](const ArgReader& a) { b = a.opt_bool("hbr"); s = a.opt_string("token"); }),
              "");
    EXPECT_EQ(b, true);
    EXPECT_EQ(s, "t");
    EXPECT_NE(refusal(R"({"hbr":1})", [](const ArgReader& a) { a.opt_bool("hbr"); }), "");
    // No conversion takes place: neither 1 nor the text "true" stands for a boolean.
    EXPECT_NE(refusal(R"({"hbr":"true"})", [](const ArgReader& a) { a.opt_bool("hbr"); }), "");
    EXPECT_NE(refusal(R"({"token":5})", [](const ArgReader& a) { a.opt_string("token"); }), "");
}

TEST(ArgReader, ChannelsMustBeOfTheChannelForm) {
    std::uint64_t id = 0;
    EXPECT_EQ(refusal(R"({"progress":"__turnpost_channel__:42"})",
                      [&](const ArgReader& a) { id = a.channel("progress").id(); }),
              "");
    EXPECT_EQ(id, 42u);
    // The prefix must be followed by digits alone: none at all and 4x are both refused, as is a 5
    // without the prefix.
    for (const char* bad : {R"({"progress":5})", R"({"progress":"5"})", R"({"progress":"__turnpost_channel__:"})",
                            R"({"progress":"__turnpost_channel__:4x"})", R"({"progress":null})", R"({})"}) {
        EXPECT_NE(refusal(bad, [](const ArgReader& a) { a.channel("progress"); }), "") << bad;
    }
}

TEST(ArgReader, RawBytesInsteadOfAnObjectAreRefusedNamingTheKey) {
    // The helper above can only make JSON payloads, so this test builds its reader by hand.
    // Building it succeeds; the refusal comes with the first read.
    std::variant<Json, Bytes> payload = Bytes{{1, 2, 3}};
    ArgReader reader("list_series", payload);
    try {
        reader.string("gameDir");
        FAIL() << "raw bytes were accepted";
    } catch (const Refusal& r) {
        EXPECT_NE(r.text.find("gameDir"), std::string::npos);
        EXPECT_NE(r.text.find("list_series"), std::string::npos);
        EXPECT_NE(r.text.find("raw bytes"), std::string::npos);
    }
}

TEST(ArgReader, ExtraKeysAreIgnored) {
    std::string got;
    EXPECT_EQ(refusal(R"({"gameDir":"C:\\NR2003","other":[1,2]})", [&](const ArgReader& a) { got = a.string("gameDir"); }),
              "");
    EXPECT_EQ(got, "C:\\NR2003");
}

}  // namespace
}  // namespace turnpost
