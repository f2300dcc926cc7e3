/*
 * Both commands start with check_release, which fetches the manifest, compares versions and picks
 * the file for this platform; install_update asks again instead of relying on an earlier check.
 * The release then goes to download_release, which gathers the installer in memory and returns its
 * bytes only after verify_minisign accepts them. Only those bytes reach start_installer, and the
 * process ends after a successful start. Errors pass up unchanged, and an empty optional, meaning
 * nothing newer, becomes JSON null.
 */
#include "update/updater.hpp"

#include "config/build_config.hpp"
#include "net/http.hpp"
#include "update/installer.hpp"
#include "update/minisign.hpp"
#include "update/version.hpp"

namespace turnpost {

namespace {

net::Request request_for(const UpdaterSettings& settings, const std::string& url, const char* accept) {
    net::Request request;
    request.url = url;
    request.headers = {{"Accept", accept}};
    request.trust = net::Trust::system_store;
    request.extra_ca_file = settings.extra_ca_file;
    return request;
}

bool success(int status) { return status >= 200 && status <= 299; }

}  // namespace

UpdaterSettings configured_updater() {
    // The values are matched to the fields of UpdaterSettings by position, so a change of order
    // there must be repeated here. The last {} leaves temp_root empty.
    return {std::string(build::kUpdateEndpoint), std::string(build::kUpdatePublicKey), std::string(build::kInstallerMode),
            kPlatformKeys, std::string(build::kExtraCaFile), {}};
}

// Has three outcomes: an error, an empty optional when there is nothing to offer, or a release
// with its file.
Result<std::optional<Release>> check_release(const UpdaterSettings& settings, std::string_view current) {
    auto running = parse_version(current);
    if (!running) return fail("invalid value for the running version: " + std::string(current));

    int status = 0;
    std::string body;
    Status fetched = net::get(
        request_for(settings, settings.endpoint, "application/json"),
        [&](const net::Head& head) {
            status = head.status;
            // 204 means no update; its body, like that of a failed answer, is not read.
            return success(status) && status != 204 ? net::Flow::go_on : net::Flow::stop;
        },
        [&](std::span<const std::uint8_t> chunk) {
            body.append(chunk.begin(), chunk.end());
            return net::Flow::go_on;
        });
    if (!fetched) return std::move(fetched).take_error();
    // Tested before success(), because 204 lies within 200 to 299 and its unread, empty body would
    // otherwise go to read_manifest.
    if (status == 204) return std::optional<Release>();
    if (!success(status)) return fail("Could not fetch a valid release JSON from the remote");

    auto manifest = read_manifest(body);
    if (!manifest) return std::move(manifest).take_error();
    // Equal and older versions both end here: a running 1.2.0 is not offered 1.2.0-rc.1. The file
    // is looked up only afterwards, so a manifest without this platform is an error only when its
    // version is newer.
    if (!(*running < manifest->version)) return std::optional<Release>();
    auto file = release_for(*manifest, settings.platform_keys);
    if (!file) return std::move(file).take_error();
    return std::optional<Release>(
        Release{UpdateOffer{to_string(manifest->version), std::string(current), manifest->notes}, std::move(*file)});
}

Result<std::vector<std::uint8_t>> download_release(const UpdaterSettings& settings, const Release& release,
                                                   const ChunkSeen& on_chunk) {
    // The whole head is kept: each chunk's report needs the content length, and the error text
    // needs status and reason.
    net::Head head;
    std::vector<std::uint8_t> bytes;
    Status fetched = net::get(
        request_for(settings, release.file.url, "application/octet-stream"),
        [&](const net::Head& h) {
            head = h;
            return success(h.status) ? net::Flow::go_on : net::Flow::stop;
        },
        [&](std::span<const std::uint8_t> chunk) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
            // Runs while the download is still unverified, so full progress does not mean that the
            // installer was accepted.
            on_chunk(chunk.size(), head.content_length);
            return net::Flow::go_on;
        });
    if (!fetched) return std::move(fetched).take_error();
    if (!success(head.status)) {
        return fail("Download request failed with status: " + net::status_display(head.status, head.reason));
    }
    // The signature covers the complete file, so it can be checked only now; on failure the bytes
    // are dropped with this call.
    Status verified = verify_minisign(bytes, release.file.signature, settings.public_key);
    if (!verified) return std::move(verified).take_error();
    return bytes;
}

Result<Json> check_update(const UpdaterSettings& settings, std::string_view current) {
    auto release = check_release(settings, current);
    if (!release) return std::move(release).take_error();
    // The outer result has succeeded here; `*release` is the optional inside it.
    if (!*release) return Json(nullptr);
    return to_json((*release)->offer);
}

Result<Json> install_update(const UpdaterSettings& settings, std::string_view current, const Channel& progress,
                            const std::function<void(int)>& exit_process) {
    auto release = check_release(settings, current);
    if (!release) return std::move(release).take_error();
    if (!*release) return Json(nullptr);

    // A running total across chunks: chunks of 1,000 and 500 bytes pass 1,000 and then 1,500 to
    // progress_after.
    std::uint64_t done = 0;
    auto installer = download_release(settings, **release, [&](std::size_t length, std::optional<std::uint64_t> announced) {
        done += length;
        progress.send(to_json(progress_after(done, announced)));
    });
    if (!installer) return std::move(installer).take_error();

    // A failed start returns before exit_process, so the running program stays up and can report
    // the error.
    Status started = start_installer(*installer, installer_arguments(settings.installer_mode), settings.temp_root);
    if (!started) return std::move(started).take_error();
    // The installer runs: this process ends here, and the installer starts the new version.
    exit_process(0);
    return Json(nullptr);
}

}  // namespace turnpost
