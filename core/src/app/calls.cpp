// One command call over the page bridge, from its request to its reply.
//
// Everything here runs on the main thread. Answers and progress messages that come from the
// runtime's threads are handed over with g_main_context_invoke, which keeps their order; a reply
// is finished only after every progress message sent before it has been delivered to the page.
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge_request.hpp"
#include "app/shell.hpp"

namespace turnpost::app {

namespace {

// The page's receiving end, defined by the page interface script.
constexpr const char* kDeliverBody = "__turnpostDeliver(call, channel, message);";

// State shared by everything still concerned with one call: the callbacks given to the command,
// the jobs queued for the main thread and the deliveries in flight each hold a CallPtr, so it
// lives until the last of them is gone. Only the pointer is passed between threads; the fields are
// changed on the main thread, which is why there is no lock.
struct PendingCall {
    WebKitURISchemeRequest* request = nullptr;  // our reference, dropped when finished
    // Weak, so that a slow command does not keep the web view alive.
    GWeakRef view;
    std::string id;
    // Scripts started in the view whose completion callback has not run yet. The answer waits in
    // `answer` until this is back at zero.
    int deliveries_in_flight = 0;
    std::optional<Answer> answer;
    bool finished = false;

    PendingCall(WebKitURISchemeRequest* r, WebKitWebView* v, std::string call_id)
        : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), id(std::move(call_id)) {
        g_weak_ref_init(&view, v);
    }
    // A GWeakRef is registered with its object by address, so the struct must stay where it was
    // built.
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall() {
        g_weak_ref_clear(&view);
        // Normally released when finished; a call that never answers may end on another thread.
        if (request) g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer r) -> gboolean { g_object_unref(r); return G_SOURCE_REMOVE; }, request, nullptr);
    }
};

using CallPtr = std::shared_ptr<PendingCall>;

// Runs `job` on the main thread: at once when already there, otherwise in arrival order.
void on_main_thread(std::function<void()> job) {
    // The callback takes a plain pointer, so the job moves to the heap; the destroy notify deletes
    // it after its single run.
    auto* owned = new std::function<void()>(std::move(job));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Reached from answer_on_main and on_delivered, whichever sees both conditions met last. The
// request is finished once: `finished` is set first, and the reference is dropped and nulled so
// that the destructor does not release it again.
void finish_now(const CallPtr& call) {
    if (call->finished || !call->answer) return;
    call->finished = true;
    HttpReply reply = http_reply(std::move(*call->answer));
    call->answer.reset();
    finish_request(call->request, reply.status, reply.content_type, std::move(reply.body));
    g_object_unref(call->request);
    call->request = nullptr;
}

void answer_on_main(const CallPtr& call, Answer answer) {
    // Once finished, a further answer is ignored; one that arrives while deliveries are still
    // pending replaces the stored one.
    if (call->finished) return;
    call->answer = std::move(answer);
    // With two deliveries in flight the answer is only stored; on_delivered then counts 2, 1, 0
    // and finishes the call at 0.
    if (call->deliveries_in_flight == 0) finish_now(call);
}

void on_delivered(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the CallPtr allocated in deliver_on_main, which kept the call alive while the
    // script ran.
    std::unique_ptr<CallPtr> call(static_cast<CallPtr*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);  // a lost progress message does not fail the call
    // Counted down after a failed delivery too, otherwise the answer would wait forever.
    --(*call)->deliveries_in_flight;
    if ((*call)->deliveries_in_flight == 0 && (*call)->answer) finish_now(*call);
}

void deliver_on_main(const CallPtr& call, std::uint64_t channel, const std::string& message) {
    if (call->finished) return;
    // Yields a strong reference, released at the end, or null once the view is gone. The message
    // is then dropped before the count is raised, so the answer is not held up.
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&call->view));
    if (!view) return;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "call", "s", call->id.c_str());
    // Passed as a double, the page's number type; channel numbers are exact up to 2^53.
    g_variant_dict_insert(&args, "channel", "d", static_cast<double>(channel));
    g_variant_dict_insert(&args, "message", "s", message.c_str());
    // Raised before the script starts, to be matched by the one decrement in on_delivered.
    ++call->deliveries_in_flight;
    webkit_web_view_call_async_javascript_function(view, kDeliverBody, -1, g_variant_dict_end(&args), nullptr,
                                                   nullptr, nullptr, on_delivered, new CallPtr(call));
    g_object_unref(view);
}

void answer_error(WebKitURISchemeRequest* request, const std::string& text) {
    HttpReply reply = http_reply(Answer(Error{text}));
    finish_request(request, reply.status, reply.content_type, std::move(reply.body));
}

// What must outlast handle_call while the body is read asynchronously. It has no destructor for
// `request`: whoever ends the read drops that reference, either on_body_read or the no-body path
// of handle_call.
struct BodyRead {
    Shell* shell;
    WebKitURISchemeRequest* request;
    std::string command;
    std::string id;
    std::string content_type;
};

// Either answers an error at once or hands the command over with two callbacks that may be called
// from any thread. PendingCall takes its own reference to the request, so the caller still drops
// the one in `read`.
void dispatch_call(BodyRead& read, std::vector<std::uint8_t> body) {
    auto payload = call_payload(read.content_type, body);
    if (!payload) {
        answer_error(read.request, payload.error());
        return;
    }
    // The page starts loading in create_window, before run() sets `commands`, so an early call can
    // get here.
    if (!read.shell->commands) {
        answer_error(read.request, "Turnpost is still starting");
        return;
    }
    auto call = std::make_shared<PendingCall>(read.request, read.shell->view, read.id);
    Call request;
    request.name = read.command;
    request.payload = std::move(payload.value());
    request.channels = [call](std::uint64_t channel, const Json& message) {
        // Serialised on the calling thread, so the queued job does not refer to `message` after
        // this returns. Invalid UTF-8 is replaced instead of throwing.
        std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        on_main_thread([call, channel, text] { deliver_on_main(call, channel, text); });
    };
    request.respond = [call](Answer answer) {
        // std::function needs a copyable closure; sharing the answer lets it be moved out at the
        // end rather than copied along.
        auto shared = std::make_shared<Answer>(std::move(answer));
        on_main_thread([call, shared] { answer_on_main(call, std::move(*shared)); });
    };
    dispatch(read.shell->table, *read.shell->commands, std::move(request));
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
    if (error) {
        std::string text = std::string("The call's arguments could not be read: ") + error->message;
        g_error_free(error);
        answer_error(read->request, text);
    } else {
        auto* memory = G_MEMORY_OUTPUT_STREAM(source);
        const auto* bytes = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(memory));
        std::vector<std::uint8_t> body(bytes, bytes + g_memory_output_stream_get_data_size(memory));
        dispatch_call(*read, std::move(body));
    }
    // Drops the reference taken in handle_call, and below it the memory stream's creation
    // reference.
    g_object_unref(read->request);
    g_object_unref(source);
}

std::string request_header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

}  // namespace

void handle_call(WebKitURISchemeRequest* request, Shell& shell, std::string command) {
    std::string id = request_header(request, std::string(kCallIdHeader).c_str());
    // Checked before anything is allocated, because the id goes back to the page with each
    // progress message.
    if (!valid_call_id(id)) {
        answer_error(request, "The call has no valid call id");
        return;
    }
    auto* read = new BodyRead{&shell, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(command), std::move(id),
                              request_header(request, "Content-Type")};
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    // Without a body there is nothing to wait for: the call is dispatched right here with empty
    // bytes and the same clean-up as in on_body_read.
    if (!body) {
        std::unique_ptr<BodyRead> owned(read);
        dispatch_call(*owned, {});
        g_object_unref(owned->request);
        return;
    }
    GOutputStream* memory = g_memory_output_stream_new_resizable();
    g_output_stream_splice_async(memory, body,
                                 static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                       G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                 G_PRIORITY_DEFAULT, nullptr, on_body_read, read);
    // The running splice holds its own reference to the input stream.
    g_object_unref(body);
}

}  // namespace turnpost::app
