// The game commands through the command table: argument reading, reply forms, and the seams that
// the window fills in (the file dialog).
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/table.hpp"
#include "game_test_support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Sends calls through the real command table and a real runtime, and unpacks the replies. Each
// test gets its own runtime, app handle and empty game folder; a test that needs the file dialog
// sets it in app_ before the call.
class GameCommands : public ::testing::Test {
protected:
    // Turns a command's callback into a return value, so sync and async commands are tested alike.
    // The timeout check names the command that didn't answer in 20 seconds.
    Answer call(const std::string& name, Json args) {
        std::promise<Answer> answer;
        auto future = answer.get_future();
        Call c;
        c.name = name;
        c.payload = std::move(args);
        // Holds a reference to the local promise, so this function may not return before the
        // answer is in; the get() at the end sees to that.
        c.respond = [&answer](Answer a) { answer.set_value(std::move(a)); };
        Context ctx{runtime_, app_};
        dispatch(table_, ctx, std::move(c));
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready) << name;
        return future.get();
    }
    // Gives an empty string for a reply that isn't an error, so a comparison with an expected
    // message fails when the command succeeded.
    static std::string error_of(const Answer& a) { return std::holds_alternative<Error>(a) ? std::get<Error>(a).text : ""; }
    // A reply of the wrong kind is recorded as a failure with its error text, and an empty value
    // is returned, where std::get would throw. bytes_of does the same.
    static Json json_of(const Answer& a) {
        EXPECT_TRUE(std::holds_alternative<Json>(a)) << error_of(a);
        return std::holds_alternative<Json>(a) ? std::get<Json>(a) : Json();
    }
    static std::vector<std::uint8_t> bytes_of(const Answer& a) {
        EXPECT_TRUE(std::holds_alternative<Bytes>(a)) << error_of(a);
        return std::holds_alternative<Bytes>(a) ? std::get<Bytes>(a).data : std::vector<std::uint8_t>{};
    }

    Runtime runtime_{2, 2};
    AppHandle app_;
    CommandList table_ = game_commands();
    TempDir game_;
};

TEST_F(GameCommands, AllElevenAreThereWithTheirKinds) {
    std::vector<std::pair<std::string, Kind>> expected = {
        {"open_url", Kind::sync},          {"list_series", Kind::sync},    {"list_tracks", Kind::sync},
        {"list_players", Kind::sync},      {"launch_nr2003", Kind::sync},  {"read_car_file", Kind::sync},
        {"detect_game_dir", Kind::sync},   {"read_series_entry", Kind::sync}, {"nr2003_needs_admin", Kind::sync},
        {"scan_cars", Kind::async},        {"pick_car_file", Kind::async},
    };
    // Stops here on a different count, because the loop indexes the table by the expected list.
    // Order is compared as well as name and kind.
    ASSERT_EQ(table_.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table_[i].name, expected[i].first);
        EXPECT_EQ(table_[i].kind, expected[i].second) << expected[i].first;
    }
}

TEST_F(GameCommands, ListingsAnswerArraysAndIgnoreExtraKeys) {
    fs::create_directories(game_ / "series" / "cup");
    Json listed = json_of(call("list_series", {{"gameDir", game_.path().string()}, {"extra", 1}}));
    EXPECT_EQ(listed, Json::array({"cup"}));
    // There is no tracks folder, which gives an empty list and not an error.
    EXPECT_EQ(json_of(call("list_tracks", {{"gameDir", game_.path().string()}})), Json::array());
    // A null isn't taken as an empty path. The message has to name both the key and the command.
    std::string refused = error_of(call("list_series", {{"gameDir", nullptr}}));
    EXPECT_NE(refused.find("gameDir"), std::string::npos) << refused;
    EXPECT_NE(refused.find("list_series"), std::string::npos) << refused;
}

TEST_F(GameCommands, DetectAnswersNullWhenNothingIsFound) {
    // The prefix points to a folder that was never created, so whatever the machine has in its
    // usual Wine prefix isn't used.
    testing::ScopedEnv prefix("WINEPREFIX", (game_ / "no-prefix").string());
    EXPECT_EQ(json_of(call("detect_game_dir", Json::object())), Json(nullptr));
}

TEST_F(GameCommands, LaunchReadsItsArgumentsInOrder) {
    // As the page sends them: parsed from JSON text.
    Json args = Json::parse(R"({"ip": "1.2.3", "port": 27015, "modName": "cup", "sierra": 4294967295,
                                "player": "", "password": ""})");
    args["gameDir"] = game_.path().string();
    EXPECT_EQ(error_of(call("launch_nr2003", args)), "Bad server address");
    // A null hbr counts the same as one left out.
    args["hbr"] = nullptr;
    EXPECT_EQ(error_of(call("launch_nr2003", args)), "Bad server address");
    // A string, a fraction, a negative number and 65536, one past the 16-bit range. Each is
    // refused by name rather than converted or wrapped, and before the bad address is noticed.
    for (Json bad : {Json("27015"), Json::parse("27015.5"), Json::parse("-1"), Json::parse("65536")}) {
        Json a = args;
        a["port"] = bad;
        std::string text = error_of(call("launch_nr2003", a));
        EXPECT_NE(text.find("port"), std::string::npos) << text;
    }
    Json big = args;
    // One past the 32-bit range; wrapped, it would become 0 and pass unseen.
    big["sierra"] = Json::parse("4294967296");
    EXPECT_NE(error_of(call("launch_nr2003", big)).find("sierra"), std::string::npos);
    Json bad_hbr = args;
    bad_hbr["hbr"] = "yes";
    EXPECT_NE(error_of(call("launch_nr2003", bad_hbr)).find("hbr"), std::string::npos);
}

TEST_F(GameCommands, ByteRepliesForCarFilesAndSeriesEntries) {
    write_file(game_ / "x.car", "paint");
    EXPECT_EQ(bytes_of(call("read_car_file", {{"path", (game_ / "x.car").string()}})),
              (std::vector<std::uint8_t>{'p', 'a', 'i', 'n', 't'}));
    EXPECT_EQ(error_of(call("read_car_file", {{"path", (game_ / "x.txt").string()}})), "Pick a .car file");

    write_file(game_ / "series" / "cup" / "series.def", "def");
    Json args = {{"gameDir", game_.path().string()}, {"modName", "cup"}, {"name", "SERIES.DEF"}};
    // The reply is a 0 byte, then 3 in four bytes with the low byte first, matching the length of
    // "def", then the data. The upper-case request finds series.def, so the name is matched
    // without regard to case.
    EXPECT_EQ(bytes_of(call("read_series_entry", args)), (std::vector<std::uint8_t>{0, 3, 0, 0, 0, 'd', 'e', 'f'}));
    args["name"] = "none.3do";
    // A missing entry is an empty reply, not an error. It can't be mistaken for a found one, which
    // has five bytes ahead of its data.
    EXPECT_TRUE(bytes_of(call("read_series_entry", args)).empty());
    args["name"] = "x.tga";
    EXPECT_EQ(error_of(call("read_series_entry", args)), "Not a model file: x.tga");
}

TEST_F(GameCommands, ScanCarsAnswersCarFileRecords) {
    write_file(game_ / "series" / "cup" / "cars" / "a.car", "");
    Json cars = json_of(call("scan_cars", {{"gameDir", game_.path().string()}, {"modName", "cup"}}));
    ASSERT_EQ(cars.size(), 1u);
    // Comparing the text pins the key order and the number form as well as the values. The digest
    // is that of zero bytes.
    EXPECT_EQ(cars[0].dump(),
              R"({"file":"a.car","size":0,"sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})");
    EXPECT_EQ(error_of(call("scan_cars", {{"gameDir", game_.path().string()}, {"modName", ".."}})),
              "Not allowed as a name: ..");
}

TEST_F(GameCommands, PickCarFileShowsTheDialogAndAnswersThePath) {
    fs::create_directories(game_ / "series" / "cup" / "cars");
    std::vector<FileDialogRequest> shown;
    std::optional<std::string> answer = (game_ / "series/cup/cars/mine.car").string();
    // Both variables are captured by reference, so changing answer later changes what the same
    // dialog returns.
    app_.open_file_dialog = [&](const FileDialogRequest& request) {
        shown.push_back(request);
        return answer;
    };
    Json args = {{"gameDir", game_.path().string()}, {"modName", "cup"}};
    EXPECT_EQ(json_of(call("pick_car_file", args)), Json(*answer));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Choose the car file");
    EXPECT_EQ(shown[0].filter_name, "NR2003 car file");
    EXPECT_EQ(shown[0].extensions, std::vector<std::string>{"car"});
    EXPECT_EQ(shown[0].start_dir, (game_ / "series/cup/cars").string());

    answer.reset();  // cancelled
    // Cancelling answers null. With no game folder the dialog gets an empty start.
    EXPECT_EQ(json_of(call("pick_car_file", {{"gameDir", ""}, {"modName", "cup"}})), Json(nullptr));
    EXPECT_EQ(shown.back().start_dir, "");

    // The byte FF is never valid UTF-8. It comes back as EF BF BD, the replacement character, so
    // the reply can still be written as JSON.
    answer = std::string("/tmp/bad\xff.car");
    EXPECT_EQ(json_of(call("pick_car_file", args)), Json("/tmp/bad\xef\xbf\xbd.car"));
}

TEST_F(GameCommands, PathsHoldingANulNameNothing) {
    // The system would read "<folder>\0..." as "<folder>": a page string must not reach a file
    // or program that way.
    const std::string nul(1, '\0');
    const std::string root = game_.path().string();
    // Each file and folder made here is what a path cut at the NUL would reach, so a cut string
    // would show up as a result instead of going unnoticed.
    fs::create_directories(game_ / "series" / "cup");
    write_file(game_ / "series.def", "def");
    write_file(game_ / "a.car", "paint");
    write_file(game_ / "NR2003.exe", "MZ");

    // Cut short, this would list the series folder itself and answer "cup".
    EXPECT_EQ(json_of(call("list_series", {{"gameDir", (game_ / "series").string() + nul}})), Json::array());
    EXPECT_TRUE(bytes_of(call("read_series_entry", {{"gameDir", root + nul}, {"modName", "cup"}, {"name", "series.def"}}))
                    .empty());
    // Cut short, the scan would run over the game folder and find a.car.
    EXPECT_EQ(json_of(call("scan_cars", {{"gameDir", root + nul}, {"modName", "cup"}})), Json::array());
    // The ".car" after the NUL gets the string past the extension check, so the refusal comes from
    // opening the file.
    EXPECT_EQ(error_of(call("read_car_file", {{"path", (game_ / "a.car").string() + nul + ".car"}})),
              "Can't read that file: Invalid argument");
    // With the program name added, the path would be cut back to the existing NR2003.exe, and the
    // check for the program would pass. The message keeps the whole string, NUL included.
    const std::string program_dir = (game_ / "NR2003.exe").string() + nul;
    Json launch = {{"gameDir", program_dir}, {"ip", "10.0.0.5"}, {"port", 1}, {"modName", "cup"},
                   {"sierra", 1},           {"player", ""},      {"password", ""}};
    EXPECT_EQ(error_of(call("launch_nr2003", launch)), "NR2003.exe not found in " + program_dir);

    std::vector<FileDialogRequest> shown;
    app_.open_file_dialog = [&](const FileDialogRequest& request) {
        shown.push_back(request);
        return std::optional<std::string>();
    };
    // Without the NUL part this folder exists, so only an empty start_dir shows that it wasn't
    // used.
    call("pick_car_file", {{"gameDir", (game_ / "series" / "cup").string() + nul}, {"modName", ""}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].start_dir, "");
}

TEST_F(GameCommands, PickCarFileAnswersTheRuntimesTextWhenTheDialogFails) {
    // The return type is spelled out because a body that only throws would give the lambda a void
    // result, which doesn't fit the dialog's signature.
    app_.open_file_dialog = [](const FileDialogRequest&) -> std::optional<std::string> {
        throw std::runtime_error("no display");
    };
    // The exception has to end up as an error answer; otherwise call() would get no reply. The
    // text must say what failed and keep the exception's own words.
    std::string text = error_of(call("pick_car_file", {{"gameDir", ""}, {"modName", ""}}));
    EXPECT_NE(text.find("file dialog"), std::string::npos) << text;
    EXPECT_NE(text.find("no display"), std::string::npos) << text;
}

}  // namespace
}  // namespace turnpost
