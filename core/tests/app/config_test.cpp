/*
 * Checks the app's settings and a helper that runs a job on a thread of its own. The policy text
 * is made from an origin and an API host, then extended for pages with script hashes; make_config
 * puts both together with the window, version and updater values and the assets. The thread tests
 * look at what run_on_own_thread gives its job, and at its answer when no thread can be made.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/config.hpp"
#include "app/config_thread.hpp"
#include "app/csp.hpp"
#include "config/build_config.hpp"

namespace turnpost::app {
namespace {

TEST(Policy, IsTheConfiguredTextWithScriptHashesForPages) {
    std::string configured = configured_policy("turnpost://localhost", "api.example.test");
    EXPECT_EQ(configured,
              "default-src 'self'; img-src 'self' https: data: blob:; style-src 'self' 'unsafe-inline'; "
              "connect-src 'self' turnpost://localhost https://api.example.test");
    const std::string_view hashes[] = {"'sha256-AAAA'", "'sha256-BBBB'"};
    EXPECT_EQ(page_policy(configured, hashes), configured + "; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'");
    // Without hashes the page policy still names script-src, so scripts stay limited to the app's
    // own origin.
    EXPECT_EQ(page_policy(configured, {}), configured + "; script-src 'self'");
}

TEST(Config, CarriesTheWindowPolicyAndUpdaterSettingsOfThisBuild) {
    static const EmbeddedAsset assets[] = {{"index.html", nullptr, 0, 0}, {"app.js", nullptr, 0, 0}};
    const std::string_view hashes[] = {"'sha256-x'"};
    AppConfig config = make_config(assets, hashes);
    EXPECT_EQ(config.product_name, "Turnpost");
    // The version and window values are written out, so a change to them must be made here too.
    // The API host is read from the build's own constant, so these checks follow it.
    EXPECT_EQ(config.version, "0.2.28");
    EXPECT_EQ(config.window.label, "main");
    EXPECT_EQ(config.window.title, "Turnpost");
    EXPECT_EQ(config.window.url, "index.html");
    EXPECT_EQ(config.window.width, 1180);
    EXPECT_EQ(config.window.height, 760);
    EXPECT_EQ(config.window.min_width, 900);
    EXPECT_EQ(config.window.min_height, 600);
    EXPECT_EQ(config.policy, configured_policy("turnpost://localhost", build::kApiHost));
    EXPECT_EQ(config.page_policy, config.policy + "; script-src 'self' 'sha256-x'");
    EXPECT_EQ(config.assets.size(), 2u);
    EXPECT_EQ(config.update_endpoint, "https://" + std::string(build::kApiHost) + "/dorvel/latest.json");
    EXPECT_EQ(config.installer_mode, "passive");
    EXPECT_FALSE(config.update_public_key.empty());
}

TEST(Config, WithoutTheStartPageTheBuildFails) {
    static const EmbeddedAsset assets[] = {{"app.js", nullptr, 0, 0}};
    EXPECT_THROW(make_config(assets, {}), std::runtime_error);
}

TEST(Config, VersionsAreMajorMinorPatch) {
    for (const char* good : {"0.2.28", "1.0.0", "10.20.30"}) EXPECT_TRUE(is_semantic_version(good)) << good;
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1..2", ".1.2", "1.2.3-beta", "1.2.3 "}) {
        EXPECT_FALSE(is_semantic_version(bad)) << bad;
    }
}

TEST(ConfigThread, RunsTheJobOnANamedThreadWithTheLargeStackAndJoinsIt) {
    std::thread::id caller = std::this_thread::get_id();
    std::thread::id runner;
    std::size_t stack = 0;
    char name[32] = {};
    // The job writes to this test's locals by reference. That holds only because the helper joins
    // its thread before it returns, which also orders those writes before the reads below.
    Status status = run_on_own_thread(kConfigStackBytes, "tp-config", [&] {
        runner = std::this_thread::get_id();
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        // A deep frame that a 1 MiB stack could not hold.
        volatile char big[4 * 1024 * 1024];
        // Writing to both ends of the volatile array makes the job reach across 4 MiB of stack; an
        // array never touched could be dropped.
        big[0] = 1;
        big[sizeof big - 1] = big[0];
    });
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_NE(runner, caller);
    EXPECT_GE(stack, kConfigStackBytes);
    EXPECT_STREQ(name, "tp-config");
}

TEST(ConfigThread, AThreadThatCannotBeCreatedAnswersTheSystemsErrorAndRunsNothing) {
    std::atomic<bool> ran{false};
    // Half the largest size_t is far more stack than a process can map, so it is the creation of
    // the thread that fails, not the job.
    Status status = run_on_own_thread(std::numeric_limits<std::size_t>::max() / 2, "tp-config", [&] { ran = true; });
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(status.error().empty());
    EXPECT_NE(status.error().find("os error"), std::string::npos) << status.error();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace turnpost::app
