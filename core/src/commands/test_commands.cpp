// Commands that only the test build registers, so the bridge can be exercised end to end before
// (and besides) the product's own commands.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "bridge/records.hpp"
#include "commands/table.hpp"

namespace turnpost {

CommandList test_commands() {
    return {
        {"test_echo", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer { return Json(args.string("text")); }},
        {"test_bytes", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer {
             Bytes out;
             out.data.resize(args.u32("count"));
             // Byte i is the low 8 bits of i * 7 + 3: 3, 10, 17 and so on up to 255 at i = 36,
             // after which 262 wraps to 6.
             for (std::size_t i = 0; i < out.data.size(); ++i) out.data[i] = static_cast<std::uint8_t>(i * 7 + 3);
             return out;
         }},
        {"test_fail", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer { return fail(args.string("text")); }},
        {"test_slow", Kind::async,
         [](const ArgReader& args, const Context&) -> Answer {
             std::uint32_t steps = args.u32("steps");
             std::uint32_t delay_ms = args.u32("delayMs");
             Channel progress = args.channel("progress");
             // With steps 3 the channel gets 1 of 3, 2 of 3 and 3 of 3, each after its delay;
             // steps 0 sends nothing and answers 0 at once.
             for (std::uint32_t i = 1; i <= steps; ++i) {
                 // The sleep blocks the thread that runs this body; in a sync entry it would hold
                 // up the caller of invoke_handler.
                 std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                 progress.send(to_json(Progress{i, steps}));
             }
             return Json(steps);
         }},
        {"test_throw", Kind::async,
         [](const ArgReader&, const Context&) -> Answer { throw std::runtime_error("test fault"); }},
    };
}

}  // namespace turnpost
