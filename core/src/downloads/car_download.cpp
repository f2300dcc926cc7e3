/*
 * Fetches one car file so that the final name appears only after its hash has matched. The URL and
 * the names are checked before anything touches the disk, then stream_to_file writes a ".part"
 * file and returns its digest. A match renames that file into place, and a mismatch deletes it.
 */
#include "downloads/car_download.hpp"

#include "downloads/file_ops.hpp"
#include "platform/sha256.hpp"
#include "downloads/stream.hpp"
#include "game/names.hpp"

namespace turnpost::downloads {

namespace {

bool ends_with_car(std::string_view name) {
    if (name.size() < 4) return false;
    // Folds only ASCII capitals, so "A.CAR" gives the tail ".CAR" and then ".car", whatever the
    // locale.
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return tail == ".car";
}

}  // namespace

Status download_car(Runtime& runtime, const Source& api, const CarDownload& car, const Channel& progress) {
    // The prefix ends in a slash, so a longer host name that merely begins with api.host does not
    // match.
    if (car.url.rfind(api.prefix(), 0) != 0) return fail("Downloads only come from " + api.host);
    if (auto ok = check_name(car.file); !ok) return ok;
    if (!ends_with_car(car.file)) return fail("Only .car files");
    auto folder = cars_dir(car.game_dir, car.mod_name);
    if (!folder) return std::move(folder).take_error();

    if (auto made = runtime.file_op([&] { return create_folders(*folder); }); !made) return made;
    std::filesystem::path target = *folder / car.file;
    // The temporary file sits beside its target, which keeps the last rename within one folder and
    // lets it replace an older copy in one step.
    std::filesystem::path temp = *folder / (car.file + ".part");

    net::Request request = api.request(car.url);
    request.bearer_token = car.token;
    Streamed streamed = stream_to_file(runtime, request, temp, progress);
    // A failed download leaves its temporary file for the next attempt to empty.
    if (!streamed.digest) return std::move(streamed.digest).take_error();

    if (!platform::digest_matches(*streamed.digest, car.sha256)) {
        (void)delete_file(temp);
        return fail(car.file + " didn't match the league's copy; deleted it");
    }
    return runtime.file_op([&] { return rename_path(temp, target); });
}

}  // namespace turnpost::downloads
