/*
 * Connects the page's transfer commands to the code that carries them out. Each handler first
 * copies its arguments into local values, so an unreadable one throws a Refusal before any
 * transfer begins. It then names the host to contact, the API host for cars and content or the
 * site host for logos, and turns the outcome into null, raw bytes or an error text.
 */
#include <utility>

#include "commands/answers.hpp"
#include "commands/table.hpp"
#include "config/build_config.hpp"
#include "downloads/car_download.hpp"
#include "downloads/content_install.hpp"
#include "downloads/logo.hpp"

namespace turnpost {

namespace {

// Shared by the handlers so that they use the same trust settings and differ only in the host.
downloads::Source league_host(std::string_view host) {
    downloads::Source source;
    source.host = std::string(host);
    source.trust = net::Trust::public_roots;
    source.extra_ca_file = std::string(build::kExtraCaFile);
    return source;
}

Answer download_car(const ArgReader& args, const Context& ctx) {
    downloads::CarDownload car;
    car.game_dir = args.string("gameDir");
    car.mod_name = args.string("modName");
    car.url = args.string("url");
    car.file = args.string("file");
    car.sha256 = args.string("sha256");
    // Optional here, so a missing or null token is accepted, whereas install_content refuses the
    // call without one.
    car.token = args.opt_string("token");
    Channel progress = args.channel("progress");
    return null_or_error(downloads::download_car(ctx.runtime, league_host(build::kApiHost), car, progress));
}

Answer install_content(const ArgReader& args, const Context& ctx) {
    downloads::ContentInstall content;
    content.game_dir = args.string("gameDir");
    content.kind = args.string("kind");
    content.name = args.string("name");
    content.sha256 = args.string("sha256");
    content.token = args.string("token");
    Channel progress = args.channel("progress");
    return null_or_error(downloads::install_content(ctx.runtime, league_host(build::kApiHost), content, progress));
}

Answer fetch_logo(const ArgReader& args, const Context&) {
    std::string url = args.string("url");
    return bytes_or_error(downloads::fetch_logo(league_host(build::kSiteHost), url));
}

}  // namespace

CommandList download_commands() {
    return {
        {"download_car", Kind::async, download_car},
        {"fetch_logo", Kind::async, fetch_logo},
        {"install_content", Kind::async, install_content},
    };
}

}  // namespace turnpost
