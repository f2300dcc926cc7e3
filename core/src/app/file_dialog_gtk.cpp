// The native open-file dialog: GtkFileChooserNative, shown from the main loop while the calling
// thread (a runtime thread) waits for the answer.
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/file_dialog_pattern.hpp"
#include "app/shell.hpp"

namespace turnpost::app {

namespace {

// Travels from the waiting thread through show_dialog to on_response, which deletes it. The
// promise carries the path back, or nullopt when nothing was picked.
struct DialogJob {
    FileDialogRequest request;
    GtkWindow* parent = nullptr;
    std::promise<std::optional<std::string>> answer;
};

// Builds the dialog without showing it, for both the nested-loop and the waiting path. The caller
// owns the result and must destroy and unref it.
GtkFileChooserNative* make_dialog(const FileDialogRequest& request, GtkWindow* parent) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), parent,
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // With no extensions no filter is added, and files of any type are offered.
    if (!request.extensions.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request.filter_name.c_str());
        for (const auto& extension : request.extensions) {
            gtk_file_filter_add_pattern(filter, any_case_extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    // A start folder that does not exist is skipped, leaving the choice to GTK.
    if (!request.start_dir.empty() && g_file_test(request.start_dir.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, request.start_dir.c_str());
    }
    return dialog;
}

std::optional<std::string> picked(GtkFileChooserNative* dialog, int response) {
    if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
    char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (!file) return std::nullopt;
    std::string path(file);
    g_free(file);
    return path;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    // Owns the job from here on, so it is freed when the handler returns.
    std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
    // The path is read before the dialog is destroyed below. Setting the value wakes the thread
    // blocked in answer.get().
    job->answer.set_value(picked(GTK_FILE_CHOOSER_NATIVE(dialog), response));
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
}

// Runs on the main loop and returns at once; the job stays alive as the signal's data until the
// response arrives.
gboolean show_dialog(gpointer data) {
    auto* job = static_cast<DialogJob*>(data);
    GtkFileChooserNative* dialog = make_dialog(job->request, job->parent);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), job);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return G_SOURCE_REMOVE;
}

}  // namespace

// Keeps the address of the window pointer, not its value, so each request uses the window current
// at that moment, or no parent if it is null. That address must outlive the returned function.
FileDialog native_file_dialog(GtkWidget* const* window) {
    return [window](const FileDialogRequest& request) -> std::optional<std::string> {
        GtkWindow* owner = window && *window ? GTK_WINDOW(*window) : nullptr;
        // Blocking on the future here would deadlock, since the main loop that has to deliver the
        // response would be the one waiting.
        if (g_main_context_is_owner(g_main_context_default())) {
            // Already on the main loop: run the dialog in a nested loop instead of waiting on it.
            GtkFileChooserNative* dialog = make_dialog(request, owner);
            int response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
            auto path = picked(dialog, response);
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
            g_object_unref(dialog);
            return path;
        }
        auto* job = new DialogJob{request, owner, {}};
        // Taken before the job is handed over, because on_response may delete the job at any time
        // afterwards.
        auto answer = job->answer.get_future();
        g_main_context_invoke(nullptr, show_dialog, job);
        return answer.get();
    };
}

}  // namespace turnpost::app
