/*
 * Installs a mod or track archive into the game folder. install_content checks the request,
 * streams the archive to a hidden temporary file and compares its digest before a blocking job
 * unpacks it. The job's own status is returned after the archive and the staging folder have been
 * cleaned up.
 */
#include "downloads/content_install.hpp"

#include <sys/stat.h>

#include "downloads/file_ops.hpp"
#include "platform/sha256.hpp"
#include "downloads/stream.hpp"
#include "downloads/unpack.hpp"
#include "game/names.hpp"

namespace turnpost::downloads {

namespace {

// stat follows links, so a link to a regular file counts, while a folder of that name does not.
bool is_game_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The unpacking job's own result, told apart from a job that did not complete.
struct JobOutcome {
    // Wrapped so that a failed unpacking arrives as a value of a completed job, and the cleanup
    // after it still runs.
    Status status;
};

}  // namespace

std::string encode_query_value(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned, or those above 127 would give a negative index into hex. A space
    // (0x20) splits into 2 and 0 and becomes "%20"; a two-byte character such as C3 A9 becomes
    // "%C3%A9".
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Status install_content(Runtime& runtime, const Source& api, const ContentInstall& content, const Channel& progress) {
    if (auto ok = check_name(content.name); !ok) return ok;
    // "." passes the name rule but would name the content folder itself.
    if (content.name == ".") return fail("Not allowed as a name: " + content.name);
    // From here on kind is exactly "mod" or "track", which is why it can go into the URL below
    // without encoding.
    std::string folder_name;
    if (content.kind == "mod") {
        folder_name = "series";
    } else if (content.kind == "track") {
        folder_name = "tracks";
    } else {
        return fail("Unknown kind");
    }
    std::filesystem::path game_dir(content.game_dir);
    std::filesystem::path folder = game_dir / folder_name;
    // Tested before create_folders, so a wrong game folder does not get a new series or tracks
    // folder.
    if (!is_game_file(game_dir / "NR2003.exe")) return fail("Set your NR2003 folder in Settings first.");
    if (auto made = runtime.file_op([&] { return create_folders(folder); }); !made) return made;

    // Both working paths lie in the folder that will hold the content, so moving the staging
    // folder into place is a plain rename. They carry the content's name, which keeps installs of
    // different content apart.
    std::filesystem::path archive = folder / (".qvx-" + content.name + ".zip.part");
    std::filesystem::path staging = folder / (".qvx-" + content.name + ".unpacking");
    std::string url = api.prefix() + "api/v1/content/" + content.kind + "?name=" + encode_query_value(content.name);

    net::Request request = api.request(url);
    request.bearer_token = content.token;
    Streamed streamed = stream_to_file(runtime, request, archive, progress);
    if (!streamed.digest) {
        // Deletes only a file this attempt created; after a status failure there is none of its
        // own to remove.
        if (streamed.temp_created) (void)runtime.file_op([&] { return delete_file(archive); });
        return std::move(streamed.digest).take_error();
    }
    if (!platform::digest_matches(*streamed.digest, content.sha256)) {
        (void)runtime.file_op([&] { return delete_file(archive); });
        return fail("The download was damaged. Try again.");
    }

    std::filesystem::path destination = folder / content.name;
    // The paths are captured by copy, so the job does not depend on the locals of this function.
    auto job = runtime.blocking("install job", [archive, staging, destination] {
        return JobOutcome{run_install_job(archive, staging, destination)};
    });
    // A job that did not complete leaves the archive and the staging folder where they are.
    if (!job) return std::move(job).take_error();
    (void)delete_file(archive);
    // After a rename there is nothing left here; after a merge the emptied subfolders remain, and
    // after a failure the partly unpacked files do.
    remove_tree_quietly(staging);
    return std::move(job->status);
}

}  // namespace turnpost::downloads
