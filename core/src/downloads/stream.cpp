/*
 * Carries a response body to disk and through the hash in one pass, so the file need not be read
 * again. The head callback opens the file, the body callback hashes, writes and reports each
 * chunk, and the digest is set only after a successful close. On failure the temporary file stays,
 * and temp_created tells the caller whether there is one to delete.
 */
#include "downloads/stream.hpp"

#include <cstdint>
#include <optional>

#include "bridge/records.hpp"
#include "downloads/file_ops.hpp"
#include "platform/sha256.hpp"

namespace turnpost::downloads {

Streamed stream_to_file(Runtime& runtime, const net::Request& request, const std::filesystem::path& temp,
                        const Channel& progress) {
    Streamed out;
    OutFile file;
    platform::Sha256 sha;
    std::optional<std::uint64_t> announced;
    std::uint64_t done = 0;
    std::optional<std::string> failure;

    Status sent = net::get(
        request,
        [&](const net::Head& head) {
            // Other statuses outside this range go on and have their body written like a success.
            if (head.status >= 400 && head.status <= 599) {
                failure = net::status_error_text(head);
                return net::Flow::stop;
            }
            announced = head.content_length;
            auto created = runtime.file_op([&] { return OutFile::create(temp); });
            if (!created) {
                failure = created.error();
                return net::Flow::stop;
            }
            out.temp_created = true;
            file = std::move(created.value());
            return net::Flow::go_on;
        },
        [&](std::span<const std::uint8_t> chunk) {
            sha.update(chunk);
            // The chunk is already hashed at this point, which does no harm: a failed write means
            // the digest is never finished.
            if (auto written = file.write(chunk); !written) {
                failure = written.error();
                return net::Flow::stop;
            }
            // With 1000 bytes announced and chunks of 400 and 600, the reports are built from 400
            // and then 1000 bytes done.
            done += chunk.size();
            progress.send(to_json(progress_after(done, announced)));
            return net::Flow::go_on;
        });

    // Checked ahead of sent, because the callback's reason says why the transfer was stopped.
    if (failure) {
        out.digest = fail(*failure);
        return out;
    }
    if (!sent) {
        out.digest = fail(sent.error());
        return out;
    }
    // The file is open only if the head callback ran through, so a transfer that succeeded without
    // it is answered as a body error.
    if (!file.is_open()) {
        out.digest = fail(std::string(net::kBodyError));
        return out;
    }
    // Closing can still report a write error, so it has to come before the digest is handed out.
    Status flushed = runtime.file_op([&] { return file.close(); });
    if (!flushed) {
        out.digest = fail(flushed.error());
        return out;
    }
    out.digest = sha.finish_hex();
    return out;
}

}  // namespace turnpost::downloads
